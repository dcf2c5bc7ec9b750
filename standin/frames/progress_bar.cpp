#include "standin/frames/progress_bar.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

std::string ProgressBarText(const std::string &label, std::uint32_t done, std::uint32_t total,
                            int width) {
    const double fraction = total == 0 ? 1.0 : std::min(1.0, static_cast<double>(done) / total);
    const int filled = static_cast<int>(fraction * width);
    const int percent = static_cast<int>(fraction * 100.0);
    std::string text = label + " [" + std::string(static_cast<std::size_t>(filled), '#') +
                       std::string(static_cast<std::size_t>(width - filled), '.') + "] ";
    const std::string number = std::to_string(percent);
    return text + std::string(3 - std::min<std::size_t>(3, number.size()), ' ') + number + "%";
}

ProgressBar::ProgressBar(std::ostream &out, std::string label, bool enabled)
    : out_(out), label_(std::move(label)), enabled_(enabled) {}

void ProgressBar::Update(std::uint64_t done, std::uint32_t total, bool finished) {
    if (!enabled_ || finished_) return;
    const auto shown =
        static_cast<std::uint32_t>(finished ? total : std::min<std::uint64_t>(done, total));
    out_ << '\r' << ProgressBarText(label_, shown, total);
    if (finished) {
        out_ << '\n';
        finished_ = true;
    }
    out_.flush();
}

void ProgressBar::Update(const ProgressLog &progress) {
    if (!progress.started) return;
    std::uint64_t done = 0;
    for (std::uint32_t step : progress.steps) done += step;
    Update(done, progress.total, progress.done);
}

bool ProgressBar::StandardErrorIsTerminal() { return isatty(fileno(stderr)) != 0; }
