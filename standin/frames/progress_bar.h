// A progress bar on a terminal for a render's rows or a filter's progress monitor: one line
// redrawn in place, "LABEL [#####.....]  50%", with the time taken and the time left once the
// work has run a second, and what it is doing after the bar ("writing out.png"); finished with
// a line feed when the work is done, or by a stop signal.
#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

#include "standin/frames/frames.h"

// The bar's text for done of total (total 0 counts as complete), `width` cells wide.
std::string ProgressBarText(const std::string &label, std::uint32_t done, std::uint32_t total,
                            int width = 30);

class ProgressBar {
public:
    // Draws on out only when enabled (standard error on a terminal, say).
    ProgressBar(std::ostream &out, std::string label, bool enabled);
    // Redraws at done of total (done may overshoot the total); `finished` ends the line, and
    // the bar draws nothing more.
    void Update(std::uint64_t done, std::uint32_t total, bool finished);
    // The same, finished when done reaches the total.
    void Update(std::uint64_t done, std::uint32_t total) { Update(done, total, done >= total); }
    // The same from what a filter told its progress monitor so far: nothing before it started,
    // the whole bar once it reported done.
    void Update(const ProgressLog &progress);
    // Redraws the bar as it stands with what the work does now after it.
    void Note(const std::string &doing);
    // Ends the line with the bar full.
    void Finish();

    // Whether standard error is a terminal.
    static bool StandardErrorIsTerminal();

private:
    void Draw(bool finished);

    std::ostream &out_;
    std::string label_;
    bool enabled_;
    bool finished_ = false;
    std::uint32_t done_ = 0, total_ = 0;
    std::string doing_;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};
