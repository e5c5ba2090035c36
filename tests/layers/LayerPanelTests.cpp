// The layer's properties panel in real Dear ImGui frames with synthetic mouse and keyboard
// input: the state combo, the typed end time, a dragged fade, the check boxes, the crossfade
// choice, the notes and the fields that show only for some settings.
#include "layers/LayerTestKit.h"

#include "core/util/ClusterLink.h"
#include "layers/RunOnMachine.h"
#include "ui/ImGuiTextCapture.h"
#include "ui/PanelTestKit.h"
#include "ui/UiTestKit.h"
#include "timeline/LiveEditKit.h"

#include <imgui.h>
#include <imgui_internal.h>

using namespace layertest;

namespace
{
class LayerPanelTest : public uitest::PanelHarness<LayerTest>
{
protected:
    void SetUp() override
    {
        LayerTest::SetUp();
        CreateHeadlessUiContext();
        ImGui::GetIO().DisplaySize = ImVec2(1280, 1000);
        GetLayerHooks().useHmsf = [] { return false; };
        timeline = MakeTimeline();
        layer = MakeLayer(timeline, 0.0f, 10.0f);
    }
    void TearDown() override
    {
        ImGui::DestroyContext();
        DefaultClusterLink().enabled = false;
        // Tests bind these to counters of their own, gone once the test has ended.
        GetLayerHooks().scheduleRunOnRedistribution = nullptr;
        GetLayerHooks().useHmsf = nullptr;
        LayerTest::TearDown();
    }
    void Draw()
    {
        PanelFrame(ImVec2(420, 900), [this] {
            layer->DrawProperties();
            contentHeight = ImGui::GetCursorPosY();
        });
    }
    void Redraw() override { Draw(); }
    // The y of the panel item with this label, found by moving the pointer down the panel.
    float FindItem(const char* label, float x = 150.0f)
    {
        const float y = FindItemUnder(static_cast<int>(layer->VXId()), label, x, 900.0f);
        if (y < 0.0f) ADD_FAILURE() << "no item " << label;
        return y;
    }

    TestTimeline* timeline = nullptr;
    VLayer* layer = nullptr;
    float contentHeight = 0.0f;
};
} // namespace

TEST_F(LayerPanelTest, ChoosingPreviewOnlySetsMutedAndClearsDisabledInOneUndoStep)
{
    layer->Hidden.SetSilently(true);
    Draw();
    const float y = FindItem("State");
    ASSERT_GT(y, 0.0f);
    Click(150.0f, y);
    // The open list: Enabled, Disabled, Preview only.
    const auto items = ItemsDown(150.0f, y + 4.0f, y + 120.0f);
    ASSERT_GE(items.size(), 3u);
    Click(150.0f, items[2].second);
    EXPECT_TRUE(layer->Muted.current);
    EXPECT_FALSE(layer->Hidden.current);

    ASSERT_TRUE(undo->Undo());
    EXPECT_FALSE(layer->Muted.current);
    EXPECT_TRUE(layer->Hidden.current);
    EXPECT_FALSE(undo->Undo());
}

TEST_F(LayerPanelTest, ATypedEndTimeUnderASecondAfterTheStartLeavesTheDurationAlone)
{
    Draw();
    const float y = FindItem("End [s]");
    ASSERT_GT(y, 0.0f);
    ImGuiIO& io = ImGui::GetIO();
    struct Case
    {
        const char* typed;
        float duration;
        int refreshes;  // the timeline re-places its layers after an accepted end time
    };
    const Case cases[] = {{"0.5", 10.0f, 0}, {"5", 5.0f, 1}};
    for (const Case& c : cases)
    {
        io.KeyCtrl = true;
        Click(150.0f, y);
        io.KeyCtrl = false;
        TypeAndEnter(c.typed);
        EXPECT_FLOAT_EQ(layer->Duration(), c.duration) << c.typed;
        EXPECT_EQ(timeline->refreshes, c.refreshes) << c.typed;
    }
    // The committed end time is one undo step.
    ASSERT_TRUE(undo->Undo());
    EXPECT_FLOAT_EQ(layer->Duration(), 10.0f);
}

TEST_F(LayerPanelTest, DraggingTheMasterFadeChangesItLiveAndRecordsOneChangeWhenReleased)
{
    Draw();
    const float y = FindItem("Master fade");
    ASSERT_GT(y, 0.0f);
    Mouse(150.0f, y, false);
    Draw();
    Mouse(150.0f, y, true);
    Draw();
    for (float x = 145.0f; x >= 100.0f; x -= 5.0f)
    {
        Mouse(x, y, true);
        Draw();
    }
    EXPECT_LT(layer->MasterFade.current, 1.0f);
    EXPECT_FLOAT_EQ(layer->MasterFade.previous, 1.0f);  // nothing committed while dragging
    Mouse(100.0f, y, false);
    Draw();
    Draw();
    const float dragged = layer->MasterFade.current;
    EXPECT_GE(dragged, 0.0f);
    EXPECT_FLOAT_EQ(layer->MasterFade.previous, dragged);
    ASSERT_TRUE(undo->Undo());
    EXPECT_FLOAT_EQ(layer->MasterFade.current, 1.0f);
    EXPECT_FALSE(undo->Undo());
}

TEST_F(LayerPanelTest, TheCrossfadeTimeShowsOnlyForDipAndHoldAndRunOnOnlyInACluster)
{
    std::map<int32_t, float> heights;
    for (int32_t mode = 0; mode < 4; ++mode)
    {
        layer->CFadeMode.SetSilently(mode);
        Draw();
        heights[mode] = contentHeight;
    }
    EXPECT_EQ(heights[LayerCrossfade_Inherit], heights[LayerCrossfade_None]);
    EXPECT_EQ(heights[LayerCrossfade_FadeDip], heights[LayerCrossfade_FadeHold]);
    EXPECT_GT(heights[LayerCrossfade_FadeDip], heights[LayerCrossfade_Inherit]);

    layer->CFadeMode.SetSilently(LayerCrossfade_Inherit);
    DefaultClusterLink().enabled = true;
    int scheduled = 0;
    GetLayerHooks().scheduleRunOnRedistribution = [&] { ++scheduled; };
    Draw();
    EXPECT_GT(contentHeight, heights[LayerCrossfade_Inherit]);
    const float y = FindItem("Mode");
    ASSERT_GT(y, 0.0f);
    Click(150.0f, y);
    const auto items = ItemsDown(150.0f, y + 4.0f, y + 80.0f);
    ASSERT_GE(items.size(), 2u);
    Click(150.0f, items[1].second);
    EXPECT_EQ(layer->AutoWorkMode.current, AutoWorkMode_Manual);
    EXPECT_EQ(scheduled, 1);
}

TEST_F(LayerPanelTest, ParentLanePreviewModeIsShown)
{
    Draw();
    const float plain = contentHeight;
    timeline->laneFlags[{0, kLaneFlagMuted}] = true;
    Draw();
    EXPECT_GT(contentHeight, plain);
}

TEST_F(LayerPanelTest, TheManualChecklistPicksMachinesOfThisClusterByAddressOneUndoStepEach)
{
    using Machine = vxtest::RunOnMachine;
    Machine primary{"P1", MachineRole_Primary, "10.0.0.1", "Group1"};
    Machine second{"S1", MachineRole_Secondary, "10.0.0.2", "P1"};
    Machine editor{"E1", MachineRole_Editor, "10.0.0.3", "P1"};
    Machine stranger{"S9", MachineRole_Secondary, "10.0.0.9", "Other"};
    std::vector<MachineEntry*> saved = MachineEntryList();
    MachineEntryList() = {&primary, &second, &editor, &stranger};
    DefaultClusterLink().enabled = true;
    int scheduled = 0;
    GetLayerHooks().scheduleRunOnRedistribution = [&] { ++scheduled; };
    layer->AutoWorkMode.SetSilently(AutoWorkMode_Manual);
    layer->WorkOn.AppendSilently("10.0.0.7");  // a machine that is gone: kept, not listed
    Draw();
    // Editors and machines of another cluster are not offered: the two boxes are this
    // cluster's Primary and Secondary.
    const int owner = static_cast<int>(layer->VXId());
    EXPECT_GT(FindNameRowUnder(owner, 0, 12.0f, 900.0f), 0.0f);
    EXPECT_LT(FindNameRowUnder(owner, 2, 12.0f, 900.0f), 0.0f);
    const float y = FindNameRowUnder(owner, 1, 12.0f, 900.0f);
    ASSERT_GT(y, 0.0f);
    Click(12.0f, y);
    EXPECT_EQ(layer->WorkOn.Items(), (std::vector<std::string>{"10.0.0.7", "10.0.0.2"}));
    EXPECT_EQ(scheduled, 1);
    // "Everywhere" empties the list and cannot be unchecked by a click.
    const float everywhere = FindItem("Everywhere", 12.0f);
    ASSERT_GT(everywhere, 0.0f);
    Click(12.0f, everywhere);
    EXPECT_TRUE(layer->WorkOn.Items().empty());
    Click(12.0f, everywhere);
    EXPECT_TRUE(layer->WorkOn.Items().empty());
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(layer->WorkOn.Items(), (std::vector<std::string>{"10.0.0.7", "10.0.0.2"}));
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(layer->WorkOn.Items(), (std::vector<std::string>{"10.0.0.7"}));
    MachineEntryList() = saved;
}

// A machine's name is its operator's word: a "##" in it is shown whole in the Manual checklist,
// and two machines of one name stay two boxes, each ticking its own machine.
TEST_F(LayerPanelTest, MachineNamesHoldingLabelMarkupAreShownWholeAndApart)
{
    using Machine = vxtest::RunOnMachine;
    Machine primary{"P1", MachineRole_Primary, "10.0.0.1", "Group1"};
    Machine left{"wall##1", MachineRole_Secondary, "10.0.0.2", "P1"};
    Machine right{"wall##1", MachineRole_Secondary, "10.0.0.4", "P1"};
    std::vector<MachineEntry*> saved = MachineEntryList();
    MachineEntryList() = {&primary, &left, &right};
    DefaultClusterLink().enabled = true;
    layer->AutoWorkMode.SetSilently(AutoWorkMode_Manual);
    Draw();
    const std::string letters = LettersDrawnInWindow(ImGui::FindWindowByName(uitest::kPanelWindow));
    const std::size_t first = letters.find("Showwall##1(S)");
    ASSERT_NE(first, std::string::npos) << letters;
    EXPECT_NE(letters.find("Showwall##1(S)", first + 1), std::string::npos) << letters;
    const float y = FindNameRowUnder(static_cast<int>(layer->VXId()), 2, 12.0f, 900.0f);
    ASSERT_GT(y, 0.0f);
    Click(12.0f, y);
    EXPECT_EQ(layer->WorkOn.Items(), (std::vector<std::string>{"10.0.0.4"}));
    DefaultClusterLink().enabled = false;
    MachineEntryList() = saved;
}

TEST_F(LayerPanelTest, AStoredCrossfadeModeWithoutALabelIsShownByItsNumber)
{
    layer->CFadeMode.SetSilently(7);
    Draw();
    EXPECT_GT(FindItem("Crossfade"), 0.0f);
}

// What an operator flips on a live layer: each check box, the crossfade choice and a note typed
// into the closed-by-default "Notes" field is one undo step that undo takes back.
TEST_F(LayerPanelTest, TheCheckBoxesTheCrossfadeChoiceAndTypedNotesAreOneUndoStepEach)
{
    struct Box
    {
        const char* label;
        VXProperty<bool>& property;
    } boxes[] = {{"Locked", layer->Locked}, {"Apply playhead fades", layer->UseTLFades}};
    for (const Box& box : boxes)
    {
        SCOPED_TRACE(box.label);
        const bool before = box.property.current;
        Draw();
        const float y = FindItem(box.label, 12.0f);
        ASSERT_GT(y, 0.0f);
        Click(12.0f, y);
        EXPECT_NE(box.property.current, before);
        ASSERT_TRUE(undo->Undo());
        EXPECT_EQ(box.property.current, before);
        EXPECT_FALSE(undo->Undo());
    }

    Draw();
    const float crossfade = FindItem("Crossfade");
    ASSERT_GT(crossfade, 0.0f);
    Click(150.0f, crossfade);
    // The open list: Inherit, None, FadeDip, FadeHold.
    const auto modes = PopupEntriesDown(150.0f, crossfade + 4.0f, crossfade + 160.0f);
    ASSERT_GE(modes.size(), 4u);
    Click(150.0f, modes[3].second);
    EXPECT_EQ(layer->CFadeMode.current, LayerCrossfade_FadeHold);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(layer->CFadeMode.current, LayerCrossfade_Inherit);
    EXPECT_FALSE(undo->Undo());

    Draw();
    const float header = FindItem("Notes");
    ASSERT_GT(header, 0.0f);
    Click(150.0f, header);
    const float field = FindItem("##layernotes");
    ASSERT_GT(field, 0.0f);
    Click(150.0f, field + 4.0f);
    ImGui::GetIO().AddInputCharactersUTF8("Spare cue");
    Draw();
    EXPECT_FALSE(undo->Undo()) << "nothing is recorded while the note is typed";
    Click(150.0f, contentHeight + 40.0f);  // leaves the field
    EXPECT_STREQ(layer->Notes.Text(), "Spare cue");
    ASSERT_TRUE(undo->Undo());
    EXPECT_STREQ(layer->Notes.Text(), "");
    EXPECT_FALSE(undo->Undo());
}

// A note being typed when the panel moves on to another layer (a click on another layer's
// block, an undo, a peer's selection) is the first layer's edit all the same: one undo step of
// its own, sent like any other; the second layer's note keeps its own text.
TEST_F(LayerPanelTest, ANoteLeftForAnotherLayersPanelIsCommittedToItsOwnLayer)
{
    VLayer* first = layer;
    VLayer* second = MakeLayer(timeline, 20.0f, 5.0f, 101);
    second->Notes.SetText("second");
    Draw();
    Click(150.0f, FindItem("Notes"));
    const float field = FindItem("##layernotes");
    ASSERT_GT(field, 0.0f);
    Click(150.0f, field + 4.0f);
    ImGui::GetIO().AddInputCharactersUTF8("Spare cue");
    Draw();
    ASSERT_STREQ(first->Notes.Text(), "Spare cue");

    layer = second;
    for (int i = 0; i < 3; ++i) Draw();
    ImGui::GetIO().AddInputCharactersUTF8("?");
    for (int i = 0; i < 3; ++i) Draw();

    EXPECT_STREQ(second->Notes.Text(), "second");
    EXPECT_STREQ(first->Notes.Text(), "Spare cue");
    ASSERT_TRUE(undo->Undo()) << "the note left behind is an undo step";
    EXPECT_STREQ(first->Notes.Text(), "");
    EXPECT_STREQ(second->Notes.Text(), "second");
    EXPECT_FALSE(undo->Undo());
}

// A fade or crossfade time dragged in the panel reaches the other machines while it is dragged,
// so that the layer fades there as the operator moves it; the release commits one undo step,
// which takes the place of the live edit.
TEST_F(LayerPanelTest, ADraggedLayerValueIsSentToThePeersWhileItIsDragged)
{
    DefaultClusterLink().enabled = true;
    layer->CFadeMode.SetSilently(LayerCrossfade_FadeDip);
    liveedit::ExpectDraggedFieldsLiveUntilReleased<VLayer>(
        *undo, *layer,
        {
            {"Master fade", &VLayer::MasterFade, 0.5f},
            {"Master volume", &VLayer::MasterVol, 0.5f},
            {"Crossfade time [s]##sect", &VLayer::CrossingFade, 0.0f},
        },
        [&](const char* label) {
            Draw();
            return FindItem(label);
        },
        [&](float y) { PressAndDrag(150.0f, y, 20.0f); }, [&](float y) { ReleaseAt(170.0f, y); });
}
