#include "AssetLibraryTestKit.h"
#include "AssetUpkeepTestKit.h"
#include "assets/library/AssetDetails.h"
#include "assets/AssetFactory.h"
#include "assets/VAsset.h"
#include "assets/VXGraphicsAsset.h"
#include "assets/FrameRatePresets.h"
#include "support/TestMedia.h"
#include "core/util/MachineSelection.h"
#include "ui/UiStyle.h"
#include "ui/UiTestKit.h"
#include "core/util/DragDropState.h"
#include "core/util/GlFbo.h"
#include "platform_app/EglHeadlessContext.h"
#include "stage/StageDmxIndex.h"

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
    // Frames of the section for one asset with the pointer at `at`, the left button as given.
    std::string Pointer(VAsset* asset, ImVec2 at, bool down)
    {
        ImGui::GetIO().MousePos = at;
        ImGui::GetIO().MouseDown[0] = down;
        return Shown({asset}, {});
    }
    void Click(VAsset* asset, ImVec2 at)
    {
        Pointer(asset, at, false);
        Pointer(asset, at, true);
        Pointer(asset, at, false);
    }
    // The places down a column at x where the pointer hovers an item, one per item, in order.
    std::vector<ImVec2> ItemsDown(VAsset* asset, float x, float top, float bottom)
    {
        std::vector<ImVec2> found;
        ImGuiID last = 0;
        for (float y = top; y < bottom; y += 2.0f)
        {
            Pointer(asset, ImVec2(x, y), false);
            const ImGuiID hovered = GImGui->HoveredId;
            if (hovered != 0 && hovered != last) found.push_back(ImVec2(x, y + 3.0f));
            last = hovered;
        }
        return found;
    }
    // The rows of the open combo's list shown top to bottom; scrolled to its end first when asked.
    std::vector<ImVec2> ComboRows(VAsset* asset, bool toEnd = false)
    {
        // A list that has just opened takes its size in its second frame.
        Pointer(asset, ImGui::GetIO().MousePos, false);
        ImGuiWindow* list = nullptr;
        for (ImGuiWindow* w : GImGui->Windows)
            if (w->Active && std::string(w->Name).rfind("##Combo", 0) == 0) list = w;
        if (!list) return {};
        if (toEnd)
        {
            // The wheel over the list, far enough for any length.
            const ImVec2 inside(list->Pos.x + 20.0f, list->Pos.y + 10.0f);
            for (int turn = 0; turn < 4; ++turn)
            {
                ImGui::GetIO().MouseWheel = -10.0f;
                Pointer(asset, inside, false);
            }
        }
        const ImVec2 pos = list->Pos, size = list->Size;
        return ItemsDown(asset, pos.x + 20.0f, pos.y + 2.0f, pos.y + size.y);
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
    missing->AutoWorkMode.SetSilently(AutoWorkMode_Manual);  // nothing picked: it runs everywhere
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

// The Primary names the machines that lack the file only where the asset is to run: a machine
// the asset does not play on needs no copy.
TEST_F(AssetDetailsTest, ClusterPresenceNamesOnlyTheMachinesTheAssetRunsOn)
{
    upkeeptest::TestMachine local("Lead", MachineRole_Primary, "Group1", "10.0.0.1");
    upkeeptest::TestMachine left("StageLeft", MachineRole_Secondary, "Group1", "10.0.0.5");
    upkeeptest::TestMachine right("StageRight", MachineRole_Secondary, "Group1", "10.0.0.6");
    MachineEntryList() = {&local, &left, &right};
    cluster.enabled = true;
    VAsset* asset = CreateAssetOfKind(AssetKind_Video, 102, folder / "clip.mov");
    asset->Name.SetText("clip");
    asset->AutoWorkMode.SetSilently(AutoWorkMode_Manual);
    asset->WorkOn.SetSilently(std::vector<std::string>{"StageLeft"});
    asset->missingMachines = {{"StageLeft", "10.0.0.5", 0, 0}, {"StageRight", "10.0.0.6", 0, 0}};
    asset->UpdateWorkOnState();
    const std::string text = Shown({asset}, {});
    EXPECT_NE(text.find("Cluster presence:"), std::string::npos) << text;
    EXPECT_NE(text.find("Missing on \"StageLeft (10.0.0.5)\""), std::string::npos) << text;
    EXPECT_EQ(text.find("StageRight"), std::string::npos) << text;
    MachineEntryList().clear();
}

// An image sequence's frame rate is chosen in its details: a preset from the combo (one undo
// step for the three properties), or a custom fraction in two number fields.
TEST_F(AssetDetailsTest, AnImageSequencesFrameRateIsChosenInItsDetails)
{
    vxtest::MakeTestSequence(folder / "seq", "seq", 10);
    auto* seq = CreateObject<VXGraphicsAsset>(101, folder / "seq" / "seq_0000.png", 30, 1);
    seq->Name.SetText("seq");
    seq->UpdateSequenceTiming();
    seq->UpdateInfoText();
    std::string text = Shown({seq}, {});
    ASSERT_NE(text.find("Image sequence:"), std::string::npos) << text;
    EXPECT_NE(text.find("30 fps"), std::string::npos) << text;
    EXPECT_EQ(text.find("Numerator"), std::string::npos) << text;

    // The combo is the one item of the details column above the texts.
    const std::vector<ImVec2> items = ItemsDown(seq, 420.0f, 2.0f, 300.0f);
    ASSERT_FALSE(items.empty());
    Click(seq, items[0]);
    std::vector<ImVec2> rows = ComboRows(seq);
    ASSERT_GE(rows.size(), 4u);
    undo->ClearHistory();
    Click(seq, rows[3]);  // 25 fps (PAL/25)
    EXPECT_EQ(seq->GetSequenceFrameRate(), std::make_pair(25, 1));
    EXPECT_FALSE(seq->Custom.Value());
    EXPECT_FLOAT_EQ(seq->info.duration, 0.4f);
    EXPECT_FLOAT_EQ(seq->info.frameRate, 25.0f);
    EXPECT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(seq->GetSequenceFrameRate(), std::make_pair(30, 1));
    // The rate an undo or redo brings back gives the sequence its length at that rate.
    EXPECT_FLOAT_EQ(seq->info.frameRate, 30.0f);
    EXPECT_FLOAT_EQ(seq->info.duration, 10.0f / 30.0f);
    ASSERT_TRUE(undo->Redo());
    EXPECT_FLOAT_EQ(seq->info.frameRate, 25.0f);
    EXPECT_FLOAT_EQ(seq->info.duration, 0.4f);
    ASSERT_TRUE(undo->Undo());

    // "Custom" shows the two fields; a step of the numerator's "+" sets the rate at once.
    Click(seq, items[0]);
    rows = ComboRows(seq, true);
    ASSERT_GE(rows.size(), 4u);
    Click(seq, rows.back());
    EXPECT_TRUE(seq->Custom.Value());
    EXPECT_EQ(seq->GetSequenceFrameRate(), std::make_pair(60, 1));
    text = Shown({seq}, {});
    EXPECT_NE(text.find("Numerator"), std::string::npos) << text;
    EXPECT_NE(text.find("Denumerator"), std::string::npos) << text;
    const ImVec2 combo = items[0];
    // The "+" button: the rightmost hoverable spot on the numerator's row.
    ImVec2 rightmost(0.0f, 0.0f);
    const float rowY = combo.y + ImGui::GetFrameHeightWithSpacing();
    for (float x = 260.0f; x < 790.0f; x += 2.0f)
    {
        Pointer(seq, ImVec2(x, rowY), false);
        if (GImGui->HoveredId != 0) rightmost = ImVec2(x, rowY);
    }
    ASSERT_GT(rightmost.x, 0.0f);
    Click(seq, rightmost);
    EXPECT_EQ(seq->GetSequenceFrameRate(), std::make_pair(61, 1));
    EXPECT_FLOAT_EQ(seq->info.duration, 10.0f / 61.0f);
    EXPECT_FLOAT_EQ(seq->info.frameRate, 61.0f);
}

// One video asset with a 4:3 thumbnail in a real GL context: the picture is as tall as its own
// proportions make it, pressing it makes the asset the drag payload, and below it the DMX index
// field (the stage's, bound as the start-up binds it) gives the asset a collection.
TEST_F(AssetDetailsTest, TheThumbnailKeepsItsProportionsIsDraggedAndCarriesTheDmxIndexField)
{
    vxapp::EglHeadlessContext gl;
    ASSERT_TRUE(gl.Create(vxapp::RendererOptions{}));
    auto* clip = dynamic_cast<VXGraphicsAsset*>(CreateAssetOfKind(AssetKind_Video, 101, folder / "clip.mov"));
    ASSERT_NE(clip, nullptr);
    clip->Name.SetText("clip");
    clip->thumbnail = GlFbo::Create(400, 300, GlFbo::Format{});
    ASSERT_NE(clip->GetThumbnail(), 0u);
    BindStageIndexSlots();

    // The picture's rows down the thumbnail column: the first item from the top.
    const float x = 60.0f;
    float top = -1.0f, bottom = -1.0f;
    ImGuiID picture = 0;
    for (float y = 0.0f; y < 500.0f; y += 1.0f)
    {
        Pointer(clip, ImVec2(x, y), false);
        const ImGuiID hovered = GImGui->HoveredId;
        if (!picture && hovered)
        {
            picture = hovered;
            top = y;
        }
        if (picture && hovered == picture) bottom = y;
        if (picture && hovered != picture) break;
    }
    ASSERT_NE(picture, 0u);
    const float width = 256.0f * UiScale;
    EXPECT_NEAR(bottom - top + 1.0f, width * 3.0f / 4.0f, 2.0f);

    ClearDragPayload();
    const ImVec2 on(x, (top + bottom) * 0.5f);
    Pointer(clip, on, false);
    Pointer(clip, on, true);
    VDragDropItem* payload = DragDropState().payload;
    ASSERT_NE(payload, nullptr);
    auto* several = dynamic_cast<VDragDropItemCollection*>(payload);
    ASSERT_NE(several, nullptr);
    EXPECT_EQ(several->items, (std::vector<VDragDropItem*>{clip}));
    EXPECT_EQ(GetFirstDragItem(), static_cast<VDragDropItem*>(clip));
    Pointer(clip, on, false);
    ClearDragPayload();

    // The field sits below the picture in the same column: "Collection", then "Index".
    const std::string text = Shown({clip}, {});
    EXPECT_NE(text.find("Index:"), std::string::npos) << text;
    const std::vector<ImVec2> below = ItemsDown(clip, x, bottom + 2.0f, bottom + 120.0f);
    ASSERT_FALSE(below.empty());
    EXPECT_EQ(clip->DMXIndex.current, DmxIndexNotAssigned);
    undo->ClearHistory();
    Click(clip, below[0]);
    const std::vector<ImVec2> rows = ComboRows(clip);
    ASSERT_GE(rows.size(), 3u);
    Click(clip, rows[2]);
    EXPECT_EQ(clip->DMXIndex.current, 2 * 256);
    EXPECT_EQ(undo->History().size(), 1u);

    UnbindStageIndexSlots();
    clip->thumbnail.reset();
}
