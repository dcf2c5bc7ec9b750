// glimmerhost run and motion, run as a program on the fixtures in tests/data.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "standin/io/image_input.h"

namespace {
namespace fs = std::filesystem;
using nlohmann::json;

struct Outcome {
    // Stays -1 when popen fails or the shell does not exit normally. An exit status lies between 0
    // and 255, so no status a test expects can match it.
    int status = -1;
    std::string out, err;
};

// Makes text one literal word for the shell, as labels such as "First object:" hold blanks. A
// single quote inside closes the quoting, is added escaped, and opens it again: it's becomes
// 'it'\''s'.
std::string Quote(const std::string &text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs glimmerhost in the fixtures folder with the arguments.
Outcome Host(const std::vector<std::string> &args) {
    // The process id keeps test programs that run side by side from sharing this file. Within one
    // program each call starts it afresh, because the shell's 2> empties it.
    const fs::path err =
        fs::temp_directory_path() / ("glimmer_cli_stderr_" + std::to_string(getpid()) + ".txt");
    // Bare names such as distance_scene.json are found from the fixtures folder. If cd fails, &&
    // keeps glimmerhost from running and the status is not 0.
    std::string command = "cd " + Quote(GLIMMER_TEST_DATA) + " && " + Quote(GLIMMERHOST_FILE);
    for (const std::string &arg : args) command += " " + Quote(arg);
    // popen hands over one stream only, so standard error goes through a file and standard output
    // stays pure JSON for the tests to parse.
    command += " 2>" + Quote(err.string());
    Outcome outcome;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return outcome;
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) outcome.out.append(buffer, n);
    // Waits for the command to end, so the error file is complete when it is read below. The pipe
    // has been read to its end by now; a program with much to print could otherwise block on a
    // full pipe.
    const int status = pclose(pipe);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(err);
    std::ostringstream text;
    text << in.rdbuf();
    outcome.err = text.str();
    return outcome;
}

// Reads output that holds one JSON value per line, as motion prints it. A line that is not JSON,
// an empty one included, makes parse throw and so fails the test.
std::vector<json> Lines(const std::string &text) {
    std::vector<json> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
    return lines;
}

// One error line and exit status 2.
void ExpectUsageError(const Outcome &o, const std::string &fragment) {
    EXPECT_EQ(o.status, 2) << o.err;
    // Bad input has to be refused before any part of a report is printed.
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    EXPECT_NE(o.err.find("glimmerhost: error: "), std::string::npos) << o.err;
    EXPECT_NE(o.err.find(fragment), std::string::npos) << o.err;
}
}  // namespace

// The frame by the panel's slider or by --frame, where the command evaluates the scene: the
// readouts measure at that frame either way.
TEST(RunCommand, DistancePanelPlayedByScript) {
    const fs::path snapshot = fs::temp_directory_path() / "glimmer_cli_distance.png";
    // A picture left by an earlier run must not satisfy the check at the end.
    fs::remove(snapshot);
    // The label keeps its trailing blank, as in the controls expected below, and the value follows
    // the "=". The second way sets no control, so there the slider has to take its 4 from --frame.
    const std::vector<std::vector<std::string>> frames = {
        {"--set", "Frame =4"}, {"--frame", "4", "--snapshot", snapshot.string()}};
    for (const std::vector<std::string> &frame : frames) {
        std::vector<std::string> arguments = {
            "run",   "distance_scene.json", "--server", "Glimmerkit_ObjectDistance",
            "--set", "First object:=A",     "--set",    "Second object:=B"};
        arguments.insert(arguments.end(), frame.begin(), frame.end());
        const Outcome o = Host(arguments);
        ASSERT_EQ(o.status, 0) << o.err;
        const json report = json::parse(o.out);
        EXPECT_EQ(report["status"], 0);
        EXPECT_EQ(report["messages"], json::array());
        ASSERT_EQ(report["panels"].size(), 1u);
        const json &panel = report["panels"][0];
        EXPECT_EQ(panel["title"], "Glimmerkit - Distance measurer");
        // A at (7, 4, 0) at frame 4, B at the origin.
        const std::vector<std::pair<std::string, json>> expected = {
            {"First object:", "A"},
            {"Second object:", "B"},
            {"Frame ", 4},
            {"Delta X (ob1 - ob2):", 7.0},
            {"Delta Y (ob1 - ob2):", 4.0},
            {"Delta Z (ob1 - ob2):", 0.0},
            {"Absolute distance:", std::sqrt(65.0)}};
        // Stops the test before the loop can index past the controls. They are compared by
        // position, so their order in the panel counts too.
        ASSERT_EQ(panel["controls"].size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(panel["controls"][i]["label"], expected[i].first);
            // Compared without tolerance: the distance is the root of 7*7 + 4*4 + 0*0 = 65, and
            // that double has to come through the JSON text unchanged.
            EXPECT_EQ(panel["controls"][i]["value"], expected[i].second) << expected[i].first;
        }
    }
    // --snapshot draws the panel as run left it, as panel --snapshot does.
    EXPECT_GT(ReadImage(snapshot.string()).width, 0);
    fs::remove(snapshot);
}

TEST(RunCommand, FileRequestsTakeChooseAnswers) {
    const fs::path dir = fs::temp_directory_path() / "glimmer_cli_run";
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "fly.scr", std::ios::binary)
        << "Vista Script File\r\n\tCameraX\r\n\t1,\t2,\t3,\t4,\t5,\t6,\t\r\n";
    // Here --choose stands before the command's name; the file tool cases below give it after the
    // name, and both have to work.
    const Outcome o = Host(
        {"--choose", (dir / "fly.scr").string(), "run", "--server", "Glimmerkit_VistaScriptRead"});
    ASSERT_EQ(o.status, 0) << o.err;
    const json report = json::parse(o.out);
    EXPECT_EQ(report["status"], 0);
    EXPECT_EQ(report["messages"][0]["lines"],
              json::array({"Translation successful!  Output file:", (dir / "fly.mot").string()}));
    EXPECT_EQ(report["panels"], json::array());
    std::ifstream motion(dir / "fly.mot", std::ios::binary);
    std::ostringstream bytes;
    bytes << motion.rdbuf();
    // The row 1 to 6 becomes 1 3 2 -5 -6 -4: the second and third numbers change places, and the
    // last three are negated, with the 5 moved to the front and the 4 to the end. The file is read
    // as binary so that its \r\n line ends are compared as well.
    EXPECT_EQ(bytes.str(), "LWMO\r\n1\r\n9\r\n1\r\n1 3 2 -5 -6 -4\r\n1 1 1 0 0 0 0 0\r\n");

    // No answer left: the requester is cancelled and nothing happens.
    const Outcome cancelled = Host({"run", "--server", "Glimmerkit_VistaScriptRead"});
    // A cancelled request is no failure: ToolFiles::NothingWritten counts only requests that were
    // answered.
    ASSERT_EQ(cancelled.status, 0) << cancelled.err;
    EXPECT_EQ(json::parse(cancelled.out)["messages"], json::array());
    fs::remove_all(dir);
}

// What a tool did with files, as the host sees it: the files it wrote are named, and where it
// wrote none the host says what it answered (status 3); a request for a file to read ("<",
// the Lighter's Load) and a command that answers no request write nothing by right.
TEST(RunCommand, FileToolsNameWhatTheyWroteAndFailWhenNothingWas) {
    const fs::path dir = fs::temp_directory_path() / "glimmer_cli_files";
    const std::string d = dir.string() + "/";
    const std::string goodMotion = "LWMO\r\n1\r\n9\r\n0\r\n";
    const std::string script = "Vista Script File\r\n\tCameraX\r\n\t1,\t2,\t3,\t4,\t5,\t6,\t\r\n";
    // Failures show in two forms. The reader and the Lighter were given a file name, so the text
    // names that answer (ToolFiles::NothingWritten). The writer reports "Could not open file."
    // itself, and the host adds in brackets what it knows of the scene's file
    // (ToolFiles::BesideSceneFile).
    const struct {
        const char *what;
        std::vector<std::string> arguments;
        int status;
        std::vector<std::string> written;  // in the report, on status 0
        std::string says;                  // on standard error, on status 3
    } cases[] = {
        {"reader",
         {"run", "--server", "Glimmerkit_VistaScriptRead", "--choose", d + "f.scr"},
         0,
         {d + "f.mot"},
         ""},
        {"reader given a picture",
         {"run", "--server", "Glimmerkit_VistaScriptRead", "--choose", d + "f.png"},
         3,
         {},
         "Glimmerkit_VistaScriptRead: the file request answered " + d +
             "f.png; no file was written"},
        {"Lighter saving",
         {"panel", "--server", "Glimmerkit_Lighter", "--press", "Save", "--choose", d + "x.ltr"},
         0,
         {d + "x.ltr"},
         ""},
        {"Lighter saving into a missing folder",
         {"panel", "--server", "Glimmerkit_Lighter", "--press", "Save", "--choose",
          d + "none/x.ltr"},
         3,
         {},
         "Glimmerkit_Lighter: the file request answered " + d + "none/x.ltr; no file was written"},
        {"Lighter loading",
         {"panel", "--server", "Glimmerkit_Lighter", "--press", "Load", "--choose", d + "f.scr"},
         0,
         {},
         ""},
        {"writer",
         {"run", d + "saved.json", "--server", "Glimmerkit_VistaScriptWrite"},
         0,
         {d + "s.scr"},
         ""},
        {"writer of a scene without a file",
         {"run", "--server", "Glimmerkit_VistaScriptWrite"},
         3,
         {},
         "reported: Could not open file. (the scene names no \"file\" for the tool to "
         "write beside)"},
        {"writer beside a missing folder",
         {"run", d + "lost.json", "--server", "Glimmerkit_VistaScriptWrite"},
         3,
         {},
         "reported: Could not open file. (no file was written beside the scene's file " + d +
             "none/s.lws)"},
    };
    for (const auto &c : cases) {
        // Each case starts from a new folder, so that a file written by the case before cannot
        // count as this one's.
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(dir / "f.scr", std::ios::binary) << script;
        fs::copy_file(fs::path(GLIMMER_TEST_DATA) / "filter_grey.png", dir / "f.png");
        std::ofstream(dir / "f.mot", std::ios::binary) << goodMotion;
        // The relative name is taken from the folder of the scene's JSON: s.lws here leads to
        // s.scr in the same folder. s.lws itself is never created; only its name matters.
        std::ofstream(dir / "saved.json") << R"({"scene": {"file": "s.lws"}})";
        // The folder "none" is not created, so there is nowhere to write beside this scene file.
        std::ofstream(dir / "lost.json") << R"({"scene": {"file": "none/s.lws"}})";
        // Where success is expected the reader has to make f.mot itself. In the failing cases the
        // file stays, to show that it is not touched.
        if (c.status == 0) fs::remove(dir / "f.mot");
        const Outcome o = Host(c.arguments);
        EXPECT_EQ(o.status, c.status) << c.what << "\n" << o.err;
        if (c.status == 0) {
            // The whole list is compared, so an unexpected extra file fails the case. Where
            // nothing is written, as when the Lighter loads, the report must hold an empty array
            // and not null.
            EXPECT_EQ(json::parse(o.out)["files"]["written"], json(c.written)) << c.what;
        } else {
            EXPECT_NE(o.err.find(c.says), std::string::npos) << c.what << "\n" << o.err;
            // The motion file beside the picture was left as it was.
            std::ifstream motion(dir / "f.mot", std::ios::binary);
            std::ostringstream bytes;
            bytes << motion.rdbuf();
            EXPECT_EQ(bytes.str(), goodMotion) << c.what;
        }
    }
    fs::remove_all(dir);
}

TEST(RunCommand, BadInputGivesOneErrorLine) {
    ExpectUsageError(Host({"run", "--server", "Glimmerkit_Nothing"}), "Glimmerkit_Nothing");
    // A server that exists but is of another class gets a message saying what it is, not that it
    // is unknown.
    ExpectUsageError(Host({"run", "--server", "Glimmerkit_Fresnel"}),
                     "\"Glimmerkit_Fresnel\" is a shader, not a generic command");
    ExpectUsageError(Host({"run", "distance_scene.json", "--server", "Glimmerkit_ObjectDistance",
                           "--set", "Third object:=A"}),
                     "Third object:");
    // An item the scene does not have: the scene's items of that kind are listed.
    ExpectUsageError(Host({"run", "distance_scene.json", "--server", "Glimmerkit_ObjectDistance",
                           "--set", "First object:=Nobody"}),
                     "\"Nobody\" is not a value for the LWListControl \"First object:\" (the "
                     "scene's objects: \"A\", \"B\"; (none) clears it)");
    // This command opens no panel, as the empty "panels" above shows, so a press that cannot be
    // played is an error and is not dropped silently.
    ExpectUsageError(Host({"run", "--server", "Glimmerkit_VistaScriptRead", "--press", "OK"}),
                     "no panel");
    ExpectUsageError(Host({"run", "missing.json", "--server", "Glimmerkit_AboutBox"}),
                     "missing.json");
}

TEST(MotionCommand, HandlersMoveAndReplaceObjects) {
    const Outcome o = Host({"motion", "motion_scene.json"});
    ASSERT_EQ(o.status, 0) << o.err;
    const std::vector<json> lines = Lines(o.out);
    // Three frames of four items: Control, Rider, Drop, Camera.
    ASSERT_EQ(lines.size(), 12u);
    // Lines go frame by frame, so an item's line is its place plus 4 times the frame: Rider,
    // second of the four, is at 1 + 4 = 5.
    const json &rider = lines[1 + 4 * 1];  // frame 1: Control at (10, 2, 0)
    EXPECT_EQ(rider["frame"], 1);
    EXPECT_EQ(rider["item"], "Rider");
    // Control's (10, 2, 0) plus an offset of (1, 2, 3).
    EXPECT_EQ(rider["position"], json::array({11.0, 4.0, 3.0}));
    // The angle may carry a rounding error; position and scale are compared exactly.
    EXPECT_NEAR(rider["rotation"][0].get<double>(), 90.0, 1e-12);
    EXPECT_EQ(rider["scale"], json::array({2.0, 2.0, 2.0}));
    // Rider's line lacks the key altogether, while Drop's keeps it with null when the file does
    // not exist.
    EXPECT_FALSE(rider.contains("replacement"));
    // Key order as documented.
    EXPECT_EQ(
        o.out.substr(0, o.out.find('\n')),
        R"({"frame":0,"item":"Control","position":[10.0,1.0,0.0],"rotation":[90.0,0.0,0.0],"scale":[1.0,1.0,1.0]})");
    // Control's Y is 1, 2, 3: drop001, drop002, then drop003, which does not exist.
    EXPECT_EQ(lines[2]["replacement"], "replace/drop001.lwo");
    // Drop is the third item, so its lines are 2, 6 and 10 for frames 0, 1 and 2.
    EXPECT_EQ(lines[6]["replacement"], "replace/drop002.lwo");
    EXPECT_EQ(lines[10]["item"], "Drop");
    EXPECT_TRUE(lines[10]["replacement"].is_null());
}

TEST(MotionCommand, FrameRange) {
    const Outcome o = Host({"motion", "motion_scene.json", "--frames", "2-3"});
    ASSERT_EQ(o.status, 0) << o.err;
    const std::vector<json> lines = Lines(o.out);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0]["frame"], 2);
    EXPECT_EQ(lines[7]["frame"], 3);
    // Past the last key the control stands still at (10, 3, 0).
    EXPECT_EQ(lines[5]["position"], json::array({11.0, 5.0, 3.0}));
}

TEST(MotionCommand, BadInputGivesOneErrorLine) {
    // A range that runs backwards, one without numbers, one without its end, and one whose first
    // number is too large for 32 bits.
    for (const char *frames : {"3-1", "a-b", "1-", "99999999999-1"}) {
        ExpectUsageError(Host({"motion", "motion_scene.json", "--frames", frames}), "--frames");
    }
    // The message gives the path to the faulty entry in the JSON, counted from zero: the first
    // handler of the first object.
    ExpectUsageError(Host({"motion", "motion_no_server.json"}),
                     "objects[0].motion[0]: missing \"server\"");
    ExpectUsageError(Host({"motion", "motion_unknown_server.json"}), "Glimmerkit_Nothing");
}

TEST(RunCommand, DistanceAgreesWithMotionAtTheFrame) {
    // The showcase's Moon follows Ball through a motion handler, 1.5 above and 0.6 in front:
    // at any frame the distance is sqrt(1.5^2 + 0.6^2), with the positions motion gives.
    const std::string showcase = std::string(GLIMMER_TEST_DATA) + "/../../examples/showcase.json";
    const Outcome motion = Host({"motion", showcase, "--frames", "2"});
    ASSERT_EQ(motion.status, 0) << motion.err;
    std::map<std::string, json> at;
    // Only one frame was asked for, so each item name stands for one position, whatever the order
    // of the lines.
    for (const json &line : Lines(motion.out)) at[line["item"]] = line["position"];
    const Outcome run =
        Host({"run", showcase, "--frame", "2", "--server", "Glimmerkit_ObjectDistance", "--set",
              "First object:=Ball", "--set", "Second object:=Moon", "--set", "Frame =2"});
    ASSERT_EQ(run.status, 0) << run.err;
    const json controls = json::parse(run.out)["panels"][0]["controls"];
    for (int axis = 0; axis < 3; ++axis) {
        // Controls 3 to 5 are the X, Y and Z deltas, after the two objects and the frame. Each is
        // first minus second, so Ball minus Moon, and must equal the difference of motion's
        // positions to the last bit.
        EXPECT_EQ(controls[3 + axis]["value"].get<double>(),
                  at["Ball"][axis].get<double>() - at["Moon"][axis].get<double>())
            << axis;
    }
    // The root of 2.25 + 0.36 = 2.61, about 1.6155. It needs a tolerance because the tool works
    // from the items' positions, whose subtraction may round.
    EXPECT_NEAR(controls[6]["value"].get<double>(), std::sqrt(1.5 * 1.5 + 0.6 * 0.6), 1e-12);
}
