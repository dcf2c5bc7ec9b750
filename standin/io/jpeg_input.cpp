#include "standin/io/jpeg_input.h"

#include <turbojpeg.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {
// Every 8 x 8 block of every component takes at least one bit of the file.
constexpr std::uint64_t MostPixelsPerByte = 64 * 8;

using Decompressor = std::unique_ptr<void, int (*)(tjhandle)>;

// Whether Adobe's APP14 marker stands among the markers before the first scan. Adobe's CMYK and
// YCCK files hold every ink inverted (0 is full ink), as Photoshop writes them.
bool HasAdobeMarker(const ImageBytes &file) {
    std::size_t at = 2;
    while (at + 4 <= file.size && file.data[at] == 0xFF) {
        const unsigned marker = file.data[at + 1];
        if (marker == 0xFF) {  // a fill byte
            ++at;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) return false;  // start of scan, end of image
        const std::size_t length = std::size_t(file.data[at + 2]) << 8 | file.data[at + 3];
        if (marker == 0xEE && length >= 7 && at + 9 <= file.size &&
            std::memcmp(file.data + at + 4, "Adobe", 5) == 0) {
            return true;
        }
        at += 2 + length;
    }
    return false;
}

// One ink of four into a colour channel: the colour's share left by its ink and by black.
std::uint8_t InkToChannel(unsigned ink, unsigned black, bool inverted) {
    const unsigned left = inverted ? ink * black : (255 - ink) * (255 - black);
    return static_cast<std::uint8_t>((left + 127) / 255);
}

// CMYK pixels (four bytes) into RGBA in place, opaque.
void CmykToRgba(std::vector<std::uint8_t> &pixels, bool inverted) {
    for (std::size_t i = 0; i + 4 <= pixels.size(); i += 4) {
        const unsigned k = pixels[i + 3];
        for (int c = 0; c < 3; ++c) pixels[i + c] = InkToChannel(pixels[i + c], k, inverted);
        pixels[i + 3] = 255;
    }
}

// After a call that returned -1: the decoder's warning that bytes stood between two markers,
// which it skipped, is shown once and the reading goes on. Any other warning or error (data
// that is missing or damaged) refuses the file.
class JpegProblems {
public:
    JpegProblems(const ImageBytes &file, tjhandle jpeg) : file_(file), jpeg_(jpeg) {}

    void Check() {
        const std::string message = tjGetErrorStr2(jpeg_);
        const bool skippedBytes =
            tjGetErrorCode(jpeg_) == TJERR_WARNING &&
            message.find("extraneous bytes before marker") != std::string::npos;
        if (!skippedBytes) file_.Fail("cannot decode the JPEG image: " + message);
        if (warned_) return;
        std::fprintf(stderr, "warning: %s: %s\n", file_.path.c_str(), message.c_str());
        warned_ = true;
    }

private:
    const ImageBytes &file_;
    tjhandle jpeg_;
    bool warned_ = false;
};
}  // namespace

bool LooksLikeJpeg(const ImageBytes &file) {
    return file.size >= 3 && file.data[0] == 0xFF && file.data[1] == 0xD8 && file.data[2] == 0xFF;
}

PlanarFrame DecodeJpeg(const ImageBytes &file) {
    const Decompressor jpeg(tjInitDecompress(), tjDestroy);
    if (!jpeg) file.Fail("cannot start the JPEG decoder");
    JpegProblems problems(file, jpeg.get());
    int width = 0, height = 0, subsampling = 0, colourSpace = 0;
    if (tjDecompressHeader3(jpeg.get(), file.data, file.size, &width, &height, &subsampling,
                            &colourSpace) != 0) {
        problems.Check();
    }
    CheckFrameSize(file.path, width, height);
    if (std::uint64_t(width) * std::uint64_t(height) > file.size * MostPixelsPerByte) {
        file.Fail("the file is too short for an image of " + std::to_string(width) + " x " +
                  std::to_string(height));
    }

    // Print files (CMYK, or YCCK, which the decoder turns into CMYK) are decoded as inks.
    const bool inks = colourSpace == TJCS_CMYK || colourSpace == TJCS_YCCK;
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
    if (tjDecompress2(jpeg.get(), file.data, file.size, pixels.data(), width, width * 4, height,
                      inks ? TJPF_CMYK : TJPF_RGBA, TJFLAG_ACCURATEDCT | TJFLAG_LIMITSCANS) != 0) {
        problems.Check();
    }
    if (inks) CmykToRgba(pixels, HasAdobeMarker(file));
    PlanarFrame frame(width, height);
    for (std::int32_t y = 0; y < height; ++y) {
        UnpackRow(pixels.data() + std::size_t(y) * width * 4, 4, RgbaOrder, frame, y);
    }
    return frame;
}
