// Image files into frames: PNG, TGA, BMP or JPEG, known by their first bytes, read as 8-bit
// RGBA (alpha 255 where the file has none). Every reader checks what the header promises
// against the file's size before it takes memory, refuses a file that ends early, and fills
// every byte of the frame from the file.
#pragma once

#include <memory>
#include <string>
#include <thread>

#include "standin/frames/frames.h"
#include "standin/frames/helper_thread.h"
#include "standin/frames/row_gate.h"
#include "standin/io/image_bytes.h"
#include "standin/io/input_file.h"
#include "standin/io/tga_input.h"

// An image file read into a frame by channel. An uncompressed 24- or 32-bit TGA is read on a
// thread of its own, rows from the top, while the caller goes on with the rows read so far;
// any other file is read whole before the constructor returns.
class ImageInput final : public FrameSource {
public:
    // Opens the file and checks what its header says; throws ImageError naming the file and
    // the problem. The reading thread, if any, is placed as asked. A plain TGA is read into
    // storage's memory where it is large enough (a sequence reuses one frame's).
    explicit ImageInput(const std::string &path, HelperPlacement reader = HelperPlacement::Anywhere,
                        PlanarFrame storage = {});
    // The same, read into `into` in place while another thread may still read its rows (a
    // frame being written out): a row is overwritten only once `reusable` has published it, and
    // the frame is resized or replaced only once it has published every row.
    ImageInput(const std::string &path, HelperPlacement reader, PlanarFrame &into,
               RowHandoff &reusable);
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
    void Open(HelperPlacement reader);
    void StartReadingRows(const TgaLayout &tga, HelperPlacement reader);
    // Waits until rows 0 .. y of the frame may be overwritten; false once they never will be.
    bool AwaitReusable(std::int32_t y);
    // The frame's storage to be resized or replaced: waits for all of it.
    void AwaitAllReusable();

    InputFile file_;
    PlanarFrame owned_;
    PlanarFrame &frame_;              // owned_, or the frame read into in place
    RowHandoff *reusable_ = nullptr;  // the rows of frame_ that may be overwritten
    RowGate rows_;
    std::thread reader_;
    bool failed_ = false;  // set by the reading thread, read once it has ended
};

// Reads an image file whole; throws ImageError naming the file and the problem.
PlanarFrame ReadImagePlanes(const std::string &path);
Frame ReadImage(const std::string &path);
