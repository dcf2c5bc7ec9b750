/*
 * Keeps a one-line progress display current by redrawing it in place. The Update overloads, Note
 * and Finish all lead to Draw, which builds the line from the stored counts, the time since
 * construction and the latest note. Once a finished line is drawn, later calls draw nothing.
 */
#include "standin/frames/progress_bar.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "standin/base/stop_signals.h"

std::string ProgressBarText(const std::string &label, std::uint32_t done, std::uint32_t total,
                            int width) {
    const double fraction = total == 0 ? 1.0 : std::min(1.0, static_cast<double>(done) / total);
    // Both conversions round down, so 100% shows only at completion: 1 of 8 at width 30 gives
    // 3.75, hence 3 cells, and 12%.
    const int filled = static_cast<int>(fraction * width);
    const int percent = static_cast<int>(fraction * 100.0);
    std::string text = label + " [" + std::string(static_cast<std::size_t>(filled), '#') +
                       std::string(static_cast<std::size_t>(width - filled), '.') + "] ";
    const std::string number = std::to_string(percent);
    // Pads the number to three characters so that text after the bar keeps its column; the min
    // stops the unsigned subtraction from wrapping.
    return text + std::string(3 - std::min<std::size_t>(3, number.size()), ' ') + number + "%";
}

namespace {
// A time as "M:SS", or "H:MM:SS" from an hour.
std::string Clock(double seconds) {
    const auto whole = static_cast<long long>(seconds + 0.5);
    char text[32];
    // 3725 seconds gives 1, 62 % 60 = 2 and 5: "1:02:05".
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                      whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    }
    return text;
}
}  // namespace

ProgressBar::ProgressBar(std::ostream &out, std::string label, bool enabled)
    : out_(out), label_(std::move(label)), enabled_(enabled) {}

void ProgressBar::Update(std::uint64_t done, std::uint32_t total, bool finished) {
    if (!enabled_ || finished_) return;
    total_ = total;
    // Clamped while still 64 bits wide, so a large sum of steps cannot wrap when narrowed.
    done_ = static_cast<std::uint32_t>(finished ? total : std::min<std::uint64_t>(done, total));
    Draw(finished);
}

void ProgressBar::Update(const ProgressLog &progress) {
    if (!progress.started) return;
    std::uint64_t done = 0;
    for (std::uint32_t step : progress.steps) done += step;
    Update(done, progress.total, progress.done);
}

void ProgressBar::Note(const std::string &doing) {
    if (!enabled_ || finished_) return;
    doing_ = doing;
    Draw(false);
}

void ProgressBar::Finish() { Update(total_, total_, true); }

void ProgressBar::Draw(bool finished) {
    std::string line = ProgressBarText(label_, done_, total_);
    // The time taken, and what is left at the pace so far, once the work has run a second.
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    if (elapsed >= 1.0) {
        line += "  " + Clock(elapsed);
        // Needs done_ above 0, as it is the divisor: 10 seconds for 25 of 100 gives 10 * 75 / 25,
        // "0:30 left".
        if (!finished && done_ > 0 && done_ < total_) {
            line += ", " + Clock(elapsed * (total_ - done_) / done_) + " left";
        }
    }
    if (!finished && !doing_.empty()) line += "  " + doing_;
    // Clears what a longer line drew before.
    out_ << '\r' << line << "\x1b[K";
    if (finished) {
        out_ << '\n';
        finished_ = true;
    }
    out_.flush();
    // Tells the stop-signal code whether a line is still waiting for its line feed.
    SetProgressLineOpen(!finished);
}

bool ProgressBar::StandardErrorIsTerminal() { return isatty(fileno(stderr)) != 0; }
