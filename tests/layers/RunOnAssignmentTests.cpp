// The run-on assignment shared by layers, stage objects and the workload window: the summary
// of a cell, and the list operations that keep chosen lists valid.
#include "layers/RunOnAssignment.h"

#include "core/object/VXObject.h"
#include "layers/RunOnMachine.h"
#include "ui/Tooltips.h"
#include "ui/TooltipText.h"
#include "ui/UiTestKit.h"

#include <gtest/gtest.h>

namespace
{
using Machine = vxtest::RunOnMachine;

class RunOnAssignmentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = MachineEntryList();
        MachineEntryList() = {&primary, &second};
    }
    void TearDown() override { MachineEntryList() = saved; }

    // "text/colour" per item, machine items by their "Name (R)".
    static std::vector<std::string> Summary(const std::vector<std::string>& chosen,
                                            const std::vector<std::string>& automatic, int32_t mode, uint32_t flags)
    {
        std::vector<std::string> out;
        for (const RunOnSummaryItem& item : BuildRunOnSummary(chosen, automatic, mode, flags))
            out.push_back(RunOnItemText(item) + "/" + std::to_string(item.colour));
        return out;
    }

    Machine primary{"P1", MachineRole_Primary, "10.0.0.1", "Group1"};
    Machine second{"S1", MachineRole_Secondary, "10.0.0.2", "P1"};
    std::vector<MachineEntry*> saved;
};

using List = std::vector<std::string>;
}  // namespace

TEST_F(RunOnAssignmentTest, TheSummaryFollowsModeListsAndFlags)
{
    struct Case
    {
        const char* what;
        List chosen, automatic;
        int32_t mode;
        uint32_t flags;
        List summary;
    };
    const Case cases[] = {
        {"layer, nothing mapped", {}, {}, AutoWorkMode_Automatic, kRunOnLayerFlags, {"Everywhere/2"}},
        {"stage object, nothing mapped", {}, {}, AutoWorkMode_Automatic, kRunOnStageObjectFlags, {"Everywhere/2"}},
        {"downsampled stage object", {}, {}, AutoWorkMode_Automatic, 48, {"Everywhere (downsampled)/2"}},
        {"asset row, nothing mapped", {}, {}, AutoWorkMode_Automatic, 0, {"Nowhere/13"}},
        {"mapped, one unknown address", {"10.0.0.2"}, {"10.0.0.1", "10.0.0.8"}, AutoWorkMode_Automatic, 0,
         {"Show P1 (P)/2", "/2"}},
        {"manual, nothing chosen", {}, {"10.0.0.1"}, AutoWorkMode_Manual, 0, {"Everywhere/2"}},
        {"manual, one off the mapping, one gone", {"10.0.0.1", "10.0.0.2", "10.0.0.7"}, {"10.0.0.1"},
         AutoWorkMode_Manual, 1, {"Show P1 (P)/2", "Show S1 (S)/13"}},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(Summary(k.chosen, k.automatic, k.mode, k.flags), k.summary);
    }
}

TEST_F(RunOnAssignmentTest, ReplacingAnAddressKeepsTheListFreeOfDuplicatesWithoutARecord)
{
    struct Case
    {
        List before;
        const char *oldAddress, *newAddress;
        List after;
    };
    const Case cases[] = {
        {{"A", "B"}, "A", "B", {"B"}},
        {{"A"}, "A", "C", {"C"}},
        {{"B"}, "A", "C", {"B"}},
        {{"A", "X"}, "A", "C", {"X", "C"}},
    };
    for (const Case& k : cases)
    {
        int calls = 0;
        VXSimpleCollectionProperty<std::string> list(nullptr, 1, [&](VXCallbackPropertyBase&, void*, int) { ++calls; });
        list.SetSilently(k.before);
        ReplaceRunOnAddress(list, k.oldAddress, k.newAddress);
        EXPECT_EQ(list.Items(), k.after) << k.oldAddress << " -> " << k.newAddress;
        EXPECT_EQ(calls, 0);
    }
}

TEST_F(RunOnAssignmentTest, PruningDropsDeviceEntriesWhoseInterfaceNoMachineReports)
{
    VXSimpleCollectionProperty<std::string> list(nullptr, 1, {});
    // A key ends in its machine's address; the source's name before it may hold a "~" of its
    // own (a driver's port name, an audio device's key), so the address follows the last one.
    list.SetSilently({"10.0.0.1", "Midi~10.0.0.7", "Midi~10.0.0.2", "Nic~10.0.0.7~x", "Plain", "Pads~2~10.0.0.2",
                      "Pads~2~10.0.0.7", "Mic#key~1~10.0.0.2"});
    PruneRunOnEntries(list, [](const std::string& address) { return address == "10.0.0.2"; });
    EXPECT_EQ(list.Items(), (List{"10.0.0.1", "Midi~10.0.0.2", "Plain", "Pads~2~10.0.0.2", "Mic#key~1~10.0.0.2"}));
    // The plain list of an asset or device node is pruned alike.
    List plain{"Pads~2~10.0.0.2", "Pads~10.0.0.7"};
    PruneRunOnEntries(plain, [](const std::string& address) { return address == "10.0.0.2"; });
    EXPECT_EQ(plain, (List{"Pads~2~10.0.0.2"}));
}

TEST_F(RunOnAssignmentTest, AddUniqueTextAppendsOnlyWhatIsMissing)
{
    List list{"A"};
    EXPECT_FALSE(AddUniqueText(list, "A"));
    EXPECT_TRUE(AddUniqueText(list, "B"));
    EXPECT_EQ(list, (List{"A", "B"}));
}

// A summary that warns says why when it is pointed at, in real Dear ImGui frames: a collapsed
// "Multiple" asks to be expanded, an expanded line names the mismatch; lines that agree with
// the mapping say nothing.
TEST_F(RunOnAssignmentTest, AWarningSummaryExplainsItselfWhenPointedAt)
{
    CreateHeadlessUiContext();
    int64_t now = 0;
    SetTooltipClock([&] { return now; });
    // Every tooltip met moving the pointer down the summary, in order, each once.
    const auto tooltipsDown = [&](const List& chosen, const List& automatic, uint32_t flags) {
        List seen;
        ImGuiIO& io = ImGui::GetIO();
        for (float y = 0.0f; y < 80.0f; y += 2.0f)
        {
            io.MousePos = ImVec2(20.0f, y);
            for (int frame = 0; frame < 3; ++frame)
            {
                now += 2'000'000'000;  // past the tooltip's delay
                ImGui::NewFrame();
                ImGui::SetNextWindowPos(ImVec2(0, 0));
                ImGui::SetNextWindowSize(ImVec2(300, 200));
                ImGui::Begin("Summary", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
                DrawRunOnMachineList(chosen, automatic, AutoWorkMode_Manual, flags);
                ImGui::End();
                ImGui::Render();
            }
            const std::string tip = LastTooltipText();
            if (!tip.empty() && (seen.empty() || seen.back() != tip)) seen.push_back(tip);
        }
        return seen;
    };
    struct Case
    {
        const char* what;
        List chosen, automatic;
        uint32_t flags;
        List tooltips;
    };
    const Case cases[] = {
        {"collapsed, one off the mapping", {"10.0.0.1", "10.0.0.2"}, {"10.0.0.1"}, 0, {"Expand for more information"}},
        {"expanded, the second off the mapping", {"10.0.0.1", "10.0.0.2"}, {"10.0.0.1"}, kRunOnEveryMachineOwnLine,
         {"Machine assignment does not match mapping."}},
        {"collapsed, both on the mapping", {"10.0.0.1", "10.0.0.2"}, {"10.0.0.1", "10.0.0.2"}, 0, {}},
        {"one machine on the mapping", {"10.0.0.1"}, {"10.0.0.1"}, 0, {}},
    };
    for (const Case& k : cases) EXPECT_EQ(tooltipsDown(k.chosen, k.automatic, k.flags), k.tooltips) << k.what;
    SetTooltipClock(nullptr);
    ImGui::DestroyContext();
}
