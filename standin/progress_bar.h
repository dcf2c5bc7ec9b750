// A progress bar on a terminal for the progress monitor of a FilterJob: one line redrawn in
// place, "LABEL [#####.....]  50%", finished with a line feed when the work is done.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "standin/frames.h"

// The bar's text for done of total (total 0 counts as complete), `width` cells wide.
std::string ProgressBarText(const std::string &label, std::uint32_t done, std::uint32_t total,
                            int width = 30);

class ProgressBar {
public:
    // Draws on out only when enabled (standard error on a terminal, say).
    ProgressBar(std::ostream &out, std::string label, bool enabled);
    // Redraws from what the filter reported so far; a filter's steps may overshoot the total.
    void Update(const ProgressLog &progress);

    // Whether standard error is a terminal.
    static bool StandardErrorIsTerminal();

private:
    std::ostream &out_;
    std::string label_;
    bool enabled_;
    bool finished_ = false;
};
