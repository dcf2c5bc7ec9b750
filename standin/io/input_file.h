// An image file opened for reading: a regular file of known size, read at any offset, never a
// FIFO, device or folder that could block or go on without end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "standin/base/files.h"

// Files larger than this are refused before they are read: the largest frame taken, 8192 x
// 8192 pixels of 4 bytes, with room for what a file format keeps around them.
constexpr std::uint64_t MaximumImageFileBytes = MaximumInputFileBytes;

class InputFile {
public:
    // Opens path; throws ImageError ("cannot open image PATH: reason", "PATH: not a regular
    // file", "PATH: the file is empty", "PATH: the file is larger than 1 GiB").
    explicit InputFile(const std::string &path);

    const std::string &path() const { return file_->path(); }
    std::uint64_t size() const { return file_->size(); }

    // Exactly count bytes from offset into out; false when the file does not hold them all or
    // cannot be read.
    bool ReadAt(std::uint64_t offset, std::size_t count, void *out) const {
        return file_->ReadAt(offset, count, out);
    }
    // The whole file; throws ImageError when it cannot be read.
    std::vector<std::uint8_t> ReadAll() const;

private:
    std::unique_ptr<RegularFile> file_;
};
