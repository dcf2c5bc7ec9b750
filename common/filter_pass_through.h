// Copies a frame through an image filter unchanged, with progress reports.
#pragma once

#include "host/services.h"

void FilterPassThrough(const FilterJob *job);

// Progress helpers shared by every filter: start with a total, step by 10 after rows 0, 10,
// 20, ..., done at the end. Each does nothing for a job without a monitor.
void ProgressStart(const FilterJob *job, std::uint32_t total);
void ProgressAfterRow(const FilterJob *job, std::int32_t y);
void ProgressDone(const FilterJob *job);
