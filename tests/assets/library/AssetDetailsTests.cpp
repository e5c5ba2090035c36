#include "AssetLibraryTestKit.h"
#include "AssetUpkeepTestKit.h"
#include "assets/library/AssetDetails.h"
#include "assets/AssetFactory.h"
#include "assets/VAsset.h"
#include "core/util/MachineSelection.h"
#include "ui/UiStyle.h"
#include "ui/UiTestKit.h"

#include <imgui.h>

namespace
{
class AssetDetailsTest : public AssetLibraryTest
{
protected:
    void SetUp() override
    {
        AssetLibraryTest::SetUp();
        context = CreateHeadlessUiContext();
    }
    void TearDown() override
    {
        ImGui::DestroyContext(context);
        AssetLibraryTest::TearDown();
    }
    // The text the section shows in one frame (through Dear ImGui's text log).
    std::string Shown(const std::vector<VAsset*>& assets, const std::vector<VXAssetCollection*>& collections)
    {
        std::string text;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(800, 600));
        ImGui::Begin("Assets");
        ImGui::LogToClipboard();
        DrawAssetDetails(assets, collections);
        ImGui::LogFinish();
        ImGui::End();
        ImGui::Render();
        // What the frame drew in the error colour (glyph corners), for lines marked as faults.
        errorVertices = 0;
        const ImU32 error = PaletteColorU32(14);  // the palette's error entry
        if (ImDrawData* data = ImGui::GetDrawData())
            for (int l = 0; l < data->CmdListsCount; ++l)
                for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) errorVertices += v.col == error;
        const char* clip = ImGui::GetClipboardText();
        return clip ? clip : "";
    }
    int errorVertices = 0;
    ImGuiContext* context = nullptr;
};
}

TEST_F(AssetDetailsTest, SeveralItemsShowCountsOnly)
{
    VAsset* a = CreateAssetOfKind(AssetKind_Video, 101, folder / "a.mov");
    VAsset* b = CreateAssetOfKind(AssetKind_Image, 102, folder / "b.png");
    VAsset* c = CreateAssetOfKind(AssetKind_Audio, 103, folder / "c.wav");
    VXAssetCollection* folderItem = CreateObject<VXAssetCollection>(104);
    std::string text = Shown({a, b, c}, {folderItem});
    EXPECT_NE(text.find("3 assets selected"), std::string::npos) << text;
    EXPECT_NE(text.find("1 collections selected"), std::string::npos) << text;
    EXPECT_EQ(text.find("Name:"), std::string::npos);
    text = Shown({}, {folderItem, folderItem});
    EXPECT_EQ(text.find("assets selected"), std::string::npos) << text;
    EXPECT_NE(text.find("2 collections selected"), std::string::npos) << text;
}

TEST_F(AssetDetailsTest, OneAssetShowsItsNameAndPresence)
{
    vxtest::WriteFile(folder / "clip.mov", "x");
    VAsset* present = CreateAssetOfKind(AssetKind_Video, 101, folder / "clip.mov");
    present->Name.SetText("clip");
    present->currentPath = folder / "clip.mov";
    std::string text = Shown({present}, {});
    EXPECT_NE(text.find("Name: clip"), std::string::npos) << text;
    EXPECT_NE(text.find("Presence: OK"), std::string::npos) << text;

    VAsset* missing = CreateAssetOfKind(AssetKind_Video, 102, folder / "gone.mov");
    missing->Name.SetText("gone");
    missing->currentPath = folder / "gone.mov";
    text = Shown({missing}, {});
    EXPECT_NE(text.find("Presence: Missing"), std::string::npos) << text;

    cluster.enabled = true;
    missing->ClusterPresence = 1;
    missing->missingMachines.push_back({"Stage left", "10.0.0.7", 0, 0});
    text = Shown({missing}, {});
    EXPECT_NE(text.find("Local presence: Missing"), std::string::npos) << text;
    EXPECT_NE(text.find("Cluster presence:"), std::string::npos) << text;
    EXPECT_NE(text.find("Missing on \"Stage left (10.0.0.7)\""), std::string::npos) << text;
}

TEST_F(AssetDetailsTest, NothingSelectedShowsNothing)
{
    EXPECT_EQ(Shown({}, {}).find_first_not_of(" \n"), std::string::npos);
}

// A missing file is a fault worth the error colour only on a machine the asset runs on. The
// asset keeps "WorkOn" as machine names, so this machine is found there by its name.
TEST_F(AssetDetailsTest, MissingFileIsMarkedOnTheMachinesTheAssetRunsOn)
{
    upkeeptest::TestMachine local("StageLeft", MachineRole_Primary, "Group1", "10.0.0.5");
    MachineEntryList().push_back(&local);
    cluster.enabled = true;
    VAsset* asset = CreateAssetOfKind(AssetKind_Video, 101, folder / "gone.mov");
    asset->Name.SetText("gone");
    asset->currentPath = folder / "gone.mov";
    asset->ClusterPresence = 3;  // present everywhere else: no other line in the error colour
    struct Case { const char* what; int mode; std::vector<std::string> workOn, automatic; bool marked; };
    const Case cases[] = {
        {"picked by name", AutoWorkMode_Manual, {"Other", "StageLeft"}, {}, true},
        {"another machine picked", AutoWorkMode_Manual, {"Other"}, {}, false},
        {"nothing picked: every machine", AutoWorkMode_Manual, {}, {}, true},
        {"distributed to this address", AutoWorkMode_Automatic, {}, {"10.0.0.5"}, true},
        {"distributed elsewhere", AutoWorkMode_Automatic, {"StageLeft"}, {"10.0.0.9"}, false},
    };
    for (const Case& c : cases)
    {
        asset->WorkOn.SetSilently(c.workOn);
        asset->autoWorkOn = c.automatic;
        asset->AutoWorkMode.SetSilently(c.mode);
        std::string text = Shown({asset}, {});
        EXPECT_NE(text.find("Name: gone"), std::string::npos) << c.what << "\n" << text;
        EXPECT_NE(text.find("Local presence: Missing"), std::string::npos) << c.what << "\n" << text;
        EXPECT_EQ(errorVertices > 0, c.marked) << c.what;
    }
    MachineEntryList().clear();
}
