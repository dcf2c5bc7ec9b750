// Frames by channel and the FilterJob over them: rows in, pixels out, and the rule for pixels a
// filter never sets.
#include "standin/frames/frames.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {
// A frame whose bytes count up from 1: pixel (x, y) of a w-wide frame is 4 (y w + x) + 1 ... + 4.
Frame Counting(std::int32_t width, std::int32_t height) {
    Frame frame(width, height);
    for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
        frame.pixels[i] = static_cast<std::uint8_t>(i + 1);
    }
    return frame;
}

std::vector<std::uint8_t> Bytes(const std::uint8_t *p, std::size_t n) { return {p, p + n}; }
}  // namespace

TEST(PlanarFrame, HoldsEachChannelRowByRow) {
    const PlanarFrame planes = ToPlanes(Counting(2, 2));
    using B = std::vector<std::uint8_t>;
    EXPECT_EQ(Bytes(planes.Plane(0), 4), (B{1, 5, 9, 13}));
    EXPECT_EQ(Bytes(planes.Plane(3), 4), (B{4, 8, 12, 16}));
    EXPECT_EQ(Bytes(planes.Row(2, 1), 2), (B{11, 15}));
    EXPECT_EQ(Interleaved(planes).pixels, Counting(2, 2).pixels);

    // Blue, green, red, alpha, as TGA stores pixels.
    B packed(8);
    PackRow(planes, 0, BgraOrder, packed.data());
    EXPECT_EQ(packed, (B{3, 2, 1, 4, 7, 6, 5, 8}));

    // Three bytes a pixel: alpha is opaque.
    PlanarFrame unpacked(2, 1);
    const B bgr = {3, 2, 1, 7, 6, 5};
    UnpackRow(bgr.data(), 3, BgraOrder, unpacked, 0);
    EXPECT_EQ(Bytes(unpacked.Plane(0), 2), (B{1, 5}));
    EXPECT_EQ(Bytes(unpacked.Plane(2), 2), (B{3, 7}));
    EXPECT_EQ(Bytes(unpacked.Plane(3), 2), (B{255, 255}));
}

TEST(PlanarFrame, ResizeKeepsStorageThatIsLargeEnough) {
    PlanarFrame frame(4, 4);
    const std::uint8_t *storage = frame.Plane(0);
    frame.Resize(2, 3);
    EXPECT_EQ(frame.Plane(0), storage);
    EXPECT_EQ(frame.Plane(1) - frame.Plane(0), 6);
    EXPECT_EQ(frame.PixelCount(), 6u);
}

TEST(PlanarFrame, MappingAheadKeepsThePixels) {
    // A frame of several megabytes, one of a few rows, and one without pixels.
    for (const auto &[width, height] : {std::pair{2000, 700}, {7, 3}, {0, 0}}) {
        const PlanarFrame frame = ToPlanes(Counting(width, height));
        MapAhead(frame);
        EXPECT_EQ(Interleaved(frame).pixels, Counting(width, height).pixels) << width;
    }
}

// A filter that sets some pixels of a 3 x 1 frame, in the given order (x, -1 or 3 off the
// frame), each to a colour of its own; the output shows what was set and black, transparent
// pixels elsewhere. Pixel x is set to {x + 1, x + 11, x + 21} and alpha x + 31.
TEST(FrameJob, PixelsNeverSetStayBlackAndTransparent) {
    const struct {
        const char *what;
        std::vector<int> rgbOrder, alphaOrder;
        const char *rgbSet, *alphaSet;  // per pixel: x set, . never set
    } cases[] = {
        {"all in order", {0, 1, 2}, {0, 1, 2}, "xxx", "xxx"},
        {"none", {}, {}, "...", "..."},
        {"stops early", {0, 1}, {0}, "xx.", "x.."},
        {"skips the middle", {0, 2}, {0, 2}, "x.x", "x.x"},
        {"right to left", {2, 1, 0}, {2, 1, 0}, "xxx", "xxx"},
        {"first twice, then the last", {0, 0, 2}, {2}, "x.x", "..x"},
        {"off the frame in between", {0, -1, 3, 1, 2}, {0, 3, 1}, "xxx", "xx."},
        {"colour only", {0, 1, 2}, {}, "xxx", "..."},
    };
    for (const auto &c : cases) {
        FrameJob job(Counting(3, 1), 0.0);
        const FilterJob *filter = job.job();
        for (int x : c.rgbOrder) {
            const std::uint8_t rgb[3] = {static_cast<std::uint8_t>(x + 1),
                                         static_cast<std::uint8_t>(x + 11),
                                         static_cast<std::uint8_t>(x + 21)};
            filter->setRGB(x, 0, rgb);
        }
        for (int x : c.alphaOrder) filter->setAlpha(x, 0, static_cast<std::uint8_t>(x + 31));

        const Frame &out = job.output();
        for (int x = 0; x < 3; ++x) {
            const bool rgb = c.rgbSet[x] == 'x', alpha = c.alphaSet[x] == 'x';
            const std::vector<int> expected = {rgb ? x + 1 : 0, rgb ? x + 11 : 0, rgb ? x + 21 : 0,
                                               alpha ? x + 31 : 0};
            const std::uint8_t *p = out.At(x, 0);
            EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), expected)
                << c.what << ", pixel " << x;
        }
        EXPECT_EQ(job.rgbCalls(), static_cast<int>(c.rgbOrder.size())) << c.what;
    }
}

// A second process over the same job sets pixels over the first one's output.
TEST(FrameJob, LaterCallsOverwriteTheOutput) {
    FrameJob job(Counting(2, 1), 0.0);
    const std::uint8_t grey[3] = {7, 7, 7};
    job.job()->setRGB(1, 0, grey);
    EXPECT_EQ(job.output().At(1, 0)[0], 7);
    const std::uint8_t white[3] = {255, 255, 255};
    job.job()->setRGB(0, 0, white);
    job.job()->setAlpha(0, 0, 9);
    EXPECT_EQ(job.output().At(0, 0)[0], 255);
    EXPECT_EQ(job.output().At(0, 0)[3], 9);
    EXPECT_EQ(job.output().At(1, 0)[0], 7);
    EXPECT_EQ(job.output().At(1, 0)[3], 0);
}

TEST(FrameJob, ReadsTheInputPlanesAndSetsTheGivenOutput) {
    const PlanarFrame input = ToPlanes(Counting(3, 2));
    PlanarFrame output(8, 8);
    const std::uint8_t *storage = output.Plane(0);
    FrameJob job(input, output, 0.0);
    const FilterJob *filter = job.job();
    EXPECT_EQ(filter->width, 3);
    EXPECT_EQ(filter->getLine(FilterGreen, 1), input.Row(1, 1));
    EXPECT_EQ(filter->getLine(FilterAlpha + 1, 0), nullptr);
    EXPECT_EQ(filter->getLine(FilterRed, 2), nullptr);
    const std::uint8_t rgb[3] = {1, 2, 3};
    for (std::int32_t y = 0; y < 2; ++y) {
        for (std::int32_t x = 0; x < 3; ++x) {
            filter->setRGB(x, y, rgb);
            filter->setAlpha(x, y, 4);
        }
    }
    EXPECT_EQ(&job.outputPlanes(), &output);
    EXPECT_EQ(output.Plane(0), storage);
    EXPECT_EQ(output.width(), 3);
    // Six pixels of (1, 2, 3, 4).
    std::vector<std::uint8_t> expected(6 * 4);
    for (std::size_t i = 0; i < expected.size(); ++i)
        expected[i] = static_cast<std::uint8_t>(i % 4 + 1);
    EXPECT_EQ(Interleaved(output).pixels, expected);
}
