// DecodeBmp: a Windows bitmap (BMP) file's bytes read into a frame, exactly and within bounds.
#pragma once

#include "standin/frames/frames.h"
#include "standin/io/image_bytes.h"

// Reads the BMP file that file holds whole into a frame of its size, every byte of it set.
//
// Reads DIB headers of 12 (OS/2), 40, 52, 56, 108 and 124 bytes; palette indices of 1, 2, 4 and
// 8 bits, uncompressed or RLE8 / RLE4; pixels of 16, 24 and 32 bits, uncompressed (16 bits as
// X1R5G5B5, 32 as B, G, R and an unused byte) or with bit fields (BITFIELDS, ALPHABITFIELDS);
// rows from the bottom (positive height) or from the top (negative height, not with RLE).
// Pixels are opaque unless an alpha mask gives their alpha; pixels an RLE stream skips (end of
// line, delta, end of bitmap) are transparent black.
//
// Throws ImageError "PATH: what" for a file that ends early or whose offsets lie beyond it,
// another header size or bit count, JPEG, PNG or any other compression, a palette of more than
// 256 colours, a colour mask that is not one run of at most 16 bits, a palette index beyond
// the palette, an RLE run beyond the image, and a size CheckFrameSize refuses. Every size is
// checked against the file before the frame is allocated.
PlanarFrame DecodeBmp(const ImageBytes &file);

// Whether the bytes start as a BMP file does ("BM").
inline bool LooksLikeBmp(const ImageBytes &file) {
    return file.size >= 2 && file.data[0] == 'B' && file.data[1] == 'M';
}
