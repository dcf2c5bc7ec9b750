// Test fixture: the module linked into the test program, loaded through the stand-in host's
// loader, with a quiet stand-in host over a small scene.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "standin/module/handler.h"
#include "standin/module/module_loader.h"
#include "standin/module/records.h"
#include "standin/panels/panels.h"
#include "standin/services/host.h"

extern "C" ModuleHeader _mod_descrip;

class HostTest : public ::testing::Test {
protected:
    explicit HostTest(Scene scene = Scene())
        : module(LoadedModule::FromHeader(&_mod_descrip)),
          host(std::make_unique<HostContext>(std::move(scene))) {
        host->quietMessages = true;
    }

    const ServerRow &Row(const std::string &className, const std::string &server) const {
        const ServerRow *row = module.Find(className, server);
        if (!row) throw std::runtime_error("no row " + className + " " + server);
        return *row;
    }

    // The handler of a server, activated with version 3 (then 2).
    Handler HandlerOf(const std::string &className, const std::string &server,
                      std::int32_t version = 0) const {
        return Handler(module, Row(className, server), version);
    }

    // Runs an interface on an instance with a panel script; returns the activation status.
    std::int32_t RunInterface(const std::string &className, const std::string &server,
                              Instance instance, std::vector<PanelAction> script = {}) {
        host->panels().script = std::move(script);
        return Row(className, server).activate(3, HostContext::Global, instance, nullptr);
    }

    // Replaces the host's scene.
    void UseScene(const std::string &json) { host->scene = Scene::FromJson(json); }

    static PanelAction Set(const std::string &label, const std::string &value) {
        return {PanelAction::Kind::Set, label, value};
    }
    static PanelAction Press(const std::string &label) {
        return {PanelAction::Kind::Press, label, ""};
    }
    static PanelAction Cancel() { return {PanelAction::Kind::Cancel, "", ""}; }

    // What a fresh instance saves: its records and the lengths handed over with them.
    static void ExpectFreshRecords(const Handler &handler, const std::vector<std::string> &records,
                                   const std::vector<std::int32_t> &lengths) {
        OwnedInstance instance(handler, handler.Create());
        RecordSink sink;
        const SceneWriter writer = sink.writer();
        switch (handler.kind()) {
            case HandlerClass::Shader: handler.shader.save(instance.get(), &writer); break;
            case HandlerClass::ImageFilter: handler.filter.save(instance.get(), &writer); break;
            case HandlerClass::ObjReplacement:
                handler.replacement.save(instance.get(), &writer);
                break;
            case HandlerClass::ItemMotion: handler.motion.save(instance.get(), &writer); break;
        }
        EXPECT_EQ(sink.records, records);
        EXPECT_EQ(sink.lengths, lengths);
    }

    // One row of a stored-record table: the records a fresh instance loads, and what it saves.
    struct RecordCase {
        std::vector<std::string> loaded, saved;
    };
    // Whether a round trip also copies the loaded instance into a fresh one and saves the copy.
    enum class AlsoCopied { No, Yes };
    static void ExpectRoundTrips(const Handler &handler, const std::vector<RecordCase> &cases,
                                 AlsoCopied copied = AlsoCopied::No) {
        for (const RecordCase &c : cases) {
            const std::string what = c.loaded.empty() ? "(none)" : c.loaded[0];
            OwnedInstance loaded(handler, handler.Create());
            handler.Load(loaded.get(), c.loaded);
            EXPECT_EQ(handler.Save(loaded.get()), c.saved) << what;
            if (copied == AlsoCopied::No) continue;
            OwnedInstance copy(handler, handler.Create());
            handler.Copy(loaded.get(), copy.get());
            EXPECT_EQ(handler.Save(copy.get()), c.saved) << what << " (copied)";
        }
    }

    // A control as the panel shows it.
    struct ExpectedControl {
        std::string type, label;
    };
    // The panel opened last, checked against its title and its controls' types and labels in
    // order; null (and a failure) when there is none or its controls differ in number.
    const PanelState *ExpectOpenedPanel(const std::string &title,
                                        const std::vector<ExpectedControl> &controls) {
        const PanelState *panel = host->panels().LastOpened();
        EXPECT_NE(panel, nullptr);
        if (!panel) return nullptr;
        EXPECT_EQ(panel->title, title);
        EXPECT_EQ(panel->controls.size(), controls.size());
        if (panel->controls.size() != controls.size()) return nullptr;
        for (std::size_t i = 0; i < controls.size(); ++i) {
            EXPECT_EQ(panel->controls[i]->type, controls[i].type) << i;
            EXPECT_EQ(panel->controls[i]->label, controls[i].label) << i;
        }
        return panel;
    }

    // The messages shown so far, their kinds and lines in order.
    void ExpectMessages(const std::vector<HostMessage> &expected,
                        const std::string &what = "") const {
        ASSERT_EQ(host->messages.size(), expected.size()) << what;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(host->messages[i].kind, expected[i].kind) << what;
            EXPECT_EQ(host->messages[i].lines, expected[i].lines) << what;
        }
    }

    LoadedModule module;
    std::unique_ptr<HostContext> host;
};
