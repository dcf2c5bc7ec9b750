/*
 * Runs the module's about-box command through its activation row and checks the panel it opens,
 * the documentation path it hands to the platform's opener and the messages it shows on failure. A
 * shell script named xdg-open stands between the module and the desktop: the fixture writes it,
 * the module starts it, and it appends its arguments to a log that the tests read back. PATH
 * belongs to the whole process, so the fixture saves it before the change and puts it back
 * afterwards.
 */
#include "tools/about_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/test_host.h"

namespace {
namespace fs = std::filesystem;

constexpr char FailedOpen[] =
    "Unable to bring up the online documentation.  Please do so manually.";

// A stand-in "xdg-open" first on PATH that records its arguments and exits with `status`, so
// that no test ever starts a real browser.
class AboutBox : public HostTest {
protected:
    AboutBox() {
        dir = fs::temp_directory_path() /
              ("glimmer_about_" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what an earlier run may have left, since an old call log would be counted as this
        // test's.
        fs::remove_all(dir);
        fs::create_directories(dir);
        const char *path = std::getenv("PATH");
        // getenv may return null, from which no std::string can be built. The copy is also needed
        // because setenv may invalidate the memory that path points to.
        oldPath = path ? path : "";
        setenv("PATH", (dir.string() + ":" + oldPath).c_str(), 1);
        Opener(0);
    }
    ~AboutBox() override {
        setenv("PATH", oldPath.c_str(), 1);
        fs::remove_all(dir);
    }

    void Opener(int status) {
        const fs::path opener = dir / "xdg-open";
        // The stream is a temporary, closed at the end of the statement, so the script is complete
        // before it is run. The script logs with >>, so calls add up over a test even when Opener
        // is called again with another status.
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '"
                              << (dir / "calls").string() << "'\nexit " << status << "\n";
        // A new file is not executable, and a PATH search would pass over it to the next xdg-open.
        fs::permissions(opener, fs::perms::owner_all);
    }

    // What the stand-in opener was called with, one "ARGC|PATH" line per call.
    std::string Calls() const {
        // Before the first call there is no log: the stream fails to open, nothing is copied and
        // the result is empty.
        std::ifstream in(dir / "calls");
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::int32_t Run(std::int32_t version, std::vector<PanelAction> script) {
        host->panels().script = std::move(script);
        return Row("LayoutGeneric", "Glimmerkit_AboutBox")
            .activate(version, HostContext::Global, nullptr, nullptr);
    }

    void UseContent(const std::string &directory) {
        host->scene.settings.contentDirectory = directory;
    }

    fs::path dir;
    std::string oldPath;
};
}  // namespace

TEST_F(AboutBox, CentredPanelWithProductLines) {
    EXPECT_EQ(Run(3, {}), StatusOk);
    const PanelState &panel = *host->panels().LastOpened();
    EXPECT_EQ(panel.title, "Glimmerkit - About Box");
    ASSERT_EQ(panel.controls.size(), 2u);
    EXPECT_EQ(panel.controls[0]->type, ControlTypeText);
    EXPECT_EQ(panel.controls[0]->label, "");
    EXPECT_EQ(panel.controls[0]->lines,
              (std::vector<std::string>{"Glimmerkit 1.0", "", "Build Date: Nov 21 1997"}));
    EXPECT_EQ(panel.controls[1]->label, "Online Documentation");
    // Integer division, so an odd remainder is dropped: on a screen 1920 wide, a panel 401 wide
    // would start at 759.
    EXPECT_EQ(panel.x, (1920 - panel.width) / 2);
    EXPECT_EQ(panel.y, (1080 - panel.height) / 2);
    EXPECT_EQ(Calls(), "");  // nothing opened without the button

    // Without drawing functions the panel keeps the host's placement.
    host->Withdraw(DrawFuncsName);
    EXPECT_EQ(Run(3, {}), StatusOk);
    EXPECT_EQ(host->panels().LastOpened()->x, 0);
}

TEST_F(AboutBox, DocumentationPathByVersionAndContentDirectory) {
    const struct {
        std::int32_t version;
        const char *content;
        bool withDirectoryInfo;
        const char *path;
    } cases[] = {
        {2, "C:\\Content\\", true, "\\NewTek\\OnlineDocs\\Glimmerkit\\help.htm"},
        {3, "C:\\Content\\", true, "C:\\Content\\OnlineDocs\\Glimmerkit\\help.htm"},
        {3, "C:\\Content", true, "C:\\Content\\OnlineDocs\\Glimmerkit\\help.htm"},
        {3, "/srv/it's $HOME; `x`", true, "/srv/it's $HOME; `x`\\OnlineDocs\\Glimmerkit\\help.htm"},
        {3, "/srv/docs", true, "/srv/docs\\OnlineDocs\\Glimmerkit\\help.htm"},
        {3, "C:\\Content", false, "\\NewTek\\OnlineDocs\\Glimmerkit\\help.htm"},
    };
    // A withdrawn service stays withdrawn for the later rows too, so the row without directory
    // information has to be the last.
    for (const auto &c : cases) {
        // The log only grows; removing it lets each row compare against exactly one call.
        fs::remove(dir / "calls");
        UseContent(c.content);
        if (!c.withDirectoryInfo) host->Withdraw(ServiceDirectoryInfo);
        EXPECT_EQ(Run(c.version, {Press("Online Documentation")}), StatusOk);
        // One argument, the path exactly: no shell reads it. This platform separates folders
        // with '/', so each '\\' of the module's name arrives as '/'
        // ("/srv/docs/OnlineDocs/Glimmerkit/help.htm").
        std::string opened = c.path;
        std::replace(opened.begin(), opened.end(), '\\', '/');
        EXPECT_EQ(Calls(), "1|" + opened + "\n") << c.content;
        EXPECT_TRUE(host->messages.empty());
    }
}

TEST_F(AboutBox, EveryPressOpensAndFailuresAreShown) {
    EXPECT_EQ(Run(2, {Press("Online Documentation"), Press("Online Documentation")}), StatusOk);
    EXPECT_EQ(Calls(),
              "1|/NewTek/OnlineDocs/Glimmerkit/help.htm\n"
              "1|/NewTek/OnlineDocs/Glimmerkit/help.htm\n");
    // From here the opener exits with 3. The command still returns StatusOk, because a failed
    // opening is reported by a message and not by the status.
    Opener(3);
    EXPECT_EQ(Run(2, {Press("Online Documentation")}), StatusOk);
    ASSERT_EQ(host->messages.size(), 1u);
    EXPECT_EQ(host->messages[0].kind, "error");
    EXPECT_EQ(host->messages[0].lines, (std::vector<std::string>{FailedOpen}));
}

TEST_F(AboutBox, OverlongPathIsNeverOpened) {
    // 480 + 1 + 30 = 511 characters open; one more does not.
    UseContent(std::string(480, 'c'));
    Run(3, {Press("Online Documentation")});
    EXPECT_EQ(Calls(), "1|" + std::string(480, 'c') + "/OnlineDocs/Glimmerkit/help.htm\n");
    UseContent(std::string(481, 'c'));
    Run(3, {Press("Online Documentation")});
    // "1|", 511 characters and a newline are the first call alone, 514 in all; a second call would
    // have made the log longer.
    EXPECT_EQ(Calls().size(), 2u + 511u + 1u);
    ASSERT_EQ(host->messages.size(), 1u);
    EXPECT_EQ(host->messages[0].lines, (std::vector<std::string>{FailedOpen}));
}

TEST_F(AboutBox, MissingServices) {
    host->Withdraw(ServiceFileRequest);
    EXPECT_EQ(Run(3, {}), StatusServiceMissing);
    EXPECT_EQ(host->messages.back().lines,
              (std::vector<std::string>{"Unable to activate file requestor"}));
    host->Withdraw(ServicePanels);
    host->messages.clear();
    EXPECT_EQ(Run(3, {}), StatusServiceMissing);  // the requester is asked for first
    // Withdrawals can't be taken back, so a new host is needed to have the file requester again.
    // The reset destroys the old host before the new one is built; assigning directly would let
    // both exist for a moment.
    host.reset();
    host = std::make_unique<HostContext>();
    host->quietMessages = true;
    host->Withdraw(ServicePanels);
    EXPECT_EQ(Run(3, {}), StatusServiceMissing);
    EXPECT_EQ(host->messages.back().lines,
              (std::vector<std::string>{"Unable to activate global LWPanelServices",
                                        "     please add plugin lwpanels.p"}));
    host->Withdraw(ServiceMessages);
    // Empties the list so that the last check sees this run only: without a message service the
    // status is the sole sign of failure.
    host->messages.clear();
    EXPECT_EQ(Run(3, {}), StatusServiceMissing);
    EXPECT_TRUE(host->messages.empty());
}
