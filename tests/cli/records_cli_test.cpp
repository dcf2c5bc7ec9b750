// Records are bytes: glimmerhost prints each byte as the character of the same code point and
// reads back exactly what it printed, on the command line and in a scene file.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/cli_test.h"
#include "standin/module/records.h"
#include "support/test_host.h"

using nlohmann::json;

namespace {
// Bytes first to last, as a record.
std::string ByteRun(int first, int last) {
    std::string bytes;
    for (int b = first; b <= last; ++b) bytes += static_cast<char>(b);
    return bytes;
}

class RecordBytes : public HostTest {};
}  // namespace

TEST(RecordText, EachByteIsTheCharacterOfTheSameCodePoint) {
    // 0xE9 is U+00E9, written in UTF-8 as C3 A9; 0x80 is U+0080, C2 80.
    EXPECT_EQ(BytesAsText("a\xE9\x80"), "a\xC3\xA9\xC2\x80");
    std::string bytes, problem;
    ASSERT_TRUE(BytesFromText("a\xC3\xA9\xC2\x80", bytes, problem)) << problem;
    EXPECT_EQ(bytes, "a\xE9\x80");

    // Characters that stand for no byte, and text that is not UTF-8.
    for (const std::string &bad : std::vector<std::string>{"\xC4\x80", "\xE2\x82\xAC", "\xFF",
                                                           "\xC3", std::string(1, '\0')}) {
        EXPECT_FALSE(BytesFromText(bad, bytes, problem)) << bad;
        EXPECT_FALSE(problem.empty());
    }
}

TEST_F(RecordBytes, EveryByteSurvivesPanelSceneLoadAndSave) {
    // Object replacement keeps its prefix and suffix as the text they were given.
    const std::string low = ByteRun(1, 127), high = ByteRun(128, 255);
    const CommandResult panel =
        RunGlimmerhost({"panel", "--server", "Glimmerkit_ObjectReplace", "--record", "dir\\",
                        "--record", BytesAsText(low), "--record", BytesAsText(high)});
    ASSERT_EQ(panel.status, 0) << panel.err;
    EXPECT_NE(panel.out.find("\\u00ff"), std::string::npos);  // printed as the escape
    const json printed = json::parse(panel.out)["records"];
    ASSERT_EQ(printed.size(), 5u);

    // The printed records, pasted into a scene, load into an instance that saves them again.
    UseScene(R"({"objects": [{"name": "Drop", "replacement": {"server":
        "Glimmerkit_ObjectReplace", "records": )" +
             printed.dump() + "}}]}");
    const std::vector<std::string> &records =
        host->scene.Items(ItemKindObject)[0].replacement->records;
    EXPECT_EQ(records[1], low);
    EXPECT_EQ(records[2], high);
    Handler handler = HandlerOf("ObjReplacementHandler", "Glimmerkit_ObjectReplace");
    const Instance instance = handler.Create();
    OwnedInstance owned(handler, instance);
    handler.Load(instance, records);
    const std::vector<std::string> saved = handler.Save(instance);
    ASSERT_EQ(saved.size(), 5u);
    EXPECT_EQ(saved[1], low);
    EXPECT_EQ(saved[2], high);
}

TEST(RecordBytesCli, ColoursWithHighChannelsPrintAndReadBack) {
    const CommandResult set = RunGlimmerhost({"panel", "--server", "Glimmerkit_PencilShader",
                                              "--set", "Highlight line color:=255,255,255"});
    ASSERT_EQ(set.status, 0) << set.err;
    const json records = json::parse(set.out)["records"];

    // The printed records given back unchanged show the same colour in the panel.
    std::vector<std::string> arguments{"panel", "--server", "Glimmerkit_PencilShader"};
    for (const json &record : records) {
        arguments.push_back("--record");
        arguments.push_back(record.get<std::string>());
    }
    const CommandResult again = RunGlimmerhost(arguments);
    ASSERT_EQ(again.status, 0) << again.err;
    const json report = json::parse(again.out);
    EXPECT_EQ(report["records"], records);
    for (const json &control : report["controls"]) {
        if (control["label"] == "Highlight line color:") {
            EXPECT_EQ(control["value"], json::parse("[255, 255, 255]"));
        }
    }
}
