/*
 * Looks servers up by name and, when that fails, composes the one error line the user sees.
 * RequireRow and RequireRowOfKind return a row or end in NoSuchServer, which tells a server of
 * another kind from an unknown name. For an unknown name it adds suggestions from CloseNames,
 * which ranks candidates by edit distance, then by containment.
 */
#include "standin/session/servers.h"

#include <algorithm>
#include <cctype>

namespace {
// Works byte by byte; the cast to unsigned char is needed because tolower is undefined for
// negative values.
std::string Lower(std::string text) {
    for (char &c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Edits (insert, delete, replace, swap of neighbours) that turn a into b.
std::size_t EditDistance(const std::string &a, const std::string &b) {
    // d[i][j] is the cost of turning the first i characters of a into the first j of b. The extra
    // row and column stand for an empty prefix, whose cost is the length of the other side.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                                d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            // Two swapped neighbours cost one edit instead of two replacements: "blru" to "blur"
            // takes d[2][2], which is 0, plus 1.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

// The names of the servers whose class passes the filter.
template <typename Filter>
std::vector<std::string> ServerNames(const LoadedModule &module, Filter filter) {
    std::vector<std::string> names;
    for (const ServerRow &row : module.rows()) {
        if (filter(row.className)) names.push_back(row.serverName);
    }
    return names;
}

// Chooses by the first letter alone and counts u as a consonant.
std::string WithArticle(const std::string &kind) {
    const char first = static_cast<char>(std::tolower(static_cast<unsigned char>(kind[0])));
    const bool vowel = first == 'a' || first == 'e' || first == 'i' || first == 'o';
    return (vowel ? "an " : "a ") + kind;
}

// Where the servers of a handler class go in a scene file, or what runs a generic command.
std::string WhereItBelongs(const std::string &className) {
    const auto handlerClass = HandlerClassNamed(className);
    // A class that is neither a handler class nor generic gives an empty string, which makes the
    // caller leave the hint out.
    if (!handlerClass) return className == GenericClass ? "glimmerhost run runs it" : "";
    switch (*handlerClass) {
        case HandlerClass::Shader:
            return "it belongs in a surface's \"shaders\" (render and panel tune a scene's own "
                   "with --object and --surface)";
        case HandlerClass::ImageFilter: return "it belongs in the scene's \"filters\"";
        case HandlerClass::ItemMotion: return "it belongs in an item's \"motion\"";
        case HandlerClass::ObjReplacement: return "it belongs in an object's \"replacement\"";
    }
    return "";
}

// The name is searched across all classes first, because a server that exists under another class
// needs a different message from one that does not exist.
[[noreturn]] void NoSuchServer(const LoadedModule &module, const std::string &where,
                               const std::string &kind, const std::string &serverName,
                               const std::vector<std::string> &ofKind) {
    const std::vector<const ServerRow *> rows = module.FindServer(serverName);
    if (!rows.empty()) {
        // What the server is, and where it would be taken, rather than names of another kind.
        std::string actualClass = rows.front()->className;
        // One name can have rows in several classes. The first handler or generic row is
        // preferred, since those are the classes WhereItBelongs can place; otherwise the front row
        // stands.
        for (const ServerRow *row : rows) {
            if (HandlerClassNamed(row->className) || row->className == GenericClass) {
                actualClass = row->className;
                break;
            }
        }
        // Where it belongs, unless a panel was asked for (every kind can have one).
        const std::string belongs =
            kind.rfind("server with", 0) == 0 ? "" : WhereItBelongs(actualClass);
        // Asking for an image filter by the name of a generic command Wave gives: "Wave" is a
        // generic command, not an image filter: glimmerhost run runs it.
        throw UsageError(where + ": \"" + serverName + "\" is " + WithArticle(KindOf(actualClass)) +
                         ", not " + WithArticle(kind) + (belongs.empty() ? "" : ": " + belongs));
    }
    // Suggestions come only from ofKind, so a close name of the wrong kind is not offered.
    throw UsageError(
        where + ": unknown " + kind + " \"" + serverName + "\"" +
        CloseNamesHint(serverName, ofKind, " (glimmerhost servers lists the module's servers)"));
}
}  // namespace

std::string KindOf(const std::string &className) {
    // The enum value is the index into HandlerClassNames, so the table must keep the order of the
    // enum.
    if (const auto handlerClass = HandlerClassNamed(className)) {
        return HandlerClassNames[static_cast<std::size_t>(*handlerClass)].servers;
    }
    return className == GenericClass ? "generic command" : className + " server";
}

std::vector<std::string> CloseNames(const std::string &word,
                                    const std::vector<std::string> &candidates) {
    const std::string wanted = Lower(word);
    // One edit is allowed per three characters, and at least one: a 4-letter word allows 1, a
    // 7-letter word 2.
    const std::size_t allowed = std::max<std::size_t>(1, wanted.size() / 3);
    std::vector<std::pair<std::size_t, std::string>> close;
    for (const std::string &candidate : candidates) {
        const std::string name = Lower(candidate);
        const std::size_t distance = EditDistance(wanted, name);
        if (distance <= allowed) {
            close.emplace_back(distance, candidate);
        } else if (wanted.size() >= 3 && name.find(wanted) != std::string::npos) {
            // Ranks behind every match by distance. "glow" is 4 edits from "SoftGlow", beyond the
            // 1 allowed, but is contained in it and so ranks 2. Words under three characters are
            // left out, as they would be contained in too many names.
            close.emplace_back(allowed + 1, candidate);
        }
    }
    // Stable, so that candidates of equal rank keep the order they were given in.
    std::stable_sort(close.begin(), close.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<std::string> names;
    for (const auto &each : close) {
        // Candidates can repeat a name that has rows in several classes; after the sort, the copy
        // kept is the best ranked.
        if (std::find(names.begin(), names.end(), each.second) == names.end())
            names.push_back(each.second);
    }
    return names;
}

std::string CloseNamesHint(const std::string &word, const std::vector<std::string> &candidates,
                           const std::string &otherwise) {
    const std::vector<std::string> close = CloseNames(word, candidates);
    if (close.empty()) return otherwise;
    std::string hint = "; did you mean ";
    for (std::size_t i = 0; i < close.size(); ++i) {
        // The last name is joined with "or" and the earlier ones with commas, as in "A", "B" or
        // "C".
        if (i) hint += i + 1 == close.size() ? " or " : ", ";
        hint += "\"" + close[i] + "\"";
    }
    return hint + "?";
}

const ServerRow &RequireRow(const LoadedModule &module, const std::string &className,
                            const std::string &serverName, const std::string &where) {
    const ServerRow *row = module.Find(className, serverName);
    if (row) return *row;
    // NoSuchServer does not return, so no row needs to be returned after it.
    NoSuchServer(module, where, KindOf(className), serverName,
                 ServerNames(module, [&](const std::string &c) { return c == className; }));
}

const ServerRow &RequireRowOfKind(const LoadedModule &module, const std::string &serverName,
                                  const std::string &classSuffix) {
    const auto ofKind = [&](const std::string &c) {
        // The length is compared first because the unsigned subtraction would wrap for a class
        // name shorter than the suffix.
        return c.size() >= classSuffix.size() &&
               c.compare(c.size() - classSuffix.size(), classSuffix.size(), classSuffix) == 0;
    };
    for (const ServerRow *row : module.FindServer(serverName)) {
        if (ofKind(row->className)) return *row;
    }
    // NoSuchServer recognises a panel request by the opening words "server with", so the two texts
    // must change together.
    NoSuchServer(module, "--server", "server with a settings panel", serverName,
                 ServerNames(module, ofKind));
}
