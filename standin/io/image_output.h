// Image files out of frames: PNG (8-bit RGBA, libspng) or TGA (uncompressed 32-bit) by the
// file name's extension, whole or as the rows of a frame become final.
#pragma once

#include <memory>
#include <string>
#include <thread>

#include "standin/base/output_file.h"
#include "standin/frames/frames.h"
#include "standin/frames/row_gate.h"
#include "standin/io/image_bytes.h"

class RowEncoder;

// An image file written from a frame's rows as they become final, on a thread of its own, so
// that writing overlaps the work that finishes them: PNG or TGA by the extension, as
// WriteImage writes them. The file is written beside path and put in its place whole by
// Finish; a run that is abandoned, fails, or is stopped by a signal leaves nothing behind.
class ImageOutput final : public FrameSink {
public:
    // Checks the name; throws ImageError.
    explicit ImageOutput(const std::string &path);
    ~ImageOutput() override;  // abandons an unfinished file
    ImageOutput(const ImageOutput &) = delete;
    ImageOutput &operator=(const ImageOutput &) = delete;

    // Whether writing, not the filters, sets the pace: PNG compression takes longer than the
    // filters, and its thread needs a processor to itself; a TGA writer keeps pace with them,
    // and its thread keeps off the processor of the thread that starts it.
    bool SetsThePace() const { return png_; }

    // Throws ImageError when the frame is empty or the file cannot be made.
    RowHandoff &Start(const PlanarFrame &frame) override;
    // Throws ImageError when the file cannot be written.
    void Finish() override;
    void Abandon() noexcept override;

private:
    void WriteRows();  // the writing thread

    std::string path_;
    bool png_;
    const PlanarFrame *frame_ = nullptr;
    std::unique_ptr<OutputFile> file_;
    std::unique_ptr<RowEncoder> encoder_;
    RowGate rows_;
    std::thread writer_;
    bool failed_ = false;  // set by the writing thread, read once it has ended
};

// True when the path ends in .png or .tga (any case).
bool IsWritableImageName(const std::string &path);

// Writes the frame as PNG (8-bit RGBA) or TGA (uncompressed 32-bit, rows from the bottom) by
// the extension. The file appears whole or not at all. Throws ImageError. Rows are published to
// packed, if given, once their pixels are copied out (all but the last row, which the caller
// publishes once WriteImage has returned), so that another thread may fill them meanwhile.
void WriteImage(const PlanarFrame &frame, const std::string &path, RowHandoff *packed = nullptr);
void WriteImage(const Frame &frame, const std::string &path);

// How hard a PNG is compressed: as WriteImage writes files, or quickly, for a picture shown at
// once and not kept (the same pixels, a larger file).
enum class PngCompression { File, Quick };

// The frame as the bytes of a PNG file, as WriteImage writes it (or compressed quickly).
// Throws ImageError.
std::string PngBytes(const Frame &frame, PngCompression compression = PngCompression::File);
