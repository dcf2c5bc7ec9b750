#include "standin/io/image_output.h"

#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "standin/base/check.h"
#include "standin/base/files.h"
#include "standin/frames/helper_thread.h"

namespace {
// Files are written through a buffer of about this many bytes, whole rows at a time.
constexpr std::size_t ChunkBytes = std::size_t(1) << 20;

// PNG output: the sub filter, and zlib's cheapest level with lazy matching (4). Below 4 zlib
// codes long runs (a flat row after the filter) with far distances, and files of flat frames
// grow fourfold; above it, noisy frames take several times longer and come out no smaller.
constexpr int PngCompressionLevel = 4;
// Pictures shown at once and not kept: zlib's fastest level.
constexpr int QuickPngCompressionLevel = 1;

void PutLittle16(unsigned char *bytes, std::int32_t value) {
    bytes[0] = static_cast<unsigned char>(value & 0xFF);
    bytes[1] = static_cast<unsigned char>(value >> 8 & 0xFF);
}
}  // namespace

// A frame's rows into a file from the top, a chunk of rows at a time: PNG (8-bit RGBA, through
// libspng) or uncompressed 32-bit TGA (BGRA pixels, rows from the bottom, each chunk written at
// its place in the file).
class RowEncoder {
public:
    RowEncoder(std::FILE *file, bool png, std::int32_t width, std::int32_t height,
               int pngLevel = PngCompressionLevel)
        : file_(file),
          pngLevel_(pngLevel),
          isPng_(png),
          png_(png ? spng_ctx_new(SPNG_CTX_ENCODER) : nullptr, spng_ctx_free),
          width_(width),
          height_(height),
          rowBytes_(static_cast<std::size_t>(width) * 4),
          chunkRows_(static_cast<std::int32_t>(std::min<std::size_t>(
              std::max<std::size_t>(1, ChunkBytes / rowBytes_), static_cast<std::size_t>(height)))),
          chunk_(static_cast<std::size_t>(chunkRows_) * rowBytes_) {}

    std::int32_t chunkRows() const { return chunkRows_; }

    // The file's header. False when it cannot be written.
    bool Begin() { return isPng_ ? BeginPng() : BeginTga(); }

    // Rows first ... first + count - 1 of frame (count at most chunkRows) into the chunk.
    void Pack(const PlanarFrame &frame, std::int32_t first, std::int32_t count) {
        CHECK(count >= 0 && count <= chunkRows_);
        for (std::int32_t r = 0; r < count; ++r) {
            // TGA rows go from the bottom: the chunk holds them in the file's order.
            const std::int32_t y = isPng_ ? first + r : first + count - 1 - r;
            PackRow(frame, y, isPng_ ? RgbaOrder : BgraOrder,
                    chunk_.data() + static_cast<std::size_t>(r) * rowBytes_);
        }
    }

    // The chunk packed for those rows into the file. False when it cannot be written.
    bool Put(std::int32_t first, std::int32_t count) {
        CHECK(count >= 0 && count <= chunkRows_);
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

    // The sub filter, a fast zlib level (pngLevel_), rows encoded as they come.
    bool BeginPng() {
        if (!png_) return false;
        spng_ihdr header{};
        header.width = static_cast<std::uint32_t>(width_);
        header.height = static_cast<std::uint32_t>(height_);
        header.bit_depth = 8;
        header.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
        return !spng_set_png_file(png_.get(), file_) && !spng_set_ihdr(png_.get(), &header) &&
               !spng_set_option(png_.get(), SPNG_IMG_COMPRESSION_LEVEL, pngLevel_) &&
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
    int pngLevel_;
    bool isPng_;
    std::unique_ptr<spng_ctx, void (*)(spng_ctx *)> png_;
    std::int32_t width_, height_;
    std::size_t rowBytes_;
    std::int32_t chunkRows_;
    std::vector<std::uint8_t> chunk_;
};

namespace {
// The whole frame into the file at once. Rows once packed are published to packed, if given,
// all but the last: the caller publishes that once done with the frame.
bool Encode(const PlanarFrame &frame, std::FILE *file, bool png, RowHandoff *packed = nullptr,
            int pngLevel = PngCompressionLevel) {
    RowEncoder encoder(file, png, frame.width(), frame.height(), pngLevel);
    if (!encoder.Begin()) return false;
    for (std::int32_t first = 0; first < frame.height(); first += encoder.chunkRows()) {
        const std::int32_t count = std::min(encoder.chunkRows(), frame.height() - first);
        encoder.Pack(frame, first, count);
        if (packed) packed->Publish(std::min(first + count, frame.height() - 1));
        if (!encoder.Put(first, count)) return false;
    }
    return true;
}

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

// Runs work, a file that cannot be written reported as an image error.
template <class Work>
void AsImageError(Work &&work) {
    try {
        work();
    } catch (const FileError &e) {
        throw ImageError(e.what());
    }
}
}  // namespace

bool IsWritableImageName(const std::string &path) {
    const std::string extension = LowerExtension(path);
    return extension == "png" || extension == "tga";
}

void WriteImage(const PlanarFrame &frame, const std::string &path, RowHandoff *packed) {
    const bool png = WritesPng(path);
    CheckNotEmpty(frame, path);
    AsImageError([&] {
        OutputFile file(path);
        file.Commit(Encode(frame, file.stream(), png, packed));
    });
}

void WriteImage(const Frame &frame, const std::string &path) { WriteImage(ToPlanes(frame), path); }

ImageOutput::ImageOutput(const std::string &path) : path_(path), png_(WritesPng(path)) {}

ImageOutput::~ImageOutput() { Abandon(); }

RowHandoff &ImageOutput::Start(const PlanarFrame &frame) {
    CHECK(!frame_);
    CheckNotEmpty(frame, path_);
    AsImageError([&] { file_ = std::make_unique<OutputFile>(path_); });
    frame_ = &frame;
    encoder_ = std::make_unique<RowEncoder>(file_->stream(), png_, frame.width(), frame.height());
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
    CHECK(frame_ && file_ && writer_.joinable());
    rows_.Publish(frame_->height());
    writer_.join();
    bool written = !failed_;
    // Rows changed after they were handed out: the file again, whole.
    if (written && rows_.closed()) {
        written = file_->Restart() && Encode(*frame_, file_->stream(), png_);
    }
    const std::unique_ptr<OutputFile> file = std::move(file_);
    AsImageError([&] { file->Commit(written); });
}

void ImageOutput::Abandon() noexcept {
    if (!file_) return;
    rows_.Close();
    if (writer_.joinable()) writer_.join();
    file_.reset();
}

std::string PngBytes(const Frame &frame, PngCompression compression) {
    char *data = nullptr;
    std::size_t size = 0;
    std::FILE *stream = open_memstream(&data, &size);
    const int level =
        compression == PngCompression::Quick ? QuickPngCompressionLevel : PngCompressionLevel;
    bool written = stream && Encode(ToPlanes(frame), stream, true, nullptr, level);
    if (stream) written = std::fclose(stream) == 0 && written;
    std::string bytes = written ? std::string(data, size) : std::string();
    std::free(data);
    if (!written) throw ImageError("cannot encode the frame as PNG");
    return bytes;
}
