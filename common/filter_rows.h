// The row mapping every image filter runs on: rows in order with progress reports, and the
// pass-through copy of a frame.
#pragma once

#include "host/services.h"

void FilterPassThrough(const FilterJob *job);

// Progress helpers shared by every filter: start with a total, step by 10 after rows 0, 10,
// 20, ..., done at the end. Each does nothing for a job without a monitor.
void ProgressStart(const FilterJob *job, std::uint32_t total);
void ProgressAfterRow(const FilterJob *job, std::int32_t y);
void ProgressDone(const FilterJob *job);

// The frame row by row, with progress as above: rowMap(y) gives the colour mapping of row y,
// called as map(x, rgb) with the rendered colour in rgb to be replaced by the result; alpha
// passes unchanged. Per-row work (a wave, say) belongs in rowMap, outside the pixel loop.
template <typename RowMap>
void MapFrameRows(const FilterJob *job, RowMap rowMap) {
    ProgressStart(job, static_cast<std::uint32_t>(job->height));
    for (std::int32_t y = 0; y < job->height; ++y) {
        const std::uint8_t *red = job->getLine(FilterRed, y);
        const std::uint8_t *green = job->getLine(FilterGreen, y);
        const std::uint8_t *blue = job->getLine(FilterBlue, y);
        const std::uint8_t *alpha = job->getLine(FilterAlpha, y);
        auto map = rowMap(y);
        for (std::int32_t x = 0; x < job->width; ++x) {
            std::uint8_t rgb[3] = {red[x], green[x], blue[x]};
            map(x, rgb);
            job->setRGB(x, y, rgb);
            job->setAlpha(x, y, alpha[x]);
        }
        ProgressAfterRow(job, y);
    }
    ProgressDone(job);
}
