#include "standin/scene/scene.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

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

// Motion held at a time (a frame's pixels) is the keys' motion at that time; other times, a copy
// of the scene and the scene once released work it out afresh, overrides included.
TEST(SceneMotion, HeldMotionIsTheKeysAtThatTimeOnly) {
    Scene scene = Scene::FromJson(R"({"scene": {"fps": 25},
        "objects": [{"name": "Ball", "keys": [{"frame": 7, "position": [0, 2, 0]},
                                              {"frame": 14, "position": [3, 0, 0]}]}]})");
    const SceneItem &ball = scene.Items(ItemKindObject)[0];
    const double halfway = 10.5 / 25.0;
    MotionKey moved;
    moved.position = {9, 9, 9};
    {
        const HeldMotionScope held(scene, halfway);
        const Vec3 between = scene.OwnMotion(ball, halfway).position;
        EXPECT_DOUBLE_EQ(between[0], 1.5);
        EXPECT_DOUBLE_EQ(between[1], 1.0);
        EXPECT_EQ(scene.OwnMotion(ball, 14 / 25.0).position, (Vec3{3, 0, 0}));
        Scene copy = scene;
        copy.motionOverrides[ball.id] = moved;
        EXPECT_EQ(copy.OwnMotion(copy.Items(ItemKindObject)[0], halfway).position, moved.position);
    }
    scene.motionOverrides[ball.id] = moved;
    EXPECT_EQ(scene.OwnMotion(ball, halfway).position, moved.position);
}

// A parent chain of any length works (each item 1 unit along X from its parent); only a chain
// that comes back to itself is refused.
TEST(SceneParents, ChainsOfAnyDepthWithoutACycle) {
    const int depth = 300;
    nlohmann::json objects = nlohmann::json::array();
    for (int i = 0; i < depth; ++i) {
        nlohmann::json item = {{"name", "N" + std::to_string(i)}, {"position", {1, 0, 0}}};
        if (i > 0) item["parent"] = "N" + std::to_string(i - 1);
        objects.push_back(item);
    }
    const Scene scene = Scene::FromJson(nlohmann::json{{"objects", objects}}.dump());
    const SceneItem &deepest = scene.Items(ItemKindObject).back();
    EXPECT_EQ(scene.WorldPosition(deepest, 0), (Vec3{double(depth), 0, 0}));

    for (const char *cycle :
         {R"({"objects": [{"name": "A", "parent": "A"}]})",
          R"({"objects": [{"name": "A", "parent": "C"}, {"name": "B", "parent": "A"},
                          {"name": "C", "parent": "B"}, {"name": "D", "parent": "C"}]})"}) {
        try {
            Scene::FromJson(cycle);
            ADD_FAILURE() << cycle;
        } catch (const SceneError &e) {
            EXPECT_NE(std::string(e.what()).find("parents form a cycle"), std::string::npos);
        }
    }
}

// A key given twice in one object is refused at its place, rather than the last one taken.
TEST(SceneReader, RefusesKeysGivenTwiceAndLightsBeyondSinglePrecision) {
    const struct {
        const char *json;
        const char *message;
    } cases[] = {
        {R"({"objects": [], "objects": []})", "\"objects\" is given twice"},
        {R"({"scene": {"fps": 25, "fps": 30}})", "scene: \"fps\" is given twice"},
        {R"({"objects": [{"name": "A"}, {"name": "B", "mesh": {"file": "a.obj", "file": "b.obj"}}]})",
         "objects[1].mesh: \"file\" is given twice"},
        {R"({"lights": [{"name": "L", "keys": [{}, {"frame": 1, "frame": 2}]}]})",
         "lights[0].keys[1]: \"frame\" is given twice"},
        {R"({"lights": [{"name": "L", "intensity": 1e308}]})",
         "lights[0].intensity: must lie within single precision (±3.40282e+38)"},
    };
    for (const auto &c : cases) {
        try {
            Scene::FromJson(c.json);
            ADD_FAILURE() << c.json;
        } catch (const SceneError &e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.json;
        }
    }
    // The same key in different objects is no repetition.
    EXPECT_NO_THROW(Scene::FromJson(R"({"objects": [{"name": "A"}, {"name": "B"}]})"));
}
