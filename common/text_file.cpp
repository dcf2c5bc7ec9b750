#include "common/text_file.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {
// Writes text into file with every LF written as CR LF; false when a byte was not taken.
bool WriteCrLf(std::FILE *file, const std::string &text) {
    bool ok = true;
    for (char c : text) {
        if (c == '\n') ok = ok && std::fputc('\r', file) != EOF;
        ok = ok && std::fputc(c, file) != EOF;
    }
    return ok;
}

// A device takes the bytes as they come: written where it stands, never replaced or removed.
TextFileWrite WriteIntoDevice(const fs::path &device, const std::string &text) {
    std::FILE *file = std::fopen(device.string().c_str(), "wb");
    if (!file) return TextFileWrite::NotOpened;
    const bool ok = WriteCrLf(file, text);
    return std::fclose(file) == 0 && ok ? TextFileWrite::Written : TextFileWrite::NotWritten;
}

// Whether an existing file may be written, asked of the system: opened for appending, which
// neither empties nor changes it.
bool Writable(const fs::path &file) {
    std::FILE *opened = std::fopen(file.string().c_str(), "ab");
    if (!opened) return false;
    std::fclose(opened);
    return true;
}

// A name beside target that no file or link has yet; "" when none is found.
std::string UnusedNameBeside(const fs::path &target) {
    for (int n = 0; n < 1000; ++n) {
        const std::string name = target.string() + ".part" + std::to_string(n);
        std::error_code error;
        if (!fs::exists(fs::symlink_status(name, error))) return name;
    }
    return "";
}
}  // namespace

bool ReadTextFile(const char *path, std::string &text) {
    text.clear();
    // Only a regular file is opened: a FIFO would wait for a writer, a device may never end.
    std::error_code error;
    if (!path || !fs::is_regular_file(path, error)) return false;
    std::FILE *file = std::fopen(path, "rb");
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
    if (!path) return TextFileWrite::NotOpened;
    // A symbolic link writes the file it points to.
    std::error_code error;
    fs::path target = path;
    if (fs::is_symlink(fs::symlink_status(target, error))) {
        const fs::path resolved = fs::canonical(target, error);
        if (!error) target = resolved;
    }
    const fs::file_status status = fs::status(target, error);
    if (fs::is_character_file(status) || fs::is_block_file(status)) {
        return WriteIntoDevice(target, text);
    }
    // A FIFO would wait for a reader; a folder or a socket takes no file.
    if (fs::exists(status) && !fs::is_regular_file(status)) return TextFileWrite::NotOpened;
    if (fs::exists(status) && !Writable(target)) return TextFileWrite::NotOpened;

    // Written whole under a new name beside the file, then put in its place: a write that
    // fails (a full disk) leaves the old file as it was.
    const std::string temporary = UnusedNameBeside(target);
    std::FILE *file = temporary.empty() ? nullptr : std::fopen(temporary.c_str(), "wb");
    if (!file) return TextFileWrite::NotOpened;
    const bool ok = WriteCrLf(file, text);
    bool placed = std::fclose(file) == 0 && ok;
    if (placed && fs::exists(status)) fs::permissions(temporary, status.permissions(), error);
    if (placed) {
        fs::rename(temporary, target, error);
        placed = !error;
    }
    if (placed) return TextFileWrite::Written;
    std::remove(temporary.c_str());
    return TextFileWrite::NotWritten;
}
