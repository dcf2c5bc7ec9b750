// ReadWholeFile: a regular file whole; anything else refused at once with what it is.
#include "standin/base/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/temp_folder.h"

namespace {
// The message ReadWholeFile refuses path with, or "read".
std::string Refusal(const std::string &path, const std::string &namedAt = "") {
    try {
        namedAt.empty() ? ReadWholeFile(path) : ReadWholeFile(path, namedAt);
        return "read";
    } catch (const FileError &e) {
        return e.what();
    }
}
}  // namespace

TEST(ReadWholeFile, ReadsRegularFilesAndRefusesTheRestAtOnce) {
    const TempFolder folder("files_");
    const std::string file = folder.File("a.json"), fifo = folder.File("pipe.json");
    std::ofstream(file, std::ios::binary) << "{\"a\": 1}\n";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(ReadWholeFile(file), "{\"a\": 1}\n");
    // The system's files that tell no size are read to their end.
    EXPECT_NE(ReadWholeFile("/proc/self/cmdline"), "");

    const std::string dir = folder.path().string();
    const struct {
        std::string path, namedAt, message;
    } cases[] = {
        {fifo, "", fifo + ": not a regular file"},           // never waits for a writer
        {"/dev/zero", "", "/dev/zero: not a regular file"},  // never read without end
        {dir, "", dir + ": Is a directory"},
        {folder.File("none.obj"), "", folder.File("none.obj") + ": No such file or directory"},
        {fifo, "scene.json: objects[2].mesh.file",
         "scene.json: objects[2].mesh.file: " + fifo + ": not a regular file"},
    };
    for (const auto &c : cases) EXPECT_EQ(Refusal(c.path, c.namedAt), c.message);
}
