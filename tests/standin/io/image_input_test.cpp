#include "standin/io/image_input.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "support/temp_folder.h"

namespace {
const std::string Data = GLIMMER_TEST_DATA;
const std::string Suite = GLIMMER_SHARED_DATA "/pngsuite/";

std::string ReadBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ImageInputFiles : public ::testing::Test {
protected:
    std::string Write(const std::string &name, const std::string &bytes) const {
        const std::string path = folder.File(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // The message ReadImage refuses path with, or "read".
    static std::string Refusal(const std::string &path) {
        try {
            ReadImage(path);
            return "read";
        } catch (const ImageError &e) {
            return e.what();
        }
    }
    // Skips when the PNG test suite is absent, except under CI, where that fails.
    static void RequireSuite() {
        struct stat status {};
        if (stat(Suite.c_str(), &status) == 0) return;
        const char *ci = std::getenv("CI");
        if (ci && std::string(ci) == "true") FAIL() << Suite << " is absent";
        GTEST_SKIP() << Suite << " is absent: the PNG test suite's files cannot be read";
    }

    TempFolder folder{"glimmer_image_input_"};
};
}  // namespace

// Whatever is not an image file of its own is refused at once with what it is: a FIFO with no
// writer would otherwise block the reader for good.
TEST_F(ImageInputFiles, RefusesWhatIsNotAnImageFile) {
    const std::string fifo = folder.File("fifo.png");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string empty = Write("empty.png", "");
    const std::string text = Write("text.dat", "this is not a picture at all");
    const std::string textPng = Write("text.png", "this is not a picture at all");
    const std::string missing = folder.File("missing.png");
    const struct {
        std::string path, error;
    } cases[] = {
        {fifo, fifo + ": not a regular file"},
        {folder.path().string(), folder.path().string() + ": is a folder, not an image file"},
        {empty, empty + ": the file is empty"},
        {text, text + ": not a PNG, TGA, BMP or JPEG image"},
        {textPng, textPng + ": not a PNG image: its first 8 bytes are not the PNG signature"},
        {missing, "cannot open image " + missing + ": No such file or directory"},
    };
    for (const auto &c : cases) EXPECT_EQ(Refusal(c.path), c.error);
}

// A damaged or cut PNG is refused with the chunk that shows it.
TEST_F(ImageInputFiles, RefusesDamagedPngsNamingTheChunk) {
    RequireSuite();
    if (HasFatalFailure() || IsSkipped()) return;
    const std::string whole = ReadBytes(Suite + "basn0g08.png");
    const std::string cut = Write("cut.png", whole.substr(0, whole.size() - 1));
    const std::string noEnd = Write("no_end.png", whole.substr(0, whole.size() - 12));
    const struct {
        std::string path, error;
    } cases[] = {
        // A wrong CRC in the header chunk, and in the image data.
        {Suite + "xhdn0g08.png", "the IHDR chunk at byte 8 is damaged (its CRC does not match)"},
        {Suite + "xcsn0g01.png", "the IDAT chunk at byte"},
        {cut, "the file ends within its IEND chunk"},
        {noEnd, "the file ends before its IEND chunk"},
        {Suite + "xs2n0g01.png", "not a PNG image: its first 8 bytes are not the PNG signature"},
    };
    for (const auto &c : cases) {
        const std::string refusal = Refusal(c.path);
        EXPECT_EQ(refusal.rfind(c.path + ": " + c.error, 0), 0u) << refusal;
    }
    EXPECT_NE(Refusal(Suite + "xcsn0g01.png").find("is damaged (its CRC does not match)"),
              std::string::npos);
}

// JPEG through libjpeg-turbo: a whole file reads, one cut short is refused rather than
// finished in grey.
TEST_F(ImageInputFiles, ReadsJpegAndRefusesOneCutShort) {
    const Frame frame = ReadImage(Data + "/filter_rgb.jpg");
    EXPECT_GT(frame.width, 0);
    const std::string whole = ReadBytes(Data + "/filter_rgb.jpg");
    const std::string cut = Write("cut.jpg", whole.substr(0, whole.size() / 2));
    EXPECT_EQ(Refusal(cut).rfind(cut + ": cannot decode the JPEG image: ", 0), 0u) << Refusal(cut);
}

// Files that ImageMagick wrote, in every TGA and BMP layout it writes, read as ffmpeg reads
// them (tests/data/other_tools/README.md).
TEST_F(ImageInputFiles, ReadsFilesOtherToolsWroteAsAnotherDecoderDoes) {
    const std::string files = Data + "/other_tools/";
    for (const char *name : {"raw24.tga", "rle24.tga", "raw32.tga", "rle32.tga", "grey.tga",
                             "greyrle.tga", "mapped.tga", "mappedrle.tga", "b1.bmp", "b2.bmp",
                             "b8.bmp", "brle.bmp", "b24.bmp", "b32a.bmp"}) {
        std::string expected = name;
        expected[expected.find('.')] = '_';
        const Frame frame = ReadImage(files + name);
        const Frame reference = ReadImage(files + expected + ".ffmpeg.png");
        EXPECT_EQ(frame.width, 37) << name;
        EXPECT_EQ(frame.height, 23) << name;
        EXPECT_TRUE(frame.pixels == reference.pixels) << name;
    }
}
