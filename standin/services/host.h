// The stand-in host: the services a module looks up by name, backed by a Scene, each of
// which can be withdrawn so that a module's missing-service paths run for real.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/panels.h"
#include "host/services.h"
#include "standin/scene/lights.h"
#include "standin/scene/scene.h"

class PanelHost;

// One message the module showed through "Info Messages".
struct HostMessage {
    std::string kind;  // "info" or "error"
    std::vector<std::string> lines;
};

// One "File Request" the module made: its title, the name pattern it offered, and the answer
// unless it was cancelled. A pattern that starts with '<' asks for a file to read, as the
// host's requesters take it; any other for a file the tool will write.
struct FileRequestRecord {
    std::string title, pattern, answer;
    bool answered = false;
    // Why the host answered the request as cancelled although an answer was given, so that
    // the tool never saw it: a name longer than the tool's buffer holds, or something that is
    // no regular file. "" when it did not.
    std::string refusal;
    // Whether the answer names a file to read that is not there.
    bool missing = false;
    bool ForReading() const { return !pattern.empty() && pattern[0] == '<'; }
};

// The longest file name a tool holds: its name buffers have 256 bytes, NUL included.
inline constexpr std::size_t LongestToolFileName = 255;

// The colour seen along a ray and the distance to the hit (negative: nothing hit).
using RayTraceHook =
    std::function<double(const double start[3], const double direction[3], double color[3])>;
// The light arriving at a point: direction of travel and colour; false when it gives none.
using IlluminateHook = std::function<bool(ItemId light, const double position[3],
                                          double direction[3], double color[3])>;

// Name under which the panels' drawing functions can be withdrawn.
inline constexpr char DrawFuncsName[] = "DRAWFUNCS";

class HostContext {
public:
    explicit HostContext(Scene scene = Scene());
    ~HostContext();
    HostContext(const HostContext &) = delete;
    HostContext &operator=(const HostContext &) = delete;

    Scene scene;
    // The time the host is evaluating (seconds); illumination is taken at it.
    double time = 0.0;
    // When set, called before an item's parameters are read at a time, so that what the
    // motion handlers make of their items is there for that time too.
    std::function<void(double time)> motionAt;

    // Withdraws a service by its name (or DrawFuncsName); false for an unknown name.
    bool Withdraw(const std::string &serviceName);
    bool Offers(const std::string &serviceName) const;
    static const std::vector<std::string> &ServiceNames();

    // The global function handed to the module; answers for the current host.
    static void *Global(const char *serviceName, int useFlags);

    // What "Info Messages" showed, in order; printed to standard error as well unless quiet.
    std::vector<HostMessage> messages;
    bool quietMessages = false;

    // "File Request" answers, taken in order; none left means the user cancelled.
    std::vector<std::string> fileChoices;
    // The file requests made, in order.
    std::vector<FileRequestRecord> fileRequests;

    // "Global Render Memory": blocks by name. They belong to renders of one frame size: a
    // render of another size starts without them (BeginRender).
    std::map<std::string, std::vector<unsigned char>> renderMemory;
    bool failRenderMemoryCreation = false;
    // A render of frames width x height begins: the render memory of another size is dropped,
    // so that no block made for it is found (the module never frees its blocks).
    void BeginRender(std::int32_t width, std::int32_t height);

    // The shading sample's ray-trace and illuminate functions answer through these.
    RayTraceHook rayTrace;
    IlluminateHook illuminate;

    PanelHost &panels();
    const PanelHost &panels() const { return *panels_; }

private:
    friend struct HostServiceTables;
    std::set<std::string> withdrawn_;
    std::unique_ptr<PanelHost> panels_;
    std::string directoryAnswer_;
    std::int32_t renderWidth_ = 0, renderHeight_ = 0;  // the size the render memory is for
    HostContext *previous_;
};

// The scene's file name as the host gives it to tools ("LW Scene Info 2"): a whole path, taken
// from the scene file's folder; "" when the scene names none.
std::string SceneFileForTools(const Scene &scene);

// The host that the global function and the sample functions answer for: the most recently
// made HostContext that is still alive.
HostContext &CurrentHost();
bool HasCurrentHost();

// While alive, host (and its panels) is the one the services answer for, though a newer host
// is alive: one session's brief work run in the middle of another's (a panel opened while a
// preview renders on a host of its own). The hosts current before come back at its end.
class CurrentHostScope {
public:
    explicit CurrentHostScope(HostContext &host);
    ~CurrentHostScope();
    CurrentHostScope(const CurrentHostScope &) = delete;
    CurrentHostScope &operator=(const CurrentHostScope &) = delete;

private:
    HostContext *host_;
    PanelHost *panels_;
};

// The sample functions of the current host, to put into a ShadingSample.
std::int32_t HostIlluminate(ItemId light, const double position[3], double direction[3],
                            double color[3]);
double HostRayTrace(const double start[3], const double direction[3], double color[3]);
