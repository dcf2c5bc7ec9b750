#include "common/text_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "support/file_size_limit.h"

namespace {
std::string Bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}
}  // namespace

TEST(TextFile, WritesCrLfAndReadsEitherLineEnd) {
    const std::string path = testing::TempDir() + "text_file_test.txt";
    ASSERT_TRUE(WriteTextFile(path.c_str(), "a b\n\nlast\n"));
    EXPECT_EQ(Bytes(path), "a b\r\n\r\nlast\r\n");
    std::string text;
    ASSERT_TRUE(ReadTextFile(path.c_str(), text));
    EXPECT_EQ(text, "a b\n\nlast\n");

    std::ofstream(path, std::ios::binary) << "x\ny\r\nz\rw";
    ASSERT_TRUE(ReadTextFile(path.c_str(), text));
    EXPECT_EQ(text, "x\ny\nz\rw");  // a lone CR stays
    std::remove(path.c_str());

    EXPECT_FALSE(ReadTextFile((path + ".missing").c_str(), text));
    EXPECT_FALSE(WriteTextFile("/nonexistent-dir/x.txt", "x"));
    EXPECT_EQ(WriteTextFileReporting("/nonexistent-dir/x.txt", "x"), TextFileWrite::NotOpened);
}

TEST(TextFile, AFileThatCannotBeWrittenWholeIsRemoved) {
    const std::string path = testing::TempDir() + "text_file_partial.txt";
    // Files may grow to 16 bytes only; writing more fails instead of raising SIGXFSZ.
    TextFileWrite written = TextFileWrite::Written;
    {
        const FileSizeLimit limit(16);
        ASSERT_TRUE(limit.set());
        written = WriteTextFileReporting(path.c_str(), std::string(8192, 'x'));
    }
    EXPECT_EQ(written, TextFileWrite::NotWritten);  // opened, then not written whole
    EXPECT_FALSE(std::ifstream(path).good());
}
