// glimmerhost studio's API, against the program serving a copy of a fixture scene on a free
// port: the scene list, a tool's panel (open, OK, cancel, buttons, its picture), renders (of
// working records, without a tool, while panels and edits are answered, each stopped alone),
// saving, adding, moving and removing tools with undo and redo, and the requests it must
// refuse.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <thread>

#include "cli/cli_test.h"
#include "standin/io/image_input.h"
#include "standin/scene/scene.h"
#include "support/temp_folder.h"

extern char **environ;

using nlohmann::json;

namespace {
constexpr char FresnelPlace[] = "/objects/0/surfaces/0/shaders/0";
// The fixture's Fresnel record: glancing 100, face on 20, contrast 0, bias 0, range 0,
// blend 0, channel 4 (reflectivity), limit 0, effect 100.
constexpr char FixtureRecord[] = "100 20 0 0 0 0 4 0 100";

std::string Slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The folder's file names and contents, to show that nothing was written.
std::map<std::string, std::string> FolderContents(const std::filesystem::path &folder) {
    std::map<std::string, std::string> files;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        files[entry.path().filename().string()] = Slurp(entry.path().string());
    }
    return files;
}

// glimmerhost studio on a copy of the fixture, stopped (and its exit checked) at the end.
class StudioApi : public ::testing::Test {
protected:
    // The scene the studio serves a copy of.
    virtual std::string SceneFile() const {
        return std::string(GLIMMER_TEST_DATA) + "/studio_scene.json";
    }

    void SetUp() override {
        scenePath_ = folder_.File("scene.json");
        std::filesystem::copy_file(SceneFile(), scenePath_);
        Start(scenePath_);
    }

    void TearDown() override { Stop(); }

    // Serves the scene on a free port, from the working folder given ("" for this one).
    // Its standard error goes to the file errors when one is named.
    void Start(const std::string &scene, const std::string &workingFolder = "",
               const std::string &errors = "") {
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        std::vector<std::string> words{GLIMMERHOST_FILE, "studio", scene, "--port", "0"};
        std::vector<char *> argv;
        for (std::string &word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        if (!workingFolder.empty()) {
            posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
        }
        if (!errors.empty()) {
            posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0644);
        }
        ASSERT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        // The first line names the address; a slow (sanitized) start gets a minute.
        std::string said;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        static const std::regex address(R"(http://127\.0\.0\.1:(\d+)/)");
        std::smatch match;
        while (!std::regex_search(said, match, address) &&
               std::chrono::steady_clock::now() < deadline) {
            pollfd ready{out[0], POLLIN, 0};
            if (poll(&ready, 1, 1000) <= 0) continue;
            char buffer[256];
            const ssize_t got = read(out[0], buffer, sizeof buffer);
            if (got <= 0) break;
            said.append(buffer, static_cast<std::size_t>(got));
        }
        close(out[0]);
        ASSERT_TRUE(std::regex_search(said, match, address)) << said;
        port_ = std::stoi(match[1]);
        client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
        client_->set_read_timeout(120, 0);
        // The API answers the page's token, which the page carries in a meta element.
        const auto page = client_->Get("/");
        ASSERT_TRUE(page);
        static const std::regex meta(R"re(<meta name="studio-token" content="([0-9a-f]{32})">)re");
        std::smatch token;
        ASSERT_TRUE(std::regex_search(page->body, token, meta)) << page->body;
        token_ = token[1];
    }

    void Stop(int signal = SIGTERM, int exitStatus = 0) {
        if (pid_ <= 0) return;
        kill(pid_, signal);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == exitStatus) << "status " << status;
    }

    // A POST of JSON; the answer's status and body.
    std::pair<int, json> Post(const std::string &path, const json &body) {
        const auto res = client_->Post(path.c_str(), Token(), body.dump(), "application/json");
        if (!res) return {0, json()};
        return {res->status, json::parse(res->body, nullptr, false)};
    }
    json Get(const std::string &path) {
        const auto res = client_->Get(path.c_str(), Token());
        EXPECT_TRUE(res && res->status == 200) << path;
        return res ? json::parse(res->body, nullptr, false) : json();
    }
    // The PNG of a frame at 320 x 180, of the scene or as the request's extra fields change
    // it; each render under a ticket of its own.
    std::string Render(int frame = 0, json extra = json::object()) {
        extra["ticket"] = "t" + std::to_string(++tickets_);
        extra["frame"] = frame;
        extra["width"] = 320;
        extra["height"] = 180;
        const auto res = client_->Post("/api/render", Token(), extra.dump(), "application/json");
        EXPECT_TRUE(res && res->status == 200) << (res ? res->body : "no answer");
        return res ? res->body : std::string();
    }
    json Tool(const json &outline, const std::string &place) {
        for (const json &item : outline["items"]) {
            if (!item.contains("surfaces")) continue;
            for (const json &surface : item["surfaces"]) {
                for (const json &tool : surface["tools"]) {
                    if (tool["place"] == place) return tool;
                }
            }
        }
        for (const json &tool : outline["filters"]["tools"]) {
            if (tool["place"] == place) return tool;
        }
        return json();
    }
    static const json *Control(const json &panel, const std::string &label) {
        for (const json &control : panel["controls"]) {
            if (control["label"] == label) return &control;
        }
        return nullptr;
    }

    httplib::Headers Token() const { return {{"X-Studio-Token", token_}}; }

    TempFolder folder_{"studio_"};
    std::string scenePath_, token_;
    pid_t pid_ = -1;
    int port_ = 0;
    int tickets_ = 0;
    std::unique_ptr<httplib::Client> client_;
};

TEST_F(StudioApi, ListsTheSceneTools) {
    const json outline = Get("/api/scene");
    ASSERT_EQ(outline["items"].size(), 3u);  // the objects, then the light
    const json &ball = outline["items"][0];
    EXPECT_EQ(ball["kind"], "object");
    EXPECT_EQ(ball["name"], "Ball");
    EXPECT_EQ(ball["surfaces"][0]["name"], "Default");
    const json fresnel = Tool(outline, FresnelPlace);
    EXPECT_EQ(fresnel["server"], "Glimmerkit_Fresnel");
    EXPECT_EQ(fresnel["records"], json::array({FixtureRecord}));
    EXPECT_TRUE(fresnel["panel"]);
    EXPECT_EQ(outline["filters"]["tools"][0]["server"], "Glimmerkit_VideoLines");
    EXPECT_EQ(outline["items"][2]["kind"], "light");
    // The page is served, and each of its script modules as JavaScript (a module of another
    // type is not run).
    const auto page = client_->Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    const std::regex module(R"re(<script type="module" src="([a-z]+\.js)">)re");
    std::smatch found;
    ASSERT_TRUE(std::regex_search(page->body, found, module)) << page->body;
    std::vector<std::string> scripts{found[1]};
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        const auto script = client_->Get(("/" + scripts[i]).c_str());
        ASSERT_TRUE(script && script->status == 200) << scripts[i];
        EXPECT_EQ(script->get_header_value("Content-Type"), "text/javascript; charset=utf-8")
            << scripts[i];
        // The modules it imports, each once.
        static const std::regex imported(R"re(from "\./([a-z]+\.js)")re");
        for (std::sregex_iterator at(script->body.begin(), script->body.end(), imported), end;
             at != end; ++at) {
            if (std::find(scripts.begin(), scripts.end(), (*at)[1]) == scripts.end()) {
                scripts.push_back((*at)[1]);
            }
        }
    }
    EXPECT_GT(scripts.size(), 1u);
}

TEST_F(StudioApi, PanelShowsTheToolsValuesAndCancelKeepsThem) {
    const auto [status, panel] = Post("/api/panel", {{"tool", FresnelPlace}});
    ASSERT_EQ(status, 200) << panel;
    EXPECT_FALSE(panel["accepted"]);
    EXPECT_FALSE(panel.contains("records"));
    ASSERT_TRUE(Control(panel, "Glancing value (%):"));
    EXPECT_EQ((*Control(panel, "Glancing value (%):"))["value"], 100.0);
    EXPECT_EQ((*Control(panel, "Normalized value (%):"))["value"], 20.0);
    const json &channel = *Control(panel, "Channel to effect:");
    EXPECT_EQ(channel["type"], "PopupControl");
    EXPECT_EQ(channel["value"], 4);
    EXPECT_EQ(channel["choices"][4], "Reflectivity");

    // An edit that is cancelled changes nothing.
    const auto [cancelStatus, cancelled] =
        Post("/api/panel", {{"tool", FresnelPlace},
                            {"actions", {{{"set", "Normalized value (%):"}, {"value", "80"}}}},
                            {"accept", false}});
    EXPECT_EQ(cancelStatus, 200);
    EXPECT_FALSE(cancelled["accepted"]);
    EXPECT_EQ(Tool(Get("/api/scene"), FresnelPlace)["records"], json::array({FixtureRecord}));
}

TEST_F(StudioApi, OkKeepsTheSavedRecordsAndTheRenderFollows) {
    const std::string before = Render();
    // A PNG of the size asked for: the signature, then IHDR's width and height (big-endian).
    ASSERT_GT(before.size(), 24u);
    EXPECT_EQ(before.substr(1, 3), "PNG");
    EXPECT_EQ(std::string(before.data() + 16, 8), std::string("\0\0\x01\x40\0\0\0\xb4", 8));

    const auto [status, panel] =
        Post("/api/panel", {{"tool", FresnelPlace},
                            {"actions", {{{"set", "Normalized value (%):"}, {"value", 80}}}},
                            {"accept", true},
                            {"commit", true}});
    ASSERT_EQ(status, 200) << panel;
    EXPECT_TRUE(panel["accepted"]);
    // Face-on value 20 -> 80; the other fields as they were.
    const json expected = json::array({"100 80 0 0 0 0 4 0 100"});
    EXPECT_EQ(panel["records"], expected);
    EXPECT_EQ(Tool(Get("/api/scene"), FresnelPlace)["records"], expected);

    const auto start = std::chrono::steady_clock::now();
    const std::string after = Render();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    std::cout << "[ studio   ] preview 320x180 after OK: " << took.count() << " ms\n";
    // Four times the mirror face on: the ball shows more of the blue background.
    EXPECT_NE(after, before);
}

TEST_F(StudioApi, SaveWritesTheTextThroughATemporaryFile) {
    struct stat old {};
    ASSERT_EQ(stat(scenePath_.c_str(), &old), 0);
    const std::string original = Slurp(scenePath_);
    ASSERT_EQ(Post("/api/panel", {{"tool", FresnelPlace},
                                  {"actions", {{{"set", "Glancing value (%):"}, {"value", "50"}}}},
                                  {"accept", true},
                                  {"commit", true}})
                  .first,
              200);
    const auto [status, saved] = Post("/api/save", json::object());
    ASSERT_EQ(status, 200) << saved;

    // A new file took the old one's name (written beside it, then renamed), nothing left over.
    struct stat now {};
    ASSERT_EQ(stat(scenePath_.c_str(), &now), 0);
    EXPECT_NE(now.st_ino, old.st_ino);
    EXPECT_EQ(FolderContents(folder_.path()).size(), 1u);
    // The file as written, the changed value said by its label after the records, on a line
    // of its own at the records' indent, as the records stand.
    std::string expected = original;
    const std::string records = R"("records": ["100 20 0 0 0 0 4 0 100"])";
    const std::size_t at = expected.find(records);
    ASSERT_NE(at, std::string::npos);
    const std::string indent(at - expected.rfind('\n', at) - 1, ' ');
    expected.insert(at + records.size(),
                    ",\n" + indent + R"js("settings": {"Glancing value (%)": 50})js");
    const std::string text = Slurp(scenePath_);
    EXPECT_EQ(text, expected);
    const Scene scene = Scene::Load(scenePath_);
    const ServerUse &fresnel = scene.Items(ItemKindObject).at(0).surfaces.at(0).shaders.at(0);
    using Settings = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(fresnel.settings, (Settings{{"Glancing value (%)", "50"}}));

    // Save as: a name in the same folder.
    ASSERT_EQ(Post("/api/save", {{"as", "copy.json"}}).first, 200);
    EXPECT_EQ(Slurp(folder_.File("copy.json")), text);
}

// The showcase, tuned in one panel and saved: only that tool's entry changes, by label, and
// again in place on a second OK; comments and lines stay.
class StudioShowcase : public StudioApi {
protected:
    std::string SceneFile() const override {
        return std::string(GLIMMER_TEST_DATA) + "/../../examples/showcase.json";
    }
};

TEST_F(StudioShowcase, SaveAfterOkChangesOnlyTheTunedTool) {
    const std::string original = Slurp(scenePath_);
    const std::string ball = "/objects/1/surfaces/0/shaders/0";
    const std::string entry =
        R"({"server": "Glimmerkit_Fresnel", "records": ["100 10 30 0 0 0 0 0 100"]})";
    ASSERT_NE(original.find(entry), std::string::npos);
    const auto tune = [&](const char *glancing) {
        const auto [status, answer] = Post(
            "/api/panel", {{"tool", ball},
                           {"actions", {{{"set", "Glancing value (%):"}, {"value", glancing}}}},
                           {"accept", true},
                           {"commit", true}});
        ASSERT_EQ(status, 200) << answer;
        ASSERT_EQ(Post("/api/save", json::object()).first, 200);
    };
    const auto withEntry = [&](const std::string &tuned) {
        std::string text = original;
        return text.replace(text.find(entry), entry.size(), tuned);
    };

    tune("60");
    EXPECT_EQ(
        Slurp(scenePath_),
        withEntry(
            R"js({"server": "Glimmerkit_Fresnel", "records": ["100 10 30 0 0 0 0 0 100"], "settings": {"Glancing value (%)": 60}})js"));
    tune("75.5");
    EXPECT_EQ(
        Slurp(scenePath_),
        withEntry(
            R"js({"server": "Glimmerkit_Fresnel", "records": ["100 10 30 0 0 0 0 0 100"], "settings": {"Glancing value (%)": 75.5}})js"));
    // The saved file runs as the studio does: glancing 75.5 over the records.
    EXPECT_EQ(Tool(Get("/api/scene"), ball)["records"], json::array({"75.5 10 30 0 0 0 0 0 100"}));
    // OK with nothing changed leaves the scene as saved.
    ASSERT_EQ(Post("/api/panel", {{"tool", ball}, {"accept", true}, {"commit", true}}).first, 200);
    EXPECT_FALSE(Get("/api/scene")["unsaved"]);
}

TEST_F(StudioApi, ButtonsAnswerFileRequestsOnlyWithTypedPaths) {
    const std::string lighter = "/objects/1/surfaces/0/shaders/0";
    const auto files = FolderContents(folder_.path());
    // Nothing typed: the Save button's file request is cancelled and nothing is written.
    const auto [unanswered, first] = Post(
        "/api/panel", {{"tool", lighter}, {"actions", {{{"press", "Save"}}}}, {"accept", true}});
    ASSERT_EQ(unanswered, 200) << first;
    EXPECT_EQ(FolderContents(folder_.path()), files);

    // A typed name is taken in the scene's folder; the module writes CR LF line ends.
    const auto [saveStatus, saved] =
        Post("/api/panel",
             {{"tool", lighter},
              {"actions", {{{"set", "Contrast:[1]"}, {"value", "75"}}, {{"press", "Save"}}}},
              {"accept", true},
              {"choose", {"lamp.ltr"}}});
    ASSERT_EQ(saveStatus, 200) << saved;
    const std::string written = Slurp(folder_.File("lamp.ltr"));
    ASSERT_FALSE(written.empty());
    EXPECT_NE(written.find("\r\n"), std::string::npos);
    EXPECT_EQ(std::regex_search(written, std::regex("[^\r]\n")), false);

    // Load on the scene's instance brings the first row's contrast back into the panel.
    const auto [loadStatus, loaded] = Post("/api/panel", {{"tool", lighter},
                                                          {"actions", {{{"press", "Load"}}}},
                                                          {"accept", true},
                                                          {"choose", {"lamp.ltr"}}});
    ASSERT_EQ(loadStatus, 200) << loaded;
    ASSERT_TRUE(Control(loaded, "Contrast:"));
    EXPECT_EQ((*Control(loaded, "Contrast:"))["value"], 75.0);
    // The press worked on a copy: the scene keeps its records until OK.
    EXPECT_EQ(Tool(Get("/api/scene"), lighter)["records"], json::array());
}

TEST_F(StudioApi, ToolsAreAddedAndRemoved) {
    const auto [status, added] =
        Post("/api/tool/add", {{"stack", "/filters"}, {"server", "Glimmerkit_VideoNoise"}});
    ASSERT_EQ(status, 200) << added;
    EXPECT_EQ(added["tool"], "/filters/1");
    EXPECT_EQ(Tool(Get("/api/scene"), "/filters/1")["server"], "Glimmerkit_VideoNoise");
    // A new tool opens with its defaults and renders.
    EXPECT_EQ(Post("/api/panel", {{"tool", "/filters/1"}}).first, 200);
    EXPECT_FALSE(Render().empty());
    const auto [shaderStatus, shader] =
        Post("/api/tool/add",
             {{"stack", "/objects/0/surfaces/0/shaders"}, {"server", "Glimmerkit_ShadowBlend"}});
    ASSERT_EQ(shaderStatus, 200) << shader;
    EXPECT_EQ(shader["tool"], "/objects/0/surfaces/0/shaders/1");

    ASSERT_EQ(Post("/api/tool/remove", {{"tool", "/filters/0"}}).first, 200);
    const json outline = Get("/api/scene");
    ASSERT_EQ(outline["filters"]["tools"].size(), 1u);
    EXPECT_EQ(Tool(outline, "/filters/0")["server"], "Glimmerkit_VideoNoise");
    ASSERT_EQ(Post("/api/save", json::object()).first, 200);
    const Scene scene = Scene::Load(scenePath_);
    ASSERT_EQ(scene.filters.size(), 1u);
    EXPECT_EQ(scene.filters[0].server, "Glimmerkit_VideoNoise");
    EXPECT_EQ(scene.Items(ItemKindObject)[0].surfaces[0].shaders.size(), 2u);
}

// A tool keeps its number when a tool above it goes: a request that names a place with the
// number of the tool that was there is refused (409) rather than acting on the tool that moved
// up into it.
TEST_F(StudioApi, StaleToolNumbersAreRefused) {
    for (const char *server : {"Glimmerkit_VideoNoise", "Glimmerkit_Brightness/Contrast"}) {
        ASSERT_EQ(Post("/api/tool/add", {{"stack", "/filters"}, {"server", server}}).first, 200);
    }
    const json before = Get("/api/scene");
    const int lines = Tool(before, "/filters/0")["id"], noise = Tool(before, "/filters/1")["id"];
    const json brightness = Tool(before, "/filters/2");
    EXPECT_NE(lines, noise);

    // The noise filter's panel is open when the lines above it are removed.
    ASSERT_EQ(Post("/api/panel", {{"tool", "/filters/1"}, {"id", noise}}).first, 200);
    ASSERT_EQ(Post("/api/tool/remove", {{"tool", "/filters/0"}, {"id", lines}}).first, 200);
    const auto [status, answer] = Post("/api/panel", {{"tool", "/filters/1"},
                                                      {"id", noise},
                                                      {"actions", json::array()},
                                                      {"accept", true},
                                                      {"commit", true}});
    EXPECT_EQ(status, 409) << answer;
    EXPECT_TRUE(answer["error"].is_string());

    // Brightness/contrast, now in that place, is as it was; the noise filter kept its number.
    const json after = Get("/api/scene");
    EXPECT_EQ(Tool(after, "/filters/1")["server"], "Glimmerkit_Brightness/Contrast");
    EXPECT_EQ(Tool(after, "/filters/1")["records"], brightness["records"]);
    EXPECT_EQ(Tool(after, "/filters/1")["id"], brightness["id"]);
    EXPECT_EQ(Tool(after, "/filters/0")["id"], noise);
    EXPECT_EQ(Post("/api/tool/remove", {{"tool", "/filters/0"}, {"id", lines}}).first, 409);
}

// A render works on a copy of the scene: while a large one runs, panels and edits are
// answered, and stopping it stops that render alone (the one queued after it still comes).
TEST_F(StudioApi, PanelsAndEditsAnswerWhileARenderRunsAndEachRenderStopsAlone) {
    const auto renderIn = [this](const std::string &ticket, int size, int &status) {
        return std::thread([this, ticket, size, &status] {
            httplib::Client other("127.0.0.1", port_);
            other.set_read_timeout(300, 0);
            const json body{{"ticket", ticket}, {"width", size}, {"height", size}};
            const auto res = other.Post("/api/render", Token(), body.dump(), "application/json");
            status = res ? res->status : 0;
        });
    };
    int longStatus = -1, shortStatus = -1;
    std::thread longRender = renderIn("long", 2048, longStatus);
    // Once rows are coming: the finished rows are there to fetch, 2048 RGBA pixels each.
    int done = 0;
    for (int i = 0; i < 600 && done == 0; ++i) {
        const auto rows = client_->Get("/api/render/rows?ticket=long&from=0", Token());
        if (rows && rows->status == 200) {
            done = std::stoi(rows->get_header_value("X-Rows-Done"));
            EXPECT_EQ(rows->get_header_value("X-Rows"), "2048");
            EXPECT_GE(rows->body.size(), std::size_t(done) * 2048 * 4);
        }
        if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_GT(done, 0);
    std::thread shortRender = renderIn("short", 32, shortStatus);

    // A panel (the module's work, between the render's rows) and an edit are answered.
    const auto [panelStatus, panel] = Post("/api/panel", {{"tool", FresnelPlace}});
    EXPECT_EQ(panelStatus, 200) << panel;
    EXPECT_EQ(
        Post("/api/tool/add", {{"stack", "/filters"}, {"server", "Glimmerkit_VideoNoise"}}).first,
        200);
    const auto rows = client_->Get("/api/render/rows?ticket=long&from=0", Token());
    ASSERT_TRUE(rows);
    EXPECT_LT(std::stoi(rows->get_header_value("X-Rows-Done")), 2048);

    EXPECT_EQ(Post("/api/render/stop", {{"ticket", "long"}}).first, 200);
    longRender.join();
    shortRender.join();
    EXPECT_EQ(longStatus, 409);
    EXPECT_EQ(shortStatus, 200);
}

// Live tuning: a render can show the open panel's working records, or the scene without the
// tool, while the scene keeps its records until OK.
TEST_F(StudioApi, PreviewsOfWorkingRecordsLeaveTheSceneAsItIs) {
    const int id = Tool(Get("/api/scene"), FresnelPlace)["id"];
    const std::string scene = Render();
    const json working = {"100 80 0 0 0 0 4 0 100"};
    const std::string tuned = Render(0, {{"tool", FresnelPlace}, {"id", id}, {"records", working}});
    const std::string bypassed = Render(0, {{"tool", FresnelPlace}, {"id", id}, {"bypass", true}});
    EXPECT_NE(tuned, scene);
    EXPECT_NE(bypassed, scene);
    EXPECT_NE(bypassed, tuned);
    EXPECT_EQ(Tool(Get("/api/scene"), FresnelPlace)["records"], json::array({FixtureRecord}));
    EXPECT_EQ(Render(), scene);
    // The same working records kept with OK render the same picture.
    ASSERT_EQ(
        Post("/api/panel",
             {{"tool", FresnelPlace}, {"records", working}, {"accept", true}, {"commit", true}})
            .first,
        200);
    EXPECT_EQ(Render(), tuned);
}

// A render with the panel's edits shows the records the panel makes of them, so that the page
// need not wait for the panel's answer; an edit the panel refuses is refused.
TEST_F(StudioApi, PreviewsOfEditsShowTheRecordsThePanelMakesOfThem) {
    const int id = Tool(Get("/api/scene"), FresnelPlace)["id"];
    const json edits = {{{"set", "Normalized value (%):"}, {"value", "80"}}};
    const auto [status, panel] =
        Post("/api/panel", {{"tool", FresnelPlace}, {"actions", edits}, {"accept", true}});
    ASSERT_EQ(status, 200) << panel;
    const std::string made =
        Render(0, {{"tool", FresnelPlace}, {"id", id}, {"records", panel["records"]}});
    EXPECT_EQ(Render(0, {{"tool", FresnelPlace}, {"id", id}, {"actions", edits}}), made);
    EXPECT_NE(Render(), made);
    const auto [refused, why] =
        Post("/api/render", {{"ticket", "refused"},
                             {"tool", FresnelPlace},
                             {"id", id},
                             {"actions", {{{"set", "No such label:"}, {"value", "1"}}}}});
    EXPECT_EQ(refused, 400) << why;
}

// The panel comes with its size, the host's picture of it and the box of each field: a field
// begins after its label, 6 pixels a character.
TEST_F(StudioApi, ThePanelComesAsTheHostDrawsIt) {
    const auto [status, panel] = Post("/api/panel", {{"tool", FresnelPlace}});
    ASSERT_EQ(status, 200) << panel;
    EXPECT_GT(panel["width"].get<int>(), 0);
    EXPECT_GT(panel["height"].get<int>(), 0);
    EXPECT_EQ(panel["picture"].get<std::string>().rfind("data:image/png;base64,iVBORw0KGgo", 0),
              0u);
    const json &glancing = *Control(panel, "Glancing value (%):");
    const int labelWidth = 6 * static_cast<int>(std::string("Glancing value (%):").size());
    EXPECT_EQ(glancing["field"]["x"], glancing["x"].get<int>() + labelWidth);
    EXPECT_EQ(glancing["field"]["y"], glancing["y"].get<int>() + 2);
    EXPECT_EQ(glancing["field"]["width"], glancing["width"]);
    EXPECT_EQ(glancing["field"]["height"], 16);
}

// Every scene edit can be undone and redone; the scene is unsaved until saved, and again
// saved when undo returns to what was saved. Moves keep each tool's number.
TEST_F(StudioApi, EditsAreUndoneRedoneAndMarkedUnsaved) {
    const json start = Get("/api/scene");
    EXPECT_FALSE(start["unsaved"]);
    EXPECT_FALSE(start["canUndo"]);
    EXPECT_EQ(Post("/api/undo", json::object()).second["undone"], false);

    ASSERT_EQ(
        Post("/api/tool/add", {{"stack", "/filters"}, {"server", "Glimmerkit_VideoNoise"}}).first,
        200);
    ASSERT_EQ(Post("/api/panel", {{"tool", FresnelPlace},
                                  {"records", {"100 80 0 0 0 0 4 0 100"}},
                                  {"accept", true},
                                  {"commit", true}})
                  .first,
              200);
    json outline = Get("/api/scene");
    EXPECT_TRUE(outline["unsaved"]);
    const int lines = Tool(outline, "/filters/0")["id"], noise = Tool(outline, "/filters/1")["id"];
    const auto [moveStatus, moved] =
        Post("/api/tool/move", {{"tool", "/filters/1"}, {"id", noise}, {"by", -1}});
    ASSERT_EQ(moveStatus, 200) << moved;
    EXPECT_EQ(moved["tool"], "/filters/0");
    outline = Get("/api/scene");
    EXPECT_EQ(Tool(outline, "/filters/0")["server"], "Glimmerkit_VideoNoise");
    EXPECT_EQ(Tool(outline, "/filters/0")["id"], noise);
    EXPECT_EQ(Tool(outline, "/filters/1")["id"], lines);
    EXPECT_EQ(Post("/api/tool/move", {{"tool", "/filters/0"}, {"id", noise}, {"by", -1}}).first,
              400);

    // Back through the move and the records; forward through the records again.
    EXPECT_EQ(Post("/api/undo", json::object()).second["undone"], true);
    EXPECT_EQ(Tool(Get("/api/scene"), "/filters/1")["id"], noise);
    EXPECT_EQ(Post("/api/undo", json::object()).second["undone"], true);
    EXPECT_EQ(Tool(Get("/api/scene"), FresnelPlace)["records"], json::array({FixtureRecord}));
    EXPECT_EQ(Post("/api/redo", json::object()).second["redone"], true);
    EXPECT_EQ(Tool(Get("/api/scene"), FresnelPlace)["records"],
              json::array({"100 80 0 0 0 0 4 0 100"}));

    // Saved, then one step back is unsaved, and forward again is saved.
    ASSERT_EQ(Post("/api/save", json::object()).first, 200);
    EXPECT_FALSE(Get("/api/scene")["unsaved"]);
    ASSERT_EQ(Post("/api/undo", json::object()).first, 200);
    outline = Get("/api/scene");
    EXPECT_TRUE(outline["unsaved"]);
    EXPECT_TRUE(outline["canRedo"]);
    ASSERT_EQ(Post("/api/redo", json::object()).first, 200);
    EXPECT_FALSE(Get("/api/scene")["unsaved"]);
    // A new edit after an undo drops what could be redone.
    ASSERT_EQ(Post("/api/undo", json::object()).first, 200);
    ASSERT_EQ(Post("/api/tool/remove", {{"tool", "/filters/0"}}).first, 200);
    EXPECT_FALSE(Get("/api/scene")["canRedo"]);
}

// Unsaved edits outlive a stop by SIGTERM or Ctrl-C's SIGINT: they are written beside the scene
// (never over it) and the file is named; the next studio on the scene says so and offers them,
// to restore as unsaved edits that undo takes back, or to throw away. A stop with nothing unsaved
// writes nothing.
TEST_F(StudioApi, UnsavedEditsAreKeptOnAStopBySignalAndOfferedAfter) {
    const std::string fixture = Slurp(scenePath_);
    const std::string kept =
        std::filesystem::absolute(folder_.File("scene.recovery.json")).lexically_normal().string();
    const std::string errors = folder_.File("errors.txt");
    const json tuned = json::array({"100 80 0 0 0 0 4 0 100"});
    Stop();
    EXPECT_FALSE(std::filesystem::exists(kept)) << "nothing was unsaved";

    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        Start(scenePath_, "", errors);
        ASSERT_EQ(
            Post("/api/panel",
                 {{"tool", FresnelPlace}, {"records", tuned}, {"accept", true}, {"commit", true}})
                .first,
            200);
        EXPECT_EQ(Post("/api/recovery/restore", json::object()).first, 404);
        Stop(signal);
        EXPECT_EQ(Slurp(scenePath_), fixture) << "the scene file is left as it was";
        ASSERT_TRUE(std::filesystem::exists(kept));
        EXPECT_NE(Slurp(errors).find("unsaved edits kept in " + kept), std::string::npos)
            << Slurp(errors);

        Start(scenePath_, "", errors);
        EXPECT_NE(Slurp(errors).find(kept + " holds edits kept"), std::string::npos)
            << Slurp(errors);
        json outline = Get("/api/scene");
        EXPECT_EQ(outline["recovery"], kept);
        EXPECT_EQ(Tool(outline, FresnelPlace)["records"], json::array({FixtureRecord}));
        if (signal == SIGTERM) {
            ASSERT_EQ(Post("/api/recovery/restore", json::object()).first, 200);
            outline = Get("/api/scene");
            EXPECT_EQ(Tool(outline, FresnelPlace)["records"], tuned);
            EXPECT_TRUE(outline["unsaved"]);
            EXPECT_FALSE(outline.contains("recovery"));
            EXPECT_EQ(Post("/api/undo", json::object()).second["undone"], true);
            EXPECT_EQ(Tool(Get("/api/scene"), FresnelPlace)["records"],
                      json::array({FixtureRecord}));
            EXPECT_EQ(Post("/api/redo", json::object()).second["redone"], true);
        } else {
            ASSERT_EQ(Post("/api/recovery/discard", json::object()).first, 200);
            outline = Get("/api/scene");
            EXPECT_EQ(Tool(outline, FresnelPlace)["records"], json::array({FixtureRecord}));
            EXPECT_FALSE(outline["unsaved"]);
        }
        EXPECT_FALSE(std::filesystem::exists(kept));
        // What was restored is unsaved again, and kept again; what was thrown away is gone.
        Stop();
        EXPECT_EQ(std::filesystem::exists(kept), signal == SIGTERM);
        EXPECT_EQ(Slurp(scenePath_), fixture);
    }
}

// Edits that cannot be kept (a folder stands where their file would go) end the studio with an
// error that says so, the scene file left as it was.
TEST_F(StudioApi, EditsThatCannotBeKeptEndTheStudioWithAnError) {
    const std::string fixture = Slurp(scenePath_);
    Stop();
    std::filesystem::create_directory(folder_.File("scene.recovery.json"));
    const std::string errors = folder_.File("errors.txt");
    Start(scenePath_, "", errors);
    EXPECT_FALSE(Get("/api/scene").contains("recovery")) << "a folder is no kept edits";
    ASSERT_EQ(
        Post("/api/tool/add", {{"stack", "/filters"}, {"server", "Glimmerkit_VideoNoise"}}).first,
        200);
    Stop(SIGTERM, 1);
    EXPECT_NE(Slurp(errors).find("glimmerhost: error: the unsaved edits could not be kept"),
              std::string::npos)
        << Slurp(errors);
    EXPECT_EQ(Slurp(scenePath_), fixture);
}

// A kept file that does not read as a scene is refused and left for the user to look at.
TEST_F(StudioApi, KeptEditsThatDoNotReadAreRefusedAndLeft) {
    const std::string kept = folder_.File("scene.recovery.json");
    std::ofstream(kept) << "{\"objects\": [";
    EXPECT_TRUE(Get("/api/scene").contains("recovery"));
    EXPECT_EQ(Post("/api/recovery/restore", json::object()).first, 422);
    EXPECT_TRUE(std::filesystem::exists(kept));
    EXPECT_FALSE(Get("/api/scene")["unsaved"]);
}

// The module's commands run over the scene; the About box's documentation button reaches the
// desktop's opener (here a script on PATH that notes what it was asked to open).
class StudioCommands : public StudioApi {
protected:
    void SetUp() override {
        const std::filesystem::path opener = bin_.path() / "xdg-open";
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << bin_.File("calls")
                              << "'\n";
        std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
        const char *path = std::getenv("PATH");
        oldPath_ = path ? path : "";
        setenv("PATH", (bin_.path().string() + ":" + oldPath_).c_str(), 1);
        StudioApi::SetUp();
    }
    void TearDown() override {
        StudioApi::TearDown();
        setenv("PATH", oldPath_.c_str(), 1);
    }
    std::string Calls() const { return Slurp(bin_.File("calls")); }

    TempFolder bin_{"studio_bin_"};
    std::string oldPath_;
};

TEST_F(StudioCommands, TheAboutBoxOpensItsDocumentation) {
    const json outline = Get("/api/scene");
    ASSERT_TRUE(outline.contains("commands"));
    const json &commands = outline["commands"];
    EXPECT_NE(std::find(commands.begin(), commands.end(), "Glimmerkit_AboutBox"), commands.end());

    // Shown first: the panel's controls, the run cancelled, nothing opened.
    auto [status, shown] = Post("/api/command", {{"command", "Glimmerkit_AboutBox"}});
    ASSERT_EQ(status, 200) << shown;
    EXPECT_FALSE(shown["accepted"].get<bool>());
    bool button = false;
    for (const json &control : shown["controls"]) {
        button |= control["label"] == "Online Documentation";
    }
    EXPECT_TRUE(button) << shown;
    EXPECT_EQ(Calls(), "");

    // The button: the documentation's page is handed to the opener once.
    std::tie(status, shown) =
        Post("/api/command", {{"command", "Glimmerkit_AboutBox"},
                              {"actions", json::array({{{"press", "Online Documentation"}}})},
                              {"accept", true}});
    ASSERT_EQ(status, 200) << shown;
    EXPECT_EQ(shown["status"], 0);
    const std::string calls = Calls();
    EXPECT_NE(calls.find("OnlineDocs/Glimmerkit/help.htm\n"), std::string::npos) << calls;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), '\n'), 1) << calls;

    // A server that is not one of the module's commands.
    EXPECT_EQ(Post("/api/command", {{"command", "Glimmerkit_Fresnel"}}).first, 404);
}

TEST_F(StudioApi, BadRequestsAreRefusedAndWriteNothing) {
    const std::string port = std::to_string(port_);
    struct Case {
        const char *what;
        std::string method, path, body, host, contentType;
        int status;
        bool token = true;  // sent with the page's token
    };
    // A file of the folder that a name with a NUL would reach, and a temporary name planted
    // as a link to a file outside the folder.
    std::ofstream(folder_.File("run.sh")) << "echo kept\n";
    TempFolder outside{"studio_outside_"};
    std::ofstream(outside.File("target")) << "kept";
    std::filesystem::create_symlink(outside.File("target"), folder_.File("copy.json.part"));
    std::filesystem::create_symlink(outside.File("target"), folder_.File("linked.json"));
    const auto files = FolderContents(folder_.path());
    std::string deep =
        R"({"tool": "/objects/0/surfaces/0/shaders/0", "actions": [{"set": "x", "value": )";
    deep += std::string(100000, '[') + std::string(100000, ']') + "}]}";
    const std::string local = "127.0.0.1:" + port;
    const std::string jsonType = "application/json";
    const Case cases[] = {
        {"malformed JSON", "POST", "/api/panel", "{\"tool\": ", local, jsonType, 400},
        {"not an object", "POST", "/api/save", "[1]", local, jsonType, 400},
        {"unknown tool", "POST", "/api/panel", R"({"tool": "/objects/7/surfaces/0/shaders/0"})",
         local, jsonType, 404},
        {"no such place", "POST", "/api/panel", R"({"tool": "/cameras/0/../x"})", local, jsonType,
         400},
        {"remove a missing tool", "POST", "/api/tool/remove", R"({"tool": "/filters/3"})", local,
         jsonType, 404},
        {"unknown control", "POST", "/api/panel",
         R"({"tool": "/objects/0/surfaces/0/shaders/0", "actions": [{"set": "Nope", "value": "1"}], "accept": true, "commit": true})",
         local, jsonType, 400},
        // Values a control cannot hold, refused as the command line's --set refuses them.
        {"a float beyond any number", "POST", "/api/panel",
         R"({"tool": "/objects/0/surfaces/0/shaders/0", "actions": [{"set": "Glancing value (%):", "value": "1e400"}], "accept": true, "commit": true})",
         local, jsonType, 400},
        {"a fraction for a whole number", "POST", "/api/panel",
         R"({"tool": "/filters/0", "actions": [{"set": "Line frequency", "value": "2.5"}], "accept": true, "commit": true})",
         local, jsonType, 400},
        {"unknown server", "POST", "/api/tool/add",
         R"({"stack": "/filters", "server": "Glimmerkit_Nope"})", local, jsonType, 400},
        {"server of another kind", "POST", "/api/tool/add",
         R"({"stack": "/filters", "server": "Glimmerkit_Fresnel"})", local, jsonType, 400},
        {"save outside the folder", "POST", "/api/save", R"({"as": "../outside.json"})", local,
         jsonType, 403},
        {"save to an absolute path", "POST", "/api/save", R"({"as": "/tmp/outside.json"})", local,
         jsonType, 403},
        {"record out of range", "POST", "/api/panel",
         R"({"tool": "/objects/0/surfaces/0/shaders/0", "records": ["\u0100"]})", local, jsonType,
         400},
        {"another site's name", "GET", "/api/scene", "", "rebound.example:" + port, "", 403},
        {"another port", "GET", "/api/scene", "", "127.0.0.1:1", "", 403},
        {"form post", "POST", "/api/save", "{}", local, "text/plain", 415},
        {"bad size", "POST", "/api/render", R"({"ticket": "a", "width": 0})", local, jsonType, 400},
        {"a ticket that is no plain name", "POST", "/api/render", R"({"ticket": "../x"})", local,
         jsonType, 400},
        {"stop an unknown render", "POST", "/api/render/stop", R"({"ticket": "nope"})", local,
         jsonType, 404},
        {"bypass that is not true or false", "POST", "/api/render",
         R"({"ticket": "b", "tool": "/filters/0", "bypass": "yes"})", local, jsonType, 400},
        {"move past the stack's end", "POST", "/api/tool/move",
         R"({"tool": "/filters/0", "by": 1})", local, jsonType, 400},
        {"move by a fraction", "POST", "/api/tool/move", R"({"tool": "/filters/0", "by": 0.5})",
         local, jsonType, 400},
        {"unknown page", "GET", "/etc/passwd", "", local, "", 404},
        {"JSON nested 100000 deep", "POST", "/api/panel", deep, local, jsonType, 400},
        {"a NUL in the name", "POST", "/api/save", "{\"as\": \"run.sh\\u0000.json\"}", local,
         jsonType, 403},
        {"a name with two suffixes", "POST", "/api/save", R"({"as": "a.json.json"})", local,
         jsonType, 403},
        {"save through a link", "POST", "/api/save", R"({"as": "linked.json"})", local, jsonType,
         403},
        {"a file request outside the folder", "POST", "/api/panel",
         R"({"tool": "/objects/0/surfaces/0/shaders/0", "choose": ["../x.cfg"]})", local, jsonType,
         403},
        {"a row number of bytes", "GET", "/api/render/rows?ticket=a&from=%FF", "", local, "", 400},
        {"a frame of bytes", "POST", "/api/render", "{\"ticket\": \"c\", \"frame\": \"\xff\"}",
         local, jsonType, 400},
        {"a frame beyond 32 bits", "POST", "/api/command",
         R"({"command": "Glimmerkit_AboutBox", "frame": 99999999999})", local, jsonType, 400},
        {"a render without the page's token", "POST", "/api/render",
         R"({"ticket": "d", "width": 2048, "height": 2048})", local, jsonType, 403, false},
        {"a render's rows without the page's token", "GET", "/api/render/rows?ticket=a", "", local,
         "", 403, false},
        {"a post without the page's token", "POST", "/api/save", "{}", local, jsonType, 403, false},
    };
    for (const Case &c : cases) {
        httplib::Headers headers{{"Host", c.host}};
        if (c.token) headers.insert({"X-Studio-Token", token_});
        const auto res = c.method == "GET" ? client_->Get(c.path.c_str(), headers)
                                           : client_->Post(c.path.c_str(), headers, c.body,
                                                           c.contentType.c_str());
        ASSERT_TRUE(res) << c.what;
        EXPECT_EQ(res->status, c.status) << c.what << ": " << res->body;
        // One line of JSON naming the problem.
        const nlohmann::json answer = nlohmann::json::parse(res->body, nullptr, false);
        EXPECT_TRUE(answer.is_object() && answer["error"].is_string())
            << c.what << ": " << res->body;
        EXPECT_EQ(res->body.find('\n'), std::string::npos) << c.what;
    }
    EXPECT_EQ(FolderContents(folder_.path()), files);
    EXPECT_FALSE(std::filesystem::exists(folder_.path().parent_path() / "outside.json"));
    EXPECT_EQ(Slurp(outside.File("target")), "kept");
    // The scene is as it was and the server still answers.
    EXPECT_EQ(Tool(Get("/api/scene"), FresnelPlace)["records"],
              nlohmann::json::array({FixtureRecord}));
}
// The port is the first studio's alone: a second one on it says so and stops with status 2
// (were the port shared, it would serve half the requests and never stop by itself).
TEST_F(StudioApi, ASecondStudioOnThePortIsRefused) {
    const std::string err = folder_.File("second.err");
    const std::string command = "timeout 20 '" + std::string(GLIMMERHOST_FILE) + "' studio '" +
                                scenePath_ + "' --port " + std::to_string(port_) + " 2>'" + err +
                                "' >/dev/null";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
    EXPECT_NE(Slurp(err).find("port " + std::to_string(port_) + " is in use"), std::string::npos)
        << Slurp(err);
    std::filesystem::remove(err);
}

// Clients that send their request a byte at a time each hold a connection, and the page is
// still answered; the stop at the end does not wait for them.
TEST_F(StudioApi, SlowClientsLeaveThePageAnswered) {
    std::vector<int> slow;
    for (int i = 0; i < 12; ++i) {
        const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port_));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(connect(socket, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        ASSERT_EQ(write(socket, "GET / HTTP/1.1\r\nHo", 19), 19);
        slow.push_back(socket);
    }
    // Answered before any slow connection times out (5 s), not after.
    httplib::Client page("127.0.0.1", port_);
    page.set_read_timeout(3, 0);
    const auto res = page.Get("/api/scene", Token());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    for (const int socket : slow) close(socket);
}
}  // namespace

// The studio and the command line on the shipped examples: one session, so one picture and one
// readout for the same scene, frame and size.
class StudioOnExamples : public StudioApi {
protected:
    void SetUp() override {}

    // The preview's PNG of frame at width x height.
    std::string Preview(int frame, int width, int height) {
        const json request = {{"ticket", "t" + std::to_string(++tickets_)},
                              {"frame", frame},
                              {"width", width},
                              {"height", height}};
        const auto res = client_->Post("/api/render", Token(), request.dump(), "application/json");
        EXPECT_TRUE(res && res->status == 200) << (res ? res->body : "no answer");
        return res ? res->body : std::string();
    }
    // The picture render writes of the scene's frame at width x height, as RGBA rows.
    std::vector<std::uint8_t> Rendered(const std::string &scene, int frame, int width, int height) {
        const std::string out = folder_.File("rendered.png");
        const CommandResult result =
            RunGlimmerhost({"render", scene, "-o", out, "--frame", std::to_string(frame), "--size",
                            std::to_string(width) + "x" + std::to_string(height), "--quiet"});
        EXPECT_EQ(result.status, 0) << result.err;
        return ReadImage(out).pixels;
    }
    // A PNG's pixels, as RGBA rows: a preview is the same picture, whatever its file's bytes.
    std::vector<std::uint8_t> Pixels(const std::string &png) {
        const std::string file = folder_.File("preview.png");
        std::ofstream(file, std::ios::binary) << png;
        return ReadImage(file).pixels;
    }
    static std::vector<std::string> ExampleScenes() {
        const std::filesystem::path examples =
            std::filesystem::path(GLIMMER_TEST_DATA) / ".." / ".." / "examples";
        std::vector<std::string> scenes{(examples / "showcase.json").string()};
        for (const auto &entry : std::filesystem::directory_iterator(examples / "tools")) {
            if (entry.path().extension() == ".json") scenes.push_back(entry.path().string());
        }
        return scenes;
    }
};

// A preview equals render at its size, whichever size came first, noise and jitter included:
// every preview starts the module's random numbers afresh, as a new process does.
TEST_F(StudioOnExamples, PreviewsEqualRenderAtEitherSizeInEitherOrder) {
    const std::pair<int, int> sizes[] = {{48, 36}, {96, 72}};
    for (const std::string &scene : ExampleScenes()) {
        SCOPED_TRACE(scene);
        const int frame = Scene::Load(scene).settings.firstFrame;
        std::vector<std::uint8_t> expected[2];
        for (int i = 0; i < 2; ++i) {
            expected[i] = Rendered(scene, frame, sizes[i].first, sizes[i].second);
        }
        for (const int first : {0, 1}) {
            Start(scene);
            for (const int each : {first, 1 - first}) {
                const std::vector<std::uint8_t> preview =
                    Pixels(Preview(frame, sizes[each].first, sizes[each].second));
                EXPECT_TRUE(preview == expected[each])
                    << sizes[each].first << " wide, after " << sizes[first].first;
            }
            Stop();
        }
    }
}

// A render may make a reduced first picture before the whole one, which the page fetches by the
// render's ticket; each is render's picture at its size. A render without one has none.
TEST_F(StudioOnExamples, AFirstPictureComesBeforeTheWholeOneAndEachIsRendersPicture) {
    const std::string scene = ExampleScenes()[0];
    const int frame = Scene::Load(scene).settings.firstFrame;
    const std::vector<std::uint8_t> small = Rendered(scene, frame, 48, 27);
    const std::vector<std::uint8_t> whole = Rendered(scene, frame, 96, 54);
    Start(scene);
    const json request = {{"ticket", "both"},
                          {"frame", frame},
                          {"width", 96},
                          {"height", 54},
                          {"first", {{"width", 48}, {"height", 27}}}};
    const auto rendered = client_->Post("/api/render", Token(), request.dump(), "application/json");
    ASSERT_TRUE(rendered && rendered->status == 200);
    EXPECT_TRUE(Pixels(rendered->body) == whole);
    const auto first = client_->Get("/api/render/first?ticket=both", Token());
    ASSERT_TRUE(first && first->status == 200);
    EXPECT_TRUE(Pixels(first->body) == small);

    Preview(frame, 16, 9);
    const auto none =
        client_->Get(("/api/render/first?ticket=t" + std::to_string(tickets_)).c_str(), Token());
    ASSERT_TRUE(none);
    EXPECT_EQ(none->status, 204);
    const json badFirst = {{"ticket", "bad"}, {"first", {{"width", 0}, {"height", 9}}}};
    const auto refused = client_->Post("/api/render", Token(), badFirst.dump(), "application/json");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400);
    Stop();
}

// The same state previewed again, and a later frame, are render's pictures of that frame: the
// showcase's video noise and jittered reflections do not run on from preview to preview.
TEST_F(StudioOnExamples, RepeatedPreviewsOfAFrameAreRendersPicture) {
    const std::string scene = ExampleScenes()[0];
    const int last = Scene::Load(scene).settings.lastFrame;
    const std::vector<std::uint8_t> expected = Rendered(scene, last, 64, 48);
    Start(scene);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(Pixels(Preview(last, 64, 48)) == expected) << "preview " << i;
    }
    Stop();
}

// The pencil sketch at one size, then another: the second is render's picture, not one made
// with the first size's render memory.
TEST_F(StudioOnExamples, APencilPreviewAfterAnotherSizeIsRendersPicture) {
    const std::string scene = TestData("../../examples/tools/pencil.json");
    const std::vector<std::uint8_t> expected = Rendered(scene, 0, 160, 120);
    Start(scene);
    Preview(0, 80, 60);
    EXPECT_TRUE(Pixels(Preview(0, 160, 120)) == expected);
    Stop();
}

// A command in the studio reads the scene at the preview's frame, as run --frame does.
TEST_F(StudioOnExamples, CommandReadoutsAreRunsAtTheFrame) {
    const std::string scene = ExampleScenes()[0];  // the showcase: Ball moves, Moon follows
    const std::vector<std::pair<std::string, std::string>> sets = {{"First object:", "Ball"},
                                                                   {"Second object:", "Floor"}};
    // Each control's label and value.
    const auto readouts = [](const json &controls) {
        std::vector<std::pair<std::string, json>> values;
        for (const json &control : controls)
            values.emplace_back(control["label"], control["value"]);
        return values;
    };
    Start(scene);
    for (const int frame : {0, 2}) {
        SCOPED_TRACE(frame);
        std::vector<std::string> words{"run",      scene,
                                       "--frame",  std::to_string(frame),
                                       "--server", "Glimmerkit_ObjectDistance"};
        json actions = json::array();
        for (const auto &[label, value] : sets) {
            words.insert(words.end(), {"--set", label + "=" + value});
            actions.push_back({{"set", label}, {"value", value}});
        }
        const CommandResult run = RunGlimmerhost(words);
        ASSERT_EQ(run.status, 0) << run.err;
        const auto [status, studio] =
            Post("/api/command", {{"command", "Glimmerkit_ObjectDistance"},
                                  {"frame", frame},
                                  {"actions", actions},
                                  {"accept", true}});
        ASSERT_EQ(status, 200) << studio;
        EXPECT_EQ(readouts(studio["controls"]),
                  readouts(json::parse(run.out)["panels"][0]["controls"]));
    }
    Stop();
}

// A tool that could not write its file names in the studio, as on the command line, where it
// looked: the VistaPro writer over a scene whose file lies in a folder that is not there.
TEST_F(StudioOnExamples, AFileToolsFailureNamesThePathItTried) {
    const std::string scene = folder_.File("nowhere.json");
    std::ofstream(scene) << R"({"scene": {"file": "missing/scene.lws"},
                               "objects": [{"name": "Box", "mesh": {"primitive": "box"}}]})";
    const std::string tried = folder_.File("missing/scene.lws");
    const CommandResult run =
        RunGlimmerhost({"run", scene, "--server", "Glimmerkit_VistaScriptWrite"});
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.err.find(tried), std::string::npos) << run.err;
    Start(scene);
    const auto [status, answer] =
        Post("/api/command", {{"command", "Glimmerkit_VistaScriptWrite"}, {"accept", true}});
    ASSERT_EQ(status, 200) << answer;
    EXPECT_NE(answer["messages"].dump().find(tried), std::string::npos) << answer;
    Stop();
}

// A value the command line refuses for a control, the studio refuses too, and what one takes
// the other takes: the page's edits are played by the same panel script.
TEST_F(StudioApi, PanelValuesAreRefusedAsOnTheCommandLine) {
    for (const char *value : {"60", "-50", "1e6"}) {
        SCOPED_TRACE(value);
        const CommandResult cli =
            RunGlimmerhost({"panel", scenePath_, "--server", "Glimmerkit_Fresnel", "--set",
                            std::string("Glancing value=") + value, "--cancel"});
        const auto [status, answer] =
            Post("/api/panel",
                 {{"tool", FresnelPlace},
                  {"actions", json::array({{{"set", "Glancing value"}, {"value", value}}})}});
        EXPECT_EQ(cli.status == 2, status == 400) << cli.err << answer;
        EXPECT_TRUE(cli.status == 0 || cli.status == 2) << cli.err;
    }
}
