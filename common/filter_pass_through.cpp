/*
 * Reads a frame row by row as four channel rows and writes each pixel back with its colour and
 * alpha unaltered, reporting progress around the loop: the total first, a step after every tenth
 * row, done last.
 */
#include "common/filter_pass_through.h"

void ProgressStart(const FilterJob *job, std::uint32_t total) {
    if (job->monitor && job->monitor->init) job->monitor->init(job->monitor->data, total);
}

void ProgressAfterRow(const FilterJob *job, std::int32_t y) {
    // Row 0 counts too, so a 25-row frame gets three steps, after rows 0, 10 and 20.
    if (y % 10 == 0 && job->monitor && job->monitor->step) {
        job->monitor->step(job->monitor->data, 10);
    }
}

void ProgressDone(const FilterJob *job) {
    if (job->monitor && job->monitor->done) job->monitor->done(job->monitor->data);
}

void FilterPassThrough(const FilterJob *job) {
    ProgressStart(job, static_cast<std::uint32_t>(job->height));
    for (std::int32_t y = 0; y < job->height; ++y) {
        const std::uint8_t *red = job->getLine(job->data, FilterRed, y);
        const std::uint8_t *green = job->getLine(job->data, FilterGreen, y);
        const std::uint8_t *blue = job->getLine(job->data, FilterBlue, y);
        const std::uint8_t *alpha = job->getLine(job->data, FilterAlpha, y);
        for (std::int32_t x = 0; x < job->width; ++x) {
            // setRGB takes the three channels together, while getLine gives them as separate rows.
            const std::uint8_t rgb[3] = {red[x], green[x], blue[x]};
            job->setRGB(job->data, x, y, rgb);
            job->setAlpha(job->data, x, y, alpha[x]);
        }
        ProgressAfterRow(job, y);
    }
    ProgressDone(job);
}
