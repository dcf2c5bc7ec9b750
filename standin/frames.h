// Frames of 8-bit RGBA pixels and the FilterJob that hands one to an image filter: rows by
// channel in, colour and alpha per pixel out, and a progress monitor.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "host/services.h"

struct Frame {
    Frame() = default;
    Frame(std::int32_t w, std::int32_t h)
        : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 4, 0) {}

    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> pixels;  // RGBA, row after row from the top

    std::uint8_t *At(std::int32_t x, std::int32_t y) {
        return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
    }
    const std::uint8_t *At(std::int32_t x, std::int32_t y) const {
        return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
    }
};

// What a filter told its progress monitor.
struct ProgressLog {
    bool started = false;
    std::uint32_t total = 0;
    std::vector<std::uint32_t> steps;
    bool done = false;
};

// One filter run over a frame. The output starts black and transparent, so that a pixel the
// filter never sets shows.
class FrameJob {
public:
    FrameJob(const Frame &input, double time, bool withMonitor = true);
    FrameJob(const FrameJob &) = delete;
    FrameJob &operator=(const FrameJob &) = delete;

    const FilterJob *job() const { return &job_; }
    const Frame &output() const { return output_; }
    int rgbCalls() const { return rgbCalls_; }
    int alphaCalls() const { return alphaCalls_; }
    const ProgressLog &progress() const { return progress_; }

    // Called after every progress report (a progress bar, for instance).
    std::function<void(const ProgressLog &)> onProgress;

private:
    static const std::uint8_t *GetLine(void *data, std::int32_t channel, std::int32_t y);
    static void SetRgb(void *data, std::int32_t x, std::int32_t y, const std::uint8_t rgb[3]);
    static void SetAlpha(void *data, std::int32_t x, std::int32_t y, std::uint8_t alpha);
    static void MonitorInit(void *data, std::uint32_t total);
    static std::int32_t MonitorStep(void *data, std::uint32_t increment);
    static void MonitorDone(void *data);
    void Report();

    std::vector<std::uint8_t> planes_[4];  // red, green, blue, alpha rows
    Frame output_;
    FilterJob job_{};
    ProgressMonitor monitor_{};
    ProgressLog progress_;
    int rgbCalls_ = 0, alphaCalls_ = 0;
};
