// Jobs over one frame as the filter command makes them, for timing a filter frame after frame:
// a fresh job for every frame, so that every pixel is set in order as in a real run, with the
// input in planes and the output written into planes kept from the frame before.
#pragma once

#include <optional>

#include "standin/frames/frames.h"

class RepeatedFrameJobs {
public:
    explicit RepeatedFrameJobs(const Frame &frame) : input_(ToPlanes(frame)) {}

    // The next frame's job.
    const FilterJob *Next() {
        job_.reset();
        job_.emplace(input_, output_, 0.0);
        return job_->job();
    }
    // The last job's output.
    const PlanarFrame &Output() { return job_->outputPlanes(); }

private:
    PlanarFrame input_, output_;
    std::optional<FrameJob> job_;
};
