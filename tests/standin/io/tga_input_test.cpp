#include "standin/io/tga_input.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "standin/io/image_input.h"
#include "support/temp_folder.h"

namespace {
using Bytes = std::vector<std::uint8_t>;

// A TGA file from its fields: header, id, colour map, pixels and whatever follows them.
struct Tga {
    int type = 2, width = 2, height = 1, bits = 24, descriptor = 0;
    int mapType = 0, mapFirst = 0, mapLength = 0, mapBits = 0;
    Bytes id, map, pixels, tail;

    Bytes File() const {
        const auto lo = [](int v) { return static_cast<std::uint8_t>(v & 0xFF); };
        const auto hi = [](int v) { return static_cast<std::uint8_t>(v >> 8 & 0xFF); };
        Bytes file = {lo(int(id.size())),
                      lo(mapType),
                      lo(type),
                      lo(mapFirst),
                      hi(mapFirst),
                      lo(mapLength),
                      hi(mapLength),
                      lo(mapBits),
                      0,
                      0,
                      0,
                      0,
                      lo(width),
                      hi(width),
                      lo(height),
                      hi(height),
                      lo(bits),
                      lo(descriptor)};
        for (const Bytes *part : {&id, &map, &pixels, &tail}) {
            file.insert(file.end(), part->begin(), part->end());
        }
        return file;
    }
};

// A 2.0 extension area whose attributes type is `type`, and the footer that points at it
// (the area starts at offset `at` in the file).
Bytes ExtensionAndFooter(std::uint32_t at, std::uint8_t type) {
    Bytes bytes(495, 0);
    bytes[0] = 495 & 0xFF;
    bytes[1] = 495 >> 8;
    bytes[494] = type;
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(at >> (8 * i)));
    bytes.insert(bytes.end(), 4, 0);
    const std::string signature = "TRUEVISION-XFILE.";
    bytes.insert(bytes.end(), signature.begin(), signature.end());
    bytes.push_back(0);
    return bytes;
}

class TgaInput : public ::testing::Test {
protected:
    std::string Write(const Bytes &bytes, const std::string &name = "in.tga") const {
        const std::string path = folder.File(name);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    // The message ReadImage refuses the file with, or "read" when it reads it.
    std::string Refusal(const Bytes &bytes, const std::string &name = "in.tga") const {
        const std::string path = Write(bytes, name);
        try {
            ReadImage(path);
            return "read";
        } catch (const ImageError &e) {
            return std::string(e.what()).substr(path.size() + 2);  // after "PATH: "
        }
    }

    TempFolder folder{"glimmer_tga_"};
};
}  // namespace

// Every image type, pixel size, colour map size and origin, read into RGBA rows from the top.
// 5-bit channels scale to 8 bits as v * 255 / 31 rounded: 31 -> 255, 1 -> 8.
TEST_F(TgaInput, ReadsEveryLayoutToRgbaFromTheTop) {
    Tga mapped24;  // colour-mapped, 24-bit entries (B, G, R), indices 1 then 0
    mapped24.type = 1, mapped24.bits = 8, mapped24.mapType = 1, mapped24.mapLength = 2;
    mapped24.mapBits = 24, mapped24.map = {10, 20, 30, 1, 2, 3}, mapped24.pixels = {1, 0};
    Tga mappedFirst5 = mapped24;  // the map holds entries 5 and 6
    mappedFirst5.mapFirst = 5, mappedFirst5.pixels = {6, 5};
    Tga mapped16 = mapped24;  // ARGB 1555 entries, 1 alpha bit: opaque red, transparent blue
    mapped16.mapBits = 16, mapped16.descriptor = 1, mapped16.map = {0x00, 0xFC, 0x1F, 0x00};
    mapped16.pixels = {0, 1};
    Tga mapped15 = mapped16;  // 15-bit entries: the top bit is no alpha
    mapped15.mapBits = 15, mapped15.descriptor = 0;
    Tga mapped32 = mapped24;  // BGRA entries
    mapped32.mapBits = 32, mapped32.descriptor = 8, mapped32.map = {1, 2, 3, 4, 5, 6, 7, 8};
    mapped32.pixels = {1, 0};
    Tga mapped16Index = mapped24;  // 16-bit indices
    mapped16Index.bits = 16, mapped16Index.pixels = {1, 0, 0, 0};

    Tga argb1555;  // alpha bit 0 red, alpha bit 1 green
    argb1555.bits = 16, argb1555.descriptor = 1, argb1555.pixels = {0x00, 0x7C, 0xE0, 0x83};
    Tga rgb1555NoAlpha = argb1555;  // no attribute bits: both opaque
    rgb1555NoAlpha.descriptor = 0;
    Tga rgb15;  // 0x0421: 1 in every channel
    rgb15.bits = 15, rgb15.pixels = {0x21, 0x04, 0xFF, 0x7F};
    Tga bgra32NoAttributeBits;  // 32 bits: the fourth byte is alpha
    bgra32NoAttributeBits.bits = 32, bgra32NoAttributeBits.pixels = {1, 2, 3, 4, 5, 6, 7, 8};
    Tga grey8;
    grey8.type = 3, grey8.bits = 8, grey8.pixels = {0, 200};
    Tga greyAlpha16;
    greyAlpha16.type = 3, greyAlpha16.bits = 16, greyAlpha16.descriptor = 8;
    greyAlpha16.pixels = {100, 50, 7, 0};
    Tga colourWithMap;  // true colour may carry a colour map, which is skipped
    colourWithMap.mapType = 1, colourWithMap.mapLength = 2, colourWithMap.mapBits = 24;
    colourWithMap.map = Bytes(6, 99), colourWithMap.id = {1, 2, 3};
    colourWithMap.pixels = {1, 2, 3, 4, 5, 6};

    Tga rightToLeft;  // the file's first pixel is the rightmost
    rightToLeft.descriptor = 0x10, rightToLeft.pixels = {1, 2, 3, 4, 5, 6};
    Tga bottomUp2x2;  // the file's first row is the lowest
    bottomUp2x2.height = 2, bottomUp2x2.pixels = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};
    Tga topDownRightToLeft = bottomUp2x2;
    topDownRightToLeft.descriptor = 0x30;

    Tga runAcrossRows;  // one run packet of 4 pixels fills both rows
    runAcrossRows.type = 10, runAcrossRows.height = 2, runAcrossRows.pixels = {0x83, 1, 2, 3};
    Tga rawPacketRightToLeft;  // a raw packet of 2 pixels, stored right to left
    rawPacketRightToLeft.type = 10, rawPacketRightToLeft.descriptor = 0x30;
    rawPacketRightToLeft.pixels = {0x01, 1, 2, 3, 4, 5, 6};
    Tga runMapped = mapped24;  // a run of index 1, then a raw index 0
    runMapped.type = 9, runMapped.width = 3, runMapped.pixels = {0x81, 1, 0x00, 0};
    Tga runGrey;
    runGrey.type = 11, runGrey.bits = 8, runGrey.pixels = {0x00, 9, 0x80, 40};

    const struct {
        const char *what;
        Tga tga;
        Bytes rgba;
    } cases[] = {
        {"colour-mapped, 24-bit entries", mapped24, {3, 2, 1, 255, 30, 20, 10, 255}},
        {"colour map starting at entry 5", mappedFirst5, {3, 2, 1, 255, 30, 20, 10, 255}},
        {"16-bit entries, 1 alpha bit", mapped16, {255, 0, 0, 255, 0, 0, 255, 0}},
        {"15-bit entries", mapped15, {255, 0, 0, 255, 0, 0, 255, 255}},
        {"32-bit entries", mapped32, {7, 6, 5, 8, 3, 2, 1, 4}},
        {"16-bit colour indices", mapped16Index, {3, 2, 1, 255, 30, 20, 10, 255}},
        {"ARGB 1555, 1 alpha bit", argb1555, {255, 0, 0, 0, 0, 255, 0, 255}},
        {"16 bits, no alpha bits", rgb1555NoAlpha, {255, 0, 0, 255, 0, 255, 0, 255}},
        {"15 bits", rgb15, {8, 8, 8, 255, 255, 255, 255, 255}},
        {"32 bits", bgra32NoAttributeBits, {3, 2, 1, 4, 7, 6, 5, 8}},
        {"8-bit grey", grey8, {0, 0, 0, 255, 200, 200, 200, 255}},
        {"grey with alpha", greyAlpha16, {100, 100, 100, 50, 7, 7, 7, 0}},
        {"true colour with a colour map", colourWithMap, {3, 2, 1, 255, 6, 5, 4, 255}},
        {"right to left", rightToLeft, {6, 5, 4, 255, 3, 2, 1, 255}},
        {"bottom up", bottomUp2x2, {3, 3, 3, 255, 4, 4, 4, 255, 1, 1, 1, 255, 2, 2, 2, 255}},
        {"top down, right to left",
         topDownRightToLeft,
         {2, 2, 2, 255, 1, 1, 1, 255, 4, 4, 4, 255, 3, 3, 3, 255}},
        {"a run across rows",
         runAcrossRows,
         {3, 2, 1, 255, 3, 2, 1, 255, 3, 2, 1, 255, 3, 2, 1, 255}},
        {"a raw packet right to left", rawPacketRightToLeft, {6, 5, 4, 255, 3, 2, 1, 255}},
        {"run-length colour-mapped", runMapped, {3, 2, 1, 255, 3, 2, 1, 255, 30, 20, 10, 255}},
        {"run-length grey", runGrey, {9, 9, 9, 255, 40, 40, 40, 255}},
    };
    for (const auto &c : cases) {
        const Frame frame = ReadImage(Write(c.tga.File()));
        EXPECT_EQ(frame.width, c.tga.width) << c.what;
        EXPECT_EQ(frame.pixels, c.rgba) << c.what;
    }
}

// The 2.0 footer's attributes type: 0 to 2 say the alpha bits hold no alpha, 3 and 4 that
// they do. A footer that points nowhere is ignored.
TEST_F(TgaInput, FooterSaysWhetherTheAlphaBitsAreAlpha) {
    const struct {
        std::uint8_t type;
        std::uint8_t alpha;
    } cases[] = {{0, 255}, {1, 255}, {2, 255}, {3, 40}, {4, 40}};
    for (const auto &c : cases) {
        for (const bool runLength : {false, true}) {
            Tga tga;
            tga.type = runLength ? 10 : 2, tga.width = 1, tga.bits = 32, tga.descriptor = 8;
            tga.pixels = runLength ? Bytes{0x00, 10, 20, 30, 40} : Bytes{10, 20, 30, 40};
            tga.tail = ExtensionAndFooter(std::uint32_t(18 + tga.pixels.size()), c.type);
            EXPECT_EQ(ReadImage(Write(tga.File())).pixels, (Bytes{30, 20, 10, c.alpha}))
                << "type " << int(c.type) << (runLength ? ", run-length" : "");
        }
    }
    Tga pointsNowhere;
    pointsNowhere.width = 1, pointsNowhere.bits = 32, pointsNowhere.pixels = {10, 20, 30, 40};
    pointsNowhere.tail = ExtensionAndFooter(0xFFFFFF, 0);
    EXPECT_EQ(ReadImage(Write(pointsNowhere.File())).pixels, (Bytes{30, 20, 10, 40}));
}

// Files that cannot hold what their header promises are refused, most of them before any
// memory is taken for the pixels; none is read with pixels the file did not give.
TEST_F(TgaInput, RefusesFilesThatDoNotHoldTheirPixels) {
    Tga raw;  // 2 x 2 24-bit: 12 bytes of pixels
    raw.height = 2, raw.pixels = Bytes(12, 7);
    Tga rawCut = raw;
    rawCut.pixels.resize(11);
    Tga headerOnly = raw;
    headerOnly.pixels.clear();
    Tga runCut;  // one packet of one pixel, then nothing for the other three
    runCut.type = 10, runCut.height = 2, runCut.pixels = {0x80, 1, 2, 3};
    Tga runCutInPacket = runCut;  // a raw packet of 2 pixels cut after 1
    runCutInPacket.pixels = {0x01, 1, 2, 3};
    Tga huge;  // 8192 x 8192 claimed by a header alone: at least 524288 packets needed
    huge.type = 10, huge.width = 8192, huge.height = 8192;
    Tga hugeGrey = huge;
    hugeGrey.type = 3, hugeGrey.bits = 8;
    Tga greyHalf;
    greyHalf.type = 3, greyHalf.bits = 8, greyHalf.width = 4, greyHalf.pixels = {1, 2};
    Tga mapCut;
    mapCut.type = 1, mapCut.bits = 8, mapCut.mapType = 1, mapCut.mapLength = 4;
    mapCut.mapBits = 24, mapCut.map = Bytes(11, 0);
    Tga indexOutside;
    indexOutside.type = 1, indexOutside.bits = 8, indexOutside.mapType = 1;
    indexOutside.mapFirst = 1, indexOutside.mapLength = 2, indexOutside.mapBits = 24;
    indexOutside.map = Bytes(6, 0), indexOutside.pixels = {1, 3};
    Tga runBeyond;  // a run of 2 pixels in a 1 x 1 image
    runBeyond.type = 10, runBeyond.width = 1, runBeyond.pixels = {0x81, 1, 2, 3};
    Tga noWidth;
    noWidth.width = 0;
    Tga oddBits;
    oddBits.bits = 12, oddBits.pixels = Bytes(4, 0);
    Tga mappedWithoutMap;
    mappedWithoutMap.type = 1, mappedWithoutMap.bits = 8, mappedWithoutMap.pixels = {0, 0};
    const Bytes rawFile = raw.File();
    Tga oddMapBits = mapCut;
    oddMapBits.mapBits = 8;

    const struct {
        const char *what;
        Bytes file;
        std::string error;
    } cases[] = {
        {"cut inside the header", Bytes(rawFile.begin(), rawFile.begin() + 10),
         "the file ends within its TGA header"},
        {"the header alone", headerOnly.File(), "the file ends within its pixels"},
        {"one byte short", rawCut.File(), "the file ends within its pixels"},
        {"run-length, cut after a packet", runCut.File(), "the file ends within its pixels"},
        {"run-length, cut in a packet", runCutInPacket.File(), "the file ends within its pixels"},
        {"run-length, 8192 x 8192 in a header", huge.File(), "the file ends within its pixels"},
        {"grey, 8192 x 8192 in a header", hugeGrey.File(), "the file ends within its pixels"},
        {"grey, half the pixels", greyHalf.File(), "the file ends within its pixels"},
        {"cut in the colour map", mapCut.File(), "the file ends within its colour map"},
        {"colour index outside the map", indexOutside.File(),
         "a pixel's colour index 3 is outside the colour map (entries 1 to 2)"},
        {"a run beyond the image", runBeyond.File(), "a run-length packet goes beyond the image"},
        {"no width", noWidth.File(), "image size 0 x 1 is not supported"},
        {"12-bit pixels", oddBits.File(), "TGA true-colour pixels of 12 bits are not supported"},
        {"colour-mapped without a map", mappedWithoutMap.File(),
         "a colour-mapped TGA image without a colour map"},
        {"8-bit colour map entries", oddMapBits.File(),
         "TGA colour map entries of 8 bits are not supported"},
    };
    for (const auto &c : cases) EXPECT_EQ(Refusal(c.file), c.error) << c.what;
}
