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

// The rows of a frame in order, with progress as above: rowBody(y, rows) for each row y, with
// its red, green, blue and alpha rows in rows[0 ... 3].
template <typename RowBody>
void ForEachFrameRow(const FilterJob *job, RowBody rowBody) {
    ProgressStart(job, static_cast<std::uint32_t>(job->height));
    for (std::int32_t y = 0; y < job->height; ++y) {
        const std::uint8_t *const rows[4] = {
            job->getLine(FilterRed, y), job->getLine(FilterGreen, y), job->getLine(FilterBlue, y),
            job->getLine(FilterAlpha, y)};
        rowBody(y, rows);
        ProgressAfterRow(job, y);
    }
    ProgressDone(job);
}

// The frame row by row, a chunk of a row at a time: rowMap(y) gives the colour mapping of row
// y's chunks, called as map(x0, count, in, out) with the rendered colours of pixels x0 ...
// x0 + count - 1 by channel in in[0 ... 2] (red, green, blue), to write the results into
// out[0 ... 2]; alpha passes unchanged. A chunk is mapped before any of it is handed to the
// host, so the mapping runs without calls in between and the compiler may work several pixels
// at once. Per-row work (a wave, say) belongs in rowMap, outside the pixel loop.
inline constexpr std::int32_t ChunkPixels = 256;
template <typename RowMap>
void MapFrameChunks(const FilterJob *job, RowMap rowMap) {
    ForEachFrameRow(job, [&](std::int32_t y, const std::uint8_t *const rows[4]) {
        auto map = rowMap(y);
        const std::uint8_t *const alpha = rows[3];
        for (std::int32_t x0 = 0; x0 < job->width; x0 += ChunkPixels) {
            const std::int32_t count =
                job->width - x0 < ChunkPixels ? job->width - x0 : ChunkPixels;
            const std::uint8_t *const in[3] = {rows[0] + x0, rows[1] + x0, rows[2] + x0};
            std::uint8_t out[3][ChunkPixels];
            map(x0, count, in, out);
            for (std::int32_t i = 0; i < count; ++i) {
                const std::uint8_t rgb[3] = {out[0][i], out[1][i], out[2][i]};
                job->setRGB(x0 + i, y, rgb);
                job->setAlpha(x0 + i, y, alpha[x0 + i]);
            }
        }
    });
}

// The frame row by row, a pixel at a time: rowMap(y) gives the colour mapping of row y,
// called as map(x, rgb) with the rendered colour in rgb to be replaced by the result; alpha
// passes unchanged. Per-row work (a wave, say) belongs in rowMap, outside the pixel loop. A
// row's mapping lives for its row: it is made before the row's first pixel and gone before the
// next row's is made.
template <typename RowMap>
void MapFrameRows(const FilterJob *job, RowMap rowMap) {
    ForEachFrameRow(job, [&](std::int32_t y, const std::uint8_t *const rows[4]) {
        auto map = rowMap(y);
        const std::uint8_t *const red = rows[0], *const green = rows[1], *const blue = rows[2];
        const std::uint8_t *const alpha = rows[3];
        for (std::int32_t x = 0; x < job->width; ++x) {
            std::uint8_t rgb[3] = {red[x], green[x], blue[x]};
            map(x, rgb);
            job->setRGB(x, y, rgb);
            job->setAlpha(x, y, alpha[x]);
        }
    });
}
