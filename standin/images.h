// Image files in and out of frames: PNG, TGA, BMP or JPEG read as 8-bit RGBA (alpha 255
// where the file has none); PNG or TGA written by the file name's extension.
#pragma once

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "standin/frames.h"
#include "standin/helper_thread.h"
#include "standin/row_gate.h"
#include "standin/user_error.h"

struct ImageError : UserError {
    using UserError::UserError;
};

class RowEncoder;

// An image file read into a frame by channel. An uncompressed 24- or 32-bit TGA is read on a
// thread of its own, rows from the top, while the caller goes on with the rows read so far;
// any other file is read whole (through stb_image) before the constructor returns.
class ImageInput final : public FrameSource {
public:
    // Opens the file and checks what its header says; throws ImageError naming the file and
    // the problem. The reading thread, if any, is placed as asked.
    explicit ImageInput(const std::string &path,
                        HelperPlacement reader = HelperPlacement::Anywhere);
    ~ImageInput() override;  // waits for the reading thread
    ImageInput(const ImageInput &) = delete;
    ImageInput &operator=(const ImageInput &) = delete;

    // The frame at its size, its pixels as far as rows() tells until Finish.
    PlanarFrame &frame() { return frame_; }
    RowHandoff &rows() override { return rows_; }
    // Waits for the whole frame; throws ImageError when the file could not give it (the rows
    // it could not give are cleared).
    void Finish() override;

private:
    std::string path_;
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> file_{nullptr, std::fclose};
    PlanarFrame frame_;
    RowGate rows_;
    std::thread reader_;
    bool failed_ = false;  // set by the reading thread, read once it has ended
};

// An image file written from a frame's rows as they become final, on a thread of its own, so
// that writing overlaps the work that finishes them: PNG or TGA by the extension, as
// WriteImage writes them. The file is written beside path and put in its place whole by
// Finish; a run that is abandoned, or fails, leaves nothing behind.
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

    std::string path_, temporary_;
    bool png_;
    const PlanarFrame *frame_ = nullptr;
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> file_{nullptr, std::fclose};
    std::unique_ptr<RowEncoder> encoder_;
    RowGate rows_;
    std::thread writer_;
    bool failed_ = false;  // set by the writing thread, read once it has ended
};

// Reads an image file; throws ImageError naming the file and the problem. Uncompressed 24- and
// 32-bit TGA files go straight into the planes; other files through stb_image.
PlanarFrame ReadImagePlanes(const std::string &path);
Frame ReadImage(const std::string &path);

// True when the path ends in .png or .tga (any case).
bool IsWritableImageName(const std::string &path);

// Writes the frame as PNG (8-bit RGBA) or TGA (uncompressed 32-bit, rows from the bottom) by
// the extension. The file appears whole or not at all: it is written beside the target and
// renamed over it. Throws ImageError.
void WriteImage(const PlanarFrame &frame, const std::string &path);
void WriteImage(const Frame &frame, const std::string &path);

// The frame as the bytes of a PNG file, as WriteImage writes it. Throws ImageError.
std::string PngBytes(const Frame &frame);
