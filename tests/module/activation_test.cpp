/*
 * Runs the module's activation functions directly and checks what they write and what they leave
 * alone. The handler tests fill a record with a marker byte, activate a server with a given
 * interface version and compare the record with the marker afterwards. The interface tests copy a
 * Fresnel instance's bytes, run its panel with a service withdrawn or a cancel scripted, and
 * expect the same bytes back. The header test reads the server table as a host would, up to its
 * closing row.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "shaders/fresnel.h"
#include "support/test_host.h"

namespace {
class Activation : public HostTest {};

// A record full of a marker, to see which slots an activation fills.
template <typename Record>
Record Marked() {
    Record record;
    std::memset(&record, 0xAB, sizeof record);
    return record;
}

// Compares the whole record with a freshly marked one, so a single changed byte in any slot makes
// this false.
template <typename Record>
bool Untouched(const Record &record) {
    const Record marked = Marked<Record>();
    return std::memcmp(&record, &marked, sizeof record) == 0;
}
}  // namespace

TEST_F(Activation, HeaderAndTableAsTheHostReadsThem) {
    EXPECT_EQ(_mod_descrip.syncWord, 0x04121994u);
    EXPECT_EQ(_mod_descrip.headerVersion, 2u);
    EXPECT_EQ(_mod_descrip.machineCode, 0x300u);
    EXPECT_EQ(_mod_descrip.startup(), 1);
    const ServerEntry *rows = _mod_descrip.servers;
    // The table carries no length: a row with a null className ends it, and the loader must have
    // found the same number of rows.
    std::size_t count = 0;
    while (rows[count].className) ++count;
    EXPECT_EQ(rows[count].serverName, nullptr);
    EXPECT_EQ(rows[count].activate, nullptr);
    EXPECT_EQ(module.rows().size(), count);
}

TEST_F(Activation, ShaderSlotsFollowTheVersion) {
    const ServerRow &row = Row("ShaderHandler", "Glimmerkit_Fresnel");

    ShaderHandler v1 = Marked<ShaderHandler>();
    EXPECT_EQ(row.activate(1, HostContext::Global, &v1, nullptr), StatusBadVersion);
    EXPECT_TRUE(Untouched(v1));

    ShaderHandler v2 = Marked<ShaderHandler>();
    EXPECT_EQ(row.activate(2, HostContext::Global, &v2, nullptr), StatusOk);
    const ShaderHandler marked = Marked<ShaderHandler>();
    // The slots ahead of useItems need only differ somewhere as a block; create and description
    // are then checked singly. The last two slots must still hold the marker, since version 2 does
    // not fill them.
    EXPECT_NE(std::memcmp(&v2, &marked, offsetof(ShaderHandler, useItems)), 0);
    EXPECT_NE(v2.create, marked.create);
    EXPECT_NE(v2.description, marked.description);
    EXPECT_EQ(std::memcmp(&v2.useItems, &marked.useItems, sizeof v2.useItems), 0);
    EXPECT_EQ(std::memcmp(&v2.changeID, &marked.changeID, sizeof v2.changeID), 0);

    ShaderHandler v3 = Marked<ShaderHandler>();
    EXPECT_EQ(row.activate(3, HostContext::Global, &v3, nullptr), StatusOk);
    EXPECT_EQ(v3.useItems(nullptr), nullptr);
    v3.changeID(nullptr, nullptr);  // do-nothing
}

TEST_F(Activation, MissingPanelServicesShowTwoLinesAndLeaveTheInstance) {
    const Handler handler = HandlerOf("ShaderHandler", "Glimmerkit_Fresnel");
    Instance instance = handler.Create();
    OwnedInstance owned(handler, instance);
    handler.Load(instance, {"20 80 0 10 0 0 0 0 100"});
    FresnelInstance before;
    std::memcpy(&before, instance, sizeof before);

    host->Withdraw(ServicePanels);
    EXPECT_EQ(RunInterface("ShaderInterface", "Glimmerkit_Fresnel", instance),
              StatusServiceMissing);
    ASSERT_EQ(host->messages.size(), 1u);
    EXPECT_EQ(host->messages[0].kind, "error");
    EXPECT_EQ(host->messages[0].lines,
              (std::vector<std::string>{"Unable to activate global LWPanelServices",
                                        "     please add plugin lwpanels.p"}));
    EXPECT_EQ(std::memcmp(&before, instance, sizeof before), 0);

    // The panel service is still withdrawn here, so the status stays the same, but now there is no
    // way to show the two lines.
    host->Withdraw(ServiceMessages);
    host->messages.clear();
    EXPECT_EQ(RunInterface("ShaderInterface", "Glimmerkit_Fresnel", instance),
              StatusServiceMissing);
    EXPECT_TRUE(host->messages.empty());
}

TEST_F(Activation, CancelLeavesTheInstanceByteForByte) {
    const Handler handler = HandlerOf("ShaderHandler", "Glimmerkit_Fresnel");
    Instance instance = handler.Create();
    OwnedInstance owned(handler, instance);
    FresnelInstance before;
    std::memcpy(&before, instance, sizeof before);
    // The edits come before the cancel, so a panel that wrote its controls straight into the
    // instance would fail the comparison below.
    EXPECT_EQ(RunInterface("ShaderInterface", "Glimmerkit_Fresnel", instance,
                           {Set("Contrast (%):", "250"), Set("Channel to effect:", "Reflectivity"),
                            Cancel()}),
              StatusOk);
    EXPECT_EQ(std::memcmp(&before, instance, sizeof before), 0);
    EXPECT_FALSE(host->panels().LastOpened()->accepted);
}

TEST_F(Activation, EveryHandlerRefusesVersionOne) {
    for (const ServerRow &row : module.rows()) {
        if (!HandlerClassNamed(row.className)) continue;
        // Large enough for any handler record.
        unsigned char record[256];
        std::memset(record, 0xAB, sizeof record);
        EXPECT_EQ(row.activate(1, HostContext::Global, record, nullptr), StatusBadVersion)
            << row.serverName;
        // The assertion ends the test at the first changed byte instead of reporting up to 256 of
        // them for one row.
        for (unsigned char byte : record) ASSERT_EQ(byte, 0xAB) << row.serverName;
    }
}
