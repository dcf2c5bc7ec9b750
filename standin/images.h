// Image files in and out of frames: PNG, TGA, BMP or JPEG read as 8-bit RGBA (alpha 255
// where the file has none); PNG or TGA written by the file name's extension.
#pragma once

#include <stdexcept>
#include <string>

#include "standin/frames.h"
#include "standin/user_error.h"

struct ImageError : UserError {
    using UserError::UserError;
};

// Reads an image file; throws ImageError naming the file and the problem. Uncompressed 24- and
// 32-bit TGA files go straight into the planes; other files through stb_image.
PlanarFrame ReadImagePlanes(const std::string &path);
Frame ReadImage(const std::string &path);

// True when the path ends in .png or .tga (any case).
bool IsWritableImageName(const std::string &path);

// Writes the frame as PNG (8-bit RGBA) or TGA (uncompressed 32-bit, rows from the bottom) by
// the extension. The file appears whole or not at all: it is written beside the target and
// renamed over it. Throws ImageError.
void WriteImage(const PlanarFrame &frame, const std::string &path);
void WriteImage(const Frame &frame, const std::string &path);

// The frame as the bytes of a PNG file, as WriteImage writes it. Throws ImageError.
std::string PngBytes(const Frame &frame);
