#include "standin/io/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "standin/io/image_bytes.h"

InputFile::InputFile(const std::string &path) : path_(path) {
    // Without blocking: opening a FIFO with no writer would otherwise wait for one.
    descriptor_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor_ < 0) {
        throw ImageError("cannot open image " + path + ": " + std::strerror(errno));
    }
    struct stat status {};
    if (fstat(descriptor_, &status) != 0) {
        const int error = errno;
        close(descriptor_);
        throw ImageError("cannot open image " + path + ": " + std::strerror(error));
    }
    const auto refuse = [&](const std::string &why) {
        close(descriptor_);
        throw ImageError(path + ": " + why);
    };
    if (S_ISDIR(status.st_mode)) refuse("is a folder, not an image file");
    if (!S_ISREG(status.st_mode)) refuse("not a regular file");
    if (status.st_size == 0) refuse("the file is empty");
    size_ = static_cast<std::uint64_t>(status.st_size);
    if (size_ > MaximumImageFileBytes) refuse("the file is larger than 1 GiB");
}

InputFile::~InputFile() { close(descriptor_); }

bool InputFile::ReadAt(std::uint64_t offset, std::size_t count, void *out) const {
    if (offset > size_ || count > size_ - offset) return false;
    auto *bytes = static_cast<char *>(out);
    while (count > 0) {
        const ssize_t got = pread(descriptor_, bytes, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;  // an error, or the file shrank since it was opened
        bytes += got;
        offset += static_cast<std::uint64_t>(got);
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

std::vector<std::uint8_t> InputFile::ReadAll() const {
    std::vector<std::uint8_t> bytes(size_);
    if (!ReadAt(0, bytes.size(), bytes.data())) {
        throw ImageError(path_ + ": cannot read the whole file");
    }
    return bytes;
}
