// Every file of the PNG test suite read through ReadImage and compared, pixel by pixel, with a
// reference decode written here from the PNG format's rules; the corrupt files must be refused.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "standin/frames/frames.h"
#include "standin/io/image_bytes.h"
#include "standin/io/image_input.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {
using Bytes = std::vector<std::uint8_t>;

const std::string SuiteFolder = GLIMMER_SHARED_DATA "/pngsuite";

// A file the reference decoder does not expect: a fault of the reference or of the suite's copy,
// reported as a failure of the test rather than passed over.
struct ReferenceFault : std::logic_error {
    using std::logic_error::logic_error;
};

void Require(bool ok, const std::string &what) {
    if (!ok) throw ReferenceFault("reference decoder: " + what);
}

Bytes ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    Require(in.good(), "cannot open " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t Big16(const std::uint8_t *p) { return std::uint32_t(p[0]) << 8 | p[1]; }
std::uint32_t Big32(const std::uint8_t *p) { return Big16(p) << 16 | Big16(p + 2); }

// The IHDR fields.
struct Header {
    std::uint32_t width = 0, height = 0;
    int bitDepth = 0, colourType = 0, interlace = 0;

    int Channels() const {
        switch (colourType) {
            case 2: return 3;
            case 4: return 2;
            case 6: return 4;
            default: return 1;  // grey (0), palette index (3)
        }
    }
    int BitsPerPixel() const { return Channels() * bitDepth; }
    // Filters work on whole bytes: the byte one pixel back, or one byte back below 8 bits.
    std::size_t FilterStride() const { return std::max(1, BitsPerPixel() / 8); }
    std::size_t RowBytes(std::uint32_t pixels) const {
        return (std::size_t(pixels) * BitsPerPixel() + 7) / 8;
    }
};

// What the decode needs from a file's chunks; IDAT's data concatenated.
struct PngContents {
    Header header;
    Bytes palette;       // PLTE: RGB triples
    Bytes transparency;  // tRNS as stored
    Bytes compressed;
};

// The bit depths a colour type allows; none for an unknown type.
std::vector<int> AllowedDepths(int colourType) {
    switch (colourType) {
        case 0: return {1, 2, 4, 8, 16};
        case 3: return {1, 2, 4, 8};
        case 2:
        case 4:
        case 6: return {8, 16};
        default: return {};
    }
}

void CheckHeader(const Header &h) {
    Require(h.width > 0 && h.height > 0, "empty image");
    const std::vector<int> depths = AllowedDepths(h.colourType);
    Require(std::find(depths.begin(), depths.end(), h.bitDepth) != depths.end(),
            "colour type " + std::to_string(h.colourType) + " at bit depth " +
                std::to_string(h.bitDepth));
    Require(h.interlace == 0 || h.interlace == 1, "interlace method");
}

// Reads the signature and the chunks (length, type, data, CRC) up to IEND; CRCs are not checked.
PngContents ParseChunks(const Bytes &file) {
    static const std::uint8_t Signature[8] = {137, 'P', 'N', 'G', 13, 10, 26, 10};
    Require(file.size() >= 8 && std::equal(Signature, Signature + 8, file.begin()), "signature");
    PngContents png;
    bool sawHeader = false, sawEnd = false;
    for (std::size_t at = 8; !sawEnd;) {
        Require(at + 12 <= file.size(), "chunk past the end of the file");
        const std::size_t length = Big32(&file[at]);
        const std::string type(file.begin() + at + 4, file.begin() + at + 8);
        Require(length <= file.size() - at - 12, type + " past the end of the file");
        const std::uint8_t *data = &file[at + 8];
        Require(sawHeader || type == "IHDR", "first chunk is " + type);
        if (type == "IHDR") {
            Require(!sawHeader && length == 13, "IHDR");
            Require(data[10] == 0 && data[11] == 0, "compression or filter method");
            png.header = {Big32(data), Big32(data + 4), data[8], data[9], data[12]};
            CheckHeader(png.header);
            sawHeader = true;
        } else if (type == "PLTE") {
            Require(length % 3 == 0 && length <= 768, "PLTE length");
            png.palette.assign(data, data + length);
        } else if (type == "tRNS") {
            png.transparency.assign(data, data + length);
        } else if (type == "IDAT") {
            png.compressed.insert(png.compressed.end(), data, data + length);
        } else if (type == "IEND") {
            sawEnd = true;
        }
        at += 12 + length;
    }
    return png;
}

// Checks what the pixels' conversion relies on: a palette for palette images, and a tRNS
// of the size its colour type gives it.
void CheckTables(const PngContents &png) {
    const std::size_t trns = png.transparency.size();
    switch (png.header.colourType) {
        case 0: Require(trns == 0 || trns == 2, "grey tRNS length"); break;
        case 2: Require(trns == 0 || trns == 6, "RGB tRNS length"); break;
        case 3:
            Require(!png.palette.empty(), "palette image without PLTE");
            Require(trns <= png.palette.size() / 3, "tRNS longer than PLTE");
            break;
        default: Require(trns == 0, "tRNS with an alpha channel");
    }
}

Bytes Inflate(const Bytes &compressed, std::size_t expectedSize) {
    Bytes raw(expectedSize);
    uLongf size = expectedSize;
    const int result = uncompress(raw.data(), &size, compressed.data(), compressed.size());
    Require(result == Z_OK, "zlib result " + std::to_string(result));
    Require(size == expectedSize, "inflated " + std::to_string(size) + " bytes, expected " +
                                      std::to_string(expectedSize));
    return raw;
}

int Paeth(int left, int up, int upLeft) {
    const int estimate = left + up - upLeft;
    const int toLeft = std::abs(estimate - left), toUp = std::abs(estimate - up),
              toUpLeft = std::abs(estimate - upLeft);
    if (toLeft <= toUp && toLeft <= toUpLeft) return left;
    return toUp <= toUpLeft ? up : upLeft;
}

// Undoes the filters of `rows` rows, each a filter-type byte and rowBytes bytes, and returns the
// rows without their filter bytes. Bytes left of the row or above the first row count as 0.
Bytes Unfilter(const std::uint8_t *filtered, std::size_t rowBytes, std::size_t rows,
               std::size_t stride) {
    Bytes out(rowBytes * rows);
    for (std::size_t y = 0; y < rows; ++y) {
        const std::uint8_t type = filtered[y * (rowBytes + 1)];
        const std::uint8_t *in = filtered + y * (rowBytes + 1) + 1;
        std::uint8_t *row = &out[y * rowBytes];
        const std::uint8_t *above = y ? row - rowBytes : nullptr;
        for (std::size_t i = 0; i < rowBytes; ++i) {
            const int left = i >= stride ? row[i - stride] : 0;
            const int up = above ? above[i] : 0;
            const int upLeft = above && i >= stride ? above[i - stride] : 0;
            int predictor = 0;
            switch (type) {
                case 0: predictor = 0; break;
                case 1: predictor = left; break;
                case 2: predictor = up; break;
                case 3: predictor = (left + up) / 2; break;
                case 4: predictor = Paeth(left, up, upLeft); break;
                default: Require(false, "filter type " + std::to_string(type));
            }
            row[i] = static_cast<std::uint8_t>(in[i] + predictor);
        }
    }
    return out;
}

// Sample `index` of a row, packed most significant bits first below 8 bits, big-endian at 16.
std::uint32_t Sample(const std::uint8_t *row, std::size_t index, int bitDepth) {
    if (bitDepth == 16) return Big16(row + 2 * index);
    if (bitDepth == 8) return row[index];
    const std::size_t bit = index * bitDepth;
    const int shift = 8 - bitDepth - static_cast<int>(bit % 8);
    return (row[bit / 8] >> shift) & ((1u << bitDepth) - 1);
}

// A grey or colour sample in 8 bits: the high byte of 16-bit samples, scaled up below 8 bits.
std::uint8_t To8Bits(std::uint32_t value, int bitDepth) {
    if (bitDepth == 16) return static_cast<std::uint8_t>(value >> 8);
    return static_cast<std::uint8_t>(value * 255 / ((1u << bitDepth) - 1));
}

using Samples = std::array<std::uint32_t, 4>;

// One pixel's samples as RGBA. tRNS is compared with the samples at the file's own depth.
void ToRgba(const PngContents &png, const Samples &s, std::uint8_t *rgba) {
    const int depth = png.header.bitDepth;
    const Bytes &trns = png.transparency;
    switch (png.header.colourType) {
        case 0: {
            const std::uint8_t grey = To8Bits(s[0], depth);
            const bool clear = !trns.empty() && s[0] == Big16(&trns[0]);
            rgba[0] = rgba[1] = rgba[2] = grey;
            rgba[3] = clear ? 0 : 255;
            break;
        }
        case 2: {
            const bool clear = !trns.empty() && s[0] == Big16(&trns[0]) &&
                               s[1] == Big16(&trns[2]) && s[2] == Big16(&trns[4]);
            for (int c = 0; c < 3; ++c) rgba[c] = To8Bits(s[c], depth);
            rgba[3] = clear ? 0 : 255;
            break;
        }
        case 3: {
            Require(s[0] < png.palette.size() / 3, "palette index " + std::to_string(s[0]));
            std::copy_n(&png.palette[3 * s[0]], 3, rgba);
            rgba[3] = s[0] < trns.size() ? trns[s[0]] : 255;
            break;
        }
        case 4:
            rgba[0] = rgba[1] = rgba[2] = To8Bits(s[0], depth);
            rgba[3] = To8Bits(s[1], depth);
            break;
        case 6:
            for (int c = 0; c < 4; ++c) rgba[c] = To8Bits(s[c], depth);
            break;
    }
}

// A pass over the image: the pixels from (x0, y0) every dx columns and dy rows.
struct Pass {
    std::uint32_t x0, y0, dx, dy;
    std::uint32_t Width(const Header &h) const {
        return h.width > x0 ? (h.width - x0 + dx - 1) / dx : 0;
    }
    std::uint32_t Height(const Header &h) const {
        return h.height > y0 ? (h.height - y0 + dy - 1) / dy : 0;
    }
};

std::vector<Pass> Passes(const Header &h) {
    if (!h.interlace) return {{0, 0, 1, 1}};
    // Adam7's seven passes
    return {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
            {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
}

// The filtered bytes of a pass: a filter byte and the pixels of each row; none for an empty pass.
std::size_t PassBytes(const Header &h, const Pass &pass) {
    const std::uint32_t width = pass.Width(h), height = pass.Height(h);
    return width && height ? (h.RowBytes(width) + 1) * height : 0;
}

// The file decoded to 8-bit RGBA by the rules ReadImage follows.
Frame ReferenceDecode(const std::string &path) {
    const PngContents png = ParseChunks(ReadFile(path));
    CheckTables(png);
    const Header &h = png.header;
    const std::vector<Pass> passes = Passes(h);
    std::size_t total = 0;
    for (const Pass &pass : passes) total += PassBytes(h, pass);
    const Bytes raw = Inflate(png.compressed, total);

    Frame frame(static_cast<std::int32_t>(h.width), static_cast<std::int32_t>(h.height));
    std::size_t offset = 0;
    for (const Pass &pass : passes) {
        const std::uint32_t width = pass.Width(h), height = pass.Height(h);
        if (!width || !height) continue;
        const std::size_t rowBytes = h.RowBytes(width);
        const Bytes rows = Unfilter(&raw[offset], rowBytes, height, h.FilterStride());
        offset += PassBytes(h, pass);
        // Each pixel's samples to RGBA, at its place in the whole image
        for (std::uint32_t py = 0; py < height; ++py) {
            const std::uint8_t *row = &rows[py * rowBytes];
            for (std::uint32_t px = 0; px < width; ++px) {
                Samples s{};
                for (int c = 0; c < h.Channels(); ++c) {
                    s[c] = Sample(row, std::size_t(px) * h.Channels() + c, h.bitDepth);
                }
                ToRgba(png, s, frame.At(pass.x0 + px * pass.dx, pass.y0 + py * pass.dy));
            }
        }
    }
    return frame;
}

// The suite's *.png files, sorted, the corrupt ones (x*) or the others.
std::vector<std::string> SuiteFiles(bool corrupt) {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(SuiteFolder)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".png" && (name[0] == 'x') == corrupt) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string Rgba(const std::uint8_t *p) {
    std::ostringstream out;
    out << "(" << int(p[0]) << ", " << int(p[1]) << ", " << int(p[2]) << ", " << int(p[3]) << ")";
    return out.str();
}

// Adds a failure naming the first differing pixel, both values and how many pixels differ.
void ExpectSamePixels(const Frame &read, const Frame &reference) {
    EXPECT_EQ(read.width, reference.width);
    EXPECT_EQ(read.height, reference.height);
    if (read.width != reference.width || read.height != reference.height) return;
    ASSERT_EQ(read.pixels.size(), reference.pixels.size());
    int differing = 0, firstX = 0, firstY = 0;
    for (std::int32_t y = 0; y < read.height; ++y) {
        for (std::int32_t x = 0; x < read.width; ++x) {
            if (std::equal(read.At(x, y), read.At(x, y) + 4, reference.At(x, y))) continue;
            if (differing++ == 0) firstX = x, firstY = y;
        }
    }
    if (differing) {
        ADD_FAILURE() << differing << " pixels differ; the first, (" << firstX << ", " << firstY
                      << "), reads " << Rgba(read.At(firstX, firstY)) << ", reference "
                      << Rgba(reference.At(firstX, firstY));
    }
}

// For the PNGs written here: big-endian numbers, and chunks with their CRCs.
void AppendBig16(Bytes &out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}
void AppendBig32(Bytes &out, std::uint32_t value) {
    AppendBig16(out, value >> 16);
    AppendBig16(out, value);
}

// A chunk as a file holds it: length, type, data, and the CRC of type and data.
void AppendChunk(Bytes &file, const std::string &type, const Bytes &data) {
    Bytes body(type.begin(), type.end());
    body.insert(body.end(), data.begin(), data.end());
    AppendBig32(file, static_cast<std::uint32_t>(data.size()));
    file.insert(file.end(), body.begin(), body.end());
    AppendBig32(file, crc32(0, body.data(), static_cast<uInt>(body.size())));
}

// A one-row, non-interlaced PNG of 16-bit grey (colour type 0) or RGB (2) samples, with tRNS.
Bytes SixteenBitRowPng(int colourType, const std::vector<std::uint16_t> &samples,
                       const std::vector<std::uint16_t> &transparent) {
    const std::size_t channels = colourType == 2 ? 3 : 1;
    Bytes header;
    AppendBig32(header, static_cast<std::uint32_t>(samples.size() / channels));
    AppendBig32(header, 1);
    header.insert(header.end(), {16, static_cast<std::uint8_t>(colourType), 0, 0, 0});
    Bytes trns, row = {0};  // filter type None
    for (const std::uint16_t value : transparent) AppendBig16(trns, value);
    for (const std::uint16_t value : samples) AppendBig16(row, value);
    Bytes compressed(compressBound(row.size()));
    uLongf size = compressed.size();
    compress(compressed.data(), &size, row.data(), row.size());
    compressed.resize(size);

    Bytes file = {137, 'P', 'N', 'G', 13, 10, 26, 10};
    AppendChunk(file, "IHDR", header);
    AppendChunk(file, "tRNS", trns);
    AppendChunk(file, "IDAT", compressed);
    AppendChunk(file, "IEND", {});
    return file;
}

// Skips the suite's tests where its folder is missing, except on CI, where that is a failure.
class PngSuite : public ::testing::Test {
protected:
    void SetUp() override {
        if (fs::is_directory(SuiteFolder)) return;
        const char *ci = std::getenv("CI");
        if (ci && std::string(ci) == "true") FAIL() << SuiteFolder << " is missing";
        GTEST_SKIP() << SuiteFolder << " is missing: the PNG suite cannot be read";
    }
};
}  // namespace

// The reference decoder itself, against pixels worked by hand from the files' inflated rows
// (each row below has filter type 0, so its bytes are the samples).
TEST_F(PngSuite, ReferenceDecodeMatchesHandWorkedPixels) {
    const struct {
        const char *file;
        std::int32_t x, y;
        std::array<std::uint8_t, 4> rgba;
    } cases[] = {
        // 1-bit grey; row 0 is ff ff ff fe: x 31 is the last bit of fe, 0 -> black
        {"basn0g01.png", 31, 0, {0, 0, 0, 255}},
        // row 4 is f3 f3 ff e0: x 4 is bit 3 of f3 = 1111 0011, 0 -> black; x 6 is 1 -> white
        {"basn0g01.png", 4, 4, {0, 0, 0, 255}},
        {"basn0g01.png", 6, 4, {255, 255, 255, 255}},
        // 8-bit palette; row 4 is 30 30 30 30 20 20 20 20 15 15 15 15 00: x 12 is index 0,
        // PLTE's first entry 22 44 00
        {"basn3p08.png", 12, 4, {0x22, 0x44, 0x00, 255}},
        // 4-bit grey, tRNS grey 15; row 2 is ff ff ff ff ff ff ff dc ef: x 14 is d = 13 -> 13 x 17,
        // x 16 is e = 14 -> 14 x 17, x 17 is f = 15, the tRNS value -> white and clear
        {"tbbn0g04.png", 14, 2, {221, 221, 221, 255}},
        {"tbbn0g04.png", 16, 2, {238, 238, 238, 255}},
        {"tbbn0g04.png", 17, 2, {255, 255, 255, 0}},
        // 16-bit grey, tRNS ffff; row 3's x 17 is 60 f8 -> the high byte, 0x60 (scaling,
        // 0x60f8 x 255 / 65535 = 96.6, would round to 97); x 0 is ff ff -> clear
        {"tbwn0g16.png", 17, 3, {0x60, 0x60, 0x60, 255}},
        {"tbwn0g16.png", 0, 3, {255, 255, 255, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " at (" + std::to_string(c.x) + ", " +
                     std::to_string(c.y) + ")");
        const Frame frame = ReferenceDecode(SuiteFolder + "/" + c.file);
        EXPECT_EQ(Rgba(frame.At(c.x, c.y)), Rgba(c.rgba.data()));
    }
}

// The reference's Adam7 against its plain decode: each interlaced file whose twin is stored
// without interlacing (basi0g01 and basn0g01, s05i3p02 and s05n3p02, ...) holds the same image.
TEST_F(PngSuite, ReferenceDecodesInterlacedFilesAsTheirPlainTwins) {
    int twins = 0;
    for (const std::string &name : SuiteFiles(false)) {
        if (name.size() < 8 || name[3] != 'i') continue;
        std::string twin = name;
        twin[3] = 'n';
        if (!fs::exists(SuiteFolder + "/" + twin)) continue;
        SCOPED_TRACE(name + " and " + twin);
        ++twins;
        try {
            ExpectSamePixels(ReferenceDecode(SuiteFolder + "/" + name),
                             ReferenceDecode(SuiteFolder + "/" + twin));
        } catch (const ReferenceFault &e) {
            ADD_FAILURE() << e.what();
        }
    }
    EXPECT_GT(twins, 0);
}

TEST_F(PngSuite, EveryValidFileReadsAsItsReferenceDecode) {
    const std::vector<std::string> names = SuiteFiles(false);
    ASSERT_FALSE(names.empty()) << "no valid files in " << SuiteFolder;
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        const std::string path = SuiteFolder + "/" + name;
        Frame reference;
        try {
            reference = ReferenceDecode(path);
        } catch (const ReferenceFault &e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        try {
            ExpectSamePixels(ReadImage(path), reference);
        } catch (const std::exception &e) {
            ADD_FAILURE() << "refused: " << e.what();
        }
    }
}

TEST_F(PngSuite, EveryCorruptFileIsRefused) {
    const std::vector<std::string> names = SuiteFiles(true);
    ASSERT_FALSE(names.empty()) << "no corrupt files in " << SuiteFolder;
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        EXPECT_THROW(ReadImage(SuiteFolder + "/" + name), ImageError);
    }
}

// The suite's 16-bit tRNS values are all ffff and none of its opaque pixels has ff high bytes,
// so it cannot tell samples compared whole from samples compared after reduction to 8 bits.
TEST(PngTransparency, SixteenBitSamplesAreComparedWhole) {
    const struct {
        const char *name;
        int colourType;
        std::vector<std::uint16_t> samples, transparent;
        std::vector<std::array<std::uint8_t, 4>> rgba;
    } cases[] = {
        // ff00 has tRNS's high byte without being its value: opaque, and reduced to ff
        {"grey.png",
         0,
         {0xffff, 0xff00, 0x00ff},
         {0xffff},
         {{255, 255, 255, 0}, {255, 255, 255, 255}, {0, 0, 0, 255}}},
        {"rgb.png",
         2,
         {0x12ff, 0x3400, 0x56ab, 0x12ff, 0x3401, 0x56ab, 0xffff, 0xffff, 0xffff},
         {0x12ff, 0x3400, 0x56ab},
         {{0x12, 0x34, 0x56, 0}, {0x12, 0x34, 0x56, 255}, {255, 255, 255, 255}}},
    };
    TempFolder folder("glimmer_png_");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.File(c.name);
        const Bytes file = SixteenBitRowPng(c.colourType, c.samples, c.transparent);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char *>(file.data()),
                   static_cast<std::streamsize>(file.size()));
        const Frame read = ReadImage(path), reference = ReferenceDecode(path);
        ASSERT_EQ(read.width, static_cast<std::int32_t>(c.rgba.size()));
        ASSERT_EQ(read.height, 1);
        for (std::size_t x = 0; x < c.rgba.size(); ++x) {
            const std::int32_t at = static_cast<std::int32_t>(x);
            EXPECT_EQ(Rgba(read.At(at, 0)), Rgba(c.rgba[x].data())) << "read, x " << x;
            EXPECT_EQ(Rgba(reference.At(at, 0)), Rgba(c.rgba[x].data())) << "reference, x " << x;
        }
    }
}
