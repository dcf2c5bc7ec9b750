#include "common/text_file.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

bool ReadTextFile(const char *path, std::string &text) {
    text.clear();
    std::FILE *file = path ? std::fopen(path, "rb") : nullptr;
    if (!file) return false;
    int c;
    while ((c = std::fgetc(file)) != EOF) {
        if (c == '\n' && !text.empty() && text.back() == '\r') text.pop_back();
        text.push_back(static_cast<char>(c));
    }
    std::fclose(file);
    return true;
}

TextFileWrite WriteTextFileReporting(const char *path, const std::string &text) {
    std::FILE *file = path ? std::fopen(path, "wb") : nullptr;
    if (!file) return TextFileWrite::NotOpened;
    bool ok = true;
    for (char c : text) {
        if (c == '\n') ok = ok && std::fputc('\r', file) != EOF;
        ok = ok && std::fputc(c, file) != EOF;
    }
    const bool closed = std::fclose(file) == 0;
    if (closed && ok) return TextFileWrite::Written;
    // A file that could not be written whole is not left behind half-written.
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error)) std::remove(path);
    return TextFileWrite::NotWritten;
}
