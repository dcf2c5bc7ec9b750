/*
 * Turns the bytes of a PNG file into a PlanarFrame in two passes. DecodePng first has WalkChunks
 * step through the chunks up to IEND, so that damage is reported by chunk name and position, and
 * only then gives the same bytes to libspng. The header fields and the image data length gathered
 * on the way let the size be checked before the pixel buffer is allocated. The reads after each
 * check rely on Fail throwing, not returning.
 */
#include "standin/io/png_input.h"

#include <spng.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {
constexpr std::uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Deflate codes a run of 258 bytes in 2 bits at best.
constexpr std::uint64_t MostBytesPerDeflateByte = 1032;
constexpr std::uint32_t LongestChunk = 0x7FFFFFFF;

std::uint32_t Big32(const std::uint8_t *bytes) {
    return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 |
           std::uint32_t(bytes[2]) << 8 | bytes[3];
}

// A chunk's type as the file spells it (letters), or its bytes in hexadecimal.
std::string ChunkName(const std::uint8_t *type) {
    std::string name;
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>(type[i]);
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) {
            static const char digits[] = "0123456789ABCDEF";
            name = "0x";
            // The letters gathered so far are dropped and all four bytes are spelled again: 00 49
            // 44 41 gives 0x00494441.
            for (int k = 0; k < 4; ++k) name += {digits[type[k] >> 4], digits[type[k] & 15]};
            return name;
        }
        name += c;
    }
    return name;
}

// What the chunks say: the IHDR fields the size check needs, and the image data's length.
struct PngChunks {
    std::uint32_t width = 0, height = 0;
    int bitDepth = 0, colourType = 0;
    std::uint64_t imageDataBytes = 0;
};

// Walks the chunks from the signature to IEND, checking each one's length and CRC.
PngChunks WalkChunks(const ImageBytes &file) {
    // The size is tested first so that memcmp never reads past a file shorter than 8 bytes.
    if (file.size < sizeof Signature || std::memcmp(file.data, Signature, sizeof Signature)) {
        file.Fail("not a PNG image: its first 8 bytes are not the PNG signature");
    }
    PngChunks chunks;
    for (std::uint64_t at = sizeof Signature;;) {
        // at never passes file.size, because the signature and each chunk were found to fit before
        // it moved on, so this unsigned subtraction cannot wrap.
        if (file.size - at < 8) {
            file.Fail(at == file.size ? "the file ends before its IEND chunk"
                                      : "the file ends within a chunk's header");
        }
        const std::uint32_t length = Big32(file.data + at);
        const std::uint8_t *type = file.data + at + 4;
        const std::string name = ChunkName(type);
        const std::string where = "the " + name + " chunk at byte " + std::to_string(at);
        if (length > LongestChunk) file.Fail(where + " has an invalid length");
        // The 8 bytes already read are the length and type; the 4 added are the CRC after the
        // data. A 13-byte IHDR thus needs 17 more bytes. Widening to 64 bits keeps the sum from
        // wrapping.
        if (file.size - at - 8 < std::uint64_t(length) + 4) {
            file.Fail("the file ends within its " + name + " chunk");
        }
        const std::uint8_t *data = type + 4;
        // The CRC covers the type and the data but not the length, so the first call's result is
        // carried into the second.
        const auto crc = crc32(crc32(0, type, 4), data, length);
        if (crc != Big32(data + length)) file.Fail(where + " is damaged (its CRC does not match)");

        const bool first = at == sizeof Signature;
        // The comparison works both ways: it refuses a first chunk that is not IHDR and also an
        // IHDR further on.
        if (first != (name == "IHDR")) file.Fail("the file does not start with an IHDR chunk");
        if (first) {
            if (length != 13) file.Fail(where + " has the wrong length");
            chunks = {Big32(data), Big32(data + 4), data[8], data[9], 0};
        }
        // Image data may be split over several IDAT chunks, so their lengths are summed.
        if (name == "IDAT") chunks.imageDataBytes += length;
        if (name == "IEND") return chunks;
        // 12 is the length, type and CRC fields of 4 bytes each: after an IHDR at 8 the next chunk
        // is at 8 + 12 + 13 = 33.
        at += 12 + std::uint64_t(length);
    }
}

// Samples per pixel. Grey and palette images have one; an unknown type also counts as one, which
// keeps the estimate in DecodePng low.
int Channels(int colourType) {
    switch (colourType) {
        case 2: return 3;
        case 4: return 2;
        case 6: return 4;
        default: return 1;
    }
}
}  // namespace

bool LooksLikePng(const ImageBytes &file) {
    return file.size >= 4 && std::memcmp(file.data + 1, "PNG", 3) == 0;
}

PlanarFrame DecodePng(const ImageBytes &file) {
    const PngChunks chunks = WalkChunks(file);
    CheckFrameSize(file.path, chunks.width, chunks.height);
    // The image data must be long enough to code the pixels the header promises.
    const std::uint64_t bits = std::uint64_t(Channels(chunks.colourType)) * chunks.bitDepth;
    // Row filter bytes and padding are left out, so this is a lower bound. For 1000 x 1000 pixels
    // of 24 bits it is 3000000 bytes, which takes at least 2907 bytes of image data.
    const std::uint64_t leastBytes = std::uint64_t(chunks.width) * chunks.height * bits / 8;
    if (leastBytes > chunks.imageDataBytes * MostBytesPerDeflateByte) {
        file.Fail("the image data is too short for an image of " + std::to_string(chunks.width) +
                  " x " + std::to_string(chunks.height));
    }

    // Decode, transparency applied, to 8-bit RGBA.
    std::unique_ptr<spng_ctx, void (*)(spng_ctx *)> png(spng_ctx_new(0), spng_ctx_free);
    std::size_t bytes = 0;
    // result keeps the first error: each later step runs only while it is 0, and the single Fail
    // below reports it.
    int result = png ? 0 : SPNG_EMEM;
    if (!result) result = spng_set_png_buffer(png.get(), file.data, file.size);
    if (!result) result = spng_decoded_image_size(png.get(), SPNG_FMT_RGBA8, &bytes);
    std::vector<std::uint8_t> pixels;
    // The row offsets below are computed from the width WalkChunks read, so libspng must agree on
    // the size before the buffer is made.
    if (!result && bytes != std::size_t(chunks.width) * chunks.height * 4) result = SPNG_EINTERNAL;
    if (!result) {
        pixels.resize(bytes);
        result =
            spng_decode_image(png.get(), pixels.data(), bytes, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
    }
    if (result) file.Fail(std::string("cannot decode the PNG image: ") + spng_strerror(result));

    PlanarFrame frame(static_cast<std::int32_t>(chunks.width),
                      static_cast<std::int32_t>(chunks.height));
    for (std::int32_t y = 0; y < frame.height(); ++y) {
        UnpackRow(pixels.data() + std::size_t(y) * chunks.width * 4, 4, RgbaOrder, frame, y);
    }
    return frame;
}
