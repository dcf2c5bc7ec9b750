/*
 * Both callbacks recover their object from the untyped data pointer; reading advances an index,
 * writing appends.
 */
#include "standin/records.h"

#include <algorithm>
#include <cstring>

std::int32_t RecordSource::Read(void *data, char *buffer, std::int32_t size) {
    auto *source = static_cast<RecordSource *>(data);
    if (!buffer || size <= 0) return -1;
    buffer[0] = '\0';
    // An empty record returns 0, so -1 stays distinct.
    if (source->next_ >= source->records_.size()) return -1;
    const std::string &record = source->records_[source->next_++];
    // Leaves room for the NUL: 10 characters into size 8 give 7, the rest is skipped.
    const std::size_t count = std::min(record.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, record.data(), count);
    buffer[count] = '\0';
    return static_cast<std::int32_t>(count);
}

void RecordSink::Write(void *data, const char *text, std::int32_t length) {
    auto *sink = static_cast<RecordSink *>(data);
    const std::size_t limit = text && length > 0 ? static_cast<std::size_t>(length) : 0;
    // A record handed over in a buffer larger than its text ends at its NUL.
    sink->records.emplace_back(text ? text : "", text ? strnlen(text, limit) : 0);
    // Kept as passed, even when negative, index for index with records.
    sink->lengths.push_back(length);
}
