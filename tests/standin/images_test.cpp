#include "standin/images.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "temp_folder.h"

namespace fs = std::filesystem;

namespace {
const std::string Data = GLIMMER_TEST_DATA;
}  // namespace

// A 30-byte TGA whose header claims 14135 x 25962 pixels (1.4 GB of RGBA): refused from the
// header, before anything is allocated for its pixels.
TEST(ReadImage, RefusesHeadersThatClaimMoreThan8192By8192Pixels) {
    try {
        ReadImage(Data + "/oversized_header.tga");
        FAIL() << "read";
    } catch (const ImageError &e) {
        EXPECT_NE(std::string(e.what()).find("image size 14135 x 25962 is not supported"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(ReadImage(Data + "/filter_rgba.tga").width, 2);
}

namespace {
using Bytes = std::vector<std::uint8_t>;

class ImageFiles : public ::testing::Test {
protected:
    std::string Write(const std::string &name, const Bytes &bytes) const {
        const std::string path = Path(name);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    static Bytes Read(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::string Path(const std::string &name) const { return folder.File(name); }

    TempFolder folder{"glimmer_images_"};
};

// An 18-byte TGA header: id length, image type, width and height (under 256), bits per
// pixel, descriptor.
Bytes TgaHeader(int idLength, int type, int width, int height, int bits, int descriptor) {
    return {static_cast<std::uint8_t>(idLength),
            0,
            static_cast<std::uint8_t>(type),
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            static_cast<std::uint8_t>(width),
            0,
            static_cast<std::uint8_t>(height),
            0,
            static_cast<std::uint8_t>(bits),
            static_cast<std::uint8_t>(descriptor)};
}

Bytes Concat(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
}  // namespace

// TGA files as other tools write them, read into RGBA rows from the top.
TEST_F(ImageFiles, ReadsTgaPixelsRowsAndOrientation) {
    const struct {
        const char *what;
        Bytes file;
        std::int32_t width, height;
        Bytes rgba;  // row 0 first
    } cases[] = {
        // 24 bits, rows from the bottom, a 3-byte id before the pixels.
        {"24-bit bottom-up",
         Concat(TgaHeader(3, 2, 2, 2, 24, 0),
                {9, 9, 9, 30, 20, 10, 31, 21, 11, 32, 22, 12, 33, 23, 13}),
         2,
         2,
         {12, 22, 32, 255, 13, 23, 33, 255, 10, 20, 30, 255, 11, 21, 31, 255}},
        // 32 bits with 8 of alpha, rows from the top.
        {"32-bit top-down",
         Concat(TgaHeader(0, 2, 2, 1, 32, 0x28), {30, 20, 10, 40, 31, 21, 11, 41}),
         2,
         1,
         {10, 20, 30, 40, 11, 21, 31, 41}},
        // Run-length coded (type 10), through stb_image: one packet repeating a pixel twice.
        {"run-length 24-bit",
         Concat(TgaHeader(0, 10, 2, 1, 24, 0x20), {0x81, 30, 20, 10}),
         2,
         1,
         {10, 20, 30, 255, 10, 20, 30, 255}},
    };
    for (const auto &c : cases) {
        const Frame frame = ReadImage(Write("in.tga", c.file));
        EXPECT_EQ(frame.width, c.width) << c.what;
        EXPECT_EQ(frame.height, c.height) << c.what;
        EXPECT_EQ(frame.pixels, c.rgba) << c.what;
    }
}

// Rows wide enough for the unpacking to work many pixels at once, with some left over.
TEST_F(ImageFiles, ReadsEveryPixelOfAWide24BitRow) {
    constexpr int Width = 77;
    Bytes bgr, rgba;
    for (int x = 0; x < Width; ++x) {
        const auto b = static_cast<std::uint8_t>(x), g = static_cast<std::uint8_t>(x + 100),
                   r = static_cast<std::uint8_t>(x + 200);
        bgr.insert(bgr.end(), {b, g, r});
        rgba.insert(rgba.end(), {r, g, b, 255});
    }
    const Frame frame =
        ReadImage(Write("wide.tga", Concat(TgaHeader(0, 2, Width, 1, 24, 0x20), bgr)));
    EXPECT_EQ(frame.pixels, rgba);
}

// A file that ends before its last pixel is refused, not read as whatever the memory held.
TEST_F(ImageFiles, RefusesATgaCutShort) {
    const std::string path =
        Write("short.tga", Concat(TgaHeader(0, 2, 2, 2, 24, 0), {1, 2, 3, 4, 5, 6, 7, 8, 9}));
    try {
        ReadImage(path);
        FAIL() << "read";
    } catch (const ImageError &e) {
        EXPECT_EQ(std::string(e.what()),
                  path + ": cannot decode the image (the file ends within its pixels)");
    }
}

// Uncompressed 32-bit TGA, BGRA pixels, rows from the bottom.
TEST_F(ImageFiles, WritesTgaRowsFromTheBottom) {
    Frame frame(2, 2);
    frame.pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    WriteImage(frame, Path("out.tga"));
    EXPECT_EQ(Read(Path("out.tga")),
              Concat(TgaHeader(0, 2, 2, 2, 32, 8),
                     {11, 10, 9, 12, 15, 14, 13, 16, 3, 2, 1, 4, 7, 6, 5, 8}));
    EXPECT_FALSE(fs::exists(Path("out.tga.part")));
}

// What is written reads back the same, in either format, with every channel value and alpha.
TEST_F(ImageFiles, WrittenFramesReadBackUnchanged) {
    Frame frame(300, 7);
    for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
        frame.pixels[i] = static_cast<std::uint8_t>(i * 7 + i / 1200);
    }
    for (const char *name : {"out.png", "out.tga", "OUT.PNG"}) {
        WriteImage(frame, Path(name));
        EXPECT_EQ(ReadImage(Path(name)).pixels, frame.pixels) << name;
        EXPECT_EQ(Interleaved(ReadImagePlanes(Path(name))).pixels, frame.pixels) << name;
    }
    const Bytes png = Read(Path("out.png"));
    ASSERT_GE(png.size(), 8u);
    EXPECT_EQ(Bytes(png.begin(), png.begin() + 8), (Bytes{0x89, 'P', 'N', 'G', 13, 10, 26, 10}));
}

TEST_F(ImageFiles, WriteFailuresLeaveNothingBehind) {
    const Frame frame(2, 2);
    const std::string missing = Path("no/such/folder/out.png");
    const struct {
        std::string path, error;
    } cases[] = {
        {missing, "cannot write image " + missing},
        {Path("out.bmp"), Path("out.bmp") + ": output must be named .png or .tga"},
    };
    for (const auto &c : cases) {
        try {
            WriteImage(frame, c.path);
            ADD_FAILURE() << c.path;
        } catch (const ImageError &e) {
            EXPECT_EQ(e.what(), c.error);
        }
    }
    EXPECT_TRUE(fs::is_empty(folder.path()));
    EXPECT_THROW(WriteImage(Frame(), Path("empty.tga")), ImageError);
}
