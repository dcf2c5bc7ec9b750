#include "standin/images.h"

#include <spng.h>
#include <stb_image.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {
// Frames larger than this each way, or with more pixels than 8192 x 8192, are refused before
// their pixels are allocated: a few header bytes must not make the reader take gigabytes.
constexpr int MaximumSide = 65535;
constexpr std::int64_t MaximumPixels = std::int64_t(8192) * 8192;

// Files are read and written through a buffer of about this many bytes, whole rows at a time.
constexpr std::size_t ChunkBytes = std::size_t(1) << 20;

// PNG output: the sub filter, and zlib's cheapest level with lazy matching (4). Below 4 zlib
// codes long runs (a flat row after the filter) with far distances, and files of flat frames
// grow fourfold; above it, noisy frames take several times longer and come out no smaller.
constexpr int PngCompressionLevel = 4;

std::string LowerExtension(const std::string &path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string extension = path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

std::string FailureReason() {
    const char *reason = stbi_failure_reason();
    return reason ? reason : "unknown reason";
}

struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

void CheckSize(const std::string &path, std::int64_t width, std::int64_t height) {
    if (width < 1 || height < 1 || width > MaximumSide || height > MaximumSide ||
        width * height > MaximumPixels) {
        throw ImageError(path + ": image size " + std::to_string(width) + " x " +
                         std::to_string(height) + " is not supported");
    }
}

std::size_t RowsPerChunk(std::size_t rowBytes) {
    return std::max<std::size_t>(1, ChunkBytes / rowBytes);
}

// Uncompressed true-colour TGA of 24 or 32 bits per pixel, as most tools write it: the header
// fields the reader needs.
struct TgaLayout {
    int idLength;
    std::int32_t width, height;
    int bytesPerPixel;
    bool topDown;  // rows stored from the top (descriptor bit 5), else from the bottom
};

std::uint16_t Little16(const unsigned char *bytes) {
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

void PutLittle16(unsigned char *bytes, std::int32_t value) {
    bytes[0] = static_cast<unsigned char>(value & 0xFF);
    bytes[1] = static_cast<unsigned char>(value >> 8 & 0xFF);
}

// The layout of an 18-byte TGA header of that kind; false for any other file, which the
// general reader then takes.
bool PlainTgaLayout(const unsigned char header[18], TgaLayout &layout) {
    const bool colourMapped = header[1] != 0, trueColour = header[2] == 2;
    const int bits = header[16];
    if (colourMapped || !trueColour || (bits != 24 && bits != 32)) return false;
    layout = {header[0], Little16(header + 12), Little16(header + 14), bits / 8,
              (header[17] & 0x20) != 0};
    return layout.width >= 1 && layout.height >= 1;
}

// The pixels of a plain TGA straight into planes, a chunk of rows at a time.
PlanarFrame ReadPlainTga(std::FILE *file, const std::string &path, const TgaLayout &tga) {
    CheckSize(path, tga.width, tga.height);
    if (std::fseek(file, 18 + tga.idLength, SEEK_SET) != 0) {
        throw ImageError(path + ": cannot decode the image (no pixels)");
    }
    PlanarFrame frame(tga.width, tga.height);
    const std::size_t rowBytes = static_cast<std::size_t>(tga.width) * tga.bytesPerPixel;
    const std::size_t chunkRows = RowsPerChunk(rowBytes);
    std::vector<std::uint8_t> chunk(chunkRows * rowBytes);
    for (std::int32_t first = 0; first < tga.height;) {
        const auto rows = static_cast<std::int32_t>(
            std::min<std::size_t>(chunkRows, static_cast<std::size_t>(tga.height - first)));
        if (std::fread(chunk.data(), rowBytes, static_cast<std::size_t>(rows), file) !=
            static_cast<std::size_t>(rows)) {
            throw ImageError(path + ": cannot decode the image (the file ends within its pixels)");
        }
        for (std::int32_t r = 0; r < rows; ++r) {
            const std::int32_t stored = first + r;
            const std::int32_t y = tga.topDown ? stored : tga.height - 1 - stored;
            UnpackRow(chunk.data() + static_cast<std::size_t>(r) * rowBytes, tga.bytesPerPixel,
                      BgraOrder, frame, y);
        }
        first += rows;
    }
    return frame;
}

// Any other file through stb_image, as 8-bit RGBA.
PlanarFrame ReadOtherImage(std::FILE *file, const std::string &path) {
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_file(file, &width, &height, &channels)) {
        throw ImageError(path + ": not a readable PNG, TGA, BMP or JPEG image (" + FailureReason() +
                         ")");
    }
    CheckSize(path, width, height);
    std::unique_ptr<stbi_uc, void (*)(void *)> pixels(
        stbi_load_from_file(file, &width, &height, &channels, 4), stbi_image_free);
    if (!pixels) {
        throw ImageError(path + ": cannot decode the image (" + FailureReason() + ")");
    }
    PlanarFrame frame(width, height);
    for (std::int32_t y = 0; y < height; ++y) {
        UnpackRow(pixels.get() + static_cast<std::size_t>(y) * width * 4, 4, RgbaOrder, frame, y);
    }
    return frame;
}

// Uncompressed 32-bit TGA: BGRA pixels, rows from the bottom.
bool WriteTga(const PlanarFrame &frame, std::FILE *file) {
    if (frame.width() > 0xFFFF || frame.height() > 0xFFFF) return false;
    // No id, no colour map, true colour; origin 0, 0; the size; 32 bits with 8 of alpha.
    unsigned char header[18] = {0, 0, 2};
    PutLittle16(header + 12, frame.width());
    PutLittle16(header + 14, frame.height());
    header[16] = 32;
    header[17] = 8;
    if (std::fwrite(header, 1, sizeof header, file) != sizeof header) return false;

    const std::size_t rowBytes = static_cast<std::size_t>(frame.width()) * 4;
    const std::size_t chunkRows = RowsPerChunk(rowBytes);
    std::vector<std::uint8_t> chunk(chunkRows * rowBytes);
    std::size_t filled = 0;
    for (std::int32_t y = frame.height() - 1; y >= 0; --y) {
        PackRow(frame, y, BgraOrder, chunk.data() + filled * rowBytes);
        if (++filled == chunkRows || y == 0) {
            if (std::fwrite(chunk.data(), rowBytes, filled, file) != filled) return false;
            filled = 0;
        }
    }
    return true;
}

// 8-bit RGBA PNG through libspng, row by row.
bool WritePng(const PlanarFrame &frame, std::FILE *file) {
    std::unique_ptr<spng_ctx, void (*)(spng_ctx *)> png(spng_ctx_new(SPNG_CTX_ENCODER),
                                                        spng_ctx_free);
    if (!png) return false;
    spng_ihdr header{};
    header.width = static_cast<std::uint32_t>(frame.width());
    header.height = static_cast<std::uint32_t>(frame.height());
    header.bit_depth = 8;
    header.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    if (spng_set_png_file(png.get(), file) || spng_set_ihdr(png.get(), &header) ||
        spng_set_option(png.get(), SPNG_IMG_COMPRESSION_LEVEL, PngCompressionLevel) ||
        spng_set_option(png.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_SUB) ||
        spng_set_option(png.get(), SPNG_IMG_COMPRESSION_STRATEGY, Z_DEFAULT_STRATEGY) ||
        spng_encode_image(png.get(), nullptr, 0, SPNG_FMT_PNG,
                          SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE)) {
        return false;
    }
    std::vector<std::uint8_t> row(static_cast<std::size_t>(frame.width()) * 4);
    for (std::int32_t y = 0; y < frame.height(); ++y) {
        PackRow(frame, y, RgbaOrder, row.data());
        const int result = spng_encode_row(png.get(), row.data(), row.size());
        if (result != 0 && !(result == SPNG_EOI && y == frame.height() - 1)) return false;
    }
    return true;
}

// Writes through encode into a file beside path, renamed over it once complete.
void WriteWhole(const std::string &path, const std::function<bool(std::FILE *)> &encode) {
    const std::string temporary = path + ".part";
    std::FILE *file = std::fopen(temporary.c_str(), "wb");
    bool written = file && encode(file);
    if (file) written = std::fclose(file) == 0 && written;
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        throw ImageError("cannot write image " + path);
    }
}
}  // namespace

PlanarFrame ReadImagePlanes(const std::string &path) {
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) throw ImageError("cannot open image " + path + ": " + std::strerror(errno));
    unsigned char header[18];
    TgaLayout tga{};
    if (std::fread(header, 1, sizeof header, file.get()) == sizeof header &&
        PlainTgaLayout(header, tga)) {
        return ReadPlainTga(file.get(), path, tga);
    }
    std::rewind(file.get());
    return ReadOtherImage(file.get(), path);
}

Frame ReadImage(const std::string &path) { return Interleaved(ReadImagePlanes(path)); }

bool IsWritableImageName(const std::string &path) {
    const std::string extension = LowerExtension(path);
    return extension == "png" || extension == "tga";
}

void WriteImage(const PlanarFrame &frame, const std::string &path) {
    const std::string extension = LowerExtension(path);
    if (extension != "png" && extension != "tga") {
        throw ImageError(path + ": output must be named .png or .tga");
    }
    if (frame.width() < 1 || frame.height() < 1) throw ImageError(path + ": the frame is empty");
    WriteWhole(path, [&](std::FILE *file) {
        return extension == "png" ? WritePng(frame, file) : WriteTga(frame, file);
    });
}

void WriteImage(const Frame &frame, const std::string &path) { WriteImage(ToPlanes(frame), path); }

std::string PngBytes(const Frame &frame) {
    char *data = nullptr;
    std::size_t size = 0;
    std::FILE *stream = open_memstream(&data, &size);
    bool written = stream && WritePng(ToPlanes(frame), stream);
    if (stream) written = std::fclose(stream) == 0 && written;
    std::string bytes = written ? std::string(data, size) : std::string();
    std::free(data);
    if (!written) throw ImageError("cannot encode the frame as PNG");
    return bytes;
}
