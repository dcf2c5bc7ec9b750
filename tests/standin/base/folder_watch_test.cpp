// What a host can see of a tool that writes files itself: the files named like the watched
// ones that were written meanwhile, and no other file of their folder.
#include "standin/base/folder_watch.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_folder.h"

TEST(FolderWatch, SeesFilesNamedLikeTheWatchedOnesOnly) {
    TempFolder folder("folder_watch_");
    const std::string dir = folder.path().string() + "/";
    std::ofstream(dir + "f.mot") << "old";
    std::ofstream(dir + "kept.mot") << "kept";
    const FolderWatch watch({dir + "f.scr"});
    // The tool writes f.mot over the old one; another program writes beside it.
    std::ofstream(dir + "f.mot") << "LWMO, longer than before";
    std::ofstream(dir + "other.txt") << "not the tool's";
    std::ofstream(dir + "kept.mot") << "changed too, by someone else";
    EXPECT_EQ(watch.Written(), std::vector<std::string>{dir + "f.mot"});
}

TEST(FolderWatch, NothingWrittenAndMissingFoldersGiveNothing) {
    TempFolder folder("folder_watch_");
    const std::string dir = folder.path().string() + "/";
    const FolderWatch watch({dir + "x.ltr", "/no/such/folder/y.ltr"});
    std::ofstream(dir + "y.ltr") << "another name";
    EXPECT_TRUE(watch.Written().empty());
}
