#include "common/text_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "support/file_size_limit.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {
std::string Bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The names in a folder, sorted.
std::vector<std::string> Entries(const fs::path &folder) {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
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

TEST(TextFile, AWriteThatFailsLeavesTheOldFileAndNoOther) {
    const TempFolder folder("text_file_");
    const std::string fresh = folder.File("fresh.txt"), old = folder.File("old.txt");
    std::ofstream(old, std::ios::binary) << "the user's good file";
    chmod(old.c_str(), 0640);
    // Files may grow to 16 bytes only; writing more fails instead of raising SIGXFSZ.
    TextFileWrite written[2] = {};
    {
        const FileSizeLimit limit(16);
        ASSERT_TRUE(limit.set());
        written[0] = WriteTextFileReporting(fresh.c_str(), std::string(8192, 'x'));
        written[1] = WriteTextFileReporting(old.c_str(), std::string(8192, 'x'));
    }
    EXPECT_EQ(written[0], TextFileWrite::NotWritten);  // opened, then not written whole
    EXPECT_EQ(written[1], TextFileWrite::NotWritten);
    EXPECT_EQ(Bytes(old), "the user's good file");
    EXPECT_EQ(Entries(folder.path()), std::vector<std::string>{"old.txt"});

    // A write that succeeds takes the old file's place with its permissions.
    ASSERT_EQ(WriteTextFileReporting(old.c_str(), "new\n"), TextFileWrite::Written);
    EXPECT_EQ(Bytes(old), "new\r\n");
    struct stat status {};
    ASSERT_EQ(stat(old.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(Entries(folder.path()), std::vector<std::string>{"old.txt"});
}

TEST(TextFile, AFifoOrADeviceIsNeverWaitedOnOrReadWithoutEnd) {
    const TempFolder folder("text_file_");
    const std::string fifo = folder.File("pipe.ltr");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string text = "left over";
    // Each returns at once: a FIFO opened would wait for a writer or a reader.
    EXPECT_FALSE(ReadTextFile(fifo.c_str(), text));
    EXPECT_EQ(text, "");
    EXPECT_FALSE(ReadTextFile("/dev/zero", text));
    EXPECT_FALSE(ReadTextFile(folder.path().c_str(), text));
    EXPECT_EQ(WriteTextFileReporting(fifo.c_str(), "x"), TextFileWrite::NotOpened);
    EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
    // A device takes the bytes where it stands, and is never replaced.
    EXPECT_EQ(WriteTextFileReporting("/dev/null", "x\n"), TextFileWrite::Written);
    EXPECT_EQ(fs::status("/dev/null").type(), fs::file_type::character);
}

TEST(TextFile, ALinkIsWrittenThroughAndAReadOnlyFileRefused) {
    const TempFolder folder("text_file_");
    const std::string target = folder.File("target.txt"), link = folder.File("link.txt");
    std::ofstream(target) << "old";
    fs::create_symlink("target.txt", link);
    ASSERT_EQ(WriteTextFileReporting(link.c_str(), "new"), TextFileWrite::Written);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Bytes(target), "new");

    // Refused as the plain open refused it (root writes such a file, so only when not root).
    if (geteuid() == 0) return;
    chmod(target.c_str(), 0444);
    EXPECT_EQ(WriteTextFileReporting(target.c_str(), "x"), TextFileWrite::NotOpened);
    EXPECT_EQ(Bytes(target), "new");
}
