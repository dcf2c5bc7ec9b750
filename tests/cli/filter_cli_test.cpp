// glimmerhost filter, run as a program on the image fixtures.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "filters/filter_test_host.h"
#include "standin/io/image_input.h"
#include "standin/io/image_output.h"

namespace fs = std::filesystem;

namespace {
const std::string Data = GLIMMER_TEST_DATA;
constexpr char Brightness[] = "Glimmerkit_Brightness/Contrast";

struct Outcome {
    int status;
    std::string err;  // standard error
};

class FilterCommand : public FilterTest {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("glimmer_filter_" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs glimmerhost with the arguments (each quoted); standard error is captured.
    Outcome Host(const std::vector<std::string> &args) {
        std::string command = std::string("'") + GLIMMERHOST_FILE + "'";
        for (const std::string &arg : args) command += " '" + arg + "'";
        const fs::path errFile = dir / "stderr.txt";
        command += " 2>'" + errFile.string() + "' </dev/null";
        const int raw = std::system(command.c_str());
        std::ifstream in(errFile);
        std::stringstream err;
        err << in.rdbuf();
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, err.str()};
    }

    std::string Out(const std::string &name) const { return (dir / name).string(); }

    fs::path dir;
};

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
}  // namespace

TEST_F(FilterCommand, GivesThePixelsOfTheFilterRunInProcess) {
    const std::string in = Data + "/filter_rgba.png";
    const std::vector<std::vector<std::string>> settings = {
        {"--server", Brightness, "--record", "", "--record", "", "--record", "0 0 50 -30"},
        {"--server", "Glimmerkit_VideoLines", "--record", "2 20 30 7", "--quiet"},
    };
    const std::vector<std::vector<std::string>> records = {{"", "", "0 0 50 -30"}, {"2 20 30 7"}};
    const std::string servers[] = {Brightness, "Glimmerkit_VideoLines"};
    for (std::size_t i = 0; i < settings.size(); ++i) {
        const Outcome outcome = Host(Concat(Concat({"filter"}, settings[i]), {in, Out("out.png")}));
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.err, "");  // no progress bar without a terminal
        const auto job = Run(servers[i], records[i], ReadImage(in));
        EXPECT_EQ(ReadImage(Out("out.png")).pixels, job->output().pixels) << servers[i];
    }
}

TEST_F(FilterCommand, BrightensAPngByTheRules) {
    const Outcome outcome =
        Host({"filter", "--server", Brightness, "--record", "", "--record", "", "--record",
              "0 0 50 0", Data + "/filter_rgba.png", Out("out.tga")});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const Frame out = ReadImage(Out("out.tga"));
    ASSERT_EQ(out.width, 3);
    ASSERT_EQ(out.height, 2);
    // + 127.5 on every channel, alpha as it was.
    EXPECT_EQ(PixelOf(out, 0, 0), (Rgba{255, 137, 127, 77}));
    EXPECT_EQ(PixelOf(out, 0, 1), (Rgba{127, 127, 127, 255}));
    EXPECT_EQ(PixelOf(out, 2, 0)[3], 0);
}

// A filter set by the labels of its panel gives the picture of the records that panel saves:
// the constant brightness at 50 % over the defaults is the record "0 0 50 0" above.
TEST_F(FilterCommand, SettingsByLabelGiveThePanelsRecords) {
    const std::string in = Data + "/filter_rgba.png";
    const Outcome byLabel = Host({"filter", "--server", Brightness, "--set",
                                  "Constant brightness value (%)=50", in, Out("by_label.png")});
    ASSERT_EQ(byLabel.status, 0) << byLabel.err;
    const Outcome byRecords = Host({"filter", "--server", Brightness, "--record", "", "--record",
                                    "", "--record", "0 0 50 0", in, Out("by_records.png")});
    ASSERT_EQ(byRecords.status, 0) << byRecords.err;
    EXPECT_EQ(ReadImage(Out("by_label.png")).pixels, ReadImage(Out("by_records.png")).pixels);

    // A label the panel does not have is one error line that lists the panel's labels.
    const Outcome unknown =
        Host({"filter", "--server", Brightness, "--set", "Brightnes=50", in, Out("x.png")});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("\"Constant contrast value (%):\""), std::string::npos)
        << unknown.err;
    EXPECT_FALSE(fs::exists(Out("x.png")));
}

TEST_F(FilterCommand, ChainsFiltersInOrder) {
    const std::vector<std::string> darken = {"--server", Brightness, "--record", "",
                                             "--record", "",         "--record", "0 0 -100 0"};
    const std::vector<std::string> brighten = {"--server", Brightness, "--record", "",
                                               "--record", "",         "--record", "0 0 50 0"};
    const std::string in = Data + "/filter_rgba.png";
    ASSERT_EQ(Host(Concat(Concat(Concat({"filter"}, darken), brighten), {in, Out("a.png")})).status,
              0);
    ASSERT_EQ(Host(Concat(Concat(Concat({"filter"}, brighten), darken), {in, Out("b.png")})).status,
              0);
    // Black then + 127.5 is mid-grey; brightened then black is black.
    EXPECT_EQ(PixelOf(ReadImage(Out("a.png")), 1, 1), (Rgba{127, 127, 127, 128}));
    EXPECT_EQ(PixelOf(ReadImage(Out("b.png")), 1, 1), (Rgba{0, 0, 0, 128}));
}

TEST_F(FilterCommand, SceneStackWithAControlObjectAtAFrame) {
    const std::string scene = Data + "/filter_scene.json";
    const std::string in = Data + "/filter_rgba.png";
    // Frame 5: the object is at Y = 50, + 127.5; then row 1 is 25 darker.
    ASSERT_EQ(Host({"filter", scene, in, Out("five.png"), "--frame", "5"}).status, 0);
    const Frame five = ReadImage(Out("five.png"));
    EXPECT_EQ(PixelOf(five, 0, 0), (Rgba{255, 137, 127, 77}));
    EXPECT_EQ(PixelOf(five, 0, 1), (Rgba{102, 102, 102, 255}));
    // The scene's first frame: the object at 0 leaves the colours (33 comes back as 32).
    ASSERT_EQ(Host({"filter", scene, in, Out("first.png")}).status, 0);
    const Frame first = ReadImage(Out("first.png"));
    EXPECT_EQ(PixelOf(first, 1, 0), (Rgba{32, 32, 32, 255}));
    EXPECT_EQ(PixelOf(first, 0, 1), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(PixelOf(first, 1, 1), (Rgba{230, 230, 230, 128}));
    // A server the scene has is tuned in place: with nothing to change, the stack is the
    // scene's, not the server alone.
    ASSERT_EQ(
        Host({"filter", scene, "--server", "Glimmerkit_VideoLines", in, Out("lines.png")}).status,
        0);
    EXPECT_EQ(ReadImage(Out("lines.png")).pixels, first.pixels);
}

TEST_F(FilterCommand, ReadsGreyBmpTgaAndJpeg) {
    const auto pass = [&](const std::string &file) {
        const Outcome outcome = Host({"filter", "--server", "Glimmerkit_VideoLines", "--record",
                                      "1 0 0 0", Data + "/" + file, Out("out.png")});
        EXPECT_EQ(outcome.status, 0) << file << ": " << outcome.err;
        return ReadImage(Out("out.png"));
    };
    const Frame grey = pass("filter_grey.png");
    EXPECT_EQ(PixelOf(grey, 0, 0), (Rgba{40, 40, 40, 255}));
    EXPECT_EQ(PixelOf(grey, 1, 0), (Rgba{220, 220, 220, 255}));
    const Frame bmp = pass("filter_rgb.bmp");
    EXPECT_EQ(PixelOf(bmp, 0, 0), (Rgba{10, 20, 30, 255}));
    EXPECT_EQ(PixelOf(bmp, 1, 1), (Rgba{250, 251, 252, 255}));
    const Frame tga = pass("filter_rgba.tga");
    EXPECT_EQ(PixelOf(tga, 0, 0), (Rgba{10, 20, 30, 99}));
    EXPECT_EQ(PixelOf(tga, 1, 0), (Rgba{40, 50, 60, 255}));
    const Frame jpeg = pass("filter_rgb.jpg");
    EXPECT_EQ(jpeg.width, 8);
    EXPECT_EQ(PixelOf(jpeg, 3, 3)[3], 255);
    EXPECT_NEAR(PixelOf(jpeg, 3, 3)[0], 200, 4);
}

TEST_F(FilterCommand, BadInputGivesOneErrorLineAndStatusTwo) {
    const std::string in = Data + "/filter_rgba.png";
    const std::string lines = "Glimmerkit_VideoLines";
    fs::create_directories(dir / "taken.png");  // an output that cannot be written
    // A TGA whose header promises 2 x 2 pixels of 3 bytes, and the file ends after three.
    const std::string cutShort = Out("cut_short.tga");
    std::ofstream(cutShort, std::ios::binary)
        .write(
            "\0\0\2\0\0\0\0\0\0\0\0\0\2\0\2\0\x18\0"
            "123456789",
            27);
    const std::string fifo = Out("fifo.png");  // no writer: opening it to read would block
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::vector<std::string> args;
        const char *says;
    } cases[] = {
        {{"--server", lines, Data + "/not_an_image.png", Out("out.png")}, "not_an_image.png"},
        {{"--server", lines, Data + "/missing.png", Out("out.png")}, "missing.png"},
        {{"--server", "Glimmerkit_Nothing", in, Out("out.png")}, "Glimmerkit_Nothing"},
        {{"--server", "Glimmerkit_Fresnel", in, Out("out.png")}, "Glimmerkit_Fresnel"},
        {{"--server", lines, in, Out("out.jpg")}, ".png or .tga"},
        {{"--record", "1", "--server", lines, in, Out("out.png")}, "--record"},
        {{in, Out("out.png")}, "no filters"},
        {{Data + "/not_an_image.png", in, Out("out.png")}, "scene"},
        {{"--server", lines, in, Out("taken.png")}, "taken.png"},
        {{"--server", lines, cutShort, Out("out.png")}, "the file ends within its pixels"},
        {{"--server", lines, fifo, Out("out.png")}, "fifo.png: not a regular file"},
    };
    for (const auto &c : cases) {
        const Outcome outcome = Host(Concat({"filter"}, c.args));
        EXPECT_EQ(outcome.status, 2) << c.says;
        EXPECT_EQ(outcome.err.find("glimmerhost: error: "), 0u) << outcome.err;
        EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
        EXPECT_NE(outcome.err.find(c.says), std::string::npos) << outcome.err;
        EXPECT_FALSE(fs::exists(dir / "out.png")) << c.says;
        EXPECT_FALSE(fs::exists(dir / "out.jpg"));
        for (const auto &entry : fs::directory_iterator(dir)) {
            EXPECT_EQ(entry.path().string().find(".part"), std::string::npos) << entry.path();
        }
    }
}

// SIGINT or SIGTERM while a filter runs: the output is the whole file or no file, and no
// temporary file is left behind, whenever the signal comes.
TEST_F(FilterCommand, StoppedBySignalLeavesNothingBehind) {
    // A 2048 x 2048 frame through the noise filter into PNG: long enough to be stopped.
    Frame frame(2048, 2048);
    for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
        frame.pixels[i] = static_cast<std::uint8_t>(i * 7 + i / 5000);
    }
    const std::string in = Out("in.tga");
    WriteImage(frame, in);
    for (const int signal : {SIGINT, SIGTERM}) {
        for (const int afterMs : {5, 40, 120}) {
            const std::string out = Out("out.png");
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                std::signal(SIGINT, SIG_DFL);  // as in a program started from a terminal
                execl(GLIMMERHOST_FILE, GLIMMERHOST_FILE, "filter", "--server",
                      "Glimmerkit_VideoNoise", in.c_str(), out.c_str(), nullptr);
                _exit(127);
            }
            usleep(afterMs * 1000);
            kill(child, signal);
            int status = 0;
            waitpid(child, &status, 0);
            SCOPED_TRACE("signal " + std::to_string(signal) + " after " + std::to_string(afterMs) +
                         " ms");
            // Stopped, or finished before the signal came; the output is whole if it is there
            // (the signal may come after it was put in place).
            EXPECT_TRUE(WIFSIGNALED(status) ? WTERMSIG(status) == signal : WEXITSTATUS(status) == 0)
                << status;
            if (!WIFSIGNALED(status) || fs::exists(out)) {
                EXPECT_EQ(ReadImage(out).width, 2048);
            }
            for (const auto &entry : fs::directory_iterator(dir)) {
                EXPECT_EQ(entry.path().string().find(".part"), std::string::npos) << entry.path();
            }
            fs::remove(out);
        }
    }
}
