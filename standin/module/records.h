// Stored records in and out: a SceneReader over texts handed over in order, and a
// SceneWriter that collects what save writes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/services.h"

class RecordSource {
public:
    explicit RecordSource(std::vector<std::string> records) : records_(std::move(records)) {}
    // A reader whose read hands out the records in order; "" and -1 once none is left.
    SceneReader reader() { return {this, Read}; }
    std::size_t taken() const { return next_; }
    // The reads asked for, those beyond the last record included.
    std::size_t asked() const { return asked_; }

private:
    static std::int32_t Read(void *data, char *buffer, std::int32_t size);
    std::vector<std::string> records_;
    std::size_t next_ = 0, asked_ = 0;
};

class RecordSink {
public:
    SceneWriter writer() { return {this, Write}; }
    // Each record as written, up to its first NUL.
    std::vector<std::string> records;
    // The lengths the module handed over with each record.
    std::vector<std::int32_t> lengths;

private:
    static void Write(void *data, const char *text, std::int32_t length);
};

// The first of the records given that the records a tool saved after loading them do not say
// again: a different number of fields, a number that differs at the six significant digits
// the tools store, a word where a number was or the other way round; a missing record counts.
// None when they say the same.
std::optional<std::size_t> FirstRecordNotKept(const std::vector<std::string> &given,
                                              const std::vector<std::string> &kept);

// Records (and any other text the module hands over) as text. A record is bytes; in a scene
// file, on the command line and in what glimmerhost prints, each byte is written as the
// character of the same code point (U+0001 to U+00FF, Latin-1), so that every record prints
// losslessly and reads back byte for byte.
std::string BytesAsText(const std::string &bytes);
// The bytes of a record written as text (UTF-8); false with the reason when the text holds a
// character outside U+0001 to U+00FF or is not UTF-8.
bool BytesFromText(const std::string &text, std::string &bytes, std::string &problem);
