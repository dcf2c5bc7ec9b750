// Stored records in and out: a SceneReader over texts handed over in order, and a
// SceneWriter that collects what save writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/services.h"

class RecordSource {
public:
    explicit RecordSource(std::vector<std::string> records) : records_(std::move(records)) {}
    // A reader whose read hands out the records in order; "" and -1 once none is left.
    SceneReader reader() { return {this, Read}; }
    std::size_t taken() const { return next_; }

private:
    static std::int32_t Read(void *data, char *buffer, std::int32_t size);
    std::vector<std::string> records_;
    std::size_t next_ = 0;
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
