#include "standin/base/frame_names.h"

#include <cstdio>
#include <regex>

std::string FramePath(const std::string &pattern, std::int32_t frame) {
    static const std::regex number(R"(%0?(\d?)d)");
    std::smatch match;
    if (!std::regex_search(pattern, match, number)) return pattern;
    char digits[32];
    const int width = match[1].matched && !match[1].str().empty() ? std::stoi(match[1].str()) : 0;
    std::snprintf(digits, sizeof digits, "%0*d", width, frame);
    return match.prefix().str() + digits + match.suffix().str();
}

bool HasFrameNumber(const std::string &pattern) {
    return FramePath(pattern, 0) != FramePath(pattern, 1);
}
