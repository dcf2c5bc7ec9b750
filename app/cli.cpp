/*
 * Puts glimmerhost's shared options on CLI11 commands and turns the parsed text into the session's
 * types. The Add functions bind options to the caller's variables by reference, so those variables
 * must outlive parsing. Where order matters, as with a --record after its --server, the readers
 * walk the command's parse_order() after parsing instead of using the bound vectors. Text that
 * cannot be read ends in a UsageError. Notes from the session are gathered during a call and
 * printed to standard error once it has returned.
 */
#include "app/cli.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>

#include "standin/base/files.h"
#include "standin/io/image_output.h"
#include "standin/io/panel_snapshot.h"
#include "standin/module/records.h"
#include "standin/session/filters.h"
#include "standin/session/tools.h"

// Checks run from the name to the file system, and the first that fails is the one reported. With
// force only the last check is skipped: a wrong extension or a path that cannot be written is
// still refused.
void RequireOutputImage(const std::string &path, bool force, bool pngOnly) {
    const std::string name = "output \"" + path + "\": ";
    const bool png = LowerExtension(path) == "png";
    if (pngOnly ? !png : !IsWritableImageName(path)) {
        throw UsageError(name + (pngOnly ? "must be named .png" : "must be named .png or .tga"));
    }
    const std::string problem = OutputProblem(path);
    if (!problem.empty()) throw UsageError(name + "cannot be written: " + problem);
    const std::string unusual = force ? "" : NonRegularOutput(path);
    if (!unusual.empty()) throw UsageError(name + unusual + "; --force writes it anyway");
}

namespace {
// A whole number within 32 bits, blanks around it allowed.
std::optional<std::int32_t> FrameNumber(const std::string &text) {
    // At most ten digits are let through, so stoll cannot overflow its 64 bits; the 32-bit limit
    // is tested on the number itself. "2147483648" passes the pattern and is then refused, while
    // "+5" and "1.5" fail the pattern.
    static const std::regex number(R"(^\s*-?\d{1,10}\s*$)");
    if (!std::regex_match(text, number)) return std::nullopt;
    const long long value = std::stoll(text);
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
}
}  // namespace

std::int32_t ParseFrameNumber(const std::string &text, const std::string &option) {
    const std::optional<std::int32_t> frame = FrameNumber(text);
    if (!frame) throw UsageError(option + " \"" + text + "\": expected a whole frame number");
    return *frame;
}

void ParseFrameRange(const std::string &text, std::int32_t &first, std::int32_t &last) {
    // The dash between A and B is the first one after A's digits.
    static const std::regex range(R"(^(\s*-?\d+\s*)(?:-(.*))?$)");
    std::smatch match;
    std::optional<std::int32_t> a, b;
    // "10-20" gives "10" and "20", and "-5--2" gives "-5" and "-2", since a leading minus belongs
    // to the first number. For "7" the second group does not take part and both ends are 7. For
    // "5-" it matches as empty text, which FrameNumber refuses.
    if (std::regex_match(text, match, range)) {
        a = FrameNumber(match[1].str());
        b = match[2].matched ? FrameNumber(match[2].str()) : a;
    }
    if (!a || !b) {
        throw UsageError("--frames \"" + text + "\": expected A-B or N, whole frame numbers");
    }
    if (*b < *a) throw UsageError("--frames \"" + text + "\": the last frame is before the first");
    // Assigned only after every check, so a refused text leaves the caller's frames as they were.
    first = *a;
    last = *b;
}

namespace {
// A usage line of the command's own words, the rest of --help as CLI11 writes it.
class UsageFormatter : public CLI::Formatter {
public:
    explicit UsageFormatter(std::string arguments) : arguments_(std::move(arguments)) {}
    std::string make_usage(const CLI::App *, std::string name) const override {
        return "Usage: " + name + " " + arguments_ + "\n";
    }

private:
    std::string arguments_;
};
}  // namespace

void SetUsage(CLI::App &command, const std::string &arguments) {
    command.formatter(std::make_shared<UsageFormatter>(arguments));
}

void PrintWarning(const std::string &warning) {
    // Split into lines so that each one carries the prefix; an empty warning prints nothing.
    std::istringstream lines(warning);
    for (std::string line; std::getline(lines, line);) {
        std::cerr << "glimmerhost: warning: " << line << "\n";
    }
}

void PrintNotes(const Notes &notes) {
    for (const std::string &note : notes) PrintWarning(note);
}

std::vector<std::string> ToolRecordsOf(HostSession &session, HandlerClass handlerClass,
                                       const ServerUse &use) {
    Notes notes;
    std::vector<std::string> records = ToolRecordsOf(session, handlerClass, use, notes);
    // Reached only when the call returns: if it throws, the notes gathered so far are not printed.
    PrintNotes(notes);
    return records;
}

HostSession OpenSession(const GlobalOptions &options, const std::string &scenePath) {
    Notes notes;
    HostSession session = OpenSession(options, scenePath, notes);
    PrintNotes(notes);
    return session;
}

void AddFilterServerOptions(CLI::App &command, FilterServerOptions &filters, bool sceneTools) {
    // An option bound to a vector would otherwise go on taking the words after its value. With
    // extra arguments off, each --server takes one word and leaves a following file name to the
    // positional arguments; the options below do the same for the same reason.
    command
        .add_option("--server", filters.servers,
                    "An image filter server, in order (default: the scene's \"filters\")")
        ->allow_extra_args(false);
    command
        .add_option("--record", filters.records,
                    "A stored record for the load of the --server before it, in order")
        ->allow_extra_args(false);
    command
        .add_option("--set", filters.settings,
                    "Set the --server before it as its panel would: 'LABEL=VALUE' (over its "
                    "records)")
        ->allow_extra_args(false);
    if (!sceneTools) return;
    // Both --object and --surface are bound to places, which does not tell them apart.
    // ToolChangesOf does, as it reads each value from the option it was given to.
    command
        .add_option("--object", filters.places,
                    "The item whose tool the --server before it tunes (a shader, motion or "
                    "replacement of the scene; default: the one the scene has)")
        ->allow_extra_args(false);
    command
        .add_option("--surface", filters.places,
                    "The surface of the --object whose shader the --server before it tunes")
        ->allow_extra_args(false);
}

// Each --server opens a new change and the other options fill the latest one. "--server A --record
// x --server B --set L=1" gives two changes: A with the record x, and B with the setting L=1.
std::vector<ToolChange> ToolChangesOf(const CLI::App &command) {
    std::vector<ToolChange> changes;
    std::map<const CLI::Option *, std::size_t> taken;
    for (const CLI::Option *option : command.parse_order()) {
        // parse_order() repeats an option for each time it was given, while results() holds that
        // option's values alone. The count kept per option is therefore the index of the value
        // that belongs to this occurrence.
        const std::size_t index = taken[option]++;
        // A positional argument has no long name; it gets an empty one here and is passed over
        // below.
        const std::string name = option->get_lnames().empty() ? "" : option->get_lnames().front();
        if (name != "server" && name != "record" && name != "set" && name != "object" &&
            name != "surface") {
            continue;
        }
        const std::string &value = option->results().at(index);
        if (name == "server") {
            changes.push_back({{value, {}, {}, "--server " + value}, "", ""});
            continue;
        }
        if (changes.empty()) throw UsageError("--" + name + " must follow the --server it is for");
        ToolChange &change = changes.back();
        // One text in means one record out, or a throw, so front() always has an element; the same
        // holds for the settings.
        if (name == "record") change.use.records.push_back(RecordsFromText({value}).front());
        if (name == "set") change.use.settings.push_back(SettingsFromText({value}).front());
        // Records and settings add up, but a repeated --object or --surface for the same server
        // replaces the one before.
        if (name == "object") change.item = value;
        if (name == "surface") change.surface = value;
    }
    return changes;
}

std::vector<FilterStep> FilterSteps(HostSession &session, const CLI::App &command) {
    Notes notes;
    const std::vector<ToolChange> changes = ToolChangesOf(command);
    std::vector<ServerUse> filters;
    // Asks whether the command defines --object at all, not whether the user gave it; without the
    // option, every change goes to the filter stack as it is.
    if (command.get_option_no_throw("--object")) {
        filters = TuneSceneTools(session, changes, notes);
    } else {
        for (const ToolChange &change : changes) filters.push_back(change.use);
    }
    std::vector<FilterStep> steps = FilterStack(session, filters, notes);
    PrintNotes(notes);
    return steps;
}

void AddSnapshotOption(CLI::App &command, std::string &path) {
    command.add_option("--snapshot", path,
                       "Draw the panel as it was left (labels, values, drawings) to a PNG file");
}

void WriteSnapshot(const std::string &path, const PanelState *panel, const Scene &scene) {
    // The path is tested first, so a command without --snapshot may pass a null panel.
    if (path.empty()) return;
    if (!panel) throw UsageError("--snapshot: the server opened no panel");
    WritePanelSnapshot(*panel, scene, path);
}

void AddScriptOptions(CLI::App &command, ScriptOptions &script) {
    command.add_option("--set", script.sets,
                       "Set a control as the user would: 'LABEL=VALUE' "
                       "(LABEL[N] for the N-th control of that label)");
    command.add_option("--press", script.presses, "Press a button (or click an area) by its label");
    command.add_flag("--cancel", script.cancel, "Cancel the panel (otherwise it is accepted)");
}

void PrintPercentHints(const PanelState *panel, const std::vector<PanelAction> &script) {
    if (!panel) return;
    for (const PanelAction &action : script) {
        const std::string hint = PercentHint(*panel, action);
        if (!hint.empty()) PrintWarning("--set " + hint);
    }
}

// Sets, presses and cancels come back as one list, which the separate vectors of ScriptOptions
// could not give. "--set A=1 --press OK --set B=2" reads --set values 0 and 1 with the press
// between them.
std::vector<PanelAction> ScriptActions(const CLI::App &command) {
    std::vector<PanelAction> actions;
    std::map<const CLI::Option *, std::size_t> taken;
    // parse_order() names each occurrence in command-line order; results() keeps the values.
    for (const CLI::Option *option : command.parse_order()) {
        const std::size_t index = taken[option]++;
        PanelAction action;
        if (option->check_lname("set")) {
            const std::string &text = option->results().at(index);
            if (!ParseSetAction(text, action)) {
                throw UsageError("--set \"" + text + "\": expected 'LABEL=VALUE'");
            }
        } else if (option->check_lname("press")) {
            action.kind = PanelAction::Kind::Press;
            action.label = option->results().at(index);
        } else if (option->check_lname("cancel")) {
            // A flag carries no value to fetch, so the index is not used here.
            action.kind = PanelAction::Kind::Cancel;
        } else {
            continue;
        }
        actions.push_back(action);
    }
    return actions;
}

std::vector<std::pair<std::string, std::string>> SettingsFromText(
    const std::vector<std::string> &texts) {
    std::vector<std::pair<std::string, std::string>> settings;
    for (const std::string &text : texts) {
        // A fresh action for each text, so nothing parsed from one text carries over to the next;
        // only its label and value are kept.
        PanelAction action;
        if (!ParseSetAction(text, action)) {
            throw UsageError("--set \"" + text + "\": expected 'LABEL=VALUE'");
        }
        settings.emplace_back(action.label, action.value);
    }
    return settings;
}

std::vector<std::string> RecordsFromText(const std::vector<std::string> &texts) {
    std::vector<std::string> records;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        std::string bytes, problem;
        if (!BytesFromText(texts[i], bytes, problem)) {
            // Records are counted from 1 in the message, in the order of the texts.
            throw UsageError("--record " + std::to_string(i + 1) + ": " + problem);
        }
        records.push_back(std::move(bytes));
    }
    return records;
}

std::string PrintedJson(const nlohmann::json &value, int indent) {
    // The last argument escapes everything beyond ASCII. dump throws on a string that is not valid
    // UTF-8, so raw bytes have to be made into text before they are put in the value.
    return value.dump(indent, ' ', true);
}
