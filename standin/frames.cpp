/*
 * Lets a filter work on a frame through a table of plain function pointers. The constructor splits
 * the interleaved pixels into four planes and fills the table; the filter then reads rows from the
 * planes and writes pixels into a separate output frame, so its writes never change what it reads.
 * Each callback finds its job again through the data pointer.
 */
#include "standin/frames.h"

FrameJob::FrameJob(const Frame &input, double time, bool withMonitor)
    : output_(input.width, input.height) {
    const std::size_t count = static_cast<std::size_t>(input.width) * input.height;
    for (int c = 0; c < 4; ++c) {
        planes_[c].resize(count);
        // The green (c = 1) of pixel 2 is byte 2 * 4 + 1 = 9 of the interleaved frame.
        for (std::size_t i = 0; i < count; ++i) planes_[c][i] = input.pixels[i * 4 + c];
    }
    // Both tables hold this object's address, so the job must stay where it was built while a
    // filter uses them.
    monitor_ = {this, MonitorInit, MonitorStep, MonitorDone};
    job_ = {input.width, input.height, time,        this,
            GetLine,     SetRgb,       SetAlpha,    withMonitor ? &monitor_ : nullptr};
}

const std::uint8_t *FrameJob::GetLine(void *data, std::int32_t channel, std::int32_t y) {
    auto *self = static_cast<FrameJob *>(data);
    const std::int32_t plane = channel - FilterRed;
    if (plane < 0 || plane > 3 || y < 0 || y >= self->output_.height) return nullptr;
    // Row 2 of a frame 5 pixels wide starts at byte 10 of its plane.
    return self->planes_[plane].data() + static_cast<std::size_t>(y) * self->output_.width;
}

void FrameJob::SetRgb(void *data, std::int32_t x, std::int32_t y, const std::uint8_t rgb[3]) {
    auto *self = static_cast<FrameJob *>(data);
    ++self->rgbCalls_;
    if (x < 0 || y < 0 || x >= self->output_.width || y >= self->output_.height || !rgb) return;
    std::uint8_t *pixel = self->output_.At(x, y);
    pixel[0] = rgb[0];
    pixel[1] = rgb[1];
    pixel[2] = rgb[2];
}

void FrameJob::SetAlpha(void *data, std::int32_t x, std::int32_t y, std::uint8_t alpha) {
    auto *self = static_cast<FrameJob *>(data);
    ++self->alphaCalls_;
    if (x < 0 || y < 0 || x >= self->output_.width || y >= self->output_.height) return;
    self->output_.At(x, y)[3] = alpha;
}

void FrameJob::MonitorInit(void *data, std::uint32_t total) {
    auto *self = static_cast<FrameJob *>(data);
    self->progress_.started = true;
    self->progress_.total = total;
    self->Report();
}

std::int32_t FrameJob::MonitorStep(void *data, std::uint32_t increment) {
    auto *self = static_cast<FrameJob *>(data);
    self->progress_.steps.push_back(increment);
    self->Report();
    return 0;
}

void FrameJob::MonitorDone(void *data) {
    auto *self = static_cast<FrameJob *>(data);
    self->progress_.done = true;
    self->Report();
}

void FrameJob::Report() {
    if (onProgress) onProgress(progress_);
}
