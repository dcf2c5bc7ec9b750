// Every handler server's load from arbitrary stored records: the first byte picks the handler
// row, the rest are the records (separated by NUL bytes, as a record ends at its first NUL);
// then the instance's whole life cycle runs.
#include <exception>

#include "fuzz_support.h"
#include "tests/support/handler_cycle.h"

namespace {
std::vector<const ServerRow *> HandlerRows() {
    std::vector<const ServerRow *> rows;
    for (const ServerRow &row : FuzzModule().rows()) {
        if (HandlerClassNamed(row.className)) rows.push_back(&row);
    }
    return rows;
}

std::vector<std::string> SplitRecords(const std::uint8_t *data, std::size_t size) {
    std::vector<std::string> records(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\0') {
            records.emplace_back();
        } else {
            records.back() += static_cast<char>(data[i]);
        }
    }
    return records;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static const std::vector<const ServerRow *> rows = HandlerRows();
    if (size == 0) return 0;
    HostContext &host = FuzzHost();
    host.messages.clear();
    host.renderMemory.clear();
    // Versions 3 then 2, or exactly 2: the three handlers that take version 2 only say no to 3.
    const Handler handler(FuzzModule(), *rows[data[0] % rows.size()], (data[0] & 0x80) ? 2 : 0);
    RunHandlerCycle(handler, SplitRecords(data + 1, size - 1));
    return 0;
}
