/*
 * Reports progress through the job's optional monitor and copies a frame by running the shared row
 * mapping with a pixel function that does nothing.
 */
#include "common/filter_rows.h"

void ProgressStart(const FilterJob *job, std::uint32_t total) {
    if (job->monitor && job->monitor->init) job->monitor->init(total);
}

void ProgressAfterRow(const FilterJob *job, std::int32_t y) {
    if (y % 10 == 0 && job->monitor && job->monitor->step) {
        job->monitor->step(10);
    }
}

void ProgressDone(const FilterJob *job) {
    if (job->monitor && job->monitor->done) job->monitor->done();
}

void FilterPassThrough(const FilterJob *job) {
    // The empty inner function leaves rgb as MapFrameRows loaded it, so the same colour is written
    // back.
    MapFrameRows(job, [](std::int32_t) { return [](std::int32_t, std::uint8_t *) {}; });
}
