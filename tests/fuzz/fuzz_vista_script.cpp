// The VistaPro script reader through its activation, with the fuzzed bytes as the chosen
// script; the motion file it writes is removed after each run.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static ScratchFile script("flight.scr");
    static ScratchFile motion("flight.mot");
    static const ServerRow &row = *FuzzModule().Find("LayoutGeneric", "Glimmerkit_VistaScriptRead");
    HostContext &host = FuzzHost();
    host.messages.clear();
    host.fileChoices = {script.Write(data, size)};
    row.activate(3, HostContext::Global, nullptr, nullptr);
    std::remove(motion.path().c_str());
    return 0;
}
