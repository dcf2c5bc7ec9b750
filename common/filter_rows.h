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

// The frame row by row, with progress as above, a chunk of a row at a time: rowMap(y) gives
// the colour mapping of row y's chunks, called as map(x0, count, in, out) with the rendered
// colours of pixels x0 ... x0 + count - 1 by channel in in[0 ... 2] (red, green, blue), to
// write the results into out[0 ... 2]; alpha passes unchanged. A chunk is mapped before any of it
// is handed to the host, so the mapping runs without calls in between and the compiler may work
// several pixels at once. Per-row work (a wave, say) belongs in rowMap, outside the pixel loop.
inline constexpr std::int32_t ChunkPixels = 256;
template <typename RowMap>
void MapFrameChunks(const FilterJob *job, RowMap rowMap) {
    ProgressStart(job, static_cast<std::uint32_t>(job->height));
    for (std::int32_t y = 0; y < job->height; ++y) {
        const std::uint8_t *red = job->getLine(FilterRed, y);
        const std::uint8_t *green = job->getLine(FilterGreen, y);
        const std::uint8_t *blue = job->getLine(FilterBlue, y);
        const std::uint8_t *alpha = job->getLine(FilterAlpha, y);
        auto map = rowMap(y);
        for (std::int32_t x0 = 0; x0 < job->width; x0 += ChunkPixels) {
            const std::int32_t count =
                job->width - x0 < ChunkPixels ? job->width - x0 : ChunkPixels;
            const std::uint8_t *const in[3] = {red + x0, green + x0, blue + x0};
            std::uint8_t out[3][ChunkPixels];
            map(x0, count, in, out);
            for (std::int32_t i = 0; i < count; ++i) {
                const std::uint8_t rgb[3] = {out[0][i], out[1][i], out[2][i]};
                job->setRGB(x0 + i, y, rgb);
                job->setAlpha(x0 + i, y, alpha[x0 + i]);
            }
        }
        ProgressAfterRow(job, y);
    }
    ProgressDone(job);
}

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
