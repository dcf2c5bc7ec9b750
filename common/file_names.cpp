/*
 * Swaps a file name's extension by cutting after the last dot and appending the new one.
 */
#include "common/file_names.h"

#include <cstring>

namespace {
constexpr std::size_t NameLimit = 255;
}

std::string NameWithExtension(const char *name, const char *extension) {
    if (!name || !*name) return "";
    const char *dot = std::strrchr(name, '.');
    std::string base = dot ? std::string(name, dot + 1) : std::string(name);
    if (base.size() > NameLimit) base.resize(NameLimit);
    // Added after the cut, so 300 characters without a dot become 255 plus the dot.
    if (!dot) base += '.';
    return base + extension;
}
