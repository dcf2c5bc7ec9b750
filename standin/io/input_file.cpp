/*
 * Opens an image file and reads it whole, turning the FileError of the layer below into
 * ImageError. An empty file is refused on opening.
 */
#include "standin/io/input_file.h"

#include "standin/io/image_bytes.h"

namespace {
std::unique_ptr<RegularFile> OpenImageFile(const std::string &path) {
    try {
        return std::make_unique<RegularFile>(path);
    } catch (const FileError &e) {
        if (e.problem == FileProblem::Open)
            throw ImageError(std::string("cannot open image ") + e.what());
        if (e.problem == FileProblem::Folder)
            throw ImageError(path + ": is a folder, not an image file");
        throw ImageError(e.what());
    }
}
}  // namespace

InputFile::InputFile(const std::string &path) : file_(OpenImageFile(path)) {
    if (file_->size() == 0) throw ImageError(path + ": the file is empty");
}

std::vector<std::uint8_t> InputFile::ReadAll() const {
    // Sized before the read, so a file that gives fewer bytes throws instead of returning a tail
    // of zeros.
    std::vector<std::uint8_t> bytes(size());
    if (!ReadAt(0, bytes.size(), bytes.data())) {
        throw ImageError(path() + ": cannot read the whole file");
    }
    return bytes;
}
