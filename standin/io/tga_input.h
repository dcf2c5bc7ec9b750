// TGA files in: every image type (colour-mapped, true-colour and grey, raw or run-length
// coded), pixels of 8 to 32 bits, colour maps of 15 to 32 bits, both origins on both axes, the
// alpha bits and the 2.0 footer's alpha type.
#pragma once

#include <cstdint>
#include <vector>

#include "standin/frames/frames.h"
#include "standin/io/image_bytes.h"
#include "standin/io/input_file.h"

// What a TGA file's header, colour map and footer say about its pixels.
struct TgaLayout {
    int imageType =
        0;  // 1 colour-mapped, 2 true-colour, 3 grey; 9, 10, 11 the same run-length coded
    std::int32_t width = 0, height = 0;
    int pixelBits = 0;  // per stored pixel: a colour index, a colour or a grey value
    int alphaBits = 0;  // the descriptor's attribute bits per pixel
    bool rightToLeft = false, topDown = false;
    bool alpha = false;  // whether the pixels' alpha is to be read (else every pixel is opaque)
    int mapFirst = 0, mapLength = 0, mapEntryBits = 0;
    std::uint64_t mapStart = 0, pixelsStart = 0;

    int kind() const { return imageType & 7; }
    bool runLength() const { return imageType > 8; }
    int bytesPerPixel() const { return (pixelBits + 7) / 8; }
};

// Whether an 18-byte header can be a TGA file's: TGA files have no signature, so this takes
// every header whose colour map type and image type are those of a TGA image.
bool LooksLikeTga(const std::uint8_t header[18]);

// The layout of a TGA file, checked against the file's size (a run-length coded file against
// the fewest bytes that can code its pixels) before anything is allocated. Throws ImageError
// naming the file and what is wrong.
TgaLayout ReadTgaLayout(const InputFile &file);

// Whether rows go from the file straight into a frame's planes: uncompressed 24-bit colour or
// 32-bit colour with alpha, stored left to right.
bool IsPlainTga(const TgaLayout &tga);

// Rows first ... first + count - 1 from the top of a plain TGA into frame, through chunk (at
// least count rows of the file). False when the file cannot give them.
bool ReadPlainTgaRows(const InputFile &file, const TgaLayout &tga, std::int32_t first,
                      std::int32_t count, std::vector<std::uint8_t> &chunk, PlanarFrame &frame);

// The whole image of any layout, from the file's bytes. Throws ImageError when the file ends
// within its pixels, a colour index is outside the colour map, or a run goes beyond the image.
PlanarFrame DecodeTga(const ImageBytes &file, const TgaLayout &tga);
