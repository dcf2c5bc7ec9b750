// The BMP reader: headers, palette and colour masks checked against the file, then the pixels,
// uncompressed or RLE, into a frame by channel.
#include "standin/io/bmp_input.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {
constexpr std::uint64_t FileHeaderBytes = 14;
constexpr std::uint64_t InfoHeaderStart = FileHeaderBytes;
// Where the fields of a header of 40 bytes or more lie, and the colour masks after them.
constexpr std::uint64_t MasksStart = InfoHeaderStart + 40;

enum Compression : std::uint32_t {
    BiRgb = 0,
    BiRle8 = 1,
    BiRle4 = 2,
    BiBitfields = 3,
    BiJpeg = 4,
    BiPng = 5,
    BiAlphaBitfields = 6,
};

// "BMP compression 4 (JPEG)", with the name where the number has one.
std::string CompressionName(std::uint32_t compression) {
    static const char *const names[] = {"RGB",  "RLE8", "RLE4",          "BITFIELDS",
                                        "JPEG", "PNG",  "ALPHABITFIELDS"};
    std::string text = "BMP compression " + std::to_string(compression);
    if (compression < sizeof names / sizeof names[0]) {
        text += std::string(" (") + names[compression] + ")";
    }
    return text;
}

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}

// One channel of a 16 or 32-bit pixel: its bits, and each of their values scaled to 8 bits.
// A channel without bits (mask 0) has the one level its value always is.
struct MaskedChannel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::vector<std::uint8_t> levels;  // levels[(pixel & mask) >> shift]

    std::uint8_t operator()(std::uint32_t pixel) const { return levels[(pixel & mask) >> shift]; }
};

// What the headers say, checked against the file.
struct BmpLayout {
    std::int64_t width = 0, height = 0;  // both positive
    bool topDown = false;                // rows stored from the top, else from the bottom
    int bits = 0;
    std::uint32_t compression = BiRgb;
    std::uint64_t pixelOffset = 0;  // within the file
    // Palette images: the palette's colours, R, G, B.
    std::uint32_t paletteSize = 0;
    std::uint8_t palette[256][3] = {};
    // 16 and 32-bit images: red, green, blue, alpha.
    MaskedChannel channels[4];
};

// Fails unless the file holds its first `end` bytes, naming the part that would lie beyond it.
void Need(const ImageBytes &file, std::uint64_t end, const char *part) {
    if (end > file.size) file.Fail(std::string("the file ends within its ") + part);
}

[[noreturn]] void FailIndex(const ImageBytes &file, unsigned index, std::uint32_t colours) {
    file.Fail("a pixel's colour index " + std::to_string(index) + " is outside the palette's " +
              std::to_string(colours) + (colours == 1 ? " colour" : " colours"));
}

// The channel a mask selects; mask 0 gives `missing` always.
MaskedChannel MakeChannel(const ImageBytes &file, const char *name, std::uint32_t mask,
                          int pixelBits, std::uint8_t missing) {
    MaskedChannel channel;
    if (mask == 0) {
        channel.levels.assign(1, missing);
        return channel;
    }
    int shift = 0;
    while (((mask >> shift) & 1) == 0) ++shift;
    const std::uint32_t run = mask >> shift;
    const std::string what = std::string("the ") + name + " mask " + Hex(mask);
    if ((run & (run + 1)) != 0) file.Fail(what + " is not one run of bits");
    int width = 0;
    while (width < 32 && ((run >> width) & 1) != 0) ++width;
    if (width > 16) file.Fail(what + " is wider than 16 bits");
    if (pixelBits == 16 && mask > 0xFFFF) file.Fail(what + " lies beyond the 16-bit pixel");
    channel.mask = mask;
    channel.shift = shift;
    channel.levels.resize(std::size_t(1) << width);
    for (std::uint32_t value = 0; value < channel.levels.size(); ++value) {
        channel.levels[value] = ScaleTo8Bits(value, width);
    }
    return channel;
}

// Reads the file header, the DIB header, the colour masks and the palette, and checks the
// size and where the pixels start; nothing about the pixels themselves.
void ReadLayout(const ImageBytes &file, BmpLayout &layout) {
    const std::uint64_t size = file.size;
    if ((size >= 1 && file.data[0] != 'B') || (size >= 2 && file.data[1] != 'M')) {
        file.Fail("the file is not a BMP: it does not start with \"BM\"");
    }
    Need(file, FileHeaderBytes, "file header");
    layout.pixelOffset = file.Little32(10);
    Need(file, InfoHeaderStart + 4, "DIB header");
    const std::uint32_t headerSize = file.Little32(InfoHeaderStart);
    if (headerSize != 12 && headerSize != 40 && headerSize != 52 && headerSize != 56 &&
        headerSize != 108 && headerSize != 124) {
        file.Fail("a DIB header of " + std::to_string(headerSize) + " bytes is not supported");
    }
    Need(file, InfoHeaderStart + headerSize, "DIB header");

    std::int64_t width, height;
    unsigned planes;
    std::uint32_t coloursUsed = 0;
    if (headerSize == 12) {  // OS/2 core header: sizes of 16 bits, rows from the bottom
        width = file.Little16(18);
        height = file.Little16(20);
        planes = file.Little16(22);
        layout.bits = file.Little16(24);
    } else {
        width = static_cast<std::int32_t>(file.Little32(18));
        height = static_cast<std::int32_t>(file.Little32(22));
        planes = file.Little16(26);
        layout.bits = file.Little16(28);
        layout.compression = file.Little32(30);
        coloursUsed = file.Little32(46);
    }
    if (planes != 1) file.Fail("the bitmap has " + std::to_string(planes) + " planes, not 1");
    const int bits = layout.bits;
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 &&
        bits != 32) {
        file.Fail("pixels of " + std::to_string(bits) + " bits are not supported");
    }
    const std::uint32_t compression = layout.compression;
    const bool bitfields = compression == BiBitfields || compression == BiAlphaBitfields;
    if (compression == BiRle8 || compression == BiRle4) {
        const int rleBits = compression == BiRle8 ? 8 : 4;
        if (bits != rleBits) {
            file.Fail(CompressionName(compression) + " needs pixels of " + std::to_string(rleBits) +
                      " bits, not " + std::to_string(bits));
        }
    } else if (bitfields) {
        if (bits != 16 && bits != 32) {
            file.Fail(CompressionName(compression) + " needs pixels of 16 or 32 bits, not " +
                      std::to_string(bits));
        }
    } else if (compression != BiRgb) {
        file.Fail(CompressionName(compression) + " is not supported");
    }

    if (width <= 0) file.Fail("the width " + std::to_string(width) + " is not positive");
    if (height == std::numeric_limits<std::int32_t>::min()) {
        file.Fail("the height " + std::to_string(height) + " is out of range");
    }
    layout.topDown = height < 0;
    if (layout.topDown) height = -height;
    if (layout.topDown && (compression == BiRle8 || compression == BiRle4)) {
        file.Fail(CompressionName(compression) + " is not allowed in a top-down BMP");
    }
    CheckFrameSize(file.path, width, height);
    layout.width = width;
    layout.height = height;

    if (bits == 16 || bits == 32) {
        std::uint32_t masks[4] = {0, 0, 0, 0};
        if (bitfields) {
            // Red, green and blue after the 40 bytes of the header's first fields, in the header
            // or after it; then alpha, which headers of 56 bytes or more hold too.
            const int count = compression == BiAlphaBitfields || headerSize >= 56 ? 4 : 3;
            Need(file, MasksStart + 4 * count, "colour masks");
            for (int i = 0; i < count; ++i) masks[i] = file.Little32(MasksStart + 4 * i);
        } else if (bits == 16) {  // X1R5G5B5
            masks[0] = 0x7C00;
            masks[1] = 0x03E0;
            masks[2] = 0x001F;
        } else {  // B, G, R, unused
            masks[0] = 0x00FF0000;
            masks[1] = 0x0000FF00;
            masks[2] = 0x000000FF;
        }
        static const char *const names[] = {"red", "green", "blue", "alpha"};
        for (int c = 0; c < 4; ++c) {
            layout.channels[c] = MakeChannel(file, names[c], masks[c], bits, c == 3 ? 255 : 0);
        }
    }

    if (bits <= 8) {
        const std::uint64_t entryBytes = headerSize == 12 ? 3 : 4;  // B, G, R (, reserved)
        const std::uint64_t colours =
            headerSize == 12 || coloursUsed == 0 ? std::uint64_t(1) << bits : coloursUsed;
        if (colours > 256) {
            file.Fail("a palette of " + std::to_string(colours) + " colours is more than 256");
        }
        const std::uint64_t start = InfoHeaderStart + headerSize;
        Need(file, start + colours * entryBytes, "palette");
        layout.paletteSize = static_cast<std::uint32_t>(colours);
        for (std::uint64_t i = 0; i < colours; ++i) {
            const std::uint8_t *entry = file.data + start + i * entryBytes;
            layout.palette[i][0] = entry[2];
            layout.palette[i][1] = entry[1];
            layout.palette[i][2] = entry[0];
        }
    }

    if (layout.pixelOffset > size) {
        file.Fail("the pixel data offset " + std::to_string(layout.pixelOffset) +
                  " is beyond the end of the file (" + std::to_string(size) + " bytes)");
    }
}

// Bytes of a stored row of an uncompressed image, padded to a multiple of 4.
std::uint64_t RowBytes(std::int64_t width, int bits) {
    return (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;
}

// Sets pixel x of a frame row's four channels to palette colour index, opaque.
inline void PutIndex(const ImageBytes &file, const BmpLayout &layout, unsigned index,
                     std::uint8_t *const rows[4], std::int64_t x) {
    if (index >= layout.paletteSize) FailIndex(file, index, layout.paletteSize);
    rows[0][x] = layout.palette[index][0];
    rows[1][x] = layout.palette[index][1];
    rows[2][x] = layout.palette[index][2];
    rows[3][x] = 255;
}

void DecodeUncompressed(const ImageBytes &file, const BmpLayout &layout, PlanarFrame &frame) {
    const std::uint64_t rowBytes = RowBytes(layout.width, layout.bits);
    const std::int64_t width = layout.width;
    const int bits = layout.bits;
    for (std::int64_t y = 0; y < layout.height; ++y) {
        const std::int64_t stored = layout.topDown ? y : layout.height - 1 - y;
        const std::uint8_t *in =
            file.data + layout.pixelOffset + static_cast<std::uint64_t>(stored) * rowBytes;
        const auto row = static_cast<std::int32_t>(y);
        std::uint8_t *const rows[4] = {frame.Row(0, row), frame.Row(1, row), frame.Row(2, row),
                                       frame.Row(3, row)};
        if (bits <= 8) {  // indices, the first pixel in the most significant bits
            const int perByte = 8 / bits;
            const unsigned indexMask = (1u << bits) - 1;
            for (std::int64_t x = 0; x < width; ++x) {
                const int shift = 8 - bits * static_cast<int>(x % perByte + 1);
                PutIndex(file, layout, (in[x / perByte] >> shift) & indexMask, rows, x);
            }
        } else if (bits == 24) {
            for (std::int64_t x = 0; x < width; ++x, in += 3) {
                rows[0][x] = in[2];
                rows[1][x] = in[1];
                rows[2][x] = in[0];
                rows[3][x] = 255;
            }
        } else {
            const MaskedChannel *channels = layout.channels;
            const int bytes = bits / 8;
            for (std::int64_t x = 0; x < width; ++x, in += bytes) {
                std::uint32_t pixel = in[0] | static_cast<std::uint32_t>(in[1]) << 8;
                if (bytes == 4) {
                    pixel |= static_cast<std::uint32_t>(in[2]) << 16 |
                             static_cast<std::uint32_t>(in[3]) << 24;
                }
                for (int c = 0; c < 4; ++c) rows[c][x] = channels[c](pixel);
            }
        }
    }
}

// An RLE8 or RLE4 stream, from the bottom row up. The position (x, row) is the next pixel,
// row counted in stored order; it may be just after a row's last pixel, and is (0, height)
// once every row is done.
class RleDecoder {
public:
    RleDecoder(const ImageBytes &file, const BmpLayout &layout, PlanarFrame &frame)
        : file_(file), layout_(layout), frame_(frame), at_(layout.pixelOffset) {}

    void Run() {
        const bool rle8 = layout_.compression == BiRle8;
        const std::uint8_t *data = file_.data;
        for (;;) {
            if (at_ == file_.size) {  // no end of bitmap: an error while pixels remain
                if (row_ * layout_.width + x_ == layout_.height * layout_.width) return;
                file_.Fail("the file ends within its pixels");
            }
            Take(2);
            const unsigned count = data[at_ - 2], value = data[at_ - 1];
            if (count > 0) {  // a run of one index (RLE4: the two nibbles in turn)
                const unsigned drawn = Drawn(count);  // refuses a run below the last row
                std::uint8_t *rows[4];
                Rows(rows);
                for (unsigned i = 0; i < drawn; ++i) {
                    const unsigned index = rle8 ? value : i % 2 == 0 ? value >> 4 : value & 15;
                    PutIndex(file_, layout_, index, rows, x_ + i);
                }
                x_ += count;
            } else if (value == 0) {  // end of line
                if (row_ >= layout_.height) Beyond();
                SkipTo(0, row_ + 1);
            } else if (value == 1) {  // end of bitmap
                SkipTo(0, layout_.height);
                return;
            } else if (value == 2) {  // delta: right and up
                Take(2);
                const std::int64_t toX = x_ + data[at_ - 2], toRow = row_ + data[at_ - 1];
                if (toX > layout_.width || toRow > layout_.height ||
                    (toRow == layout_.height && toX > 0)) {
                    Beyond();
                }
                SkipTo(toX, toRow);
            } else {  // an absolute run of `value` indices, padded to an even number of bytes
                const std::uint64_t bytes = rle8 ? value : (value + 1) / 2;
                Take(bytes + bytes % 2);
                const std::uint8_t *in = data + at_ - bytes - bytes % 2;
                const unsigned drawn = Drawn(value);
                std::uint8_t *rows[4];
                Rows(rows);
                for (unsigned i = 0; i < drawn; ++i) {
                    const unsigned index = rle8         ? in[i]
                                           : i % 2 == 0 ? in[i / 2] >> 4
                                                        : in[i / 2] & 15;
                    PutIndex(file_, layout_, index, rows, x_ + i);
                }
                x_ += value;
            }
        }
    }

private:
    // Moves past a packet's next n bytes, which must be in the file.
    void Take(std::uint64_t n) {
        if (file_.size - at_ < n) file_.Fail("the file ends within its pixels");
        at_ += n;
    }
    [[noreturn]] void Beyond() const { file_.Fail("a run goes beyond the image"); }
    // How many of a run's count pixels lie within the row. Encoders pad a row's runs to a
    // whole number of bytes or words, as ImageMagick's RLE4 does: pixels past the row's end
    // are dropped, as other decoders drop them. A run below the last row is an error.
    unsigned Drawn(unsigned count) const {
        if (row_ >= layout_.height) Beyond();
        return static_cast<unsigned>(std::clamp<std::int64_t>(layout_.width - x_, 0, count));
    }
    // The frame's rows for the current stored row.
    void Rows(std::uint8_t *rows[4]) const {
        const auto y = static_cast<std::int32_t>(layout_.height - 1 - row_);
        for (int c = 0; c < 4; ++c) rows[c] = frame_.Row(c, y);
    }
    // Clears the pixels of the current stored row from x_ up to `to`.
    void Clear(std::int64_t to) {
        if (to <= x_) return;
        const auto y = static_cast<std::int32_t>(layout_.height - 1 - row_);
        for (int c = 0; c < 4; ++c) {
            std::memset(frame_.Row(c, y) + x_, 0, static_cast<std::size_t>(to - x_));
        }
    }
    // Moves to (toX, toRow), at or after the position, clearing the pixels in between.
    void SkipTo(std::int64_t toX, std::int64_t toRow) {
        for (; row_ < toRow; ++row_, x_ = 0) Clear(layout_.width);
        Clear(toX);
        x_ = toX;
    }

    const ImageBytes &file_;
    const BmpLayout &layout_;
    PlanarFrame &frame_;
    std::uint64_t at_;  // the next byte of the stream
    std::int64_t x_ = 0, row_ = 0;
};
}  // namespace

PlanarFrame DecodeBmp(const ImageBytes &file) {
    BmpLayout layout;
    ReadLayout(file, layout);
    const std::uint64_t available = file.size - layout.pixelOffset;
    const bool rle = layout.compression == BiRle8 || layout.compression == BiRle4;
    if (rle) {
        // A packet of 2 bytes codes at most 255 pixels.
        if (static_cast<std::uint64_t>(layout.width * layout.height) > 255 * (available / 2)) {
            file.Fail("the file is too short for an image of " + std::to_string(layout.width) +
                      " x " + std::to_string(layout.height));
        }
    } else if (RowBytes(layout.width, layout.bits) * static_cast<std::uint64_t>(layout.height) >
               available) {
        file.Fail("the file ends within its pixels");
    }
    PlanarFrame frame(static_cast<std::int32_t>(layout.width),
                      static_cast<std::int32_t>(layout.height));
    if (rle) {
        RleDecoder(file, layout, frame).Run();
    } else {
        DecodeUncompressed(file, layout, frame);
    }
    return frame;
}
