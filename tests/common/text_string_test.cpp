/*
 * Checks TextString's joining, comparing, searching and line reading, and that a failed allocation
 * ends the program instead of returning an unusable string.
 */
#include "common/text_string.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>

#include "common/memory.h"

TEST(TextString, ConcatEqualsAndSelfAssignment) {
    EXPECT_TRUE(TextString("abc").Concat("").Equals("abc"));
    EXPECT_TRUE(TextString("").Concat("xyz").Equals("xyz"));
    EXPECT_TRUE(TextString("ab").Concat(TextString("cd")).Equals("abcd"));
    EXPECT_TRUE(TextString().Equals(""));
    EXPECT_FALSE(TextString("Light").Equals("light"));
    // The size counts the closing NUL, so an empty string has size 1; Length leaves it out.
    EXPECT_EQ(TextString().size, 1u);
    EXPECT_EQ(TextString("abc").size, 4u);

    TextString s("keep");
    TextString &alias = s;
    // An assignment that released its own text before copying would lose "keep" here.
    s = alias;
    EXPECT_TRUE(s.Equals("keep"));
}

TEST(TextString, ContainsIsCaseSensitiveAndAnywhere) {
    // The object is the fragment and the argument is the text searched; an empty fragment is never
    // found.
    EXPECT_TRUE(TextString("spot").Contains("Key spot 2", 0));
    EXPECT_TRUE(TextString("spot").Contains("spot", 0));
    EXPECT_FALSE(TextString("Spot").Contains("key spot", 0));
    EXPECT_FALSE(TextString("").Contains("anything", 0));
    EXPECT_FALSE(TextString("longer").Contains("long", 0));
    // maxStart limits where the fragment may begin.
    EXPECT_FALSE(TextString("b").Contains("aab", 1));
    EXPECT_TRUE(TextString("b").Contains("aab", 2));
}

TEST(TextString, ReadLineTakesOneLineOfAtMost255) {
    std::istringstream in("first\nsecond");
    TextString s;
    s.ReadLine(in);
    EXPECT_TRUE(s.Equals("first"));
    s.ReadLine(in);
    EXPECT_TRUE(s.Equals("second"));

    // The first read takes 255 of the 300 characters and leaves 45 in the stream, which the next
    // read returns as a line.
    std::istringstream longLine(std::string(300, 'x') + "\nnext");
    s.ReadLine(longLine);
    EXPECT_EQ(s.Length(), 255u);
    s.ReadLine(longLine);
    EXPECT_TRUE(s.Equals(std::string(45, 'x').c_str()));
}

// The death test runs its block in a child process, so the allocation failure set there does not
// reach other tests.
TEST(TextStringDeathTest, OutOfMemoryEndsTheProgram) {
    // The message goes to standard output; the child sends that to standard error, where the
    // death test reads it.
    EXPECT_DEATH(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            FailAllocationsAfter(0);
            TextString s("x");
        },
        "Error allocating string!");
}
