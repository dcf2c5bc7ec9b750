// The Lighter through glimmerhost: shade with a scene of named lights, the panel's
// configuration files through --choose, and the panel snapshot.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wshadow"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

#include "standin/panels/panels.h"

namespace {

// Runs glimmerhost with the arguments (already quoted) and returns its standard output.
std::string Glimmerhost(const std::string &arguments, int *status = nullptr) {
    const std::string command =
        std::string("'") + GLIMMERHOST_FILE + "' " + arguments + " 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    std::array<char, 4096> buffer;
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe.get()))
        out.append(buffer.data(), n);
    const int code = pclose(pipe.release());
    if (status) *status = code;
    return out;
}

std::string TempFile(const std::string &name, const std::string &content = "") {
    const std::string path = testing::TempDir() + name;
    if (!content.empty()) std::ofstream(path, std::ios::binary) << content;
    return path;
}

}  // namespace

TEST(LighterCli, ShadeWithTagsAndExclusions) {
    // Distant lights along +Z hit the surface facing -Z straight on: each adds scale x colour.
    const std::string scene = TempFile("lighter_cli_scene.json", R"({
        "objects": [{"name": "Ball"}],
        "lights": [{"name": "KeyLight", "color": [1, 0, 0]}, {"name": "Key2", "color": [0, 1, 0]},
                   {"name": "BackFill", "color": [0, 0, 1]}],
        "scene": {"ambient": [0.1, 0.1, 0.1]}})");
    const std::string sample =
        R"({"object": "Ball", "normal": [0, 0, -1], "source": [0, 0, -1], "color": [1, 1, 1],
            "diffuse": 1, "roughness": 0.5})";
    const std::string row = "0 0 100 0 0 64 0 0 255 255 255 ";
    const struct {
        std::string record;
        std::array<double, 3> color;
    } cases[] = {
        // Key tags KeyLight and Key2 (scale 2); BackFill uses the default row; ambient 0.1.
        {"0 255 255 255 25 0 0 200 0 0 64 0 0 255 255 255 Key\n\n " + row + "\n\n " + row + "\n\n",
         {2.1, 2.1, 1.1}},
        // The exclusion 2 ends the walk at Key2.
        {"0 255 255 255 25 0 0 200 0 0 64 0 0 255 255 255 Key\n2\n " + row + "\n\n " + row + "\n\n",
         {2.1, 0.1, 0.1}},
        // The default exclusion skips BackFill.
        {"0 255 255 255 25 " + row + "\n\n " + row + "\n\n " + row + "\nFill\n", {1.1, 1.1, 0.1}},
    };
    for (const auto &c : cases) {
        // Single quotes keep the record's line feeds for the shell.
        const std::string out =
            Glimmerhost("shade '" + scene + "' --server Glimmerkit_Lighter --record '" + c.record +
                        "' --sample '" + sample + "'");
        const nlohmann::json result = nlohmann::json::parse(out);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(result["color"][i].get<double>(), c.color[i], 1e-9) << c.record;
        EXPECT_EQ(result["luminosity"], 1.0);
        EXPECT_EQ(result["flags"], 12);
    }
    std::remove(scene.c_str());
}

TEST(LighterCli, SaveThenLoadThroughChoose) {
    const std::string file = TempFile("lighter_cli.ltr");
    std::remove(file.c_str());
    const std::string out = Glimmerhost(
        "--choose '" + file + "' --choose '" + file +
        "' panel --server Glimmerkit_Lighter --set 'Light 2 Tag:=Rim light' --set 'Scale:[3]=250' "
        "--press Save --set 'Light 2 Tag:=x' --set 'Scale:[3]=1' --press Load");
    const nlohmann::json report = nlohmann::json::parse(out);
    const std::string row = "0 0 100 0 0 64 0 0 255 255 255 ";
    const std::string expected = "0 255 255 255 25 " + row + "\n\n " + row + "Rim light\n\n " +
                                 "0 0 250 0 0 64 0 0 255 255 255 \n\n";
    EXPECT_EQ(report["records"][0], expected);
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.size(), expected.size() + 6);  // six lines, each ending in CR LF
    std::remove(file.c_str());
}

TEST(LighterCli, SnapshotShowsTheSwatch) {
    const std::string png = TempFile("lighter_cli.png");
    std::remove(png.c_str());
    int status = -1;
    Glimmerhost(
        "panel --server Glimmerkit_Lighter --set Checkers=1 --press Preview: --cancel "
        "--snapshot '" +
            png + "'",
        &status);
    ASSERT_EQ(status, 0);
    int width = 0, height = 0, channels = 0;
    std::unique_ptr<unsigned char, void (*)(void *)> pixels(
        stbi_load(png.c_str(), &width, &height, &channels, 3), stbi_image_free);
    ASSERT_NE(pixels, nullptr);
    // The swatch starts after the label of "Preview:" at (10, 430), below a title band of 20;
    // the picture is scaled by 2.
    const auto at = [&](int i, int j) {
        const int x = (10 + TextWidth("Preview:") + i) * 2, y = (430 + 20 + j) * 2;
        const unsigned char *p = pixels.get() + (static_cast<std::size_t>(y) * width + x) * 3;
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(at(0, 0), (std::array<int, 3>{200, 200, 200}));
    EXPECT_EQ(at(5, 0), (std::array<int, 3>{100, 100, 100}));
    EXPECT_EQ(at(24, 24), (std::array<int, 3>{147, 147, 147}));  // 0.57735 + 0.00050 highlight
    EXPECT_EQ(at(34, 34), (std::array<int, 3>{0, 0, 0}));
    std::remove(png.c_str());

    // A snapshot that cannot be written is an error.
    Glimmerhost("panel --server Glimmerkit_Lighter --snapshot /no/such/dir/x.png", &status);
    EXPECT_NE(status, 0);
}
