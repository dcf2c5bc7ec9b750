/*
 * Edits JSON text by finding character positions and cutting the string there, without building a
 * document and writing it out again. An edit walks the path from the root to its container, takes
 * the positions of that container's entries, and returns a new string joined from pieces of the
 * old one and the new value written on one line. Positions hold only for the text they were read
 * from, so a further edit scans afresh. A path that leads nowhere ends in JsonEditError, and the
 * caller's text is not touched.
 */
#include "app/studio/json_text_edit.h"

using nlohmann::ordered_json;

namespace {
// A member of an object or an element of an array: where it begins (its key, or the value of
// an element), and its value's characters [valueBegin, valueEnd).
struct Entry {
    // In an object this is the key's opening quote, so that cutting from here takes the key along;
    // in an array it equals valueBegin.
    std::size_t begin = 0;
    // Decoded and without quotes; empty for an array's elements.
    std::string key;
    std::size_t valueBegin = 0, valueEnd = 0;
};

// An object or an array: its brackets' positions and its entries.
struct Container {
    bool object = false;
    // The positions of the brackets themselves: the inside is [open + 1, close).
    std::size_t open = 0, close = 0;
    std::vector<Entry> entries;
};

[[noreturn]] void Fail(const std::string &why) { throw JsonEditError(why); }

// Reads the text's structure from a position: blanks and comments, strings, whole values.
class Scanner {
public:
    // Keeps a reference, so the text must outlive the scanner.
    Scanner(const std::string &text, std::size_t at) : text_(text), at_(at) {}
    std::size_t at() const { return at_; }
    char Peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }

    // White space and comments.
    void SkipBlank() {
        for (;;) {
            const char c = Peek();
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                ++at_;
            } else if (c == '/' && Next() == '/') {
                // A line comment at the end of the text may lack its newline; the scan then stops
                // at the end.
                const std::size_t end = text_.find('\n', at_);
                at_ = end == std::string::npos ? text_.size() : end + 1;
            } else if (c == '/' && Next() == '*') {
                const std::size_t end = text_.find("*/", at_ + 2);
                if (end == std::string::npos) Fail("a comment is not closed");
                at_ = end + 2;
            } else {
                return;
            }
        }
    }

    void SkipString() {
        Expect('"');
        for (;;) {
            const char c = Peek();
            // Peek gives '\0' at the end too; the position tells a zero byte in the text from the
            // end.
            if (c == '\0' && at_ >= text_.size()) Fail("a string is not closed");
            ++at_;
            if (c == '\\') {
                // The escaped character is passed unread, so \" does not close the string. A
                // backslash at the very end leaves at_ past the text, which the next round
                // reports.
                ++at_;
            } else if (c == '"') {
                return;
            }
        }
    }

    // One value from here (blanks before it skipped); at() is then just past it.
    void SkipValue() {
        SkipBlank();
        const char c = Peek();
        if (c == '"') return SkipString();
        if (c == '{' || c == '[') {
            // ReadContainer comes back here for each nested value, so the recursion is as deep as
            // the nesting. The entries are dropped; only the position counts.
            ReadContainer();
            ++at_;
            return;
        }
        // A number or word runs to the next delimiter and is not checked further, so 1.50 passes
        // just as it is written. A '/' ends it, for a comment that follows at once.
        const std::size_t start = at_;
        while (at_ < text_.size() &&
               std::string(",]}/ \t\r\n").find(text_[at_]) == std::string::npos) {
            ++at_;
        }
        // The second comma of [1,,2], or the end of the text, arrives here with nothing read.
        if (at_ == start) Fail("a value is missing");
    }

    // The object or array that starts here; at() is then on its closing bracket.
    Container ReadContainer() {
        Container found;
        found.object = Peek() == '{';
        if (!found.object && Peek() != '[') Fail("expected an object or an array");
        const char close = found.object ? '}' : ']';
        found.open = at_++;
        SkipBlank();
        while (Peek() != close) {
            Entry entry;
            entry.begin = at_;
            if (found.object) {
                SkipString();
                entry.key = ordered_json::parse(text_.substr(entry.begin, at_ - entry.begin))
                                .get<std::string>();
                SkipBlank();
                Expect(':');
            }
            SkipBlank();
            entry.valueBegin = at_;
            SkipValue();
            entry.valueEnd = at_;
            found.entries.push_back(std::move(entry));
            SkipBlank();
            if (Peek() == ',') {
                // A comma before the closing bracket is let through: [1, 2,] has two entries.
                ++at_;
                SkipBlank();
            } else if (Peek() != close) {
                Fail(std::string("expected ',' or '") + close + "'");
            }
        }
        found.close = at_;
        return found;
    }

private:
    char Next() const { return at_ + 1 < text_.size() ? text_[at_ + 1] : '\0'; }
    void Expect(char c) {
        if (Peek() != c) Fail(std::string("expected '") + c + "'");
        ++at_;
    }

    const std::string &text_;
    std::size_t at_;
};

// Where the value at path begins; throws when the text has none there.
std::size_t ValueAt(const std::string &text, const JsonPath &path) {
    Scanner root(text, 0);
    root.SkipBlank();
    std::size_t at = root.at();
    for (const std::string &segment : path) {
        Scanner scanner(text, at);
        const Container container = scanner.ReadContainer();
        const Entry *found = nullptr;
        if (container.object) {
            for (const Entry &entry : container.entries) {
                // The loop does not stop at a match, so the last of repeated keys is the one
                // followed.
                if (entry.key == segment) found = &entry;
            }
        } else if (!segment.empty() &&
                   segment.find_first_not_of("0123456789") == std::string::npos &&
                   segment.size() < 10 && std::stoul(segment) < container.entries.size()) {
            // At most nine digits reach stoul, so the largest index, 999999999, fits even 32 bits.
            found = &container.entries[std::stoul(segment)];
        }
        if (!found) Fail("the document has nothing at \"" + segment + "\"");
        // The next segment is read from here: in {"a": [5, 6]} the path "a", "1" goes from
        // position 0 to 6 (the bracket) and then 10 (the 6).
        at = found->valueBegin;
    }
    return at;
}

Container ContainerAt(const std::string &text, const JsonPath &path, bool object) {
    Scanner scanner(text, ValueAt(text, path));
    const Container container = scanner.ReadContainer();
    if (container.object != object) Fail(object ? "expected an object" : "expected an array");
    return container;
}

// The text with [begin, end) replaced.
std::string Spliced(const std::string &text, std::size_t begin, std::size_t end,
                    const std::string &with) {
    // With begin equal to end nothing is taken out and the new text is inserted.
    return text.substr(0, begin) + with + text.substr(end);
}

// The text with an entry's text added at the end of the container, laid out as its last entry
// is: on a line of its own at the same indent, or after a blank on the same line.
std::string Appended(const std::string &text, const Container &container,
                     const std::string &entryText) {
    if (container.entries.empty()) {
        const std::string inside =
            text.substr(container.open + 1, container.close - container.open - 1);
        // Mere blanks are replaced, but a comment stays and the entry goes behind it, before the
        // bracket. A line comment there has already ended with its newline, so it cannot swallow
        // the entry.
        const bool blank = inside.find_first_not_of(" \t\r\n") == std::string::npos;
        return blank ? Spliced(text, container.open + 1, container.close, entryText)
                     : Spliced(text, container.close, container.close, entryText);
    }
    const Entry &last = container.entries.back();
    std::size_t lineStart = text.rfind('\n', last.begin);
    std::string separator = " ";
    // The last entry has a line of its own when a newline lies between it and the end of the entry
    // before, or the opening bracket if it is alone.
    const std::size_t before = container.entries.size() > 1
                                   ? container.entries[container.entries.size() - 2].valueEnd
                                   : container.open;
    if (lineStart != std::string::npos && lineStart > before) {
        ++lineStart;
        // Anything but blanks before the entry on its line, such as a comment, is not repeated; as
        // many spaces keep the column.
        const std::string indent = text.substr(lineStart, last.begin - lineStart);
        separator = "\n" + (indent.find_first_not_of(" \t") == std::string::npos
                                ? indent
                                : std::string(last.begin - lineStart, ' '));
    }
    // The comma goes right behind the value: further on, a line comment could swallow it.
    return Spliced(text, last.valueEnd, last.valueEnd, "," + separator + entryText);
}

// Takes entry k out together with one comma, if there is one. The callers make sure that k is a
// valid index, so the container is not empty here.
std::string Erased(const std::string &text, const Container &container, std::size_t k) {
    const std::vector<Entry> &entries = container.entries;
    // With the only entry, all that stands between the brackets goes, comments included.
    if (entries.size() == 1) return Spliced(text, container.open + 1, container.close, "");
    // After the entry before it: the comma and what leads up to this one go with it.
    if (k > 0) return Spliced(text, entries[k - 1].valueEnd, entries[k].valueEnd, "");
    // The first: up to the next entry's line or text, its comments kept.
    Scanner scanner(text, entries[0].valueEnd);
    scanner.SkipBlank();  // now on the comma
    std::size_t end = scanner.at() + 1;
    while (end < text.size() && std::string(" \t\r\n").find(text[end]) != std::string::npos) ++end;
    // Cutting from the entry's own start leaves the indent before it to the next one: [1, 2]
    // becomes [2].
    return Spliced(text, entries[0].begin, end, "");
}
}  // namespace

std::string InlineJson(const ordered_json &value) {
    if (value.is_object() && !value.empty()) {
        std::string text;
        for (const auto &[key, member] : value.items()) {
            text += (text.empty() ? "{" : ", ") + ordered_json(key).dump(-1, ' ', true) + ": " +
                    InlineJson(member);
        }
        return text + "}";
    }
    if (value.is_array() && !value.empty()) {
        std::string text;
        for (const ordered_json &element : value) {
            text += (text.empty() ? "[" : ", ") + InlineJson(element);
        }
        return text + "]";
    }
    return value.dump(-1, ' ', true);
}

// A missing member, an index past the end and a container on the path that is never closed all
// give false alike.
bool HasValue(const std::string &text, const JsonPath &path) {
    try {
        ValueAt(text, path);
        return true;
    } catch (const JsonEditError &) {
        return false;
    }
}

std::string SetMember(const std::string &text, const JsonPath &objectPath, const std::string &key,
                      const ordered_json &value) {
    const Container object = ContainerAt(text, objectPath, true);
    for (const Entry &entry : object.entries) {
        // Only the value's characters change; the key keeps its spelling.
        if (entry.key == key)
            return Spliced(text, entry.valueBegin, entry.valueEnd, InlineJson(value));
    }
    return Appended(text, object, ordered_json(key).dump(-1, ' ', true) + ": " + InlineJson(value));
}

std::string EraseMember(const std::string &text, const JsonPath &objectPath,
                        const std::string &key) {
    const Container object = ContainerAt(text, objectPath, true);
    for (std::size_t k = 0; k < object.entries.size(); ++k) {
        if (object.entries[k].key == key) return Erased(text, object, k);
    }
    return text;
}

std::string AppendElement(const std::string &text, const JsonPath &arrayPath,
                          const ordered_json &value) {
    return Appended(text, ContainerAt(text, arrayPath, false), InlineJson(value));
}

std::string EraseElement(const std::string &text, const JsonPath &arrayPath, std::size_t index) {
    const Container array = ContainerAt(text, arrayPath, false);
    if (index >= array.entries.size()) Fail("the array has no element " + std::to_string(index));
    return Erased(text, array, index);
}

std::string SwapElements(const std::string &text, const JsonPath &arrayPath, std::size_t i,
                         std::size_t j) {
    const Container array = ContainerAt(text, arrayPath, false);
    if (i == j) return text;
    // In text order the pieces join from left to right, and checking the larger index covers both.
    if (i > j) std::swap(i, j);
    if (j >= array.entries.size()) Fail("the array has no element " + std::to_string(j));
    const Entry &a = array.entries[i], &b = array.entries[j];
    const std::string first = text.substr(a.begin, a.valueEnd - a.begin);
    const std::string second = text.substr(b.begin, b.valueEnd - b.begin);
    return text.substr(0, a.begin) + second + text.substr(a.valueEnd, b.begin - a.valueEnd) +
           first + text.substr(b.valueEnd);
}
