// The documentation's pictures are what the tools' example scenes render today: a picture that
// a change of the code has made stale fails here (scripts/docs-pictures renders them again).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/cli_test.h"
#include "standin/io/image_input.h"
#include "standin/io/image_output.h"

namespace {
const std::string Examples = TestData("../../examples/tools/");
const std::string Pictures = TestData("../../docs/content/OnlineDocs/Glimmerkit/images/");

// The share of pixels whose channels differ by more than 8 between two frames of one size. A
// few edge pixels may differ where the ray tracer takes another code path on another
// processor; a stale picture differs over a whole object or the whole frame.
double DifferingShare(const Frame &a, const Frame &b) {
    std::size_t differing = 0;
    for (std::size_t i = 0; i < a.pixels.size(); i += 4) {
        for (std::size_t c = 0; c < 4; ++c) {
            if (std::abs(int(a.pixels[i + c]) - int(b.pixels[i + c])) > 8) {
                ++differing;
                break;
            }
        }
    }
    return static_cast<double>(differing) / (a.pixels.size() / 4);
}
}  // namespace

TEST(DocPictures, EveryPictureIsWhatItsExampleRendersToday) {
    const struct {
        const char *scene;
        std::vector<const char *> pictures;  // frame by frame for the animated ones
    } examples[] = {
        {"brightness_contrast", {"brightness_contrast"}},
        {"fresnel", {"fresnel"}},
        {"fts_view_front", {"fts_view_front"}},
        {"fts_view_side", {"fts_view_side"}},
        {"fts_view_top", {"fts_view_top"}},
        {"lighter", {"lighter"}},
        {"object_replace", {"object_replace-1", "object_replace-2", "object_replace-3"}},
        {"parent_object", {"parent_object-0", "parent_object-1", "parent_object-2"}},
        {"pencil", {"pencil"}},
        {"plain", {"plain"}},
        {"qtvr_panorama", {"qtvr_panorama"}},
        {"roderor", {"roderor"}},
        {"roderor_alpha", {"roderor_alpha"}},
        {"shadow_blend", {"shadow_blend"}},
        {"soft_reflections", {"soft_reflections"}},
        {"video_lines", {"video_lines"}},
        {"video_noise", {"video_noise"}},
    };
    for (const auto &example : examples) {
        const bool animated = example.pictures.size() > 1;
        const std::string out =
            testing::TempDir() + "doc_picture_" + example.scene + (animated ? "-%d.png" : ".png");
        const CommandResult r =
            RunGlimmerhost({"render", Examples + example.scene + ".json", "-o", out, "--quiet"});
        ASSERT_EQ(r.status, 0) << example.scene << ": " << r.err;
        for (std::size_t i = 0; i < example.pictures.size(); ++i) {
            std::string rendered = out;
            if (animated) {
                const std::string frame(example.pictures[i]);
                rendered.replace(rendered.find("%d"), 2, frame.substr(frame.rfind('-') + 1));
            }
            const Frame now = ReadImage(rendered);
            const Frame kept = ReadImage(Pictures + example.pictures[i] + ".png");
            std::remove(rendered.c_str());
            ASSERT_EQ(now.width, kept.width) << example.pictures[i];
            ASSERT_EQ(now.height, kept.height) << example.pictures[i];
            EXPECT_LT(DifferingShare(now, kept), 0.01)
                << example.pictures[i] << ".png is stale: run scripts/docs-pictures";
        }
    }
}
