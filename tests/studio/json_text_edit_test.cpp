// Edits of commented JSON text: each changes only the characters it must, so that comments,
// layout and untouched values stay as written.
#include "app/studio/json_text_edit.h"

#include <gtest/gtest.h>

using nlohmann::ordered_json;

namespace {
// A scene-like document: a comment before it, comments between members, a string that holds
// brackets, commas and comment markers, an inline object and a multi-line one.
const std::string Document = R"js(// head
{
  "scene": {"width": 64},  // size
  /* the tools */
  "filters": [
    {"server": "A", "records": ["1 [2], // 3 /* 4"]},
    {"server": "B"}
  ],
  "empty": []
}
)js";
}  // namespace

// Each case edits the same Document and compares the whole text, so a lost comment, a moved comma
// or changed indentation fails it as much as a wrong value.
TEST(JsonTextEdit, ChangesOnlyWhatItMust) {
    struct Case {
        const char *what;
        std::string edited, expected;
    };
    // A path names members by key and array elements by their index as a string: {"filters", "1"}
    // is the element with server B. To reach it an edit must pass the string in element 0, whose
    // brackets, comma and comment markers are text and not structure. The edits run while this
    // table is built, so one that throws ends the test before the first comparison.
    const Case cases[] = {
        {"a value replaced in place", SetMember(Document, {"scene"}, "width", 128),
         R"js(// head
{
  "scene": {"width": 128},  // size
  /* the tools */
  "filters": [
    {"server": "A", "records": ["1 [2], // 3 /* 4"]},
    {"server": "B"}
  ],
  "empty": []
}
)js"},
        {"a member added on the line of the last",
         SetMember(Document, {"filters", "1"}, "settings", ordered_json{{"Level (%)", 60}}),
         R"js(// head
{
  "scene": {"width": 64},  // size
  /* the tools */
  "filters": [
    {"server": "A", "records": ["1 [2], // 3 /* 4"]},
    {"server": "B", "settings": {"Level (%)": 60}}
  ],
  "empty": []
}
)js"},
        {"an element added on a line of its own",
         AppendElement(Document, {"filters"}, ordered_json{{"server", "C"}}),
         R"js(// head
{
  "scene": {"width": 64},  // size
  /* the tools */
  "filters": [
    {"server": "A", "records": ["1 [2], // 3 /* 4"]},
    {"server": "B"},
    {"server": "C"}
  ],
  "empty": []
}
)js"},
        {"an element added to an empty array", AppendElement(Document, {"empty"}, "x"),
         R"js(// head
{
  "scene": {"width": 64},  // size
  /* the tools */
  "filters": [
    {"server": "A", "records": ["1 [2], // 3 /* 4"]},
    {"server": "B"}
  ],
  "empty": ["x"]
}
)js"},
        {"the first element taken out", EraseElement(Document, {"filters"}, 0),
         R"js(// head
{
  "scene": {"width": 64},  // size
  /* the tools */
  "filters": [
    {"server": "B"}
  ],
  "empty": []
}
)js"},
        {"the last element taken out", EraseElement(Document, {"filters"}, 1),
         R"js(// head
{
  "scene": {"width": 64},  // size
  /* the tools */
  "filters": [
    {"server": "A", "records": ["1 [2], // 3 /* 4"]}
  ],
  "empty": []
}
)js"},
        {"a member taken out", EraseMember(Document, {"filters", "0"}, "records"),
         R"js(// head
{
  "scene": {"width": 64},  // size
  /* the tools */
  "filters": [
    {"server": "A"},
    {"server": "B"}
  ],
  "empty": []
}
)js"},
        {"two elements swapped", SwapElements(Document, {"filters"}, 1, 0),
         R"js(// head
{
  "scene": {"width": 64},  // size
  /* the tools */
  "filters": [
    {"server": "B"},
    {"server": "A", "records": ["1 [2], // 3 /* 4"]}
  ],
  "empty": []
}
)js"},
        {"an absent member leaves the text", EraseMember(Document, {"scene"}, "height"), Document},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.edited, c.expected) << c.what;
        // Whatever the edit, the text stays JSON with comments.
        EXPECT_NO_THROW(ordered_json::parse(c.edited, nullptr, true, true)) << c.what;
    }
}

// HasValue answers false for a path that leads nowhere, while the edits here throw JsonEditError.
// Taking out a missing member is no error: EraseMember above returns the text unchanged.
TEST(JsonTextEdit, RefusesPathsToNothing) {
    EXPECT_TRUE(HasValue(Document, {"filters", "1", "server"}));
    // Document has two filters, so index 2 is one past the last.
    EXPECT_FALSE(HasValue(Document, {"filters", "2"}));
    // The path goes on below the number 64, which has no members.
    EXPECT_FALSE(HasValue(Document, {"scene", "width", "x"}));
    EXPECT_THROW(SetMember(Document, {"filters"}, "x", 1), JsonEditError);  // an array
    EXPECT_THROW(EraseElement(Document, {"filters"}, 2), JsonEditError);
    // The array is closed by a brace, so it has no end at which 3 could be added.
    EXPECT_THROW(AppendElement("{\"a\": [1, 2}", {"a"}, 3), JsonEditError);
    // The empty path means the outermost value, but the unclosed comment runs to the end of the
    // text and leaves none to edit.
    EXPECT_THROW(SetMember("/* open", {}, "a", 1), JsonEditError);
}
