#include "platform/native_file.h"

#include <algorithm>

std::string NativeFileName(const char *name) {
    std::string native = name ? name : "";
#ifndef _WIN32
    std::replace(native.begin(), native.end(), '\\', '/');
#endif
    return native;
}

std::FILE *OpenNativeFile(const char *name, const char *mode) {
    if (!name) return nullptr;
    return std::fopen(NativeFileName(name).c_str(), mode);
}
