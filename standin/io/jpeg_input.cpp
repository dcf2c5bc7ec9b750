#include "standin/io/jpeg_input.h"

#include <turbojpeg.h>

#include <memory>
#include <string>
#include <vector>

namespace {
// Every 8 x 8 block of every component takes at least one bit of the file.
constexpr std::uint64_t MostPixelsPerByte = 64 * 8;

using Decompressor = std::unique_ptr<void, int (*)(tjhandle)>;
}  // namespace

bool LooksLikeJpeg(const ImageBytes &file) {
    return file.size >= 3 && file.data[0] == 0xFF && file.data[1] == 0xD8 && file.data[2] == 0xFF;
}

PlanarFrame DecodeJpeg(const ImageBytes &file) {
    const Decompressor jpeg(tjInitDecompress(), tjDestroy);
    if (!jpeg) file.Fail("cannot start the JPEG decoder");
    const auto fail = [&] {
        file.Fail(std::string("cannot decode the JPEG image: ") + tjGetErrorStr2(jpeg.get()));
    };
    int width = 0, height = 0, subsampling = 0, colourSpace = 0;
    if (tjDecompressHeader3(jpeg.get(), file.data, file.size, &width, &height, &subsampling,
                            &colourSpace) != 0) {
        fail();
    }
    CheckFrameSize(file.path, width, height);
    if (std::uint64_t(width) * std::uint64_t(height) > file.size * MostPixelsPerByte) {
        file.Fail("the file is too short for an image of " + std::to_string(width) + " x " +
                  std::to_string(height));
    }

    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
    if (tjDecompress2(jpeg.get(), file.data, file.size, pixels.data(), width, width * 4, height,
                      TJPF_RGBA,
                      TJFLAG_ACCURATEDCT | TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS) != 0) {
        fail();
    }
    PlanarFrame frame(width, height);
    for (std::int32_t y = 0; y < height; ++y) {
        UnpackRow(pixels.data() + std::size_t(y) * width * 4, 4, RgbaOrder, frame, y);
    }
    return frame;
}
