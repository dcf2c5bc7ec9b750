#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "standin/io/image_input.h"
#include "standin/io/image_output.h"
#include "support/temp_folder.h"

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
    // Temporary files left in the folder.
    int LeftBehind() const {
        int count = 0;
        for (const auto &entry : fs::directory_iterator(folder.path())) {
            count += entry.path().filename().string().find(".part") != std::string::npos;
        }
        return count;
    }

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
        // Run-length coded (type 10): one packet repeating a pixel twice.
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
        EXPECT_EQ(std::string(e.what()), path + ": the file ends within its pixels");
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
    EXPECT_EQ(LeftBehind(), 0);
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
        {missing, "cannot write " + missing + ": No such file or directory"},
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

// Writing over a file replaces it whole; a folder in the way is an error and stays as it was.
TEST_F(ImageFiles, WritingOverAFileReplacesItAndLeavesFoldersAlone) {
    Frame frame(2, 1);
    frame.pixels = {1, 2, 3, 4, 5, 6, 7, 8};
    Write("out.tga", Bytes(1000, 9));
    WriteImage(frame, Path("out.tga"));
    EXPECT_EQ(Read(Path("out.tga")),
              Concat(TgaHeader(0, 2, 2, 1, 32, 8), {3, 2, 1, 4, 7, 6, 5, 8}));

    fs::create_directory(Path("folder.tga"));
    EXPECT_THROW(WriteImage(frame, Path("folder.tga")), ImageError);
    EXPECT_TRUE(fs::is_directory(Path("folder.tga")));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 2);
}

namespace {
// A frame of 300 x 2000 pixels, enough rows for a file written a chunk of rows at a time to
// take several; pixel (x, y) is (x, y, x + y, 255 - x) modulo 256.
constexpr std::int32_t StreamWidth = 300, StreamHeight = 2000;

void SetStreamPixel(const FilterJob *filter, std::int32_t x, std::int32_t y) {
    const std::uint8_t rgb[3] = {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                                 static_cast<std::uint8_t>(x + y)};
    filter->setRGB(x, y, rgb);
    filter->setAlpha(x, y, static_cast<std::uint8_t>(255 - x));
}

// Rows 0 .. rows - 1 as a filter sets them that asks for each row before setting its pixels.
void SetStreamRows(const FilterJob *filter, std::int32_t rows) {
    for (std::int32_t y = 0; y < rows; ++y) {
        filter->getLine(FilterRed, y);
        for (std::int32_t x = 0; x < filter->width; ++x) SetStreamPixel(filter, x, y);
    }
}

// Such a filter's whole run; row changeRow is set again after the last row.
void RunStreamFilter(const FilterJob *filter, std::int32_t changeRow = -1) {
    SetStreamRows(filter, filter->height);
    if (changeRow < 0) return;
    const std::uint8_t white[3] = {255, 255, 255};
    for (std::int32_t x = 0; x < filter->width; ++x) filter->setRGB(x, changeRow, white);
}
}  // namespace

// A file written while the filter runs holds the same bytes as the finished frame written
// whole, in either format, also when the filter sets a row again after it was handed out.
TEST_F(ImageFiles, FilesWrittenWhileAFilterRunsMatchTheFinishedFrame) {
    const PlanarFrame input(StreamWidth, StreamHeight);
    for (const char *name : {"out.tga", "out.png"}) {
        for (const std::int32_t changeRow : {-1, 0, 1500}) {
            PlanarFrame output;
            FrameJob job(input, output, 0.0);
            ImageOutput file(Path(name));
            job.PublishFinishedRows(&file.Start(output));
            RunStreamFilter(job.job(), changeRow);
            WriteImage(job.outputPlanes(), Path("whole.") + (name + 4));
            file.Finish();
            EXPECT_EQ(Read(Path(name)), Read(Path("whole.") + (name + 4)))
                << name << ", row set again: " << changeRow;
            EXPECT_EQ(LeftBehind(), 0);
        }
    }
}

// A run given up half way leaves no file; one cut short of its rows is finished with them
// cleared, as when written whole.
TEST_F(ImageFiles, FilesWrittenWhileAFilterRunsAreWholeOrNothing) {
    const PlanarFrame input(StreamWidth, StreamHeight);
    {
        PlanarFrame output;
        FrameJob job(input, output, 0.0);
        ImageOutput file(Path("given_up.tga"));
        job.PublishFinishedRows(&file.Start(output));
        SetStreamRows(job.job(), 1200);
        file.Abandon();
    }
    EXPECT_TRUE(fs::is_empty(folder.path()));

    PlanarFrame output;
    FrameJob job(input, output, 0.0);
    ImageOutput file(Path("cut_short.tga"));
    job.PublishFinishedRows(&file.Start(output));
    SetStreamRows(job.job(), 1200);
    WriteImage(job.outputPlanes(), Path("whole.tga"));
    file.Finish();
    EXPECT_EQ(Read(Path("cut_short.tga")), Read(Path("whole.tga")));
}

// A TGA read while the filter runs: the filter's rows are the file's, from the top, each one
// there by the time the filter asks for it; a file cut short is refused before it is read.
TEST_F(ImageFiles, FilesReadWhileAFilterRunsGiveEveryRow) {
    Frame frame(StreamWidth, StreamHeight);
    for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
        frame.pixels[i] = static_cast<std::uint8_t>(i * 7 + i / 1200);
    }
    WriteImage(frame, Path("in.tga"));  // rows from the bottom
    const PlanarFrame expected = ToPlanes(frame);

    ImageInput file(Path("in.tga"));
    PlanarFrame output;
    FrameJob job(file.frame(), output, 0.0);
    job.AwaitInputRows(&file.rows());
    const FilterJob *filter = job.job();
    bool same = true;
    for (std::int32_t y = 0; y < StreamHeight; ++y) {
        for (int c = 0; c < 4; ++c) {
            const std::uint8_t *row = filter->getLine(FilterRed + c, y);
            same = same && std::equal(row, row + StreamWidth, expected.Row(c, y));
        }
    }
    EXPECT_TRUE(same);
    file.Finish();

    Bytes bytes = Read(Path("in.tga"));
    bytes.pop_back();
    EXPECT_THROW(ImageInput(Write("short.tga", bytes)), ImageError);
}

// Output named by a symbolic link goes to the file the link points to, as other image tools
// write it; the link stays. A link to nothing is refused, and a file or link planted under a
// name like the temporary file's is never written through.
TEST_F(ImageFiles, WritesTheFileALinkPointsTo) {
    Frame frame(1, 1);
    frame.pixels = {1, 2, 3, 4};
    fs::create_directory(Path("real"));
    Write("real/target.tga", Bytes(100, 9));
    fs::create_symlink(Path("real/target.tga"), Path("link.tga"));
    Write("elsewhere.tga", Bytes(5, 7));
    fs::create_symlink(Path("elsewhere.tga"), Path("link.tga.part"));
    fs::create_symlink(Path("elsewhere.tga"), Path("real/target.tga.part"));

    WriteImage(frame, Path("link.tga"));
    EXPECT_TRUE(fs::is_symlink(Path("link.tga")));
    EXPECT_EQ(Read(Path("real/target.tga")), Concat(TgaHeader(0, 2, 1, 1, 32, 8), {3, 2, 1, 4}));
    EXPECT_EQ(Read(Path("elsewhere.tga")), Bytes(5, 7));

    fs::create_symlink(Path("nothing.tga"), Path("dangling.tga"));
    try {
        WriteImage(frame, Path("dangling.tga"));
        ADD_FAILURE() << "written";
    } catch (const ImageError &e) {
        EXPECT_EQ(std::string(e.what()), "cannot write " + Path("dangling.tga") +
                                             ": it is a symbolic link to a missing file or folder");
    }
    EXPECT_FALSE(fs::exists(Path("nothing.tga")));
}

// A run stopped by SIGINT, SIGTERM or SIGHUP while its file is being written leaves nothing
// behind, and the signal still ends the program as it would have.
TEST_F(ImageFiles, FilesBeingWrittenAreRemovedWhenASignalStopsTheRun) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        EXPECT_EXIT(
            {
                std::signal(signal, SIG_DFL);  // as in a program started from a terminal
                PlanarFrame output(StreamWidth, StreamHeight);
                ImageOutput file(Path("stopped.png"));
                file.Start(output);
                std::raise(signal);
            },
            ::testing::KilledBySignal(signal), "");
        EXPECT_TRUE(fs::is_empty(folder.path())) << "signal " << signal;
    }
}
