#include "standin/render/filter_sequence.h"

#include <sys/stat.h>

#include <exception>
#include <optional>
#include <thread>
#include <utility>

#include "standin/base/files.h"
#include "standin/frames/frame_exchange.h"
#include "standin/frames/helper_thread.h"
#include "standin/frames/row_gate.h"
#include "standin/io/image_input.h"
#include "standin/io/image_output.h"

namespace {
std::string MessageOf(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const UserError &e) {
        return e.Message();
    } catch (const std::exception &e) {
        return e.what();
    }
}

bool IsFile(const std::string &path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// One run over the frames to filter. The helper's work for frame i is to write frame i - 1,
// then to read frame i + 1 into the same storage; the calling thread meanwhile filters frame i.
class SequenceRun {
public:
    SequenceRun(const LoadedModule &module, HostContext &host, const std::vector<FilterStep> &steps,
                const FilterSequenceOptions &options, const FilterSequenceHooks &hooks,
                std::vector<std::int32_t> frames)
        : module_(module),
          host_(host),
          steps_(steps),
          options_(options),
          hooks_(hooks),
          frames_(std::move(frames)) {}

    std::vector<std::int32_t> Run() {
        const std::size_t count = frames_.size();
        PlanarFrame frame, spare;
        FrameExchange io(HelperPlacement::Anywhere);
        io.Trade(frame, Work(std::nullopt, 0));
        for (std::size_t i = 0; i < count; ++i) {
            Settle(io);
            const std::exception_ptr readError = std::exchange(readError_, nullptr);
            // The frame filtered last goes out, and frame i, read meanwhile, comes in.
            const std::optional<std::size_t> previous =
                i > 0 ? std::optional<std::size_t>(i - 1) : std::nullopt;
            const std::optional<std::size_t> next =
                !readError && i + 1 < count ? std::optional<std::size_t>(i + 1) : std::nullopt;
            io.Trade(frame, Work(previous, next));
            writing_ = previous;
            if (readError) Fail(io, i, readError);
            try {
                Filter(frame, spare, i);
            } catch (...) {
                Fail(io, i, std::current_exception());
            }
        }
        Settle(io);
        io.Trade(frame, Work(count - 1, std::nullopt));
        writing_ = count - 1;
        Settle(io);
        return written_;
    }

private:
    // The helper's work: frame `write` out of the storage it is handed and, on a thread of its
    // own meanwhile, frame `read` into the same storage, each row once it has been written.
    FrameExchange::Work Work(std::optional<std::size_t> write, std::optional<std::size_t> read) {
        return [this, write, read](PlanarFrame &storage) {
            RowGate written;  // rows of storage written out, free for the frame read
            const std::int32_t rows = storage.height();
            std::thread reader;
            if (read) {
                reader = HelperThread(HelperPlacement::Anywhere, [this, &storage, &written, read] {
                    Read(frames_[*read], storage, written);
                });
            }
            try {
                if (write) WriteImage(storage, options_.output.Path(frames_[*write]), &written);
            } catch (...) {
                written.Close();
                if (reader.joinable()) reader.join();
                throw;
            }
            written.Publish(rows);
            if (reader.joinable()) reader.join();
        };
    }

    void Read(std::int32_t number, PlanarFrame &storage, RowHandoff &reusable) {
        try {
            ImageInput input(options_.input.Path(number), HelperPlacement::Anywhere, storage,
                             reusable);
            input.Finish();
        } catch (...) {
            readError_ = std::current_exception();
        }
    }

    void Filter(PlanarFrame &frame, PlanarFrame &spare, std::size_t i) {
        const std::int32_t number = frames_[i];
        const double time = number / options_.framesPerSecond;
        host_.time = time;
        if (hooks_.onFrame) hooks_.onFrame(number, i, frames_.size());
        ApplyFilters(module_, steps_, frame, time, options_.activationVersion, nullptr, {}, &spare);
    }

    // Waits for the helper; the frame it was writing is written, or the sequence stops at it.
    void Settle(FrameExchange &io) {
        try {
            io.Wait();
        } catch (...) {
            const std::size_t failed = *writing_;
            writing_.reset();
            Fail(io, failed, std::current_exception());
        }
        if (!writing_) return;
        written_.push_back(frames_[*std::exchange(writing_, std::nullopt)]);
        if (hooks_.onWritten) hooks_.onWritten(written_);
    }

    // Stops at frame i, once the frame before it is written (or has failed first).
    [[noreturn]] void Fail(FrameExchange &io, std::size_t i, const std::exception_ptr &error) {
        if (writing_) Settle(io);
        const std::string written =
            written_.empty() ? "no frame written" : "frames written: " + FrameRangesText(written_);
        throw SequenceError(
            "frame " + std::to_string(frames_[i]) + ": " + MessageOf(error) + "; " + written,
            written_);
    }

    const LoadedModule &module_;
    HostContext &host_;
    const std::vector<FilterStep> &steps_;
    const FilterSequenceOptions &options_;
    const FilterSequenceHooks &hooks_;
    const std::vector<std::int32_t> frames_;
    std::vector<std::int32_t> written_;
    std::optional<std::size_t> writing_;  // the frame the helper writes now
    std::exception_ptr readError_;        // set by the helper, read once it has settled
};
}  // namespace

FilterSequenceReport FilterSequence(const LoadedModule &module, HostContext &host,
                                    const std::vector<FilterStep> &steps,
                                    const FilterSequenceOptions &options,
                                    const FilterSequenceHooks &hooks) {
    FilterSequenceReport report;
    std::vector<std::int32_t> frames;
    for (const std::int32_t frame : options.frames) {
        const std::string input = options.input.Path(frame);
        const std::string notRegular = NotARegularFile(input);
        if (!notRegular.empty())
            throw UserError("frame " + std::to_string(frame) + ": " + input + ": " + notRegular);
        if (!IsFile(input)) {
            throw UserError("frame " + std::to_string(frame) + ": no image file " + input);
        }
        if (options.resume && CompleteOutput(options.output.Path(frame), input)) {
            report.kept.push_back(frame);
        } else {
            frames.push_back(frame);
        }
    }
    if (frames.empty()) return report;
    report.written = SequenceRun(module, host, steps, options, hooks, std::move(frames)).Run();
    return report;
}

bool CompleteOutput(const std::string &output, const std::string &input) {
    if (!IsFile(output)) return false;
    try {
        const PlanarFrame made = ReadImagePlanes(output);
        const PlanarFrame source = ReadImagePlanes(input);
        return made.width() == source.width() && made.height() == source.height();
    } catch (const UserError &) {
        return false;
    }
}
