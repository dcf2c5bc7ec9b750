// JPEG files in, decoded by libjpeg-turbo to 8-bit RGB with alpha 255.
#pragma once

#include "standin/frames/frames.h"
#include "standin/io/image_bytes.h"

// Whether the bytes start with a JPEG start-of-image marker.
bool LooksLikeJpeg(const ImageBytes &file);

// The image, with the accurate integer DCT. CMYK and YCCK files are turned into RGB from their
// inks (inverted as Adobe writes them where its marker says so). Bytes between two markers
// are skipped with a warning on standard error, as other readers skip them. A file that ends
// early or is otherwise damaged (any other warning the decoder gives), one with more than 500
// progressive scans, or one too short to code its pixels (a block of 64 takes at least one
// bit) is refused with an ImageError.
PlanarFrame DecodeJpeg(const ImageBytes &file);
