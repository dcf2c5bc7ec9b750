// File names as the module builds them, with '\' between folders, opened on this platform;
// relative names taken from the scene file's folder, wherever glimmerhost runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/cli_test.h"

namespace fs = std::filesystem;
using nlohmann::json;

TEST(HostPaths, ReplacementPathWithABackslashFromTheScenesFolder) {
    // The panel ends the path with '\': "objs\" + "drop" + "001" + ".obj".
    const fs::path folder = fs::path(testing::TempDir()) / "host_paths";
    fs::remove_all(folder);
    fs::create_directories(folder / "objs");
    fs::copy_file(TestData("../../examples/objects/shape001.obj"), folder / "objs" / "drop001.obj");
    const std::string scene = (folder / "scene.json").string();
    std::ofstream(scene) << R"({"scene": {"width": 8, "height": 8},
        "cameras": [{"name": "Camera", "position": [0, 0, -5]}],
        "objects": [{"name": "Control", "position": [0, 1, 0]},
                    {"name": "Drop", "replacement": {"server": "Glimmerkit_ObjectReplace",
                     "records": ["objs\\", "drop", ".obj", "Control", "1 3 0 0"]}}]})";

    // glimmerhost runs in the test's own directory, not the scene's.
    const CommandResult motion = RunGlimmerhost({"motion", scene});
    ASSERT_EQ(motion.status, 0) << motion.err;
    std::istringstream lines(motion.out);
    std::string line;
    std::getline(lines, line);
    std::getline(lines, line);
    EXPECT_EQ(json::parse(line)["replacement"], "objs\\drop001.obj");  // as the module built it

    // The render loads it: a file that cannot be read would print a warning.
    const std::string out = (folder / "out.png").string();
    const CommandResult render = RunGlimmerhost({"render", scene, "-o", out, "--quiet"});
    EXPECT_EQ(render.status, 0) << render.err;
    EXPECT_EQ(render.err, "");
    fs::remove_all(folder);
}
