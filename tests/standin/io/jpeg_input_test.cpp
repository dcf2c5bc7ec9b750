// DecodeJpeg on small JPEGs that libjpeg writes here: print files in CMYK and YCCK, with and
// without Adobe's marker, read as RGB from their inks; bytes stray between two markers are
// skipped with a warning, while data that is missing is still refused.
#include "standin/io/jpeg_input.h"

#include <gtest/gtest.h>
#include <jpeglib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
using Bytes = std::vector<std::uint8_t>;
using Pixel = std::array<std::uint8_t, 4>;

// A JPEG of two 8 x 8 blocks, left and right, each of one colour given as the four stored
// samples, written by libjpeg at quality 100 without subsampling: in colour space `space`
// from samples of inSpace (JCS_CMYK or JCS_RGB, whose fourth sample is unused).
Bytes TwoBlockJpeg(Pixel left, Pixel right, J_COLOR_SPACE inSpace, J_COLOR_SPACE space,
                   bool adobeMarker) {
    jpeg_compress_struct c{};
    jpeg_error_mgr errors{};
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    unsigned char *out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = 16;
    c.image_height = 8;
    c.input_components = inSpace == JCS_CMYK ? 4 : 3;
    c.in_color_space = inSpace;
    jpeg_set_defaults(&c);
    jpeg_set_colorspace(&c, space);
    jpeg_set_quality(&c, 100, TRUE);
    c.write_Adobe_marker = adobeMarker;
    for (int i = 0; i < c.num_components; ++i) {
        c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
    }
    jpeg_start_compress(&c, TRUE);
    std::vector<std::uint8_t> row;
    for (int x = 0; x < 16; ++x) {
        const Pixel &p = x < 8 ? left : right;
        row.insert(row.end(), p.begin(), p.begin() + c.input_components);
    }
    while (c.next_scanline < c.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Bytes file(out, out + size);
    std::free(out);
    return file;
}

PlanarFrame Decode(const Bytes &file) {
    return DecodeJpeg(ImageBytes{"test.jpg", file.data(), file.size()});
}

// The pixel at x of the middle row as R, G, B.
std::array<int, 3> Rgb(const PlanarFrame &frame, int x) {
    return {frame.Row(0, 4)[x], frame.Row(1, 4)[x], frame.Row(2, 4)[x]};
}

void ExpectNear(std::array<int, 3> got, std::array<int, 3> expected) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], expected[c], 2) << "channel " << c;
}

// Samples as stored: inks (0 none, 255 full) as they are, or inverted as Adobe stores them.
Pixel Stored(Pixel inks, bool inverted) {
    if (inverted) {
        for (std::uint8_t &ink : inks) ink = static_cast<std::uint8_t>(255 - ink);
    }
    return inks;
}
}  // namespace

// Left: magenta and yellow at full, no cyan or black: red. Right: black at 128 alone: each
// channel 255 x (255 - 128) / 255 = 127.
TEST(JpegInput, ReadsPrintFilesAsRgbFromTheirInks) {
    const Pixel red{0, 255, 255, 0}, grey{0, 0, 0, 128};
    const struct {
        const char *name;
        J_COLOR_SPACE space;
        bool adobe;
    } cases[] = {
        {"CMYK with Adobe's marker, inks inverted", JCS_CMYK, true},
        {"CMYK without the marker, inks as they are", JCS_CMYK, false},
        {"YCCK (always with the marker), inks inverted", JCS_YCCK, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const PlanarFrame frame = Decode(
            TwoBlockJpeg(Stored(red, c.adobe), Stored(grey, c.adobe), JCS_CMYK, c.space, c.adobe));
        ASSERT_EQ(frame.width(), 16);
        ExpectNear(Rgb(frame, 3), {255, 0, 0});
        ExpectNear(Rgb(frame, 12), {127, 127, 127});
        EXPECT_EQ(frame.Row(3, 4)[0], 255);  // opaque
    }
}

TEST(JpegInput, SkipsStrayBytesBeforeAMarkerWithAWarning) {
    Bytes file = TwoBlockJpeg({200, 20, 20, 0}, {20, 20, 200, 0}, JCS_RGB, JCS_YCbCr, false);
    // Five bytes before the first quantisation table's marker (0xFF 0xDB).
    std::size_t marker = 2;
    while (marker + 1 < file.size() && !(file[marker] == 0xFF && file[marker + 1] == 0xDB)) {
        ++marker;
    }
    ASSERT_LT(marker + 1, file.size());
    file.insert(file.begin() + static_cast<std::ptrdiff_t>(marker), {1, 2, 3, 4, 5});

    testing::internal::CaptureStderr();
    const PlanarFrame frame = Decode(file);
    const std::string warnings = testing::internal::GetCapturedStderr();
    ExpectNear(Rgb(frame, 3), {200, 20, 20});
    ExpectNear(Rgb(frame, 12), {20, 20, 200});
    EXPECT_EQ(warnings,
              "warning: test.jpg: Corrupt JPEG data: 5 extraneous bytes before marker 0xdb\n");

    // The same file cut short is still refused, not finished in grey.
    file.resize(file.size() - 40);
    testing::internal::CaptureStderr();
    EXPECT_THROW(Decode(file), ImageError);
    testing::internal::GetCapturedStderr();
}
