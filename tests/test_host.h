// Test fixture: the module linked into the test program, loaded through the stand-in host's
// loader, with a quiet stand-in host over a small scene.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "standin/handler.h"
#include "standin/host.h"
#include "standin/module_loader.h"
#include "standin/panels.h"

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

    LoadedModule module;
    std::unique_ptr<HostContext> host;
};
