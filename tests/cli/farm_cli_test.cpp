// glimmerhost farm refuses bad input with one line and status 2 before it submits anything.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "cli/cli_test.h"
#include "support/temp_folder.h"

namespace {
// SLURM_CONF set to the value while it lives, as before afterwards.
class SlurmConf {
public:
    explicit SlurmConf(const std::string &value) {
        if (const char *old = std::getenv("SLURM_CONF")) previous_ = old;
        setenv("SLURM_CONF", value.c_str(), 1);
    }
    ~SlurmConf() {
        if (previous_.empty()) {
            unsetenv("SLURM_CONF");
        } else {
            setenv("SLURM_CONF", previous_.c_str(), 1);
        }
    }

private:
    std::string previous_;
};
}  // namespace

TEST(FarmCli, BadInputIsOneLineAndNothingIsSubmitted) {
    TempFolder folder("farm_cli_");
    // No cluster can be reached: a slip that got past the checks would fail differently.
    SlurmConf conf(folder.File("no-such-slurm.conf"));
    const std::string scene = TestData("farm_scene.json");
    const std::string out = folder.File("f%04d.png");
    struct Case {
        std::vector<std::string> arguments;
        std::string said;
    } cases[] = {
        {{"farm", "render", scene, "-o", out, "--chunk", "0"}, "--chunk 0: a chunk holds"},
        {{"farm", "render", scene, "-o", folder.File("f.png")}, "put %04d in the name"},
        {{"farm", "render", scene, "-o", folder.File("missing/f%04d.png")}, "cannot be written"},
        {{"farm", "render", scene, "-o", out}, "no Slurm cluster reachable: "},
        {{"farm", "filter", folder.File("in%04d.png"), out, "--frames", "0-3", "--server",
          "Glimmerkit_VideoNoise"},
         "no such file to read"},
    };
    for (const Case &c : cases) {
        const CommandResult r = RunGlimmerhost(c.arguments);
        SCOPED_TRACE(c.said);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(LineCount(r.err), 1) << r.err;
        EXPECT_EQ(r.err.rfind("glimmerhost: error: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(folder.File("f.farm")));
    }
    // The way to a cluster is named.
    EXPECT_NE(RunGlimmerhost(cases[3].arguments).err.find("scripts/slurm-local start"),
              std::string::npos);
}

TEST(FarmCli, StatusOfAFolderWithoutAJobSaysSo) {
    TempFolder folder("farm_cli_");
    const CommandResult r = RunGlimmerhost({"farm", "status", folder.path().string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("no farm job here"), std::string::npos) << r.err;
}
