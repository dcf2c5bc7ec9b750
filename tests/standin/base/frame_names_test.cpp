// Numbered file names: the name of a frame, the frames whose files exist, and frame lists for
// people.
#include "standin/base/frame_names.h"

#include <gtest/gtest.h>

#include <fstream>

#include "standin/base/user_error.h"
#include "support/temp_folder.h"

// Checks the round trip between frame numbers and file names: Parse turns a pattern into a
// FrameNames or nothing, Path writes one frame's name, and Existing goes the other way, from the
// files in a folder back to numbers. FrameRangesText then shortens such numbers for people.
TEST(FrameNames, NameOfAFrameAsPrintfWritesIt) {
    const struct {
        const char *pattern;
        std::int32_t frame;
        const char *name;
    } cases[] = {
        {"in_%04d.tga", 12, "in_0012.tga"},  {"in_%04d.tga", 123456, "in_123456.tga"},
        {"in_%04d.tga", -1, "in_-001.tga"},  {"f%d.png", 7, "f7.png"},
        {"a/%3d/b.png", 5, "a/005/b.png"},   {"%02d", 0, "00"},
        {"50%_%04d.png", 2, "50%_0002.png"},
    };
    // The width is a minimum that counts the minus sign, so -1 under %04d gives -001, and 123456
    // keeps all its digits. Here %3d pads with zeros too, where printf would put spaces.
    for (const auto &c : cases) {
        const std::optional<FrameNames> names = FrameNames::Parse(c.pattern);
        ASSERT_TRUE(names) << c.pattern;
        EXPECT_EQ(names->Path(c.frame), c.name) << c.pattern;
    }
    for (const char *plain : {"in.tga", "50%.png", "%s.png", "%x.png"}) {
        EXPECT_FALSE(FrameNames::Parse(plain)) << plain;
    }
    // Two numbers are an error, unlike a pattern without one, which gives an empty optional.
    EXPECT_THROW(FrameNames::Parse("%04d_%04d.png"), UserError);
}

// Every name the pattern gives for a number, exactly, and nothing else.
TEST(FrameNames, FindsTheFramesWhoseFilesExist) {
    const TempFolder folder("glimmer_frame_names_");
    for (const char *name :
         {"in_0001.tga", "in_0002.tga", "in_0010.tga", "in_12345.tga", "in_-003.tga", "in_12.tga",
          "in_00001.tga", "in_0004.png", "in_0005.tga.part", "in_00x6.tga", "xin_0007.tga"}) {
        std::ofstream(folder.File(name)) << "x";
    }
    const std::optional<FrameNames> names = FrameNames::Parse(folder.File("in_%04d.tga"));
    ASSERT_TRUE(names);
    // A file counts only if its number, written back through the pattern, gives the same name:
    // in_12.tga fails because frame 12 is in_0012.tga.
    EXPECT_EQ(names->Existing(), (std::vector<std::int32_t>{-3, 1, 2, 10, 12345}));

    EXPECT_THROW(FrameNames::Parse(folder.File("missing/in_%04d.tga"))->Existing(), UserError);
    EXPECT_THROW(FrameNames::Parse(folder.File("%04d/in.tga"))->Existing(), UserError);
}

TEST(FrameNames, FrameListsJoinRuns) {
    EXPECT_EQ(FrameRangesText({}), "");
    EXPECT_EQ(FrameRangesText({5}), "5");
    EXPECT_EQ(FrameRangesText({1, 2, 3, 4, 7, 9, 10}), "1-4, 7, 9-10");
    EXPECT_EQ(FrameRangesText({10, 9, -1, 0, 9}), "-1-0, 9-10");
    // The run ending at INT32_MAX must close without computing the number after it.
    EXPECT_EQ(FrameRangesText({INT32_MAX, INT32_MIN, INT32_MAX - 1}),
              "-2147483648, 2147483646-2147483647");
}
