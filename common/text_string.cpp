/*
 * Owns a NUL-terminated heap buffer for each text and builds assignment, joining, line reading and
 * searching on it. Assign is the common path by which new contents replace old ones: it fills a
 * fresh block, then releases the former one. Every constructor first makes a valid one-byte empty
 * text, so Assign has a buffer to free. Lengths come from size, not from searching for the NUL.
 */
#include "common/text_string.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/memory.h"

namespace {
constexpr std::uint32_t LineLimit = 255;

// A buffer of `size` bytes, or the end of the program: the module cannot go on without it.
char *AllocateText(std::uint32_t size) {
    char *buffer = static_cast<char *>(AllocateBlock(size));
    if (!buffer) {
        std::fputs("Error allocating string!", stdout);
        std::fflush(stdout);
        std::abort();
    }
    return buffer;
}
}  // namespace

TextString::TextString() : text(AllocateText(1)), size(1), limit(LineLimit) { text[0] = '\0'; }

TextString::TextString(const char *plain) : TextString() { *this = plain; }

// Only the characters are copied; limit keeps the default set by the delegated constructor.
TextString::TextString(const TextString &other) : TextString() {
    Assign(other.text, other.size - 1);
}

TextString::~TextString() { std::free(text); }

TextString &TextString::operator=(const TextString &other) {
    if (this != &other) Assign(other.text, other.size - 1);
    return *this;
}

TextString &TextString::operator=(const char *plain) {
    const std::size_t length = plain ? std::strlen(plain) : 0;
    Assign(plain ? plain : "", static_cast<std::uint32_t>(length));
    return *this;
}

void TextString::Assign(const char *source, std::uint32_t count) {
    // The copy is finished before the old buffer is freed, so source may point into this text's
    // own buffer.
    char *buffer = AllocateText(count + 1);
    std::memcpy(buffer, source, count);
    buffer[count] = '\0';
    std::free(text);
    text = buffer;
    size = count + 1;
}

bool TextString::Equals(const char *plain) const {
    // Null equals no text, not even an empty one.
    if (!plain) return false;
    const std::size_t length = std::strlen(plain);
    return length == Length() && std::memcmp(text, plain, length) == 0;
}

TextString TextString::Concat(const TextString &other) const {
    if (Empty()) return other;
    if (other.Empty()) return *this;
    TextString joined;
    char *buffer = AllocateText(Length() + other.Length() + 1);
    std::memcpy(buffer, text, Length());
    // other.size includes the terminator, so this copy also ends the joined text: "ab" and "cd"
    // take 5 bytes, the last 3 of them copied here.
    std::memcpy(buffer + Length(), other.text, other.size);
    std::free(joined.text);
    joined.text = buffer;
    joined.size = Length() + other.Length() + 1;
    return joined;
}

TextString TextString::Concat(const char *plain) const { return Concat(TextString(plain)); }

void TextString::Write(std::ostream &out) const { out.write(text, Length()); }

std::istream &TextString::ReadLine(std::istream &in) {
    std::string line;
    char c;
    // The size is tested before a character is taken, so a long line is split: with limit 255, a
    // line of 300 characters leaves 45 for the next call. A last line without a line feed is
    // stored although the returned stream has then failed.
    while (line.size() < limit && in.get(c)) {
        if (c == '\n') break;
        line.push_back(c);
    }
    Assign(line.data(), static_cast<std::uint32_t>(line.size()));
    return in;
}

bool TextString::Contains(const char *s, std::uint32_t maxStart) const {
    if (!s) return false;
    const std::uint32_t m = Length();
    const std::size_t n = std::strlen(s);
    if (m == 0 || n == 0 || n < m) return false;
    // The last start at which the whole text still fits: "cd" in "abcdef" gives 6 - 2 = 4 and is
    // found at 2, but with maxStart 1 the search stops before it.
    std::size_t last = n - m;
    if (maxStart != 0 && maxStart < last) last = maxStart;
    for (std::size_t i = 0; i <= last; ++i) {
        if (s[i] == text[0] && std::memcmp(s + i, text, m) == 0) return true;
    }
    return false;
}
