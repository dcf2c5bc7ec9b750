// The VistaPro script writer and reader, alone and together.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/file_size_limit.h"
#include "support/test_host.h"

namespace {
namespace fs = std::filesystem;

constexpr char Header[] =
    "Vista Script File\r\n\tCameraX,\tCameraY,\tCameraZ,\tBank,\tHeading,\tPitch,\t(delta)\r\n";

std::string Bytes(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteBytes(const fs::path &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

class VistaScript : public HostTest {
protected:
    VistaScript() {
        dir = fs::temp_directory_path() /
              ("glimmer_vista_" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~VistaScript() override { fs::remove_all(dir); }

    // A scene saved as `file` whose camera flies through the given keys (one frame a second).
    void UseFlight(const std::string &file, const std::string &keys, int first, int last) {
        UseScene(R"({"scene":{"file":")" + file + R"(","fps":1,"firstFrame":)" +
                 std::to_string(first) + R"(,"lastFrame":)" + std::to_string(last) +
                 R"(},"cameras":[{"name":"Camera","keys":)" + keys + "}]}");
    }

    std::int32_t Run(const std::string &server) {
        return Row("LayoutGeneric", server).activate(3, HostContext::Global, nullptr, nullptr);
    }

    std::vector<std::string> LastMessage() const {
        return host->messages.empty() ? std::vector<std::string>{} : host->messages.back().lines;
    }

    fs::path dir;
};

// Heading 0.5 and bank -0.25 radians, in the scene's degrees.
const std::string WorkedKeys =
    R"([{"frame":0,"position":[1.5,20,-3],"rotation":[28.64788975654116,0,-14.32394487827058]},
        {"frame":1,"position":[2.5,20,-3],"rotation":[28.64788975654116,0,-14.32394487827058]}])";
}  // namespace

TEST_F(VistaScript, WriterBytesFollowTheScriptFormat) {
    const fs::path scene = dir / "canyon.lws";
    WriteBytes(dir / "canyon.scr", "an older script, longer than the new one ...............");
    UseFlight(scene.string(), WorkedKeys, 0, 1);
    EXPECT_EQ(Run("Glimmerkit_VistaScriptWrite"), StatusOk);
    // Columns x, z, y, -bank, -heading, -pitch in degrees; the delta from the second line on.
    EXPECT_EQ(Bytes(dir / "canyon.scr"), std::string(Header) +
                                             "\t1.5,\t-3,\t20,\t14.3239,\t-28.6479,\t-0,\t\r\n"
                                             "\t2.5,\t-3,\t20,\t14.3239,\t-28.6479,\t-0,\t(1)\r\n");
    EXPECT_EQ(LastMessage(), (std::vector<std::string>{"File written successfully."}));
}

TEST_F(VistaScript, WriterFrameRangesAndNames) {
    const std::string still = R"([{"frame":0,"position":[0,1e-05,1e+06]}])";
    const struct {
        const char *file;
        int first, last;
        const char *script;
        const char *lines;
    } cases[] = {
        {"one.lws", 3, 3, "one.scr", "\t0,\t1e+006,\t1e-005,\t-0,\t-0,\t-0,\t\r\n"},
        {"still.lws", 0, 1, "still.scr",
         "\t0,\t1e+006,\t1e-005,\t-0,\t-0,\t-0,\t\r\n\t0,\t1e+006,\t1e-005,\t-0,\t-0,\t-0,\t(0)"
         "\r\n"},
        // A negative first frame is 65535 as an unsigned 16-bit number: header only.
        {"back.lws", -1, 1, "back.scr", ""},
        {"shot.take.lws", 0, 0, "shot.take.scr", "\t0,\t1e+006,\t1e-005,\t-0,\t-0,\t-0,\t\r\n"},
        {"nodot", 0, 0, "nodot.scr", "\t0,\t1e+006,\t1e-005,\t-0,\t-0,\t-0,\t\r\n"},
    };
    for (const auto &c : cases) {
        UseFlight((dir / c.file).string(), still, c.first, c.last);
        host->messages.clear();
        EXPECT_EQ(Run("Glimmerkit_VistaScriptWrite"), StatusOk) << c.file;
        EXPECT_EQ(Bytes(dir / c.script), std::string(Header) + c.lines) << c.file;
        EXPECT_EQ(LastMessage(), (std::vector<std::string>{"File written successfully."}));
    }
}

TEST_F(VistaScript, WriterFailures) {
    // A scene never saved, and a folder that does not exist.
    for (const std::string &file : {std::string(), (dir / "none" / "a.lws").string()}) {
        UseFlight(file, WorkedKeys, 0, 1);
        host->messages.clear();
        EXPECT_EQ(Run("Glimmerkit_VistaScriptWrite"), StatusOk);
        EXPECT_EQ(LastMessage(), (std::vector<std::string>{"Could not open file."}));
    }
    EXPECT_TRUE(fs::is_empty(dir));
    // Item info or scene info missing: status 2, nothing written, nothing shown.
    for (const char *service : {ServiceItemInfo, ServiceSceneInfo}) {
        UseFlight((dir / "a.lws").string(), WorkedKeys, 0, 1);
        host->messages.clear();
        host->Withdraw(service);
        EXPECT_EQ(Run("Glimmerkit_VistaScriptWrite"), StatusServiceMissing);
        EXPECT_TRUE(host->messages.empty());
        EXPECT_TRUE(fs::is_empty(dir));
    }
}

TEST_F(VistaScript, AWriteThatFailsLeavesTheOlderFiles) {
    // Files may grow to 16 bytes only: the files cannot be written whole (as on a full disk);
    // writing more fails instead of raising SIGXFSZ.
    WriteBytes(dir / "big.scr", "an older script");
    WriteBytes(dir / "old.scr", std::string(Header) + "\t1,\t2,\t3,\t4,\t5,\t6,\t\r\n");
    WriteBytes(dir / "old.mot", "an older motion");
    UseFlight((dir / "big.lws").string(), WorkedKeys, 0, 1);
    host->fileChoices = {(dir / "old.scr").string()};
    host->messages.clear();
    std::int32_t written = -1, read = -1;
    {
        const FileSizeLimit limit(16);
        ASSERT_TRUE(limit.set());
        written = Run("Glimmerkit_VistaScriptWrite");
        read = Run("Glimmerkit_VistaScriptRead");
    }
    EXPECT_EQ(written, StatusOk);
    EXPECT_EQ(host->messages.at(0).lines, (std::vector<std::string>{"Could not write file."}));
    EXPECT_EQ(read, StatusServiceMissing);  // the motion file could not be written
    EXPECT_EQ(Bytes(dir / "big.scr"), "an older script");
    EXPECT_EQ(Bytes(dir / "old.mot"), "an older motion");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3);
}

TEST_F(VistaScript, WriterReportsAFullDevice) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    // The script's name leads to /dev/full, which opens and refuses every byte; a device is
    // not a partial file, so it stays.
    fs::create_symlink("/dev/full", dir / "full.scr");
    UseFlight((dir / "full.lws").string(), WorkedKeys, 0, 1);
    EXPECT_EQ(Run("Glimmerkit_VistaScriptWrite"), StatusOk);
    EXPECT_EQ(LastMessage(), (std::vector<std::string>{"Could not write file."}));
    EXPECT_TRUE(fs::exists("/dev/full"));
    EXPECT_TRUE(fs::is_symlink(dir / "full.scr"));
}

TEST_F(VistaScript, ReaderMapsKeysBack) {
    WriteBytes(dir / "flight.scr", std::string(Header) +
                                       "\t0,\t0,\t0,\t-0,\t-0,\t-0,\t\r\n"
                                       "\t1,\t2,\t3,\t4,\t5,\t6,\t(3.7)\r\n"
                                       "\t1.5,\t-3,\t20,\t14.3239,\t-28.6479,\t-0,\t(99)\r\n");
    host->fileChoices = {(dir / "flight.scr").string()};
    EXPECT_EQ(Run("Glimmerkit_VistaScriptRead"), StatusOk);
    // x = c1, y = c3, z = c2, heading = -c5, pitch = -c6, bank = -c4; keys from frame 0.
    EXPECT_EQ(Bytes(dir / "flight.mot"),
              "LWMO\r\n1\r\n9\r\n3\r\n"
              "0 0 0 0 0 0\r\n1 1 1 0 0 0 0 0\r\n"
              "1 3 2 -5 -6 -4\r\n1 1 1 1 0 0 0 0\r\n"
              "1.5 20 -3 28.6479 0 -14.3239\r\n1 1 1 2 0 0 0 0\r\n");
    ASSERT_EQ(host->fileRequests.size(), 1u);
    EXPECT_EQ(host->fileRequests[0].title, "Choose VistaPro motion script");
    EXPECT_EQ(host->fileRequests[0].pattern, "*.scr");
    EXPECT_EQ(LastMessage(), (std::vector<std::string>{"Translation successful!  Output file:",
                                                       (dir / "flight.mot").string()}));
}

TEST_F(VistaScript, ReaderKeyCountFollowsLinesThatCanBeRead) {
    const std::string key = "\t1,\t2,\t3,\t4,\t5,\t6,\t\n";
    const struct {
        const char *what;
        std::string script;
        const char *count;
    } cases[] = {
        {"header only", "Vista Script File\n\tCameraX,\t(delta)\n", "0"},
        {"LF line ends", "Vista Script File\n\tCameraX,\t(delta)\n" + key + key, "2"},
        {"last line without line end",
         "Vista Script File\n\tCameraX\n" + key + "\t7,\t8,\t9,\t1,\t2,\t3,\t", "1"},
        {"unreadable line ends the keys",
         "Vista Script File\n\tCameraX\n" + key + "\t1,\tx,\t3,\t4,\t5,\t6,\t\n" + key, "1"},
        {"blank line counted as data", "Vista Script File\n\tCameraX\n" + key + "\n", "1"},
        // Numbers are decimal: a hexadecimal float or nan is unreadable.
        {"hexadecimal float ends the keys",
         "Vista Script File\n\tCameraX\n" + key + "\t1,\t0x1p3,\t3,\t4,\t5,\t6,\t\n" + key, "1"},
        {"nan ends the keys",
         "Vista Script File\n\tCameraX\n" + key + "\tnan,\t2,\t3,\t4,\t5,\t6,\t\n" + key, "1"},
    };
    for (const auto &c : cases) {
        WriteBytes(dir / "s.scr", c.script);
        host->fileChoices = {(dir / "s.scr").string()};
        EXPECT_EQ(Run("Glimmerkit_VistaScriptRead"), StatusOk) << c.what;
        const std::string motion = Bytes(dir / "s.mot");
        EXPECT_EQ(motion.substr(0, 15), std::string("LWMO\r\n1\r\n9\r\n") + c.count + "\r\n")
            << c.what;
        // Two lines per key, each key complete.
        const std::size_t lines =
            static_cast<std::size_t>(std::count(motion.begin(), motion.end(), '\n'));
        EXPECT_EQ(lines, 4 + 2 * static_cast<std::size_t>(c.count[0] - '0')) << c.what;
    }
}

// A file that is no script (another first line than the format's, fewer than its two header
// lines, data lines of which none can be read) is left alone as one that cannot be opened: no
// motion file of no keys takes the place of a good one, and nothing is shown.
TEST_F(VistaScript, ReaderLeavesAFileThatIsNoScriptAlone) {
    const std::string good = "LWMO\r\n1\r\n9\r\n1\r\n1 3 2 -5 -6 -4\r\n1 1 1 0 0 0 0 0\r\n";
    const struct {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"fewer than two line ends", "Vista Script File"},
        // A picture's signature ends in two line ends: as many as a script's header.
        {"a picture's signature", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
        {"another first line", "Flight\n\tCameraX\n\t1,\t2,\t3,\t4,\t5,\t6,\t\n"},
        {"no data line that can be read", "Vista Script File\n\tCameraX\nthis is\nno flight\n"},
    };
    for (const auto &c : cases) {
        WriteBytes(dir / "s.mot", good);
        WriteBytes(dir / "s.png", c.bytes);
        host->messages.clear();
        host->fileChoices = {(dir / "s.png").string()};
        EXPECT_EQ(Run("Glimmerkit_VistaScriptRead"), StatusOk) << c.what;
        EXPECT_EQ(Bytes(dir / "s.mot"), good) << c.what;
        EXPECT_TRUE(host->messages.empty()) << c.what;
    }
}

TEST_F(VistaScript, ReaderOutcomes) {
    // Cancelled, and a script that cannot be opened: 0, nothing written or shown.
    EXPECT_EQ(Run("Glimmerkit_VistaScriptRead"), StatusOk);
    host->fileChoices = {(dir / "missing.scr").string()};
    EXPECT_EQ(Run("Glimmerkit_VistaScriptRead"), StatusOk);
    EXPECT_TRUE(host->messages.empty());
    EXPECT_TRUE(fs::is_empty(dir));

    // A name without a dot gets the extension after it.
    WriteBytes(dir / "plain", "Vista Script File\n\tCameraX\n");
    host->fileChoices = {(dir / "plain").string()};
    EXPECT_EQ(Run("Glimmerkit_VistaScriptRead"), StatusOk);
    EXPECT_EQ(Bytes(dir / "plain.mot"), "LWMO\r\n1\r\n9\r\n0\r\n");

    // The motion file cannot be made: 2, nothing shown.
    host->messages.clear();
    fs::create_directory(dir / "plain2.mot");
    WriteBytes(dir / "plain2.scr", "Vista Script File\n\tCameraX\n");
    host->fileChoices = {(dir / "plain2.scr").string()};
    EXPECT_EQ(Run("Glimmerkit_VistaScriptRead"), StatusServiceMissing);
    EXPECT_TRUE(host->messages.empty());

    for (const char *service : {ServiceFileRequest, ServiceMessages}) {
        host->Withdraw(service);
        EXPECT_EQ(Run("Glimmerkit_VistaScriptRead"), StatusServiceMissing);
    }
}

TEST_F(VistaScript, WriterThenReaderGivesWorldPositionsAndDegrees) {
    // The camera flies under a parent, so its world position is not its own.
    UseScene(R"({"scene":{"file":")" + (dir / "trip.lws").string() + R"(","fps":1,"lastFrame":2},
        "objects":[{"name":"Rig","position":[100,0,0]}],
        "cameras":[{"name":"Camera","parent":"Rig","keys":[
            {"frame":0,"position":[1,2,3],"rotation":[10,20,30]},
            {"frame":2,"position":[7,8,9.5],"rotation":[-40,0,90]}]}]})");
    EXPECT_EQ(Run("Glimmerkit_VistaScriptWrite"), StatusOk);
    host->fileChoices = {(dir / "trip.scr").string()};
    EXPECT_EQ(Run("Glimmerkit_VistaScriptRead"), StatusOk);
    // Frame 1 lies halfway: (4, 5, 6.25) and (-15, 10, 60).
    EXPECT_EQ(Bytes(dir / "trip.mot"),
              "LWMO\r\n1\r\n9\r\n3\r\n"
              "101 2 3 10 20 30\r\n1 1 1 0 0 0 0 0\r\n"
              "104 5 6.25 -15 10 60\r\n1 1 1 1 0 0 0 0\r\n"
              "107 8 9.5 -40 0 90\r\n1 1 1 2 0 0 0 0\r\n");
}
