// The group panel in real Dear ImGui frames with synthetic mouse input: the status and source
// texts it shows, choosing a timecode source from its combo (one undo step), unmapping it from
// DMX and the overlap warning of the DMX value ranges.
#include "TimelineGroupTestKit.h"

#include "timeline/VXTimeline.h"
#include "ui/ImGuiTextCapture.h"
#include "ui/PanelTestKit.h"
#include "ui/UiTestKit.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

using grouptest::GroupFixture;

namespace
{
class GroupPanelTest : public uitest::PanelHarness<GroupFixture>
{
protected:
    void SetUp() override
    {
        GroupFixture::SetUp();
        CreateHeadlessUiContext();
        ImGui::GetIO().DisplaySize = ImVec2(1280, 1200);
        group = MakeGroup("Stage");
        other = MakeGroup("Backstage");
        device = MakeDevice();
        input = MakeArtNet();
        GetTimecodeSourceDirectory().artNetInputs = [this] { return std::vector<ArtNetTimecodeSource*>{input}; };
        GetTimecodeSourceDirectory().receiverDevices = [this] { return std::vector<TimecodeDeviceSource*>{device}; };
        GetTimelineGroupHooks().allGroups = [this] { return std::vector<VXTimelineGroup*>{group, other}; };
    }
    void TearDown() override
    {
        ImGui::DestroyContext();
        GetTimecodeSourceDirectory() = TimecodeSourceDirectory{};
        GetTimelineGroupHooks() = TimelineGroupHooks{};
        GroupFixture::TearDown();
    }
    // One frame; returns the text the panel drew.
    std::string Draw()
    {
        std::string text;
        PanelFrame(ImVec2(500, 1150), [&] {
            ImGui::LogToBuffer();
            group->DrawProperties();
            text = GImGui->LogBuffer.c_str();
            ImGui::LogFinish();
        });
        return text;
    }
    void Redraw() override { Draw(); }
    float FindItem(const char* label) { return FindItemUnder(group, label, 60.0f, 1100.0f); }
    // A frame, then a click that opens the "Source" combo; the combo's y in `comboY`.
    void OpenSourceCombo(float& comboY)
    {
        Draw();
        comboY = FindItem("Source##provider");
        ASSERT_GT(comboY, 0.0f);
        Click(60.0f, comboY);
    }

    VXTimelineGroup* group = nullptr;
    VXTimelineGroup* other = nullptr;
    grouptest::ScriptedTimecodeDevice* device = nullptr;
    grouptest::ScriptedArtNetInput* input = nullptr;
};
}

TEST_F(GroupPanelTest, ShowsStatusSourceAndTimecode)
{
    std::string text = Draw();
    EXPECT_NE(text.find("TC: Disengaged"), std::string::npos) << text;
    EXPECT_NE(text.find("No sync"), std::string::npos);
    EXPECT_NE(text.find("TC: No TC"), std::string::npos);
    EXPECT_EQ(text.find("Overlapping address"), std::string::npos);

    group->SetDeviceSource(device);
    group->Engaged.SetSilently(true);
    device->Give(1, 2, 3, 4);
    Step(*group);
    text = Draw();
    EXPECT_NE(text.find("TC: Chasing TC [01:02:03:04]"), std::string::npos) << text;
    EXPECT_NE(text.find("LTC receiver"), std::string::npos);
    EXPECT_NE(text.find("TC: [01:02:03:04]"), std::string::npos);

    group->DMXPause.SetSilently(glm::ivec2(100, 140));  // reaches into Stop (140..174)
    EXPECT_NE(Draw().find("Overlapping address"), std::string::npos);
    EXPECT_TRUE(TimelineGroupRangesOverlap(*group));
    group->DMXPause.SetSilently(glm::ivec2(105, 139));
    EXPECT_FALSE(TimelineGroupRangesOverlap(*group));
}

TEST_F(GroupPanelTest, ChoosingASourceInTheComboIsOneUndoStep)
{
    float comboY = 0.0f;
    ASSERT_NO_FATAL_FAILURE(OpenSourceCombo(comboY));
    // The open list: "No sync", then the Art-Net input, the device and the other group (the
    // headings are not items); the group itself is not offered.
    const auto entries = PopupEntriesDown(60.0f, comboY + 4.0f, comboY + 300.0f);
    ASSERT_EQ(entries.size(), 4u);
    Click(60.0f, entries[2].second);
    EXPECT_EQ(group->TCProvider.current, TimecodeProvider_Device);
    EXPECT_EQ(group->TCDevice.current, device);
    ASSERT_EQ(undo->History().size(), 1u);
    EXPECT_EQ(undo->History().front().label, "Timecode source");
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(group->TCProvider.current, TimecodeProvider_None);
    EXPECT_EQ(group->TCDevice.current, nullptr);

    Click(60.0f, comboY);
    Click(60.0f, entries[3].second);
    EXPECT_EQ(group->TCTimelineGroup.current, other);
    EXPECT_EQ(group->TCProvider.current, TimecodeProvider_TimelineGroup);
}

// A group whose name holds "##" is offered as a source by its whole name and, once chosen, shown
// whole in the combo.
TEST_F(GroupPanelTest, ASourceGroupNameHoldingLabelMarkupIsShownWhole)
{
    other->Name.SetText("Back ##stage");
    float comboY = 0.0f;
    ASSERT_NO_FATAL_FAILURE(OpenSourceCombo(comboY));
    Draw();
    const std::string listed = LettersOfTopPopup();
    EXPECT_NE(listed.find("Back##stage"), std::string::npos) << listed;
    const auto entries = PopupEntriesDown(60.0f, comboY + 4.0f, comboY + 300.0f);
    ASSERT_EQ(entries.size(), 4u);
    Click(60.0f, entries[3].second);
    EXPECT_EQ(group->TCTimelineGroup.current, other);
    const std::string text = Draw();
    EXPECT_NE(text.find("Back ##stage"), std::string::npos) << text;
}

TEST_F(GroupPanelTest, UnmapFromDmxClearsBothInOneUndoStep)
{
    group->DMXU.SetSilently(2);
    group->DMXC.SetSilently(100);
    Draw();
    const float y = FindItem("Unmap from DMX");
    ASSERT_GT(y, 0.0f);
    Click(60.0f, y);
    EXPECT_EQ(group->DMXU.current, -1);
    EXPECT_EQ(group->DMXC.current, -1);
    ASSERT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(group->DMXU.current, 2);
    EXPECT_EQ(group->DMXC.current, 100);
}

TEST_F(GroupPanelTest, ATypedNameIsCommittedOnceWhenTheFieldIsLeft)
{
    Draw();
    const float y = FindItem("Name");
    ASSERT_GT(y, 0.0f);
    // A double click selects the one word the field holds; the typed text replaces it.
    Click(60.0f, y);
    Click(60.0f, y);
    ImGuiIO& io = ImGui::GetIO();
    io.AddInputCharactersUTF8("Main 100%");
    Draw();
    EXPECT_TRUE(undo->History().empty());  // nothing recorded while typing
    io.KeysDown[UiKey_Enter] = true;
    Draw();
    io.KeysDown[UiKey_Enter] = false;
    Draw();
    Draw();
    EXPECT_STREQ(group->Name.Text(), "Main 100%");
    ASSERT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_STREQ(group->Name.Text(), "Stage");
}

TEST_F(GroupPanelTest, NoSyncDropsTheSourceInOneUndoStepAndPausesTheGroupsTimelines)
{
    group->TCProvider.SetSilently(TimecodeProvider_Device);
    group->TCDevice.SetSilently(device);
    VXTimeline* show = CreateTimelineObject(AllocateObjectId(), nullptr, true);
    show->Name.SetText("Show");
    group->Timelines.items.push_back(show);
    show->EnterPlayState(PlayheadMode_Play);
    float comboY = 0.0f;
    ASSERT_NO_FATAL_FAILURE(OpenSourceCombo(comboY));
    // "No sync" is the first entry of the open list.
    float first = -1.0f;
    for (float y = comboY + 4.0f; y < comboY + 200.0f && first < 0.0f; y += 2.0f)
    {
        Mouse(60.0f, y, false);
        Draw();
        Draw();
        const ImGuiWindow* over = GImGui->HoveredWindow;
        if (over && (over->Flags & ImGuiWindowFlags_Popup) && GImGui->HoveredId != 0) first = y;
    }
    ASSERT_GT(first, 0.0f);
    Click(60.0f, first);
    EXPECT_EQ(group->TCProvider.current, TimecodeProvider_None);
    EXPECT_EQ(group->TCDevice.current, nullptr);
    EXPECT_EQ(show->PlayState, PlayheadMode_Pause);
    ASSERT_EQ(undo->History().size(), 1u);
    EXPECT_EQ(undo->History().front().label, "Timecode source");
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(group->TCProvider.current, TimecodeProvider_Device);
    EXPECT_EQ(group->TCDevice.current, device);
}

TEST_F(GroupPanelTest, TheGracePeriodFieldShowsOnlyWhileTheGracePeriodIsOn)
{
    // The field's own label, beside the checkbox's "Enable grace period".
    const auto showsField = [this] { return Draw().find("Grace period") != std::string::npos; };
    EXPECT_TRUE(showsField());
    const float box = FindItem("Enable grace period");
    ASSERT_GT(box, 0.0f);
    Click(20.0f, box);
    EXPECT_FALSE(group->eGrace.current);
    EXPECT_FALSE(showsField());
    ASSERT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_TRUE(group->eGrace.current);
    EXPECT_TRUE(showsField());
}

// A name that fills the group's 63 bytes (as a project file may give it): an edit given up with
// Escape gives it back whole.
TEST_F(GroupPanelTest, ANameFillingItsFieldSurvivesAnEditGivenUpWithEscape)
{
    const std::string full = std::string(62, 'g') + "Z";
    group->Name.SetText(full);
    ASSERT_EQ(std::string(group->Name.Text()), full);
    Draw();
    const float nameY = FindItem("Name");
    ASSERT_GT(nameY, 0.0f);
    LetASecondPass();
    Click(60.0f, nameY);
    ImGuiIO& io = ImGui::GetIO();
    io.KeysDown[8] = true;  // Backspace
    Draw();
    io.KeysDown[8] = false;
    Draw();
    ASSERT_LT(std::strlen(group->Name.Text()), full.size()) << "the Backspace reached the field";
    io.KeysDown[UiKey_Escape] = true;
    Draw();
    io.KeysDown[UiKey_Escape] = false;
    Draw();
    Draw();
    EXPECT_EQ(std::string(group->Name.Text()), full);
}

// Both channel values of a state range are held to the channel range when typed: the second as
// much as the first.
TEST_F(GroupPanelTest, BothValuesOfAStateRangeAreHeldToTheChannelRange)
{
    group->DMXPlay.SetSilently(glm::ivec2(10, 20));
    Draw();
    // The field of component i of the range's row, as the vector field names it.
    auto component = [this](int i) {
        ImGui::NewFrame();
        ImGui::Begin(uitest::kPanelWindow);
        ImGui::PushID(group);
        ImGui::PushID("Play##tl.dmx.play");
        ImGui::PushID(i);
        const ImGuiID id = ImGui::GetID("");
        ImGui::PopID();
        ImGui::PopID();
        ImGui::PopID();
        ImGui::End();
        ImGui::Render();
        return id;
    };
    const ImGuiID first = component(0), second = component(1);
    float y = -1.0f;
    for (const auto& [id, at] : ItemsDown(60.0f, 0.0f, 1100.0f))
        if (id == first) y = at;
    ASSERT_GT(y, 0.0f);
    float x = -1.0f;
    for (float at = 2.0f; at < 498.0f && x < 0.0f; at += 2.0f)
    {
        Mouse(at, y, false);
        Draw();
        Draw();
        if (GImGui->HoveredId == second) x = at + 6.0f;
    }
    ASSERT_GT(x, 0.0f);

    struct Case
    {
        const char* typed;
        int stored;
    };
    const Case cases[] = {{"600", 512}, {"-3", 0}, {"300", 300}, {"512", 512}};
    for (const Case& c : cases)
    {
        RetypeAt(x, y, c.typed);
        EXPECT_EQ(group->DMXPlay.current.y, c.stored) << c.typed;
        EXPECT_EQ(group->DMXPlay.current.x, 10) << c.typed;
    }
}

// The source list names its rows apart by section: a group whose id is the number a device row
// is drawn under is still chosen by a click on its row, and the device by a click on its own.
TEST_F(GroupPanelTest, EverySourceRowIsChosenByItsOwnClickWhateverTheGroupsId)
{
    constexpr uint32_t kFirstDeviceRowNumber = 1000;
    ASSERT_EQ(FindObjectById(kFirstDeviceRowNumber), nullptr);
    AssignObjectId(other, kFirstDeviceRowNumber);
    struct Case
    {
        size_t row;  // the row clicked: 0 "No sync", 1 the input, 2 the device, 3 the other group
        TimecodeProvider_ provider;
    };
    const Case cases[] = {{3, TimecodeProvider_TimelineGroup}, {2, TimecodeProvider_Device},
                          {1, TimecodeProvider_ArtNet}, {3, TimecodeProvider_TimelineGroup}};
    for (const Case& c : cases)
    {
        group->SetGroupSource(nullptr);
        float comboY = 0.0f;
        ASSERT_NO_FATAL_FAILURE(OpenSourceCombo(comboY));
        const auto entries = PopupEntriesDown(60.0f, comboY + 4.0f, comboY + 300.0f);
        ASSERT_EQ(entries.size(), 4u);
        Click(60.0f, entries[c.row].second);
        EXPECT_EQ(group->TCProvider.current, c.provider) << "row " << c.row;
        if (c.provider == TimecodeProvider_TimelineGroup)
        {
            EXPECT_EQ(group->TCTimelineGroup.current, other);
        }
        if (c.provider == TimecodeProvider_Device)
        {
            EXPECT_EQ(group->TCDevice.current, device);
        }
        if (c.provider == TimecodeProvider_ArtNet)
        {
            EXPECT_EQ(group->TCArtNet.current, input);
        }
        Draw();
    }
}
