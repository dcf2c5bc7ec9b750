#include "standin/scene/scene.h"

#include <gtest/gtest.h>

// At a key's frame the value is the key's value: 7 / 25 * 25 is 7.000000000000001 in doubles,
// so frames and times must not be mixed.
TEST(SceneMotion, AKeysFrameGivesExactlyTheKeysValue) {
    const Scene scene = Scene::FromJson(R"({"scene": {"fps": 25},
        "objects": [{"name": "Ball", "keys": [{"frame": 0, "position": [0, 0, 0]},
                                              {"frame": 7, "position": [1.5e-5, 2, 0]},
                                              {"frame": 14, "position": [3, 0, 0]}]}]})");
    const SceneItem &ball = scene.Items(ItemKindObject)[0];
    for (int frame : {0, 7, 14}) {
        const double time = frame / 25.0;  // as render and motion work it out
        const Vec3 expected = frame == 0   ? Vec3{0, 0, 0}
                              : frame == 7 ? Vec3{1.5e-5, 2, 0}
                                           : Vec3{3, 0, 0};
        EXPECT_EQ(scene.OwnMotion(ball, time).position, expected) << frame;
    }
    // Halfway between the keys at 7 and 14 (frame 10.5): 2 + (0 - 2) / 2 = 1.
    EXPECT_DOUBLE_EQ(scene.OwnMotion(ball, 10.5 / 25.0).position[1], 1.0);
}
