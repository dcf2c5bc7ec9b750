// The module's owned text: a NUL-terminated buffer whose size counts the terminator.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>

class TextString {
public:
    char *text;
    std::uint32_t size;   // characters + 1
    std::uint32_t limit;  // the longest line ReadLine takes

    TextString();
    TextString(const char *plain);  // NOLINT: built from plain text like the host's strings
    TextString(const TextString &other);
    ~TextString();
    TextString &operator=(const TextString &other);
    TextString &operator=(const char *plain);

    bool Equals(const char *plain) const;
    TextString Concat(const TextString &other) const;
    TextString Concat(const char *plain) const;
    void Write(std::ostream &out) const;
    // One line of at most `limit` characters; the line feed is consumed, not stored.
    std::istream &ReadLine(std::istream &in);
    // True when this text occurs in s at a start no later than maxStart (0: anywhere).
    bool Contains(const char *s, std::uint32_t maxStart) const;

    bool Empty() const { return size <= 1; }
    std::uint32_t Length() const { return size - 1; }

private:
    // Replaces the buffer with a copy of `count` bytes of `source` and a terminator.
    void Assign(const char *source, std::uint32_t count);
};
