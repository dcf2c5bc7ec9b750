// glimmerhost filter over numbered images (in_%04d.tga to out_%04d.png), run as a program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_test.h"
#include "filters/filter_test_host.h"
#include "standin/base/files.h"
#include "standin/io/image_input.h"
#include "standin/io/image_output.h"
#include "support/temp_folder.h"

extern char **environ;

namespace fs = std::filesystem;

namespace {
constexpr char Noise[] = "Glimmerkit_VideoNoise";

class FilterSequence : public FilterTest {
protected:
    TempFolder folder{"glimmer_sequence_"};

    std::string In(int frame, const char *extension = "tga") const {
        return folder.File(NumberedName("in_", frame, extension));
    }
    std::string Out(int frame) const { return folder.File(NumberedName("out_", frame, "png")); }
    std::string InPattern() const { return folder.File("in_%04d.tga"); }
    std::string OutPattern() const { return folder.File("out_%04d.png"); }

    static std::string NumberedName(const std::string &start, int frame, const char *extension) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%04d", frame);
        return start + digits + "." + extension;
    }

    // Frames of width x height whose pixels differ from pixel to pixel and from frame to frame.
    void WriteInputs(const std::vector<int> &frames, std::int32_t width = 3,
                     std::int32_t height = 2, const char *extension = "tga") const {
        for (const int frame : frames) {
            Frame image(width, height);
            for (std::size_t i = 0; i < image.pixels.size(); ++i) {
                image.pixels[i] = static_cast<std::uint8_t>(i * 37 + frame * 11);
            }
            WriteImage(image, In(frame, extension));
        }
    }

    // Whether a file left by an unfinished write is in the folder.
    bool AnyPartialFile() const {
        for (const auto &entry : fs::directory_iterator(folder.path())) {
            if (entry.path().string().find(".part") != std::string::npos) return true;
        }
        return false;
    }
};

// The noise generator's levels from its state at load on, kept apart from the module's: each
// draw sets state = state x 214013 + 2531011 and gives bits 16 to 30 of it, modulo 256.
std::vector<int> NoiseLevelsFromLoad(int count) {
    std::uint32_t state = 1;
    std::vector<int> levels;
    while (static_cast<int>(levels.size()) < count) {
        state = state * 214013u + 2531011u;
        levels.push_back(static_cast<int>(state >> 16 & 0x7FFF) % 256);
    }
    return levels;
}
}  // namespace

// Each frame is filtered at its own frame's time, as one `filter --frame N` of that file is:
// the scene's brightness follows an object that moves from frame to frame.
TEST_F(FilterSequence, EachFrameAtItsOwnTime) {
    const std::string scene = TestData("filter_scene.json");
    for (const int frame : {3, 4, 5}) fs::copy_file(TestData("filter_rgba.png"), In(frame, "png"));
    const CommandResult run = RunGlimmerhost(
        {"filter", scene, folder.File("in_%04d.png"), OutPattern(), "--frames", "4-5"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "frames written: 4-5\n");
    EXPECT_FALSE(fs::exists(Out(3)));  // outside the range
    for (const int frame : {4, 5}) {
        const std::string single = folder.File("single.png");
        ASSERT_EQ(RunGlimmerhost(
                      {"filter", scene, In(frame, "png"), single, "--frame", std::to_string(frame)})
                      .status,
                  0);
        EXPECT_EQ(ReadImage(Out(frame)).pixels, ReadImage(single).pixels) << frame;
    }
    // Frame 5: the object is at Y = 50, + 127.5; then row 1 is 25 darker.
    EXPECT_EQ(PixelOf(ReadImage(Out(5)), 0, 0), (Rgba{255, 137, 127, 77}));
    EXPECT_EQ(PixelOf(ReadImage(Out(5)), 0, 1), (Rgba{102, 102, 102, 255}));
}

// Without --frames, the numbers whose files exist, gaps and all; names the pattern does not
// give (another width, another extension) are not frames.
TEST_F(FilterSequence, FindsTheFramesThatExist) {
    WriteInputs({1, 2, 3, 10});
    WriteImage(Filled(3, 2, {1, 2, 3, 4}), folder.File("in_12.tga"));
    WriteImage(Filled(3, 2, {1, 2, 3, 4}), folder.File("in_0004.png"));
    const CommandResult run =
        RunGlimmerhost({"filter", "--server", "Glimmerkit_VideoLines", InPattern(), OutPattern()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "frames written: 1-3, 10\n");
    for (const int frame : {1, 2, 3, 10}) EXPECT_EQ(ReadImage(Out(frame)).width, 3) << frame;
    EXPECT_FALSE(fs::exists(Out(4)));
    EXPECT_FALSE(fs::exists(Out(12)));
}

// Frames are read into the memory of frames written before, each row as soon as it is written
// out: no output may carry pixels of another frame. Frames large enough to take several rows'
// chunks, differing at every pixel, of the same size and not (the memory taken whole before it
// is reused), uncompressed TGA (read row by row) and PNG (decoded whole); each output must be
// byte for byte that of the frame filtered alone.
TEST_F(FilterSequence, ReusedMemoryKeepsNoPixelsOfOtherFrames) {
    const std::vector<std::string> curve = {
        "--server", "Glimmerkit_Brightness/Contrast", "--record", "", "--record", "", "--record",
        "0 0 20 35"};
    const struct {
        int frame;
        std::int32_t width, height;
    } frames[] = {{1, 1024, 600}, {2, 1024, 600}, {3, 640, 300}, {4, 1024, 600}, {5, 1100, 700}};
    for (const char *extension : {"tga", "png"}) {
        SCOPED_TRACE(extension);
        fs::remove_all(folder.path());
        fs::create_directories(folder.path());
        for (const auto &f : frames) WriteInputs({f.frame}, f.width, f.height, extension);
        std::vector<std::string> args = {"filter"};
        args.insert(args.end(), curve.begin(), curve.end());
        const std::string out = folder.File("out_%04d.tga");
        args.insert(args.end(), {folder.File(std::string("in_%04d.") + extension), out});
        const CommandResult run = RunGlimmerhost(args);
        ASSERT_EQ(run.status, 0) << run.err;
        for (const auto &f : frames) {
            args.resize(args.size() - 2);
            const std::string single = folder.File("single.tga");
            args.insert(args.end(), {In(f.frame, extension), single});
            ASSERT_EQ(RunGlimmerhost(args).status, 0);
            EXPECT_EQ(ReadWholeFile(folder.File(NumberedName("out_", f.frame, "tga"))),
                      ReadWholeFile(single))
                << "frame " << f.frame;
        }
    }
}

// The noise generator runs on from frame to frame in one process, never reset, as in a render:
// at 200 % every channel is the level drawn for its pixel, one draw a pixel, in pixel order.
// A run of one frame starts from the generator's state at load, as the sequence's first does.
TEST_F(FilterSequence, NoiseRunsOnFromFrameToFrame) {
    WriteInputs({7, 8, 9}, 2, 2);
    const std::vector<std::string> noise = {"--server", Noise,      "--record",
                                            "",         "--record", "0 0 200"};
    std::vector<std::string> args = {"filter"};
    args.insert(args.end(), noise.begin(), noise.end());
    args.insert(args.end(), {InPattern(), OutPattern()});
    const CommandResult run = RunGlimmerhost(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<int> levels = NoiseLevelsFromLoad(12);
    ASSERT_EQ(levels[0], 41);  // the first level after load
    for (int k = 0; k < 3; ++k) {
        const Frame in = ReadImage(In(7 + k));
        const Frame out = ReadImage(Out(7 + k));
        for (int p = 0; p < 4; ++p) {
            const auto level =
                static_cast<std::uint8_t>(levels[static_cast<std::size_t>(4 * k + p)]);
            EXPECT_EQ(PixelOf(out, p % 2, p / 2),
                      (Rgba{level, level, level, in.At(p % 2, p / 2)[3]}))
                << "frame " << 7 + k << " pixel " << p;
        }
    }
    // Frame 8 alone: the levels the sequence gave frame 7.
    args.resize(args.size() - 2);
    args.insert(args.end(), {In(8), folder.File("single.png"), "--frame", "8"});
    ASSERT_EQ(RunGlimmerhost(args).status, 0);
    const Frame single = ReadImage(folder.File("single.png"));
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(PixelOf(single, p % 2, p / 2)[0], levels[static_cast<std::size_t>(p)]) << p;
    }
}

// The first bad frame stops the sequence and is named with the frames written; those are
// whole, and nothing of the bad frame or any after it is left.
TEST_F(FilterSequence, StopsAtTheFirstBadFrame) {
    const struct {
        const char *what;
        int bad;
        std::function<void()> spoil;
        const char *says;
    } cases[] = {
        {"input cut short", 3, [this] { fs::resize_file(In(3), 30); },
         "in_0003.tga: the file ends within its pixels"},
        {"output cannot be written", 4, [this] { fs::create_directory(Out(4)); }, "out_0004.png"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder.path());
        fs::create_directories(folder.path());
        WriteInputs({1, 2, 3, 4, 5});
        c.spoil();
        const CommandResult run =
            RunGlimmerhost({"filter", "--server", Noise, InPattern(), OutPattern()});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err.find("glimmerhost: error: frame " + std::to_string(c.bad) + ": "), 0u)
            << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(LineCount(run.err), 1) << run.err;
        const std::string written = c.bad == 3 ? "1-2" : "1-3";
        EXPECT_NE(run.err.find("; frames written: " + written + "\n"), std::string::npos)
            << run.err;
        for (int frame = 1; frame < c.bad; ++frame) EXPECT_EQ(ReadImage(Out(frame)).width, 3);
        for (int frame = c.bad; frame <= 5; ++frame) {
            EXPECT_TRUE(!fs::exists(Out(frame)) || fs::is_directory(Out(frame))) << frame;
        }
        EXPECT_FALSE(AnyPartialFile());
    }
}

// --resume keeps an output that reads whole at the input's size, and filters again one cut
// short, one of another size, and one that is missing.
TEST_F(FilterSequence, ResumeKeepsOnlyCompleteOutputs) {
    WriteInputs({1, 2, 3, 4});
    const std::vector<std::string> lines = {"filter", "--server", "Glimmerkit_VideoLines",
                                            InPattern(), OutPattern()};
    ASSERT_EQ(RunGlimmerhost(lines).status, 0);
    const Frame filtered = ReadImage(Out(2));
    const Frame kept = Filled(3, 2, {9, 9, 9, 9});
    WriteImage(kept, Out(1));
    fs::resize_file(Out(2), fs::file_size(Out(2)) - 10);
    WriteImage(Filled(2, 2, {9, 9, 9, 9}), Out(3));
    fs::remove(Out(4));

    std::vector<std::string> resume = lines;
    resume.push_back("--resume");
    const CommandResult run = RunGlimmerhost(resume);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "frames kept: 1\nframes written: 2-4\n");
    EXPECT_EQ(ReadImage(Out(1)).pixels, kept.pixels);
    EXPECT_EQ(ReadImage(Out(2)).pixels, filtered.pixels);
    EXPECT_EQ(ReadImage(Out(3)).width, 3);
    EXPECT_EQ(ReadImage(Out(4)).width, 3);

    // Everything complete: nothing to do.
    const CommandResult again = RunGlimmerhost(resume);
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, "frames kept: 1-4\nframes written: none\n");
}

TEST_F(FilterSequence, BadRequestsAreRefusedBeforeAnyWork) {
    WriteInputs({1, 3});
    const std::string lines = "Glimmerkit_VideoLines";
    const struct {
        std::vector<std::string> args;
        const char *says;
    } cases[] = {
        {{InPattern(), folder.File("out.png")}, "needs %04d"},
        {{In(1), OutPattern(), "--frames", "1-3"}, "--frames and --resume take numbered names"},
        {{In(1), folder.File("out.png"), "--resume"}, "--frames and --resume"},
        {{InPattern(), OutPattern(), "--frames", "1-3"}, "frame 2: no image file"},
        {{folder.File("x_%04d.tga"), OutPattern()}, "no files named like"},
        {{folder.File("in_%04d_%d.tga"), OutPattern()}, "more than one frame number"},
        {{InPattern(), OutPattern(), "--frames", "0-20000"}, "need --force"},
        {{InPattern(), folder.File("out_%04d.jpg")}, ".png or .tga"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args = {"filter", "--server", lines};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CommandResult run = RunGlimmerhost(args);
        EXPECT_EQ(run.status, 2) << c.says;
        EXPECT_EQ(LineCount(run.err), 1) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(Out(1))) << c.says;
    }
    // A frame that is no regular file is named as what it is, and never opened (a FIFO would
    // wait for a writer).
    ASSERT_EQ(mkfifo(In(2).c_str(), 0600), 0);
    const CommandResult fifo =
        RunGlimmerhost({"filter", "--server", lines, InPattern(), OutPattern(), "--frames", "1-3"});
    EXPECT_EQ(fifo.status, 2);
    EXPECT_NE(fifo.err.find("frame 2: " + In(2) + ": not a regular file\n"), std::string::npos)
        << fifo.err;
    EXPECT_FALSE(fs::exists(Out(1)));
}

// Stopped by SIGINT, the program says which frames it had written; those are whole, and no
// unfinished file is left.
TEST_F(FilterSequence, StopSaysWhichFramesWereWritten) {
    const std::vector<int> frames = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    WriteInputs(frames, 1024, 1024);
    const std::string err = folder.File("stderr.txt");
    std::vector<std::string> words = {GLIMMERHOST_FILE, "filter",    "--server", Noise,
                                      InPattern(),      OutPattern()};
    std::vector<char *> argv;
    for (std::string &word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);  // as in a program started from a terminal
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // After the first frame or so is written.
    for (int wait = 0; wait < 500 && !fs::exists(Out(2)); ++wait) usleep(10000);
    kill(child, SIGINT);
    int status = 0;
    waitpid(child, &status, 0);
    std::ifstream in(err);
    std::stringstream text;
    text << in.rdbuf();
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    std::smatch said;
    const std::string stderrText = text.str();
    ASSERT_TRUE(std::regex_search(
        stderrText, said, std::regex("glimmerhost: stopped; frames written: 1(-([0-9]+))?\n")))
        << stderrText;
    const int last = said[2].matched ? std::stoi(said[2]) : 1;
    EXPECT_LT(last, 12);
    for (int frame = 1; frame <= last; ++frame) EXPECT_EQ(ReadImage(Out(frame)).width, 1024);
    EXPECT_FALSE(AnyPartialFile());
}
