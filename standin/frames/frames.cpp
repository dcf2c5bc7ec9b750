#include "standin/frames/frames.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "standin/base/check.h"
#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {
// The job whose record was handed out last; the record's calls answer for it.
FrameJob *runningJob = nullptr;

// Storage for a frame, on the system's ordinary pages rather than huge ones: under a
// hypervisor that takes back free memory, a huge page costs milliseconds to map again
// (docs/performance.md).
std::uint8_t *AllocateFrameBytes(std::size_t bytes) {
    return static_cast<std::uint8_t *>(std::malloc(bytes > 0 ? bytes : 1));
}
}  // namespace

void PlanarFrame::Resize(std::int32_t width, std::int32_t height) {
    CHECK(width >= 0 && height >= 0);
    const std::size_t bytes = static_cast<std::size_t>(width) * height * 4;
    // Not value-initialised: the caller writes every byte.
    if (bytes > capacity_) {
        data_.reset();
        data_.reset(AllocateFrameBytes(bytes));
        if (!data_) throw std::bad_alloc();
        capacity_ = bytes;
    }
    width_ = width;
    height_ = height;
}

// Packing and unpacking rows is most of the time it takes to read and write an uncompressed
// image: where the system can pick a function by the processor at load time, these also come
// in a version for processors with AVX2, whose byte shuffles let the compiler interleave and
// deinterleave a vector of pixels at once. (Not under ThreadSanitizer: the choosing function
// runs before its runtime has started.)
#if defined(__GNUC__) && defined(__x86_64__) && defined(__linux__) && !defined(__clang__) && \
    !defined(__SANITIZE_THREAD__)
#define PIXEL_LOOP [[gnu::target_clones("default", "avx2")]]
#else
#define PIXEL_LOOP
#endif
#if defined(__GNUC__) && !defined(__clang__)
#define PIXELS_APART _Pragma("GCC ivdep")
#else
#define PIXELS_APART
#endif

PIXEL_LOOP void PackRow(const PlanarFrame &frame, std::int32_t y, const ChannelOrder &order,
                        std::uint8_t *out) {
    CHECK(y >= 0 && y < frame.height());
    const std::uint8_t *c0 = frame.Row(order[0], y), *c1 = frame.Row(order[1], y);
    const std::uint8_t *c2 = frame.Row(order[2], y), *c3 = frame.Row(order[3], y);
    const std::int32_t width = frame.width();  // a local: the byte stores cannot change it
    for (std::int32_t x = 0; x < width; ++x, out += 4) {
        out[0] = c0[x];
        out[1] = c1[x];
        out[2] = c2[x];
        out[3] = c3[x];
    }
}

PIXEL_LOOP void UnpackRow(const std::uint8_t *in, int bytesPerPixel, const ChannelOrder &order,
                          PlanarFrame &frame, std::int32_t y) {
    CHECK(y >= 0 && y < frame.height());
    std::uint8_t *c0 = frame.Row(order[0], y), *c1 = frame.Row(order[1], y);
    std::uint8_t *c2 = frame.Row(order[2], y);
    const std::int32_t width = frame.width();  // a local: the byte stores cannot change it
    if (bytesPerPixel == 3) {
        for (std::int32_t x = 0; x < width; ++x, in += 3) {
            c0[x] = in[0];
            c1[x] = in[1];
            c2[x] = in[2];
        }
        std::memset(frame.Row(3, y), 255, static_cast<std::size_t>(width));
        return;
    }
    std::uint8_t *c3 = frame.Row(order[3], y);
    // The pixels read never overlap the planes: told so, the compiler works a vector of pixels
    // at once rather than leaving the loop byte by byte for the checks it would need.
    PIXELS_APART
    for (std::int32_t x = 0; x < width; ++x, in += 4) {
        c0[x] = in[0];
        c1[x] = in[1];
        c2[x] = in[2];
        c3[x] = in[3];
    }
}

PlanarFrame ToPlanes(const Frame &frame) {
    PlanarFrame planes(frame.width, frame.height);
    for (std::int32_t y = 0; y < frame.height; ++y) {
        UnpackRow(frame.At(0, y), 4, RgbaOrder, planes, y);
    }
    return planes;
}

void MapAhead(const PlanarFrame &frame) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::int32_t bandRows = std::max<std::int32_t>(1, (2 << 20) / std::max(frame.width(), 1));
    for (std::int32_t y = 0; y < frame.height(); y += bandRows) {
        const std::int32_t rows = std::min(bandRows, frame.height() - y);
        for (int c = 0; c < 4; ++c) {
            // Whole pages around the band: a request changes no byte of memory already mapped.
            const auto start = reinterpret_cast<std::uintptr_t>(frame.Row(c, y)) / page * page;
            const auto end = reinterpret_cast<std::uintptr_t>(
                frame.Row(c, y) + static_cast<std::size_t>(rows) * frame.width());
            if (madvise(reinterpret_cast<void *>(start), end - start, MADV_POPULATE_WRITE) != 0) {
                return;  // not offered by this kernel
            }
        }
    }
#else
    static_cast<void>(frame);
#endif
}

void MakeOpaque(Frame &frame) {
    for (std::size_t i = 3; i < frame.pixels.size(); i += 4) frame.pixels[i] = 255;
}

Frame Interleaved(const PlanarFrame &frame) {
    Frame out(frame.width(), frame.height());
    for (std::int32_t y = 0; y < frame.height(); ++y) PackRow(frame, y, RgbaOrder, out.At(0, y));
    return out;
}

FrameJob::FrameJob(const Frame &input, double time, bool withMonitor)
    : ownedInput_(ToPlanes(input)), input_(&ownedInput_), output_(&ownedOutput_) {
    Start(time, withMonitor);
}

FrameJob::FrameJob(const PlanarFrame &input, PlanarFrame &output, double time, bool withMonitor)
    : input_(&input), output_(&output) {
    Start(time, withMonitor);
}

void FrameJob::Start(double time, bool withMonitor) {
    output_->Resize(input_->width(), input_->height());
    for (int c = 0; c < 4; ++c) outPlanes_[c] = output_->Plane(c);
    monitor_ = {MonitorInit, MonitorStep, MonitorDone};
    job_ = {input_->width(),
            input_->height(),
            time,
            GetLine,
            SetRgb,
            SetAlpha,
            withMonitor ? &monitor_ : nullptr};
}

FrameJob::~FrameJob() {
    if (runningJob == this) runningJob = nullptr;
}

const FilterJob *FrameJob::job() {
    runningJob = this;
    return &job_;
}

const PlanarFrame &FrameJob::outputPlanes() {
    ClearFrom(rgb_, 0, 3);
    ClearFrom(alpha_, 3, 1);
    return *output_;
}

const Frame &FrameJob::output() {
    const long long calls = static_cast<long long>(rgbCalls()) + alphaCalls();
    if (interleavedAtCalls_ != calls) {
        interleaved_ = Interleaved(outputPlanes());
        interleavedAtCalls_ = calls;
    }
    return interleaved_;
}

void FrameJob::SetOrder::MarkSet(std::size_t i, std::size_t pixels) {
    if (gapAt == NoGap || i < gapAt) return;  // before any gap: set in order
    if (setAfterGap.empty()) setAfterGap.resize((pixels + 63) / 64);
    setAfterGap[i / 64] |= std::uint64_t(1) << (i % 64);
}

bool FrameJob::SetOrder::EverySet(std::size_t pixels) const {
    if (gapAt == NoGap) return inOrder >= pixels;
    if (setAfterGap.empty()) return gapAt >= pixels;
    for (std::size_t i = gapAt; i < pixels; ++i) {
        if (!(setAfterGap[i / 64] >> (i % 64) & 1)) return false;
    }
    return true;
}

void FrameJob::ClearFrom(SetOrder &order, int first, int count) {
    const std::size_t pixels = output_->PixelCount();
    if (order.inOrder >= pixels) return;
    order.gapAt = order.inOrder;
    for (int c = first; c < first + count; ++c) {
        std::fill(output_->Plane(c) + order.inOrder, output_->Plane(c) + pixels, std::uint8_t{0});
    }
    order.cleared += pixels - order.inOrder;
    order.inOrder = pixels;
}

const std::uint8_t *FrameJob::GetLine(std::int32_t channel, std::int32_t y) {
    FrameJob *self = runningJob;
    const std::int32_t plane = channel - FilterRed;
    if (!self || plane < 0 || plane > 3 || y < 0 || y >= self->job_.height) return nullptr;
    if (self->finishedRows_) self->PublishFinished();
    if (self->inputRows_ && self->inputRows_->Await(y) == 0) return nullptr;
    return self->input_->Row(plane, y);
}

void FrameJob::PublishFinished() {
    const auto width = static_cast<std::size_t>(job_.width);
    const std::size_t rows = std::min(rgb_.inOrder, alpha_.inOrder) / width;
    if (rows * width <= publishedPixels_) return;
    publishedPixels_ = rows * width;
    finishedRows_->Publish(static_cast<std::int32_t>(rows));
}

void FrameJob::StopPublishing() {
    finishedRows_->Close();
    finishedRows_ = nullptr;
    publishedPixels_ = 0;
}

// The per-pixel calls keep their common case short: the next pixel in order. Any other goes
// through the functions that count it, clear a gap before it, and stop handing rows out should
// it be in a row already handed out.

void FrameJob::SetRgb(std::int32_t x, std::int32_t y, const std::uint8_t rgb[3]) {
    FrameJob *self = runningJob;
    if (!self) return;
    if (!self->Inside(x, y) || !rgb) return self->SetRgbOutOfOrder(x, y, rgb);
    const std::size_t i = self->IndexOf(x, y);
    if (i != self->rgb_.inOrder) return self->SetRgbOutOfOrder(x, y, rgb);
    self->rgb_.inOrder = i + 1;
    self->StoreRgb(i, rgb);
}

void FrameJob::SetRgbOutOfOrder(std::int32_t x, std::int32_t y, const std::uint8_t rgb[3]) {
    ++rgb_.otherCalls;
    if (!Inside(x, y) || !rgb) return;
    const std::size_t i = IndexOf(x, y);
    if (i > rgb_.inOrder) ClearFrom(rgb_, 0, 3);
    rgb_.MarkSet(i, PixelCount());
    BeforeRewrite(i);
    StoreRgb(i, rgb);
}

void FrameJob::SetAlpha(std::int32_t x, std::int32_t y, std::uint8_t alpha) {
    FrameJob *self = runningJob;
    if (!self) return;
    if (!self->Inside(x, y)) return self->SetAlphaOutOfOrder(x, y, alpha);
    const std::size_t i = self->IndexOf(x, y);
    if (i != self->alpha_.inOrder) return self->SetAlphaOutOfOrder(x, y, alpha);
    self->alpha_.inOrder = i + 1;
    self->outPlanes_[3][i] = alpha;
}

void FrameJob::SetAlphaOutOfOrder(std::int32_t x, std::int32_t y, std::uint8_t alpha) {
    ++alpha_.otherCalls;
    if (!Inside(x, y)) return;
    const std::size_t i = IndexOf(x, y);
    if (i > alpha_.inOrder) ClearFrom(alpha_, 3, 1);
    alpha_.MarkSet(i, PixelCount());
    BeforeRewrite(i);
    outPlanes_[3][i] = alpha;
}

void FrameJob::MonitorInit(std::uint32_t total) {
    FrameJob *self = runningJob;
    if (!self) return;
    self->progress_.started = true;
    self->progress_.total = total;
    self->Report();
}

void FrameJob::MonitorStep(std::uint32_t count) {
    FrameJob *self = runningJob;
    if (!self) return;
    self->progress_.steps.push_back(count);
    if (self->finishedRows_) self->PublishFinished();
    self->Report();
}

void FrameJob::MonitorDone() {
    FrameJob *self = runningJob;
    if (!self) return;
    self->progress_.done = true;
    self->Report();
}

void FrameJob::Report() {
    if (onProgress) onProgress(progress_);
}
