// Where an asset runs, in real Dear ImGui frames: the assets window's "Run on" cell and the
// asset's "Run on" section, over the real machine list. Assets keep machine names; the
// section's ticks edit those names as one undoable change each, and the asset's presence
// state follows. Also the conversion of older machine lists on real stage objects.
#include "app/cluster/RunOnRegistration.h"

#include "assets/AssetFactory.h"
#include "assets/AssetHooks.h"
#include "assets/AssetsRegistration.h"
#include "assets/VAsset.h"
#include "cluster/MachineList.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/util/ClusterLink.h"
#include "core/util/MachineSelection.h"
#include "layers/RunOnAssignment.h"
#include "support/TestFolders.h"
#include "ui/ImGuiTextCapture.h"
#include "ui/PanelTestKit.h"
#include "ui/UiTestKit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
using Names = std::vector<std::string>;

// This machine "host" (Primary, 10.0.0.1), "right" (Secondary of its cluster, 10.0.0.2), the
// Editor "desk" of its cluster and "far" of another cluster; the cluster switched on; one clip.
class AssetRunOnTest : public uitest::PanelHarness<::testing::Test>
{
protected:
    void SetUp() override
    {
        ReleaseAllObjects();
        undo = std::make_unique<UndoController>();
        SetUndoController(undo.get());
        CreateGlobalObject();
        RegisterAssetClasses();
        GetAssetHooks() = AssetHooks{};
        MachineList& machines = GetMachineList();
        machines.ResetForStart();
        machines.SetPublished(true);
        savedAddress = machines.Local().info.DataAddr;
        machines.Local().info.DataAddr = "10.0.0.1";
        machines.Local().info.MachineName = "host";
        machines.Local().SetName("Host");
        Peer("10.0.0.2", MachineRole_Secondary, "right", "Right", "host");
        Peer("10.0.0.3", MachineRole_Editor, "desk", "Desk", "host");
        Peer("10.0.9.9", MachineRole_Secondary, "far", "Far", "elsewhere");
        link.enabled = true;
        SetClusterLink(&link);
        const auto clip = folders.Folder() / "media" / "clip.mp4";
        vxtest::WriteFile(clip, "clip");
        asset = CreateAssetForFile(clip);
        CreateHeadlessUiContext();
    }
    void TearDown() override
    {
        ImGui::DestroyContext();
        SetClusterLink(nullptr);
        GetMachineList().ResetForStart();
        GetMachineList().SetPublished(false);
        GetMachineList().Local().info.DataAddr = savedAddress;
        GetAssetHooks() = AssetHooks{};
        ReleaseAllObjects();
        SetUndoController(nullptr);
        undo.reset();
    }
    void Peer(const char* address, int32_t role, const char* machineName, const char* name, const char* group)
    {
        VorexaDeviceNode& peer = GetMachineList().Append();
        peer.info.DataAddr = address;
        peer.info.role = role;
        peer.info.MachineName = machineName;
        peer.SetName(name);
        peer.SetGroupName(group);
    }
    void Redraw() override
    {
        PanelFrame(ImVec2(400, 400), [this] { DrawAssetRunOnSection(*asset); });
    }
    std::string Cell()
    {
        std::string text;
        PanelFrame(ImVec2(400, 400), [&] { text = TextDrawnBy([&] { DrawAssetRunOnCell(*asset); }); });
        return text;
    }
    std::string Section()
    {
        std::string text;
        PanelFrame(ImVec2(400, 400), [&] { text = TextDrawnBy([&] { DrawAssetRunOnSection(*asset); }); });
        return text;
    }
    // Clicks the item with this label in the section; false when it is not drawn.
    bool ClickItem(const char* label)
    {
        const float y = FindItem(label, ImVec2(400, 400), 30.0f, 400.0f);
        if (y < 0.0f) return false;
        Click(30.0f, y + 2.0f);
        return true;
    }
    // Clicks the machine row `row` of the section (a machine's name is drawn whole under its
    // row number); false when it is not drawn.
    bool ClickMachineRow(int row)
    {
        const float y = FindNameRow(row, ImVec2(400, 400), 30.0f, 400.0f);
        if (y < 0.0f) return false;
        Click(30.0f, y + 2.0f);
        return true;
    }

    vxtest::ScopedAppFolders folders;
    std::unique_ptr<UndoController> undo;
    RecordingClusterLink link;
    std::string savedAddress;
    VAsset* asset = nullptr;
};
}  // namespace

// The cell: the summary of where the asset runs, its machine names read as the machines they
// name; collapsed rows say "Multiple" for several, expanded ones give each its own line.
TEST_F(AssetRunOnTest, TheCellSumsUpTheMachinesTheAssetNames)
{
    ASSERT_NE(asset, nullptr);
    struct Case
    {
        const char* what;
        int32_t mode;
        Names workOn, automatic;
        bool expanded;
        std::vector<const char*> shown, notShown;
    };
    const Case cases[] = {
        {"manual, nothing picked", AutoWorkMode_Manual, {}, {}, false, {"Everywhere"}, {"Nowhere"}},
        {"automatic, nothing uses it", AutoWorkMode_Automatic, {"right"}, {}, false, {"Nowhere"}, {"Right"}},
        {"automatic, used on one", AutoWorkMode_Automatic, {}, {"10.0.0.2"}, false, {"Right (S)"}, {}},
        {"manual, one name", AutoWorkMode_Manual, {"right"}, {"10.0.0.2"}, false, {"Right (S)"}, {"Multiple"}},
        // Picked by hand, but only a machine that is away: the asset runs on no machine here,
        // so the cell does not say it runs everywhere (the name has no line of its own).
        {"manual, only a machine away", AutoWorkMode_Manual, {"away"}, {}, false, {"Multiple"}, {"Everywhere"}},
        {"manual, two collapsed", AutoWorkMode_Manual, {"host", "right"}, {"10.0.0.2"}, false, {"Multiple"}, {"Host"}},
        {"manual, two expanded", AutoWorkMode_Manual, {"host", "right"}, {"10.0.0.2"}, true, {"Host (P)", "Right (S)"},
         {"Multiple"}},
    };
    for (const Case& c : cases)
    {
        asset->AutoWorkMode.SetSilently(c.mode);
        asset->WorkOn.SetSilently(c.workOn);
        asset->autoWorkOn = c.automatic;
        asset->outlinerExpanded = c.expanded;
        const std::string text = Cell();
        for (const char* line : c.shown) EXPECT_NE(text.find(line), std::string::npos) << c.what << ": " << text;
        for (const char* line : c.notShown) EXPECT_EQ(text.find(line), std::string::npos) << c.what << ": " << text;
    }
}

// The section lists this cluster's machines other than Editors; a tick adds the machine's name
// (not its address) to the asset's list as one undoable edit that reaches the peers, and the
// presence state follows: a machine that lacks the file and now runs the asset marks it.
// Names of machines that are away stay through a tick; "Everywhere" empties the list.
TEST_F(AssetRunOnTest, TheSectionEditsTheAssetsMachineNames)
{
    ASSERT_NE(asset, nullptr);
    asset->AutoWorkMode.SetSilently(AutoWorkMode_Manual);
    asset->WorkOn.SetSilently({"away"});
    asset->missingMachines.push_back({"Right", "right", 0, 0});
    asset->ClusterPresence = 3;
    Redraw();
    const std::string text = Section();
    EXPECT_NE(text.find("Run on"), std::string::npos) << text;
    EXPECT_EQ(text.find("Desk"), std::string::npos) << "an Editor: " << text;
    EXPECT_EQ(text.find("Far"), std::string::npos) << "another cluster: " << text;

    const size_t entries = undo->History().size();
    const size_t sent = link.sent.size();
    ASSERT_TRUE(ClickMachineRow(1));  // "Right (S)"
    EXPECT_EQ(asset->WorkOn.Items(), (Names{"away", "right"}));
    EXPECT_EQ(undo->History().size(), entries + 1);
    EXPECT_GT(link.sent.size(), sent) << "the edit is sent to the Primary's machines";
    EXPECT_EQ(asset->ClusterPresence, 14);

    ASSERT_TRUE(ClickMachineRow(0));  // "Host (P)"
    EXPECT_EQ(asset->WorkOn.Items(), (Names{"away", "right", "host"}));
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(asset->WorkOn.Items(), (Names{"away", "right"}));

    ASSERT_TRUE(ClickItem("Everywhere"));
    EXPECT_TRUE(asset->WorkOn.Items().empty());

    // Without the cluster there is no section.
    link.enabled = false;
    EXPECT_EQ(Section().find("Run on"), std::string::npos);
}

namespace
{
class LegacyListsTest : public AssetRunOnTest
{
};
}  // namespace

// Older lists named machines: a name (machine name first, else the entry's name) becomes the
// machine's address, addresses and device source keys stay, duplicates go, unknown names stay.
TEST_F(LegacyListsTest, NamesBecomeAddressesAndTheRestStays)
{
    struct Case
    {
        const char* what;
        Names before, after;
    };
    const Case cases[] = {
        {"current", {"10.0.0.2", "10.0.0.1"}, {"10.0.0.2", "10.0.0.1"}},
        {"machine names", {"right", "host"}, {"10.0.0.2", "10.0.0.1"}},
        {"entry name", {"Right"}, {"10.0.0.2"}},
        {"twice", {"10.0.0.2", "right"}, {"10.0.0.2"}},
        {"source key", {"Resolume~10.0.0.2", "right"}, {"Resolume~10.0.0.2", "10.0.0.2"}},
        {"unknown", {"gone", "desk"}, {"gone", "10.0.0.3"}},
    };
    for (const Case& c : cases)
    {
        Names list = c.before;
        EXPECT_EQ(ConvertLegacyRunOnEntries(list), c.before != c.after) << c.what;
        EXPECT_EQ(list, c.after) << c.what;
    }
}
