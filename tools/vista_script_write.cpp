#include "tools/vista_script_write.h"

#include <cmath>
#include <string>

#include "common/file_names.h"
#include "common/number_format.h"
#include "common/text_file.h"
#include "module/global.h"

namespace {

constexpr double Pi = 3.141592653589793;
constexpr char Header[] =
    "Vista Script File\n"
    "\tCameraX,\tCameraY,\tCameraZ,\tBank,\tHeading,\tPitch,\t(delta)\n";

// A host angle in radians as the script's negated degrees.
double ScriptDegrees(double radians) { return -(radians * 180.0 / Pi); }

void ShowInfo(const MessageFuncs *messages, const char *text) {
    if (messages && messages->info) messages->info(text, nullptr);
}

// The data lines of every frame from the first to the last, both taken as unsigned 16-bit.
std::string FlightLines(const ItemInfoFuncs &items, const SceneInfoRecord &scene) {
    const ItemId camera = items.first(ItemKindCamera, 0);
    const std::uint32_t first = static_cast<std::uint16_t>(scene.firstFrame);
    const std::uint32_t last = static_cast<std::uint16_t>(scene.lastFrame);
    std::string lines;
    double previous[3] = {0.0, 0.0, 0.0};
    for (std::uint32_t frame = first; frame <= last; ++frame) {
        const double time = frame / scene.framesPerSecond;
        double p[3], r[3];
        items.param(camera, ItemParamWorldPosition, time, p);
        items.param(camera, ItemParamRotation, time, r);
        // Columns: x, z, y (the host's second and third axes swap), bank, heading, pitch.
        for (double value :
             {p[0], p[2], p[1], ScriptDegrees(r[2]), ScriptDegrees(r[0]), ScriptDegrees(r[1])}) {
            lines += '\t';
            lines += FormatG(value);
            lines += ',';
        }
        lines += '\t';
        if (frame != first) {
            const double dx = p[0] - previous[0], dy = p[1] - previous[1], dz = p[2] - previous[2];
            lines += "(" + FormatG(std::sqrt(dx * dx + dy * dy + dz * dz)) + ")";
        }
        lines += '\n';
        for (int i = 0; i < 3; ++i) previous[i] = p[i];
    }
    return lines;
}

}  // namespace

std::int32_t ActivateVistaScriptWrite(std::int32_t /*version*/, HostGlobalFunc global,
                                      void * /*local*/, void * /*serverData*/) {
    StoreModuleGlobal(global);
    const auto *items = LookupService<ItemInfoFuncs>(global, ServiceItemInfo);
    const auto *scene = LookupService<SceneInfoRecord>(global, ServiceSceneInfo);
    if (!items || !scene) return StatusServiceMissing;

    // A scene never saved has no name and so no place for its script.
    const std::string scriptName = NameWithExtension(scene->filename, "scr");
    const auto *messages = LookupService<MessageFuncs>(global, ServiceMessages);
    const TextFileWrite outcome =
        scriptName.empty()
            ? TextFileWrite::NotOpened
            : WriteTextFileReporting(scriptName.c_str(), Header + FlightLines(*items, *scene));
    // A failure after the open (a full disk) is a write error; no partial script is left.
    ShowInfo(messages, outcome == TextFileWrite::Written     ? "File written successfully."
                       : outcome == TextFileWrite::NotOpened ? "Could not open file."
                                                             : "Could not write file.");
    return StatusOk;
}
