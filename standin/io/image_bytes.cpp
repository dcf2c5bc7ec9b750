/*
 * Turns refused frame sizes and readers' complaints into ImageErrors that begin with the file's
 * path.
 */
#include "standin/io/image_bytes.h"

void CheckFrameSize(const std::string &path, std::int64_t width, std::int64_t height) {
    // Sides are bounded before multiplying, so the product cannot overflow 64 bits.
    if (width < 1 || height < 1 || width > MaximumSide || height > MaximumSide ||
        width * height > MaximumPixels) {
        throw ImageError(path + ": image size " + std::to_string(width) + " x " +
                         std::to_string(height) + " is not supported");
    }
}

void ImageBytes::Fail(const std::string &what) const { throw ImageError(path + ": " + what); }
