// Frames of 8-bit RGBA pixels, interleaved or by channel, and the FilterJob that hands one to
// an image filter: rows by channel in, colour and alpha per pixel out, and a progress monitor.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "host/services.h"
#include "standin/base/check.h"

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

// An 8-bit RGBA frame by channel, as a FilterJob hands it out: a plane of red rows from the
// top, then green, blue and alpha, each width x height bytes.
class PlanarFrame {
public:
    PlanarFrame() = default;
    PlanarFrame(std::int32_t width, std::int32_t height) { Resize(width, height); }

    // Sets the size, keeping the storage when it is large enough. The pixels are not cleared:
    // whoever resizes a frame writes every byte of it before anything reads them.
    void Resize(std::int32_t width, std::int32_t height);

    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    std::size_t PixelCount() const { return static_cast<std::size_t>(width_) * height_; }

    // Channel 0 red, 1 green, 2 blue, 3 alpha.
    std::uint8_t *Plane(int channel) { return data_.get() + channel * PixelCount(); }
    const std::uint8_t *Plane(int channel) const { return data_.get() + channel * PixelCount(); }
    std::uint8_t *Row(int channel, std::int32_t y) {
        DCHECK(channel >= 0 && channel < 4 && y >= 0 && y < height_);
        return Plane(channel) + static_cast<std::size_t>(y) * width_;
    }
    const std::uint8_t *Row(int channel, std::int32_t y) const {
        DCHECK(channel >= 0 && channel < 4 && y >= 0 && y < height_);
        return Plane(channel) + static_cast<std::size_t>(y) * width_;
    }

private:
    std::int32_t width_ = 0, height_ = 0;
    struct FreeBytes {
        void operator()(std::uint8_t *bytes) const { std::free(bytes); }
    };
    std::unique_ptr<std::uint8_t[], FreeBytes> data_;
    std::size_t capacity_ = 0;
};

// Byte orders of interleaved 4-byte pixels: the channel each byte holds.
using ChannelOrder = std::array<int, 4>;
constexpr ChannelOrder RgbaOrder = {0, 1, 2, 3};
constexpr ChannelOrder BgraOrder = {2, 1, 0, 3};

// Row y of the frame as interleaved pixels: out[4 x + k] is channel order[k] of pixel x.
void PackRow(const PlanarFrame &frame, std::int32_t y, const ChannelOrder &order,
             std::uint8_t *out);

// The reverse, from pixels of 3 or 4 bytes; alpha is 255 for 3-byte pixels, whose order names
// the colour channels only. in must not lie within the frame's own memory.
void UnpackRow(const std::uint8_t *in, int bytesPerPixel, const ChannelOrder &order,
               PlanarFrame &frame, std::int32_t y);

PlanarFrame ToPlanes(const Frame &frame);
// Every pixel's alpha 255, colours as they are: a picture without its alpha.
void MakeOpaque(Frame &frame);
Frame Interleaved(const PlanarFrame &frame);

// Has the system map a frame's memory ahead of its first writes, a band of rows of every plane
// at a time from the top, as a filter fills it; the pixels are left as they are. Memory is
// mapped as it is first written, and the system clears every page it maps, so a thread with
// nothing else to do yet can take that off the thread that fills the frame. Does nothing where
// the system offers no such request.
void MapAhead(const PlanarFrame &frame);

// Rows of a frame handed from one thread to another as they become ready, from the top (a
// RowGate does so).
class RowHandoff {
public:
    virtual ~RowHandoff() = default;
    // Rows 0 .. count - 1 are ready.
    virtual void Publish(std::int32_t count) = 0;
    // Waits until row y is ready. Returns how many rows are ready then, or 0 once closed.
    virtual std::int32_t Await(std::int32_t y) = 0;
    // No row is to be read through it any more; returns once no one is reading rows.
    virtual void Close() = 0;
};

// Where a filter stack's first input comes from while the stack runs: a file still being read.
class FrameSource {
public:
    virtual ~FrameSource() = default;
    // The rows of the frame read so far, from the top.
    virtual RowHandoff &rows() = 0;
    // Waits for the rest of the frame; throws when it could not be read whole.
    virtual void Finish() = 0;
};

// Where a filter stack's last output goes while the stack runs: a file being written.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    // The last filter starts setting frame's pixels: returns the gate to hand its finished rows
    // to. A closed gate means that handed-out rows changed, and the frame goes out whole.
    virtual RowHandoff &Start(const PlanarFrame &frame) = 0;
    // Every pixel of the frame is final: the rest goes out. Throws when it cannot.
    virtual void Finish() = 0;
    // The run failed: stops reading the frame at once, and nothing comes out.
    virtual void Abandon() noexcept = 0;
};

// One filter run over a frame. The output starts black and transparent, so that a pixel the
// filter never sets shows.
//
// The output is not cleared beforehand: filters set pixels row by row, left to right, so the
// job keeps, per kind of call (colour, alpha), how many pixels from the start have been set in
// that order. A call past that point leaves a gap, and the rest of those channels is cleared
// then; what is left after process is cleared when the output is asked for. The output is
// the same as if it had been cleared first, without clearing what is overwritten anyway.
//
// The job record's calls carry no context, as the host's do: they answer for the job whose
// record was handed out last (job()), which is the one the host is running while the filter's
// process is in progress.
class FrameJob {
public:
    // A job over a copy of input, with an output of its own.
    FrameJob(const Frame &input, double time, bool withMonitor = true);
    // A job that reads input's rows and sets output's pixels, output resized to input's size:
    // nothing is copied, and output's storage is reused. Both must outlive the job.
    FrameJob(const PlanarFrame &input, PlanarFrame &output, double time, bool withMonitor = true);
    ~FrameJob();
    FrameJob(const FrameJob &) = delete;
    FrameJob &operator=(const FrameJob &) = delete;

    // The input's rows are still arriving (a file being read): the filter's requests for rows
    // wait for them.
    void AwaitInputRows(RowHandoff *rows) { inputRows_ = rows; }
    // Hands the output rows that hold their final pixels to rows as the filter goes, on its
    // requests for input rows and its progress reports: rows whose every pixel has been set.
    // Should the filter set a pixel of a handed-out row again, the gate is closed at once and
    // no more rows are handed out.
    void PublishFinishedRows(RowHandoff *rows) { finishedRows_ = rows; }

    // The record to hand to process; from now on its calls answer for this job.
    const FilterJob *job();
    // The output after process, pixels never set black and transparent.
    const PlanarFrame &outputPlanes();
    // The same, interleaved (made again after further calls).
    const Frame &output();
    int rgbCalls() const { return rgb_.Calls(); }
    int alphaCalls() const { return alpha_.Calls(); }
    // Whether the filter has set every pixel's colour and alpha (before the output is asked
    // for, which clears what it left).
    bool EveryPixelSet() const {
        return rgb_.EverySet(PixelCount()) && alpha_.EverySet(PixelCount());
    }
    const ProgressLog &progress() const { return progress_; }

    // Called after every progress report (a progress bar, for instance).
    std::function<void(const ProgressLog &)> onProgress;

private:
    void Start(double time, bool withMonitor);
    static const std::uint8_t *GetLine(std::int32_t channel, std::int32_t y);
    static void SetRgb(std::int32_t x, std::int32_t y, const std::uint8_t rgb[3]);
    static void SetAlpha(std::int32_t x, std::int32_t y, std::uint8_t alpha);
    static void MonitorInit(std::uint32_t total);
    static void MonitorStep(std::uint32_t count);
    static void MonitorDone();
    void Report();
    void PublishFinished();
    void StopPublishing();
    // The per-pixel calls' count and order for the colour channels or alpha. The next pixel
    // in order only moves inOrder on, so that the common call neither reads nor adds to a
    // count; every other call is counted apart.
    //
    // Which pixels were set: those before the first gap, in order, and after it those that a
    // call set out of order, one bit each.
    struct SetOrder {
        static constexpr std::size_t NoGap = ~std::size_t(0);
        std::size_t inOrder = 0;                 // pixels set from the start, in order
        std::size_t cleared = 0;                 // of them, those cleared rather than set by a call
        int otherCalls = 0;                      // calls for any pixel but the next in order
        std::size_t gapAt = NoGap;               // inOrder when the rest was cleared
        std::vector<std::uint64_t> setAfterGap;  // pixels from gapAt on set by a call
        int Calls() const { return static_cast<int>(inOrder - cleared) + otherCalls; }
        void MarkSet(std::size_t i, std::size_t pixels);
        bool EverySet(std::size_t pixels) const;
    };
    // Out of line, so that the per-pixel calls save no registers for them: a call for any
    // pixel but the next in order, and one for a pixel of a row already handed out.
    [[gnu::noinline]] void SetRgbOutOfOrder(std::int32_t x, std::int32_t y,
                                            const std::uint8_t rgb[3]);
    [[gnu::noinline]] void SetAlphaOutOfOrder(std::int32_t x, std::int32_t y, std::uint8_t alpha);
    std::size_t PixelCount() const { return output_->PixelCount(); }
    // Whether (x, y) is a pixel of the frame, and its index in a plane.
    bool Inside(std::int32_t x, std::int32_t y) const {
        return static_cast<std::uint32_t>(x) < static_cast<std::uint32_t>(job_.width) &&
               static_cast<std::uint32_t>(y) < static_cast<std::uint32_t>(job_.height);
    }
    std::size_t IndexOf(std::int32_t x, std::int32_t y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(job_.width) +
               static_cast<std::size_t>(x);
    }
    // Stops handing rows out if pixel i is in one already handed out.
    void BeforeRewrite(std::size_t i) {
        if (i < publishedPixels_) StopPublishing();
    }
    void StoreRgb(std::size_t i, const std::uint8_t rgb[3]) {
        outPlanes_[0][i] = rgb[0];
        outPlanes_[1][i] = rgb[1];
        outPlanes_[2][i] = rgb[2];
    }
    // Clears the channels first ... first + count - 1 from pixel order.inOrder on, and marks
    // them all set.
    void ClearFrom(SetOrder &order, int first, int count);

    PlanarFrame ownedInput_, ownedOutput_;  // for a job made from a Frame
    const PlanarFrame *input_;
    PlanarFrame *output_;
    std::uint8_t *outPlanes_[4] = {};  // output_'s planes, for the per-pixel calls
    SetOrder rgb_, alpha_;
    Frame interleaved_;
    long long interleavedAtCalls_ = -1;
    FilterJob job_{};
    ProgressMonitor monitor_{};
    ProgressLog progress_;
    RowHandoff *inputRows_ = nullptr, *finishedRows_ = nullptr;
    std::size_t publishedPixels_ = 0;  // pixels of the rows handed to finishedRows_
};
