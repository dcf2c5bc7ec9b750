// PNG files in: every chunk's length and CRC checked, then decoded by libspng to 8-bit RGBA.
#pragma once

#include "standin/frames/frames.h"
#include "standin/io/image_bytes.h"

// Whether the bytes start as a PNG file does (the letters "PNG" after the first byte: a file
// whose signature is otherwise damaged is still taken as PNG, so that the error says so).
bool LooksLikePng(const ImageBytes &file);

// The image: the signature checked, then samples of 1, 2 and 4 bits scaled to 8, 16-bit samples by
// their high byte, palettes and transparent colours (tRNS) applied, no gamma. Throws ImageError
// naming the chunk for a damaged signature, a chunk cut short or with a wrong CRC, a missing IEND,
// or image data too short for the size IHDR gives (deflate codes at most 1032 bytes a byte).
PlanarFrame DecodePng(const ImageBytes &file);
