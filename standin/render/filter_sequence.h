// Image sequences through a filter stack: in_%04d.tga to out_%04d.png, frame after frame in one
// process, each filtered at its own frame's time as a render's frames are. The module runs on
// the calling thread; one helper thread meanwhile writes the frame before and reads the frame
// after, so the pixels in memory stay within three frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "standin/base/frame_names.h"
#include "standin/base/user_error.h"
#include "standin/frames/filter_stack.h"
#include "standin/module/module_loader.h"
#include "standin/services/host.h"

struct FilterSequenceOptions {
    FrameNames input, output;
    std::vector<std::int32_t> frames;  // in the order they are filtered
    double framesPerSecond = 30.0;     // a frame's time is its number over this
    std::int32_t activationVersion = 0;
    // Keep the outputs already complete (CompleteOutput) and filter only the others.
    bool resume = false;
};

struct FilterSequenceHooks {
    // Before a frame is filtered: its number, and how many of the count were filtered before.
    std::function<void(std::int32_t frame, std::size_t done, std::size_t count)> onFrame;
    // Once a frame's file is in place: every frame written so far, in order.
    std::function<void(const std::vector<std::int32_t> &written)> onWritten;
};

struct FilterSequenceReport {
    std::vector<std::int32_t> written;
    std::vector<std::int32_t> kept;  // complete outputs left as they were (resume)
};

// The first frame that could not be read, filtered or written, which stopped the sequence:
// "frame 5: in_0005.tga: the file ends within its pixels; frames written: 1-4". Every frame
// written before it is whole, and nothing of the failed frame or any later one is left.
struct SequenceError : UserError {
    SequenceError(const std::string &message, std::vector<std::int32_t> writtenFrames)
        : UserError(message), written(std::move(writtenFrames)) {}
    std::vector<std::int32_t> written;
};

// Filters options.frames from the input names to the output names through steps, setting the
// host's time to each frame's before its filters run. Throws UserError before any work when
// an input is missing, and SequenceError for the first frame that fails.
FilterSequenceReport FilterSequence(const LoadedModule &module, HostContext &host,
                                    const std::vector<FilterStep> &steps,
                                    const FilterSequenceOptions &options,
                                    const FilterSequenceHooks &hooks = {});

// Whether output holds a whole image of input's size: a file written by a run that was
// stopped is missing or cut short, and one left from other inputs has another size.
bool CompleteOutput(const std::string &output, const std::string &input);
