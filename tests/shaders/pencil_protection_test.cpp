#include "shaders/pencil_protection.h"

#include <gtest/gtest.h>

#include <cstring>

#include "shaders/pencil_scratch.h"
#include "support/frame_runner.h"
#include "support/test_host.h"

namespace {
constexpr char SmallScene[] =
    R"({"scene": {"width": 4, "height": 3}, "objects": [{"name": "Paper"}, {"name": "Cover"}]})";

class PencilProtection : public HostTest {
protected:
    PencilProtection() {
        UseScene(SmallScene);
        paper = host->scene.FindByName(ItemKindObject, "Paper")->id;
        cover = host->scene.FindByName(ItemKindObject, "Cover")->id;
        pencilInstance = pencil.Create();
        protectionInstance = protection.Create();
    }
    ~PencilProtection() override {
        pencil.Destroy(pencilInstance);
        protection.Destroy(protectionInstance);
    }

    // A sample of an object at (x, y) whose diffuse value is `diffuse`.
    static ShadingSample Sample(ItemId object, std::int32_t x, std::int32_t y, double diffuse) {
        ShadingSample s{};
        s.pixelX = x;
        s.pixelY = y;
        s.object = object;
        s.diffuse = diffuse;
        s.color[0] = 0.25;
        return s;
    }

    bool HasBlock() const { return host->renderMemory.count(PencilScratchName) != 0; }
    const unsigned char *RecordAt(std::int32_t x, std::int32_t y) {
        return host->renderMemory.at(PencilScratchName).data() + (y * 4 + x) * 16;
    }

    Handler pencil = HandlerOf("ShaderHandler", "Glimmerkit_PencilShader");
    Handler protection = HandlerOf("ShaderHandler", "Glimmerkit_PencilProtection");
    Handler filter = HandlerOf("ImageFilterHandler", "Glimmerkit_PencilShader");
    Instance pencilInstance = nullptr;
    Instance protectionInstance = nullptr;
    ItemId paper = 0, cover = 0;
};

bool AllZero(const unsigned char *bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (bytes[i] != 0) return false;
    }
    return true;
}
}  // namespace

TEST_F(PencilProtection, BlanksTheRecordOfAPencilledPixel) {
    pencil.Init(pencilInstance);
    protection.Init(protectionInstance);
    ShadingSample drawn = Sample(paper, 2, 1, 0.0);
    pencil.Evaluate(pencilInstance, drawn);
    ASSERT_EQ(RecordAt(2, 1)[0], 255);

    ShadingSample covered = Sample(cover, 2, 1, 0.5);
    const ShadingSample before = covered;
    protection.Evaluate(protectionInstance, covered);
    EXPECT_TRUE(AllZero(RecordAt(2, 1), 16));
    EXPECT_EQ(std::memcmp(&covered, &before, sizeof covered), 0);
    EXPECT_EQ(protection.Flags(protectionInstance), 0u);
    EXPECT_EQ(protection.Description(protectionInstance), "Glimmerkit - Pencil Shader Protection");
    EXPECT_EQ(protection.Save(protectionInstance), std::vector<std::string>{});
}

TEST_F(PencilProtection, DoesNothingWithoutABlockOrOutsideIt) {
    protection.Init(protectionInstance);
    ShadingSample first = Sample(cover, 0, 0, 0.5);
    protection.Evaluate(protectionInstance, first);
    EXPECT_FALSE(HasBlock());

    // Pixels outside the frame, or past the end of a block made for a smaller render (5 x 1),
    // are left alone.
    host->scene.settings.width = 5;
    host->scene.settings.height = 1;
    pencil.Init(pencilInstance);
    for (std::int32_t x = 0; x < 5; ++x) {
        ShadingSample s = Sample(paper, x, 0, 0.5);
        pencil.Evaluate(pencilInstance, s);
    }
    const std::vector<unsigned char> written = host->renderMemory.at(PencilScratchName);
    ASSERT_EQ(written.size(), 5u * 16u);
    for (const auto &[x, y] : {std::pair{4, 0}, {-1, 0}, {0, 3}, {1, 1}}) {
        ShadingSample s = Sample(cover, x, y, 0.5);
        protection.Evaluate(protectionInstance, s);
    }
    EXPECT_EQ(host->renderMemory.at(PencilScratchName), written);

    // Nor is a block of that name that the pencil surface did not make.
    host->renderMemory[PencilScratchName] = std::vector<unsigned char>(12 * 16, 0xCD);
    ShadingSample inside = Sample(cover, 0, 0, 0.5);
    protection.Evaluate(protectionInstance, inside);
    EXPECT_EQ(host->renderMemory.at(PencilScratchName), std::vector<unsigned char>(12 * 16, 0xCD));

    // Objects outside the scene and missing services blank nothing either.
    ShadingSample stranger = Sample(cover + 100, 0, 0, 0.5);
    protection.Evaluate(protectionInstance, stranger);
    host->Withdraw(ServiceItemInfo);
    ShadingSample unchecked = Sample(cover, 0, 0, 0.5);
    protection.Evaluate(protectionInstance, unchecked);
    EXPECT_EQ(RecordAt(0, 0)[1], 0xCD);
}

TEST_F(PencilProtection, CopyTakesTheFrameSize) {
    protection.Init(protectionInstance);
    Instance target = protection.Create();
    OwnedInstance owned(protection, target);
    protection.Copy(protectionInstance, target);
    const auto *copied = static_cast<const PencilProtectionInstance *>(target);
    EXPECT_EQ(copied->frameWidth, 4);
    EXPECT_EQ(copied->frameHeight, 3);
}

// A whole 4 x 3 frame: rendered grey 128 in row 0 and grey 64 below, alpha 10 x + y.
// Diffuse 0 gives v = 255, 0.5 gives 127, 0.25 gives 191, 1 gives 0. With black lines:
// grey 128: v 255 -> 32 (T = 0.50196), v 127 -> T above 1, unchanged;
// grey 64:  v 255 -> 64 x 0.25098 = 16.06, then 4.02; v 127 -> T = 0.75294: 48.19, 36.14;
//           v 191 -> T = 0.25098 + 0.25098: 32.13, then 16.06.
TEST_F(PencilProtection, WholeFrameThroughShadersThenFilter) {
    Instance filterInstance = filter.Create();
    OwnedInstance ownedFilter(filter, filterInstance);
    FrameRunner runner({{&pencil, pencilInstance}, {&protection, protectionInstance}},
                       {{&filter, filterInstance}});

    Frame rendered(4, 3);
    for (std::int32_t y = 0; y < 3; ++y) {
        for (std::int32_t x = 0; x < 4; ++x) {
            std::uint8_t *p = rendered.At(x, y);
            p[0] = p[1] = p[2] = y == 0 ? 128 : 64;
            p[3] = static_cast<std::uint8_t>(10 * x + y);
        }
    }
    const std::size_t Pencil = 0, Protect = 1;
    std::vector<SurfaceSample> samples = {
        {Protect, Sample(cover, 3, 0, 0.5)},  // before any pencil sample: no block yet
        {Pencil, Sample(paper, 0, 0, 0.0)},  {Pencil, Sample(paper, 1, 0, 0.5)},
        {Pencil, Sample(paper, 2, 0, 1.0)},  {Pencil, Sample(paper, 0, 1, 0.0)},
        {Protect, Sample(cover, 0, 1, 0.5)},  // protected after the pencil: unchanged
        {Pencil, Sample(paper, 1, 1, 0.5)},  {Protect, Sample(cover, 2, 1, 0.5)},
        {Pencil, Sample(paper, 3, 1, 0.0)},  {Pencil, Sample(paper, 0, 2, 0.5)},
        {Pencil, Sample(paper, 0, 2, 0.25)},  // the last sample at a pixel wins
    };

    runner.BeginRender();
    const Frame out = runner.RunFrame(0, 0.0, samples, rendered);
    const int expected[3][4] = {{32, 128, 128, 128}, {64, 36, 64, 4}, {16, 64, 64, 64}};
    for (std::int32_t y = 0; y < 3; ++y) {
        for (std::int32_t x = 0; x < 4; ++x) {
            const std::uint8_t *p = out.At(x, y);
            EXPECT_EQ(p[0], expected[y][x]) << x << "," << y;
            EXPECT_EQ(p[1], expected[y][x]) << x << "," << y;
            EXPECT_EQ(p[2], expected[y][x]) << x << "," << y;
            EXPECT_EQ(p[3], 10 * x + y) << x << "," << y;
        }
    }
    // Pencil samples render at the nominal value; protected ones keep theirs.
    EXPECT_EQ(samples[1].sample.diffuse, 1.0);
    EXPECT_EQ(samples[5].sample.diffuse, 0.5);
    ASSERT_EQ(runner.filterProgress().size(), 1u);
    EXPECT_EQ(runner.filterProgress()[0].total, 3u);

    // The next frame without pencil samples: the cleared block leaves the image as rendered.
    std::vector<SurfaceSample> none;
    EXPECT_EQ(runner.RunFrame(1, 1.0 / 30, none, rendered).pixels, rendered.pixels);
    runner.EndRender();

    std::vector<SurfaceSample> stray = {{2, Sample(paper, 0, 0, 0.0)}};
    EXPECT_THROW(runner.RunFrame(2, 2.0 / 30, stray, rendered), HostError);
}
