#include "standin/images.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {
// Frames larger than this each way, or with more pixels than 8192 x 8192, are refused before
// their pixels are allocated: a few header bytes must not make the reader take gigabytes.
constexpr int MaximumSide = 65535;
constexpr std::int64_t MaximumPixels = std::int64_t(8192) * 8192;

std::string LowerExtension(const std::string &path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string extension = path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

std::string FailureReason() {
    const char *reason = stbi_failure_reason();
    return reason ? reason : "unknown reason";
}

struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};
}  // namespace

Frame ReadImage(const std::string &path) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) throw ImageError("cannot open image " + path + ": " + std::strerror(errno));
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_file(file.get(), &width, &height, &channels)) {
        throw ImageError(path + ": not a readable PNG, TGA, BMP or JPEG image (" + FailureReason() +
                         ")");
    }
    if (width < 1 || height < 1 || width > MaximumSide || height > MaximumSide ||
        std::int64_t(width) * height > MaximumPixels) {
        throw ImageError(path + ": image size " + std::to_string(width) + " x " +
                         std::to_string(height) + " is not supported");
    }
    std::unique_ptr<stbi_uc, void (*)(void *)> pixels(
        stbi_load_from_file(file.get(), &width, &height, &channels, 4), stbi_image_free);
    if (!pixels) {
        throw ImageError(path + ": cannot decode the image (" + FailureReason() + ")");
    }
    Frame frame;
    frame.width = width;
    frame.height = height;
    const std::size_t bytes = static_cast<std::size_t>(width) * height * 4;
    frame.pixels.assign(pixels.get(), pixels.get() + bytes);
    return frame;
}

bool IsWritableImageName(const std::string &path) {
    const std::string extension = LowerExtension(path);
    return extension == "png" || extension == "tga";
}

void WriteImage(const Frame &frame, const std::string &path) {
    const std::string extension = LowerExtension(path);
    if (extension != "png" && extension != "tga") {
        throw ImageError(path + ": output must be named .png or .tga");
    }
    if (frame.width < 1 || frame.height < 1) throw ImageError(path + ": the frame is empty");
    const std::string temporary = path + ".part";
    stbi_write_tga_with_rle = 0;  // uncompressed TGA, as most tools write and read it
    const int written =
        extension == "png"
            ? stbi_write_png(temporary.c_str(), frame.width, frame.height, 4, frame.pixels.data(),
                             frame.width * 4)
            : stbi_write_tga(temporary.c_str(), frame.width, frame.height, 4, frame.pixels.data());
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        throw ImageError("cannot write image " + path);
    }
}
