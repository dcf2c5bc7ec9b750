#include "platform/native_file.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

std::string NativeFileName(const char *name) {
    // A std::string may not be built from a null pointer, so null becomes an empty name.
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

bool NativeFileOpens(const char *name) {
    if (!name) return false;
    std::error_code error;
    // The error_code overload reports failure without throwing; a failed query gives a status that
    // is not a FIFO, leaving fopen below to decide.
    const std::filesystem::file_status status =
        std::filesystem::status(NativeFileName(name), error);
    if (std::filesystem::is_fifo(status)) return true;
    std::FILE *file = OpenNativeFile(name, "rb");
    if (!file) return false;
    std::fclose(file);
    return true;
}
