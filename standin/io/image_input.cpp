#include "standin/io/image_input.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "standin/base/files.h"
#include "standin/io/bmp_input.h"
#include "standin/io/jpeg_input.h"
#include "standin/io/png_input.h"

namespace {
// The plain TGA reader reads about this many bytes at a time, whole rows.
constexpr std::size_t ChunkBytes = std::size_t(1) << 20;

// The image formats, known by their first bytes or else by the file name's extension.
enum class Format { Png, Jpeg, Bmp, Tga, Unknown };

// TGA files have no signature: a header that reads as one's. A file that none of the formats
// takes is still read as the one its name says, so that the error says what is wrong with it.
Format FormatOf(const ImageBytes &head) {
    if (LooksLikePng(head)) return Format::Png;
    if (LooksLikeJpeg(head)) return Format::Jpeg;
    if (LooksLikeBmp(head)) return Format::Bmp;
    if (head.size >= 18 && LooksLikeTga(head.data)) return Format::Tga;
    const std::string extension = LowerExtension(head.path);
    if (extension == "png") return Format::Png;
    if (extension == "jpg" || extension == "jpeg") return Format::Jpeg;
    if (extension == "bmp") return Format::Bmp;
    if (extension == "tga") return Format::Tga;
    return Format::Unknown;
}

// Any file but a plain TGA, whole.
PlanarFrame DecodeWhole(const InputFile &file, Format format, const TgaLayout *tga) {
    const std::vector<std::uint8_t> bytes = file.ReadAll();
    const ImageBytes image{file.path(), bytes.data(), bytes.size()};
    switch (format) {
        case Format::Png: return DecodePng(image);
        case Format::Jpeg: return DecodeJpeg(image);
        case Format::Bmp: return DecodeBmp(image);
        case Format::Tga: return DecodeTga(image, *tga);
        case Format::Unknown: break;
    }
    image.Fail("not a PNG, TGA, BMP or JPEG image");
}

// Rows first ... of every plane cleared: what a frame holds where its file gave out.
void ClearRows(PlanarFrame &frame, std::int32_t first) {
    const std::size_t count = static_cast<std::size_t>(frame.height() - first) * frame.width();
    for (int c = 0; c < 4; ++c) std::memset(frame.Row(c, first), 0, count);
}
}  // namespace

ImageInput::ImageInput(const std::string &path, HelperPlacement reader, PlanarFrame storage)
    : file_(path), owned_(std::move(storage)), frame_(owned_) {
    Open(reader);
}

ImageInput::ImageInput(const std::string &path, HelperPlacement reader, PlanarFrame &into,
                       RowHandoff &reusable)
    : file_(path), frame_(into), reusable_(&reusable) {
    Open(reader);
}

void ImageInput::Open(HelperPlacement reader) {
    std::uint8_t header[18];
    const std::size_t headerBytes = std::min<std::uint64_t>(sizeof header, file_.size());
    if (!file_.ReadAt(0, headerBytes, header)) {
        throw ImageError(file_.path() + ": cannot read the file");
    }
    const Format format = FormatOf({file_.path(), header, headerBytes});
    if (format != Format::Tga) {
        PlanarFrame decoded = DecodeWhole(file_, format, nullptr);
        AwaitAllReusable();
        frame_ = std::move(decoded);
    } else if (const TgaLayout layout = ReadTgaLayout(file_); !IsPlainTga(layout)) {
        PlanarFrame decoded = DecodeWhole(file_, format, &layout);
        AwaitAllReusable();
        frame_ = std::move(decoded);
    } else {
        StartReadingRows(layout, reader);
        return;
    }
    rows_.Publish(frame_.height());
}

bool ImageInput::AwaitReusable(std::int32_t y) {
    return !reusable_ || y < 0 || reusable_->Await(y) != 0;
}

void ImageInput::AwaitAllReusable() {
    if (!AwaitReusable(frame_.height() - 1)) {
        throw ImageError(file_.path() + ": the frame before it was not written");
    }
    reusable_ = nullptr;
}

void ImageInput::StartReadingRows(const TgaLayout &tga, HelperPlacement reader) {
    // A plain TGA: its rows from the top on a thread of their own, a chunk at a time. Read in
    // place into a frame of the same size, a row waits only for that row to be free.
    if (frame_.width() != tga.width || frame_.height() != tga.height) {
        AwaitAllReusable();
        frame_.Resize(tga.width, tga.height);
    }
    const std::size_t rowBytes = static_cast<std::size_t>(tga.width) * tga.bytesPerPixel();
    const auto chunkRows =
        static_cast<std::int32_t>(std::max<std::size_t>(1, ChunkBytes / rowBytes));
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(chunkRows) * rowBytes);
    reader_ = HelperThread(reader, [this, tga, chunkRows, chunk = std::move(chunk)]() mutable {
        for (std::int32_t first = 0; first < tga.height; first += chunkRows) {
            const std::int32_t count = std::min(chunkRows, tga.height - first);
            if (!AwaitReusable(first + count - 1) ||
                !ReadPlainTgaRows(file_, tga, first, count, chunk, frame_)) {
                failed_ = true;
                // Once the writer is done with them (or has stopped).
                AwaitReusable(tga.height - 1);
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
    if (failed_) throw ImageError(file_.path() + ": cannot read the whole file");
}

PlanarFrame ReadImagePlanes(const std::string &path) {
    ImageInput input(path);
    input.Finish();
    return std::move(input.frame());
}

Frame ReadImage(const std::string &path) { return Interleaved(ReadImagePlanes(path)); }
