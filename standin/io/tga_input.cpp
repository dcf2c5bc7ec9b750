#include "standin/io/tga_input.h"

#include <algorithm>
#include <array>
#include <string>

#include "standin/base/check.h"

namespace {
constexpr std::uint64_t HeaderBytes = 18;
// The 2.0 footer: the extension area's offset, the developer area's, then this signature.
constexpr std::uint64_t FooterBytes = 26;
constexpr char FooterSignature[] = "TRUEVISION-XFILE.";  // with its NUL, 18 bytes
// The extension area: its size (495) first, its attributes type at byte 494.
constexpr std::uint64_t ExtensionBytes = 495;
constexpr std::uint64_t AttributesTypeAt = 494;
// A run-length packet codes at most this many pixels.
constexpr std::uint64_t PixelsPerPacket = 128;

bool IsMapped(int kind) { return kind == 1; }

bool ValidPixelBits(int kind, int bits) {
    switch (kind) {
        case 1: return bits == 8 || bits == 16;
        case 2: return bits == 15 || bits == 16 || bits == 24 || bits == 32;
        case 3: return bits == 8 || bits == 16;
        default: return false;
    }
}

// The footer's attributes type, or -1 when the file has no 2.0 footer or extension area.
// 0, 1, 2: the alpha bits hold no alpha; 3: alpha; 4: premultiplied alpha.
int AttributesType(const InputFile &file) {
    if (file.size() < HeaderBytes + FooterBytes) return -1;
    std::uint8_t footer[FooterBytes];
    if (!file.ReadAt(file.size() - FooterBytes, FooterBytes, footer) ||
        std::string(reinterpret_cast<const char *>(footer + 8), sizeof FooterSignature) !=
            std::string(FooterSignature, sizeof FooterSignature)) {
        return -1;
    }
    const ImageBytes bytes{file.path(), footer, FooterBytes};
    const std::uint64_t extension = bytes.Little32(0);
    std::uint8_t size[2], type = 0;
    if (extension < HeaderBytes || extension + ExtensionBytes > file.size() - FooterBytes ||
        !file.ReadAt(extension, 2, size) || (size[0] | size[1] << 8) < int(ExtensionBytes) ||
        !file.ReadAt(extension + AttributesTypeAt, 1, &type)) {
        return -1;
    }
    return type;
}

// Whether pixels carry alpha: 32-bit colour always, 16-bit colour and grey with alpha by
// their attribute bits; unless the footer says that those bits hold none.
bool ReadsAlpha(const TgaLayout &tga, int attributesType) {
    if (attributesType >= 0 && attributesType < 3) return false;
    const int bits = IsMapped(tga.kind()) ? tga.mapEntryBits : tga.pixelBits;
    return bits == 32 || (bits == 16 && tga.alphaBits > 0);
}

// The fewest bytes that can code the image's pixels.
std::uint64_t LeastPixelBytes(const TgaLayout &tga) {
    const std::uint64_t pixels = std::uint64_t(tga.width) * std::uint64_t(tga.height);
    const std::uint64_t bytes = std::uint64_t(tga.bytesPerPixel());
    if (!tga.runLength()) return pixels * bytes;
    return (pixels + PixelsPerPacket - 1) / PixelsPerPacket * (1 + bytes);
}

// One stored pixel of 8 to 32 bits as RGBA: colour (15, 16, 24, 32 bits, BGR order, 5 bits a
// channel below 24) or grey (8 bits, 16 with alpha).
std::array<std::uint8_t, 4> ToRgba(const std::uint8_t *p, int bits, bool grey, bool alpha) {
    if (grey) return {p[0], p[0], p[0], bits == 16 && alpha ? p[1] : std::uint8_t(255)};
    if (bits <= 16) {
        const unsigned word = p[0] | p[1] << 8;
        const auto bit = static_cast<std::uint8_t>(word >> 15 ? 255 : 0);
        return {ScaleTo8Bits(word >> 10 & 31, 5), ScaleTo8Bits(word >> 5 & 31, 5),
                ScaleTo8Bits(word & 31, 5), alpha ? bit : std::uint8_t(255)};
    }
    return {p[2], p[1], p[0], bits == 32 && alpha ? p[3] : std::uint8_t(255)};
}

// A colour map's entries as RGBA.
std::vector<std::array<std::uint8_t, 4>> ReadColourMap(const ImageBytes &file,
                                                       const TgaLayout &tga) {
    std::vector<std::array<std::uint8_t, 4>> map(static_cast<std::size_t>(tga.mapLength));
    const int entryBytes = (tga.mapEntryBits + 7) / 8;
    for (std::size_t i = 0; i < map.size(); ++i) {
        map[i] =
            ToRgba(file.data + tga.mapStart + i * entryBytes, tga.mapEntryBits, false, tga.alpha);
    }
    return map;
}

// Turns stored rows into the frame's rows: pixel by pixel, through the colour map.
class RowConverter {
public:
    RowConverter(const ImageBytes &file, const TgaLayout &tga, PlanarFrame &frame)
        : file_(file), tga_(tga), frame_(frame) {
        if (IsMapped(tga.kind())) map_ = ReadColourMap(file, tga);
    }

    // The storedRow-th row of the file (counted from the file's first), its pixels in stored
    // order.
    void Put(std::int64_t storedRow, const std::uint8_t *stored) {
        const auto y =
            static_cast<std::int32_t>(tga_.topDown ? storedRow : tga_.height - 1 - storedRow);
        std::uint8_t *const rows[4] = {frame_.Row(0, y), frame_.Row(1, y), frame_.Row(2, y),
                                       frame_.Row(3, y)};
        const int bytes = tga_.bytesPerPixel();
        for (std::int32_t i = 0; i < tga_.width; ++i) {
            const std::int32_t x = tga_.rightToLeft ? tga_.width - 1 - i : i;
            const std::array<std::uint8_t, 4> rgba = Pixel(stored + std::size_t(i) * bytes);
            for (int c = 0; c < 4; ++c) rows[c][x] = rgba[c];
        }
    }

private:
    std::array<std::uint8_t, 4> Pixel(const std::uint8_t *p) const {
        if (map_.empty()) return ToRgba(p, tga_.pixelBits, tga_.kind() == 3, tga_.alpha);
        const int value = tga_.pixelBits == 8 ? p[0] : p[0] | p[1] << 8;
        const int index = value - tga_.mapFirst;
        if (index < 0 || index >= tga_.mapLength) {
            file_.Fail("a pixel's colour index " + std::to_string(value) +
                       " is outside the colour map (entries " + std::to_string(tga_.mapFirst) +
                       " to " + std::to_string(tga_.mapFirst + tga_.mapLength - 1) + ")");
        }
        return map_[static_cast<std::size_t>(index)];
    }

    const ImageBytes &file_;
    const TgaLayout &tga_;
    PlanarFrame &frame_;
    std::vector<std::array<std::uint8_t, 4>> map_;
};

// The run-length coded pixels, a stored row at a time.
void DecodeRunLength(const ImageBytes &file, const TgaLayout &tga, RowConverter &rows) {
    const std::size_t bytes = static_cast<std::size_t>(tga.bytesPerPixel());
    const std::size_t rowBytes = static_cast<std::size_t>(tga.width) * bytes;
    std::vector<std::uint8_t> row(rowBytes);
    std::uint64_t at = tga.pixelsStart;
    std::size_t filled = 0;  // bytes of row filled
    std::int64_t storedRow = 0;
    while (storedRow < tga.height) {
        // A packet: a count, then one pixel repeated (a run) or count raw pixels. Runs may go
        // on into the next row.
        if (at >= file.size) file.Fail("the file ends within its pixels");
        const std::uint8_t header = file.data[at++];
        const std::size_t count = (header & 0x7F) + 1u;
        const bool run = (header & 0x80) != 0;
        if (at + (run ? 1 : count) * bytes > file.size) {
            file.Fail("the file ends within its pixels");
        }
        for (std::size_t i = 0; i < count; ++i) {
            if (storedRow == tga.height) file.Fail("a run-length packet goes beyond the image");
            std::copy_n(file.data + at + (run ? 0 : i * bytes), bytes, row.data() + filled);
            filled += bytes;
            if (filled == rowBytes) {
                rows.Put(storedRow++, row.data());
                filled = 0;
            }
        }
        at += (run ? 1 : count) * bytes;
    }
}
}  // namespace

bool LooksLikeTga(const std::uint8_t header[18]) {
    const int mapType = header[1], imageType = header[2];
    return mapType <= 1 && (imageType & 3) != 0 && (imageType & ~0x0B) == 0;
}

TgaLayout ReadTgaLayout(const InputFile &file) {
    std::uint8_t header[HeaderBytes];
    const ImageBytes bytes{file.path(), header, HeaderBytes};
    if (!file.ReadAt(0, HeaderBytes, header)) bytes.Fail("the file ends within its TGA header");
    if (!LooksLikeTga(header)) bytes.Fail("not a TGA image");
    TgaLayout tga;
    tga.imageType = header[2];
    tga.width = bytes.Little16(12);
    tga.height = bytes.Little16(14);
    tga.pixelBits = header[16];
    tga.alphaBits = header[17] & 0x0F;
    tga.rightToLeft = (header[17] & 0x10) != 0;
    tga.topDown = (header[17] & 0x20) != 0;
    if (header[1] == 1) {
        tga.mapFirst = bytes.Little16(3);
        tga.mapLength = bytes.Little16(5);
        tga.mapEntryBits = header[7];
    }
    CheckFrameSize(file.path(), tga.width, tga.height);

    // What the pixels are.
    if (!ValidPixelBits(tga.kind(), tga.pixelBits)) {
        static const char *const kinds[] = {"", "colour-mapped", "true-colour", "grey"};
        bytes.Fail(std::string("TGA ") + kinds[tga.kind()] + " pixels of " +
                   std::to_string(tga.pixelBits) + " bits are not supported");
    }
    if (IsMapped(tga.kind()) && (header[1] != 1 || tga.mapLength == 0)) {
        bytes.Fail("a colour-mapped TGA image without a colour map");
    }
    const int entryBits = tga.mapEntryBits;
    if (header[1] == 1 && entryBits != 15 && entryBits != 16 && entryBits != 24 &&
        entryBits != 32) {
        bytes.Fail("TGA colour map entries of " + std::to_string(entryBits) +
                   " bits are not supported");
    }
    tga.alpha = ReadsAlpha(tga, AttributesType(file));

    // Where the colour map and the pixels are, and that the file holds them.
    tga.mapStart = HeaderBytes + header[0];
    tga.pixelsStart = tga.mapStart + std::uint64_t(tga.mapLength) * ((entryBits + 7) / 8);
    if (tga.pixelsStart > file.size()) bytes.Fail("the file ends within its colour map");
    if (file.size() - tga.pixelsStart < LeastPixelBytes(tga)) {
        bytes.Fail("the file ends within its pixels");
    }
    return tga;
}

bool IsPlainTga(const TgaLayout &tga) {
    return tga.imageType == 2 && !tga.rightToLeft &&
           (tga.pixelBits == 24 || (tga.pixelBits == 32 && tga.alpha));
}

bool ReadPlainTgaRows(const InputFile &file, const TgaLayout &tga, std::int32_t first,
                      std::int32_t count, std::vector<std::uint8_t> &chunk, PlanarFrame &frame) {
    // Rows stored from the bottom come in reverse order.
    const std::int32_t firstStored = tga.topDown ? first : tga.height - first - count;
    const std::size_t rowBytes = static_cast<std::size_t>(tga.width) * tga.bytesPerPixel();
    CHECK(count >= 0 && chunk.size() >= rowBytes * static_cast<std::size_t>(count));
    if (!file.ReadAt(tga.pixelsStart + std::uint64_t(firstStored) * rowBytes,
                     rowBytes * static_cast<std::size_t>(count), chunk.data())) {
        return false;
    }
    for (std::int32_t r = 0; r < count; ++r) {
        const std::int32_t stored = firstStored + r;
        const std::int32_t y = tga.topDown ? stored : tga.height - 1 - stored;
        UnpackRow(chunk.data() + static_cast<std::size_t>(r) * rowBytes, tga.bytesPerPixel(),
                  BgraOrder, frame, y);
    }
    return true;
}

PlanarFrame DecodeTga(const ImageBytes &file, const TgaLayout &tga) {
    PlanarFrame frame(tga.width, tga.height);
    RowConverter rows(file, tga, frame);
    if (tga.runLength()) {
        DecodeRunLength(file, tga, rows);
        return frame;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(tga.width) * tga.bytesPerPixel();
    for (std::int32_t stored = 0; stored < tga.height; ++stored) {
        rows.Put(stored, file.data + tga.pixelsStart + std::size_t(stored) * rowBytes);
    }
    return frame;
}
