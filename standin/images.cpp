#include "standin/images.h"

#include <spng.h>
#include <stb_image.h>
#include <zlib.h>

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>
#if defined(__linux__)
#include <fcntl.h>
#include <sys/stat.h>
#endif

#include "standin/helper_thread.h"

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
    return rowBytes > 0 ? std::max<std::size_t>(1, ChunkBytes / rowBytes) : 1;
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

// Where a plain TGA's pixels start in the file, after checking that the file holds them all.
long TgaPixelsStart(std::FILE *file, const std::string &path, const TgaLayout &tga) {
    const long start = 18 + tga.idLength;
    const auto bytes = static_cast<std::int64_t>(tga.width) * tga.height * tga.bytesPerPixel;
    struct stat status {};
    if (fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode) &&
        status.st_size - start < bytes) {
        throw ImageError(path + ": cannot decode the image (the file ends within its pixels)");
    }
    return start;
}

// Rows first ... first + count - 1 of a plain TGA from the top, straight into planes through
// chunk. False when the file cannot give them.
bool ReadTgaRows(std::FILE *file, long pixelsStart, const TgaLayout &tga, std::int32_t first,
                 std::int32_t count, std::vector<std::uint8_t> &chunk, PlanarFrame &frame) {
    // Rows stored from the bottom come in reverse order.
    const std::int32_t firstStored = tga.topDown ? first : tga.height - first - count;
    const std::size_t rowBytes = static_cast<std::size_t>(tga.width) * tga.bytesPerPixel;
    if (std::fseek(file, pixelsStart + static_cast<long>(firstStored * rowBytes), SEEK_SET) != 0 ||
        std::fread(chunk.data(), rowBytes, static_cast<std::size_t>(count), file) !=
            static_cast<std::size_t>(count)) {
        return false;
    }
    for (std::int32_t r = 0; r < count; ++r) {
        const std::int32_t stored = firstStored + r;
        const std::int32_t y = tga.topDown ? stored : tga.height - 1 - stored;
        UnpackRow(chunk.data() + static_cast<std::size_t>(r) * rowBytes, tga.bytesPerPixel,
                  BgraOrder, frame, y);
    }
    return true;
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

}  // namespace

// A frame's rows into a file from the top, a chunk of rows at a time: PNG (8-bit RGBA, through
// libspng) or uncompressed 32-bit TGA (BGRA pixels, rows from the bottom, each chunk written at
// its place in the file).
class RowEncoder {
public:
    RowEncoder(std::FILE *file, bool png, std::int32_t width, std::int32_t height)
        : file_(file),
          isPng_(png),
          png_(png ? spng_ctx_new(SPNG_CTX_ENCODER) : nullptr, spng_ctx_free),
          width_(width),
          height_(height),
          rowBytes_(static_cast<std::size_t>(width) * 4),
          chunkRows_(static_cast<std::int32_t>(
              std::min<std::size_t>(RowsPerChunk(rowBytes_), static_cast<std::size_t>(height)))),
          chunk_(static_cast<std::size_t>(chunkRows_) * rowBytes_) {}

    std::int32_t chunkRows() const { return chunkRows_; }

    // The file's header. False when it cannot be written.
    bool Begin() { return isPng_ ? BeginPng() : BeginTga(); }

    // Rows first ... first + count - 1 of frame (count at most chunkRows) into the chunk.
    void Pack(const PlanarFrame &frame, std::int32_t first, std::int32_t count) {
        for (std::int32_t r = 0; r < count; ++r) {
            // TGA rows go from the bottom: the chunk holds them in the file's order.
            const std::int32_t y = isPng_ ? first + r : first + count - 1 - r;
            PackRow(frame, y, isPng_ ? RgbaOrder : BgraOrder,
                    chunk_.data() + static_cast<std::size_t>(r) * rowBytes_);
        }
    }

    // The chunk packed for those rows into the file. False when it cannot be written.
    bool Put(std::int32_t first, std::int32_t count) {
        return isPng_ ? PutPng(first, count) : PutTga(first, count);
    }

private:
    bool BeginTga() {
        if (width_ > 0xFFFF || height_ > 0xFFFF) return false;
        // No id, no colour map, true colour; origin 0, 0; the size; 32 bits with 8 of alpha.
        unsigned char header[18] = {0, 0, 2};
        PutLittle16(header + 12, width_);
        PutLittle16(header + 14, height_);
        header[16] = 32;
        header[17] = 8;
        return std::fwrite(header, 1, sizeof header, file_) == sizeof header;
    }

    bool PutTga(std::int32_t first, std::int32_t count) {
        const std::size_t stored = static_cast<std::size_t>(height_ - first - count);
        return std::fseek(file_, static_cast<long>(18 + stored * rowBytes_), SEEK_SET) == 0 &&
               std::fwrite(chunk_.data(), rowBytes_, static_cast<std::size_t>(count), file_) ==
                   static_cast<std::size_t>(count);
    }

    // The sub filter, a fast zlib level (PngCompressionLevel), rows encoded as they come.
    bool BeginPng() {
        if (!png_) return false;
        spng_ihdr header{};
        header.width = static_cast<std::uint32_t>(width_);
        header.height = static_cast<std::uint32_t>(height_);
        header.bit_depth = 8;
        header.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
        return !spng_set_png_file(png_.get(), file_) && !spng_set_ihdr(png_.get(), &header) &&
               !spng_set_option(png_.get(), SPNG_IMG_COMPRESSION_LEVEL, PngCompressionLevel) &&
               !spng_set_option(png_.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_SUB) &&
               !spng_set_option(png_.get(), SPNG_IMG_COMPRESSION_STRATEGY, Z_DEFAULT_STRATEGY) &&
               !spng_encode_image(png_.get(), nullptr, 0, SPNG_FMT_PNG,
                                  SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
    }

    bool PutPng(std::int32_t first, std::int32_t count) {
        for (std::int32_t r = 0; r < count; ++r) {
            const int result = spng_encode_row(
                png_.get(), chunk_.data() + static_cast<std::size_t>(r) * rowBytes_, rowBytes_);
            // The last row finishes the file.
            if (result != 0 && !(result == SPNG_EOI && first + r == height_ - 1)) return false;
        }
        return true;
    }

    std::FILE *file_;
    bool isPng_;
    std::unique_ptr<spng_ctx, void (*)(spng_ctx *)> png_;
    std::int32_t width_, height_;
    std::size_t rowBytes_;
    std::int32_t chunkRows_;
    std::vector<std::uint8_t> chunk_;
};

namespace {
// The whole frame into the file at once.
bool Encode(const PlanarFrame &frame, std::FILE *file, bool png) {
    RowEncoder encoder(file, png, frame.width(), frame.height());
    if (!encoder.Begin()) return false;
    for (std::int32_t first = 0; first < frame.height(); first += encoder.chunkRows()) {
        const std::int32_t count = std::min(encoder.chunkRows(), frame.height() - first);
        encoder.Pack(frame, first, count);
        if (!encoder.Put(first, count)) return false;
    }
    return true;
}

// Puts the complete file temporary in path's place. Where path is a regular file already, the
// two are swapped in one step and the old one removed: renaming over a file makes ext4 start
// writing the new one's pages out there and then, tens of milliseconds for a large frame,
// which the swap leaves to the usual background writeback. Anything else is a plain rename.
bool ReplaceFile(const std::string &temporary, const std::string &path) {
#if defined(__linux__) && defined(RENAME_EXCHANGE)
    struct stat target {};
    if (lstat(path.c_str(), &target) == 0 && S_ISREG(target.st_mode) &&
        renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
        std::remove(temporary.c_str());  // the old file, now under the temporary name
        return true;
    }
#endif
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

// Closes file (if open), the temporary beside path, and puts it in path's place if it was
// written whole; otherwise removes it and throws ImageError.
void PutInPlace(std::FILE *file, bool written, const std::string &temporary,
                const std::string &path) {
    if (file) written = std::fclose(file) == 0 && written;
    if (!written || !ReplaceFile(temporary, path)) {
        std::remove(temporary.c_str());
        throw ImageError("cannot write image " + path);
    }
}

// Writes through encode into a file beside path, put in its place once complete.
void WriteWhole(const std::string &path, const std::function<bool(std::FILE *)> &encode) {
    const std::string temporary = path + ".part";
    std::FILE *file = std::fopen(temporary.c_str(), "wb");
    const bool written = file && encode(file);
    PutInPlace(file, written, temporary, path);
}

// Rows first ... of every plane cleared: what a frame holds where its file gave out.
void ClearRows(PlanarFrame &frame, std::int32_t first) {
    const std::size_t count = static_cast<std::size_t>(frame.height() - first) * frame.width();
    for (int c = 0; c < 4; ++c) std::memset(frame.Row(c, first), 0, count);
}
}  // namespace

ImageInput::ImageInput(const std::string &path, HelperPlacement reader) : path_(path) {
    file_.reset(std::fopen(path.c_str(), "rb"));
    if (!file_) throw ImageError("cannot open image " + path + ": " + std::strerror(errno));
    unsigned char header[18];
    TgaLayout tga{};
    if (std::fread(header, 1, sizeof header, file_.get()) != sizeof header ||
        !PlainTgaLayout(header, tga)) {
        // Any other kind of file, whole.
        std::rewind(file_.get());
        frame_ = ReadOtherImage(file_.get(), path);
        file_.reset();
        rows_.Publish(frame_.height());
        return;
    }

    // A plain TGA: its rows from the top on a thread of their own, a chunk at a time.
    CheckSize(path, tga.width, tga.height);
    const long pixelsStart = TgaPixelsStart(file_.get(), path, tga);
    frame_.Resize(tga.width, tga.height);
    const std::size_t rowBytes = static_cast<std::size_t>(tga.width) * tga.bytesPerPixel;
    const auto chunkRows = static_cast<std::int32_t>(RowsPerChunk(rowBytes));
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(chunkRows) * rowBytes);
    reader_ = HelperThread(
        reader, [this, tga, pixelsStart, chunkRows, chunk = std::move(chunk)]() mutable {
            for (std::int32_t first = 0; first < tga.height; first += chunkRows) {
                const std::int32_t count = std::min(chunkRows, tga.height - first);
                if (!ReadTgaRows(file_.get(), pixelsStart, tga, first, count, chunk, frame_)) {
                    failed_ = true;
                    ClearRows(frame_, first);
                    break;
                }
                rows_.Publish(first + count);
            }
            rows_.Publish(tga.height);
        });
}

ImageInput::~ImageInput() {
    if (reader_.joinable()) reader_.join();
}

void ImageInput::Finish() {
    if (reader_.joinable()) reader_.join();
    file_.reset();
    if (failed_) {
        throw ImageError(path_ + ": cannot decode the image (the file ends within its pixels)");
    }
}

PlanarFrame ReadImagePlanes(const std::string &path) {
    ImageInput input(path);
    input.Finish();
    return std::move(input.frame());
}

Frame ReadImage(const std::string &path) { return Interleaved(ReadImagePlanes(path)); }

bool IsWritableImageName(const std::string &path) {
    const std::string extension = LowerExtension(path);
    return extension == "png" || extension == "tga";
}

namespace {
// Whether output goes to path as PNG (else TGA); throws ImageError for any other name.
bool WritesPng(const std::string &path) {
    const std::string extension = LowerExtension(path);
    if (extension != "png" && extension != "tga") {
        throw ImageError(path + ": output must be named .png or .tga");
    }
    return extension == "png";
}

void CheckNotEmpty(const PlanarFrame &frame, const std::string &path) {
    if (frame.width() < 1 || frame.height() < 1) throw ImageError(path + ": the frame is empty");
}
}  // namespace

void WriteImage(const PlanarFrame &frame, const std::string &path) {
    const bool png = WritesPng(path);
    CheckNotEmpty(frame, path);
    WriteWhole(path, [&](std::FILE *file) { return Encode(frame, file, png); });
}

ImageOutput::ImageOutput(const std::string &path)
    : path_(path), temporary_(path + ".part"), png_(WritesPng(path)) {}

ImageOutput::~ImageOutput() { Abandon(); }

RowHandoff &ImageOutput::Start(const PlanarFrame &frame) {
    assert(!frame_);
    CheckNotEmpty(frame, path_);
    file_.reset(std::fopen(temporary_.c_str(), "wb"));
    if (!file_) throw ImageError("cannot write image " + path_);
    frame_ = &frame;
    encoder_ = std::make_unique<RowEncoder>(file_.get(), png_, frame.width(), frame.height());
    writer_ = HelperThread(
        SetsThePace() ? HelperPlacement::Anywhere : HelperPlacement::OffStartingProcessor,
        [this] { WriteRows(); });
    return rows_;
}

void ImageOutput::WriteRows() {
    // Nothing to write before the filter's first rows are final: meanwhile, the memory of the
    // frame it fills.
    MapAhead(*frame_);
    if (!encoder_->Begin()) {
        failed_ = true;
        return;
    }
    // A chunk of rows at a time, once they are all final; none once the gate is closed.
    const std::int32_t height = frame_->height();
    for (std::int32_t first = 0; first < height;) {
        const std::int32_t ready = rows_.Await(std::min(first + encoder_->chunkRows(), height) - 1);
        if (ready == 0) return;
        const std::int32_t count = std::min(encoder_->chunkRows(), ready - first);
        if (!rows_.ReadRows([&] { encoder_->Pack(*frame_, first, count); })) return;
        if (!encoder_->Put(first, count)) {
            failed_ = true;
            return;
        }
        first += count;
    }
}

void ImageOutput::Finish() {
    assert(frame_ && file_ && writer_.joinable());
    rows_.Publish(frame_->height());
    writer_.join();
    bool written = !failed_;
    // Rows changed after they were handed out: the file again, whole.
    if (written && rows_.closed()) {
        file_.reset();  // closed before it is opened again, and emptied
        file_.reset(std::fopen(temporary_.c_str(), "wb"));
        written = file_ && Encode(*frame_, file_.get(), png_);
    }
    PutInPlace(file_.release(), written, temporary_, path_);
}

void ImageOutput::Abandon() noexcept {
    if (!file_) return;
    rows_.Close();
    if (writer_.joinable()) writer_.join();
    file_.reset();
    std::remove(temporary_.c_str());
}

void WriteImage(const Frame &frame, const std::string &path) { WriteImage(ToPlanes(frame), path); }

std::string PngBytes(const Frame &frame) {
    char *data = nullptr;
    std::size_t size = 0;
    std::FILE *stream = open_memstream(&data, &size);
    bool written = stream && Encode(ToPlanes(frame), stream, true);
    if (stream) written = std::fclose(stream) == 0 && written;
    std::string bytes = written ? std::string(data, size) : std::string();
    std::free(data);
    if (!written) throw ImageError("cannot encode the frame as PNG");
    return bytes;
}
