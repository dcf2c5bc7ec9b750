// DecodeBmp on small BMP files made here byte by byte: pixels worked out from the format's
// rules, and malformed files refused with what is wrong with them.
#include "standin/io/bmp_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "standin/frames/frames.h"

namespace {
using Bytes = std::vector<std::uint8_t>;
using Rgba = std::array<int, 4>;

void Put16(Bytes &out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}
void Put32(Bytes &out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// A BMP file: the file header, a DIB header of headerSize bytes (12: OS/2 core), the colour
// masks from the header's byte 40 on (inside the header as far as it reaches, then after it),
// the palette and the pixels.
struct Bmp {
    std::int32_t width = 1, height = 1;
    std::uint16_t bits = 24;
    std::uint32_t compression = 0;
    std::uint32_t headerSize = 40;
    std::uint16_t planes = 1;
    std::uint32_t coloursUsed = 0;
    std::vector<std::uint32_t> masks;
    std::vector<std::uint32_t> palette;  // 0xRRGGBB
    Bytes pixels;
    std::int64_t pixelOffset = -1;  // -1: where the pixels start

    Bytes File() const {
        Bytes out = {'B', 'M'};
        Put32(out, 0);  // file size, set below
        Put32(out, 0);  // reserved
        Put32(out, 0);  // pixel data offset, set below
        Put32(out, headerSize);
        if (headerSize == 12) {
            Put16(out, static_cast<std::uint32_t>(width));
            Put16(out, static_cast<std::uint32_t>(height));
            Put16(out, planes);
            Put16(out, bits);
        } else {
            Put32(out, static_cast<std::uint32_t>(width));
            Put32(out, static_cast<std::uint32_t>(height));
            Put16(out, planes);
            Put16(out, bits);
            Put32(out, compression);
            Put32(out, static_cast<std::uint32_t>(pixels.size()));
            Put32(out, 2835);  // pixels per metre
            Put32(out, 2835);
            Put32(out, coloursUsed);
            Put32(out, 0);  // colours important
            for (std::uint32_t mask : masks) Put32(out, mask);
            out.resize(std::max<std::size_t>(out.size(), 14 + headerSize), 0);
        }
        for (std::uint32_t colour : palette) {
            out.push_back(static_cast<std::uint8_t>(colour));
            out.push_back(static_cast<std::uint8_t>(colour >> 8));
            out.push_back(static_cast<std::uint8_t>(colour >> 16));
            if (headerSize != 12) out.push_back(0);
        }
        const std::size_t offset = pixelOffset >= 0 ? pixelOffset : out.size();
        out.insert(out.end(), pixels.begin(), pixels.end());
        for (int i = 0; i < 4; ++i) {
            out[2 + i] = static_cast<std::uint8_t>(out.size() >> 8 * i);
            out[10 + i] = static_cast<std::uint8_t>(offset >> 8 * i);
        }
        return out;
    }
};

// Rows of bytes, each padded to a multiple of 4 bytes with 0xAB (which a reader ignores).
Bytes Rows(std::initializer_list<Bytes> rows) {
    Bytes out;
    for (const Bytes &row : rows) {
        out.insert(out.end(), row.begin(), row.end());
        while (out.size() % 4 != 0) out.push_back(0xAB);
    }
    return out;
}

Bytes Little16s(std::initializer_list<std::uint32_t> values) {
    Bytes out;
    for (std::uint32_t value : values) Put16(out, value);
    return out;
}

PlanarFrame Decode(const Bytes &bytes) {
    const ImageBytes file{"test.bmp", bytes.data(), bytes.size()};
    return DecodeBmp(file);
}

// The frame's pixels, row after row from the top.
std::vector<Rgba> Pixels(const PlanarFrame &frame) {
    std::vector<Rgba> pixels;
    for (std::int32_t y = 0; y < frame.height(); ++y) {
        for (std::int32_t x = 0; x < frame.width(); ++x) {
            pixels.push_back(
                {frame.Row(0, y)[x], frame.Row(1, y)[x], frame.Row(2, y)[x], frame.Row(3, y)[x]});
        }
    }
    return pixels;
}

const std::vector<std::uint32_t> Palette = {0x112233, 0x445566, 0x778899, 0xAABBCC, 0xDDEEFF};
// Palette colour i, opaque.
Rgba C(int i) {
    const std::uint32_t colour = Palette[i];
    return {int(colour >> 16), int(colour >> 8 & 0xFF), int(colour & 0xFF), 255};
}
std::vector<std::uint32_t> FirstColours(int count) {
    return std::vector<std::uint32_t>(Palette.begin(), Palette.begin() + count);
}
const Rgba Clear = {0, 0, 0, 0};

// 3 x 2 pixels of 24 bits, B, G, R: rows of 9 bytes padded to 12.
Bmp TwentyFourBit(std::int32_t height) {
    Bmp bmp;
    bmp.width = 3;
    bmp.height = height;
    bmp.pixels = Rows({{1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12, 13, 14, 15, 16, 17, 18}});
    return bmp;
}
}  // namespace

// Bottom-up: the file's first row is the image's last.
TEST(BmpInput, Reads24BitRowsFromTheBottomPastTheirPadding) {
    const PlanarFrame frame = Decode(TwentyFourBit(2).File());
    ASSERT_EQ(frame.width(), 3);
    ASSERT_EQ(frame.height(), 2);
    EXPECT_EQ(Pixels(frame), (std::vector<Rgba>{{12, 11, 10, 255},
                                                {15, 14, 13, 255},
                                                {18, 17, 16, 255},
                                                {3, 2, 1, 255},
                                                {6, 5, 4, 255},
                                                {9, 8, 7, 255}}));
}

TEST(BmpInput, ReadsTopDownRowsTheRightWayUp) {
    const PlanarFrame frame = Decode(TwentyFourBit(-2).File());
    ASSERT_EQ(frame.height(), 2);
    EXPECT_EQ(Pixels(frame), (std::vector<Rgba>{{3, 2, 1, 255},
                                                {6, 5, 4, 255},
                                                {9, 8, 7, 255},
                                                {12, 11, 10, 255},
                                                {15, 14, 13, 255},
                                                {18, 17, 16, 255}}));
}

// Palette indices, the first pixel in a byte's most significant bits.
TEST(BmpInput, ReadsPaletteIndices) {
    struct Case {
        const char *name;
        Bmp bmp;
        std::vector<Rgba> expected;
    };
    auto indices = [](std::uint16_t bits, std::int32_t width, std::vector<std::uint32_t> palette,
                      Bytes row) {
        Bmp bmp;
        bmp.bits = bits;
        bmp.width = width;
        bmp.palette = palette;
        bmp.coloursUsed = static_cast<std::uint32_t>(palette.size());
        bmp.pixels = Rows({row});
        return bmp;
    };
    Bmp core = indices(1, 3, FirstColours(2), {0xA0});
    core.headerSize = 12;  // OS/2: 3-byte palette entries, 2^bits of them
    core.coloursUsed = 0;
    const Case cases[] = {
        // 1011 0010 01 and 6 unused bits
        {"1 bit",
         indices(1, 10, FirstColours(2), {0xB2, 0x7F}),
         {C(1), C(0), C(1), C(1), C(0), C(0), C(1), C(0), C(0), C(1)}},
        // 11 00 10 01, 11
        {"2 bits", indices(2, 5, FirstColours(4), {0xC9, 0xC0}), {C(3), C(0), C(2), C(1), C(3)}},
        {"4 bits, 3 colours", indices(4, 3, FirstColours(3), {0x20, 0x10}), {C(2), C(0), C(1)}},
        {"8 bits, 5 colours", indices(8, 3, FirstColours(5), {4, 0, 2}), {C(4), C(0), C(2)}},
        {"OS/2 core header, 1 bit", core, {C(1), C(0), C(1)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Pixels(Decode(c.bmp.File())), c.expected);
    }
}

// X1R5G5B5: 5 bits scale as v x 255 / 31, so 1 is (255 + 15) / 31 = 8; the top bit is unused.
TEST(BmpInput, Reads16BitPixelsAs555) {
    Bmp bmp;
    bmp.bits = 16;
    bmp.width = 4;
    bmp.pixels = Little16s({0x7FFF, 0x0421, 0x7C00, 0x8000});
    EXPECT_EQ(Pixels(Decode(bmp.File())),
              (std::vector<Rgba>{
                  {255, 255, 255, 255}, {8, 8, 8, 255}, {255, 0, 0, 255}, {0, 0, 0, 255}}));
}

// B, G, R and an unused byte: opaque whatever that byte holds.
TEST(BmpInput, Reads32BitPixelsWithoutBitFieldsAsOpaque) {
    Bmp bmp;
    bmp.bits = 32;
    bmp.width = 2;
    bmp.pixels = {1, 2, 3, 0, 4, 5, 6, 0x80};
    EXPECT_EQ(Pixels(Decode(bmp.File())), (std::vector<Rgba>{{3, 2, 1, 255}, {6, 5, 4, 255}}));
}

// Each channel (pixel & mask) >> shift, scaled from the mask's width to 8 bits.
TEST(BmpInput, ReadsBitFields) {
    struct Case {
        const char *name;
        Bmp bmp;
        std::vector<Rgba> expected;
    };
    auto fields = [](std::uint32_t headerSize, std::uint32_t compression, std::uint16_t bits,
                     std::vector<std::uint32_t> masks, Bytes pixels) {
        Bmp bmp;
        bmp.headerSize = headerSize;
        bmp.compression = compression;
        bmp.bits = bits;
        bmp.masks = masks;
        bmp.pixels = Rows({pixels});
        bmp.width = static_cast<std::int32_t>(pixels.size() / (bits / 8));
        return bmp;
    };
    const Case cases[] = {
        // V4 header, R, G, B, A in byte order; alpha from the header's alpha mask.
        {"32 bits, V4 header, alpha mask",
         fields(108, 3, 32, {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000},
                {10, 20, 30, 40, 50, 60, 70, 80}),
         {{10, 20, 30, 40}, {50, 60, 70, 80}}},
        // V5 header whose alpha mask is 0: opaque. Blue mask 0: no blue.
        {"32 bits, V5 header, no alpha",
         fields(124, 3, 32, {0x00FF0000, 0x0000FF00, 0, 0}, {1, 2, 3, 4}),
         {{3, 2, 0, 255}}},
        // 565 after a 40-byte header: 1 of 6 bits is (255 + 31) / 63 = 4.
        {"16 bits, 565 after the header",
         fields(40, 3, 16, {0xF800, 0x07E0, 0x001F}, Little16s({0x0821, 0xFFFF})),
         {{8, 4, 8, 255}, {255, 255, 255, 255}}},
        {"16 bits, 565 in a 52-byte header",
         fields(52, 3, 16, {0xF800, 0x07E0, 0x001F}, Little16s({0x0821})),
         {{8, 4, 8, 255}}},
        // ARGB4444 with ALPHABITFIELDS: 3 of 4 bits is (765 + 7) / 15 = 51, 8 is 2047 / 15 = 136.
        {"16 bits, alpha bit fields",
         fields(40, 6, 16, {0x0F00, 0x00F0, 0x000F, 0xF000}, Little16s({0x8F30})),
         {{255, 51, 0, 136}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Pixels(Decode(c.bmp.File())), c.expected);
    }
}

// Stored rows from the bottom; what end of line, delta and end of bitmap skip is clear.
TEST(BmpInput, ReadsRle8) {
    Bmp bmp;
    bmp.bits = 8;
    bmp.compression = 1;
    bmp.width = 4;
    bmp.height = 4;
    bmp.palette = FirstColours(3);
    bmp.coloursUsed = 3;
    bmp.pixels = {
        3, 1, 0, 0,        // row 0: 3 x 1, end of line
        0, 3, 2, 0, 1, 0,  // row 1: absolute 2, 0, 1 and a pad byte
        0, 2, 0, 1,        // delta: up 1 row, to row 2 x 3
        1, 2, 0, 0,        // 1 x 2, end of line
        0, 2, 1, 0, 2, 1,  // row 3: delta right 1, 2 x 1
        0, 1,              // end of bitmap
    };
    EXPECT_EQ(Pixels(Decode(bmp.File())), (std::vector<Rgba>{
                                              Clear, C(1), C(1), Clear,   // row 3
                                              Clear, Clear, Clear, C(2),  // row 2
                                              C(2), C(0), C(1), Clear,    // row 1
                                              C(1), C(1), C(1), Clear,    // row 0
                                          }));
}

// Runs alternate the byte's nibbles, high first; absolute runs take ceil(n / 2) bytes, padded
// to an even number, and an unused last nibble is no pixel.
TEST(BmpInput, ReadsRle4) {
    Bmp bmp;
    bmp.bits = 4;
    bmp.compression = 2;
    bmp.width = 6;
    bmp.height = 2;
    bmp.palette = FirstColours(3);
    bmp.coloursUsed = 3;
    bmp.pixels = {
        5, 0x12, 0,    0,              // row 0: 1, 2, 1, 2, 1, end of line
        0, 5,    0x20, 0x11, 0x2F, 0,  // row 1: absolute 2, 0, 1, 1, 2 and a pad byte
        0, 1,                          // end of bitmap
    };
    EXPECT_EQ(Pixels(Decode(bmp.File())), (std::vector<Rgba>{
                                              C(2),
                                              C(0),
                                              C(1),
                                              C(1),
                                              C(2),
                                              Clear,
                                              C(1),
                                              C(2),
                                              C(1),
                                              C(2),
                                              C(1),
                                              Clear,
                                          }));
}

// Every kind of RLE4 packet in a picture of odd width: encoded runs of odd length that end on
// the row's last pixel, absolute runs of 3 (two bytes, no pad) and 5 pixels (three bytes and a
// pad byte, the last nibble unused), a delta to another row and one within the row, end of
// line and end of bitmap.
TEST(BmpInput, ReadsEveryRle4PacketAtAnOddWidth) {
    Bmp bmp;
    bmp.width = bmp.height = 5;
    bmp.bits = 4;
    bmp.compression = 2;
    bmp.palette = FirstColours(4);
    bmp.coloursUsed = 4;
    bmp.pixels = {
        5, 0x12, 0,    0,                    // row 0: 1 2 1 2 1, end of line
        2, 0x33, 0,    2,    2,    1,        // row 1: 3 3, then 2 right and 1 up: row 2, x 4
        1, 0x20, 0,    0,                    // row 2: 2 at x 4, end of line
        0, 5,    0x01, 0x23, 0x1F, 0, 0, 0,  // row 3: absolute 0 1 2 3 1 and a pad, end of line
        1, 0x3F, 0,    2,    1,    0,        // row 4: 3, then 1 right
        0, 3,    0x12, 0x30, 0,    1,        // absolute 1 2 3 at x 2, end of bitmap
    };
    EXPECT_EQ(Pixels(Decode(bmp.File())), (std::vector<Rgba>{
                                              C(3),  Clear, C(1),  C(2),  C(3),   // row 4
                                              C(0),  C(1),  C(2),  C(3),  C(1),   // row 3
                                              Clear, Clear, Clear, Clear, C(2),   // row 2
                                              C(3),  C(3),  Clear, Clear, Clear,  // row 1
                                              C(1),  C(2),  C(1),  C(2),  C(1),   // row 0
                                          }));
}

// Encoders pad a row's runs to whole bytes or words (ImageMagick's RLE4 writes rows of 37
// pixels as runs of 40): the pixels past the row's end are no pixels, and are dropped unread.
TEST(BmpInput, DropsRunPixelsPastTheRowsEnd) {
    Bmp bmp;
    bmp.compression = 1;
    bmp.bits = 8;
    bmp.width = 2;
    bmp.height = 2;
    bmp.palette = FirstColours(2);
    bmp.coloursUsed = 2;
    bmp.pixels = {
        3, 1, 0, 0,        // row 0: a run of 3 x 1, end of line
        0, 3, 0, 1, 9, 0,  // row 1: absolute 0, 1 and an index 9 past the row's end
        0, 0, 0, 1,        // end of line, end of bitmap
    };
    EXPECT_EQ(Pixels(Decode(bmp.File())), (std::vector<Rgba>{C(0), C(1), C(1), C(1)}));

    bmp.compression = 2;
    bmp.bits = 4;
    bmp.width = 3;
    bmp.height = 1;
    bmp.pixels = {4, 0x10, 0, 0, 0, 1};  // a run of 1, 0, 1, 0 in a row of 3
    EXPECT_EQ(Pixels(Decode(bmp.File())), (std::vector<Rgba>{C(1), C(0), C(1)}));
}

// A stream that ends with the last pixel, without an end of bitmap, is whole.
TEST(BmpInput, ReadsRleWithoutEndOfBitmapOnceEveryPixelIsSet) {
    Bmp bmp;
    bmp.bits = 8;
    bmp.compression = 1;
    bmp.width = 2;
    bmp.palette = FirstColours(2);
    bmp.coloursUsed = 2;
    bmp.pixels = {2, 1};
    EXPECT_EQ(Pixels(Decode(bmp.File())), (std::vector<Rgba>{C(1), C(1)}));
}

TEST(BmpInput, RefusesMalformedFiles) {
    struct Case {
        const char *name;
        Bytes file;
        const char *phrase;
    };
    auto cut = [](Bytes bytes, std::size_t size) {
        bytes.resize(size);
        return bytes;
    };
    auto with = [](auto change) {
        Bmp bmp = TwentyFourBit(2);
        change(bmp);
        return bmp.File();
    };
    auto rle8 = [](std::int32_t width, std::int32_t height, Bytes stream) {
        Bmp bmp;
        bmp.bits = 8;
        bmp.compression = 1;
        bmp.width = width;
        bmp.height = height;
        bmp.palette = FirstColours(2);
        bmp.coloursUsed = 2;
        bmp.pixels = stream;
        return bmp.File();
    };
    auto masks16 = [](std::vector<std::uint32_t> masks) {
        Bmp bmp;
        bmp.bits = 16;
        bmp.compression = 3;
        bmp.masks = masks;
        bmp.pixels = {0, 0, 0, 0};
        return bmp;
    };
    Bmp wideMask = masks16({0x01FFFF00, 0x0000FF00, 0x000000FF});
    wideMask.bits = 32;
    Bytes notBmp = TwentyFourBit(2).File();
    notBmp[1] = 'A';
    const Bytes valid = TwentyFourBit(2).File();

    const Case cases[] = {
        {"not a BMP", notBmp, "the file is not a BMP"},
        {"cut inside the file header", cut(valid, 10), "the file ends within its file header"},
        {"cut inside the DIB header", cut(valid, 30), "the file ends within its DIB header"},
        {"cut within the pixels", cut(valid, valid.size() - 1), "the file ends within its pixels"},
        {"DIB header of 64 bytes", with([](Bmp &b) { b.headerSize = 64; }),
         "a DIB header of 64 bytes is not supported"},
        {"bad planes", with([](Bmp &b) { b.planes = 2; }), "the bitmap has 2 planes, not 1"},
        {"3 bits", with([](Bmp &b) { b.bits = 3; }), "pixels of 3 bits are not supported"},
        {"JPEG", with([](Bmp &b) { b.compression = 4; }),
         "BMP compression 4 (JPEG) is not supported"},
        {"PNG", with([](Bmp &b) { b.compression = 5; }),
         "BMP compression 5 (PNG) is not supported"},
        {"compression 9", with([](Bmp &b) { b.compression = 9; }),
         "BMP compression 9 is not supported"},
        {"RLE8 at 24 bits", with([](Bmp &b) { b.compression = 1; }),
         "BMP compression 1 (RLE8) needs pixels of 8 bits, not 24"},
        {"bit fields at 24 bits", with([](Bmp &b) { b.compression = 3; }),
         "BMP compression 3 (BITFIELDS) needs pixels of 16 or 32 bits, not 24"},
        {"zero width", with([](Bmp &b) { b.width = 0; }), "the width 0 is not positive"},
        {"negative width", with([](Bmp &b) { b.width = -3; }), "the width -3 is not positive"},
        {"width 70000", with([](Bmp &b) { b.width = 70000; }),
         "image size 70000 x 2 is not supported"},
        {"zero height", with([](Bmp &b) { b.height = 0; }), "image size 3 x 0 is not supported"},
        {"height INT32_MIN",
         with([](Bmp &b) { b.height = std::numeric_limits<std::int32_t>::min(); }),
         "the height -2147483648 is out of range"},
        {"pixel offset beyond the file", with([](Bmp &b) { b.pixelOffset = 1000; }),
         "the pixel data offset 1000 is beyond the end of the file"},
        {"palette index out of range", with([](Bmp &b) {
             b.bits = 8;
             b.palette = FirstColours(4);
             b.coloursUsed = 4;
             b.pixels = Rows({{0, 3, 7}, {0, 0, 0}});
         }),
         "a pixel's colour index 7 is outside the palette's 4 colours"},
        {"index 1 of 1 colour", with([](Bmp &b) {
             b.bits = 1;
             b.palette = FirstColours(1);
             b.coloursUsed = 1;
             b.pixels = Rows({{0x00}, {0x20}});
         }),
         "a pixel's colour index 1 is outside the palette's 1 colour"},
        {"palette of 300 colours", with([](Bmp &b) {
             b.bits = 8;
             b.coloursUsed = 300;
         }),
         "a palette of 300 colours is more than 256"},
        {"cut within the palette", with([](Bmp &b) {
             b.bits = 8;
             b.palette = FirstColours(2);  // of 256
             b.pixels.clear();
         }),
         "the file ends within its palette"},
        {"cut within the masks", cut(masks16({0xF800, 0x07E0, 0x001F}).File(), 62),
         "the file ends within its colour masks"},
        {"non-contiguous mask", masks16({0xF800, 0x0560, 0x001F}).File(),
         "the green mask 0x00000560 is not one run of bits"},
        {"mask wider than 16 bits", wideMask.File(),
         "the red mask 0x01FFFF00 is wider than 16 bits"},
        {"mask beyond a 16-bit pixel", masks16({0xF800, 0x07E0, 0x000F0000}).File(),
         "the blue mask 0x000F0000 lies beyond the 16-bit pixel"},
        // 40 bytes of packets code at most 20 x 255 pixels.
        {"RLE claiming 8192 x 8192", rle8(8192, 8192, Bytes(40, 0)),
         "the file is too short for an image of 8192 x 8192"},
        {"top-down RLE", rle8(2, -1, {2, 1, 0, 1}),
         "BMP compression 1 (RLE8) is not allowed in a top-down BMP"},
        {"a delta beyond the image", rle8(2, 2, {0, 2, 3, 0, 0, 1}), "a run goes beyond the image"},
        {"a run past the last row", rle8(2, 1, {2, 1, 0, 0, 1, 1, 0, 1}),
         "a run goes beyond the image"},
        {"an RLE index out of range", rle8(2, 1, {2, 5, 0, 1}),
         "a pixel's colour index 5 is outside the palette's 2 colours"},
        {"RLE ending with pixels left", rle8(3, 1, {2, 1}), "the file ends within its pixels"},
        {"RLE ending inside a packet", rle8(3, 1, {2, 1, 0, 3, 1}),
         "the file ends within its pixels"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            Decode(c.file);
            ADD_FAILURE() << "read";
        } catch (const ImageError &e) {
            const std::string message = e.what();
            EXPECT_EQ(message.rfind("test.bmp: ", 0), 0u) << message;
            EXPECT_NE(message.find(c.phrase), std::string::npos) << message;
        }
    }
}
