// The section and marker properties panels in real Dear ImGui frames with synthetic mouse and
// keyboard input: typed times, the fields that show only for some settings, and the action
// choices a marker offers.
#include "CueTestKit.h"
#include "LiveEditKit.h"

#include "core/util/ClusterLink.h"
#include "layers/LayerHooks.h"
#include "timeline/VMarker.h"
#include "timeline/VXSection.h"
#include "timeline/VXTimeline.h"
#include "ui/UiStyle.h"
#include "ui/PanelTestKit.h"
#include "ui/UiTestKit.h"
#include "ui/ImGuiTextCapture.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

using cuetest::CueTest;

namespace
{
class ElementPanelTest : public uitest::PanelHarness<CueTest>
{
protected:
    void SetUp() override
    {
        CueTest::SetUp();
        CreateHeadlessUiContext();
        UiScale = 1.0f;
        ImGui::GetIO().DisplaySize = ImVec2(1280, 1000);
        GetLayerHooks().useHmsf = [] { return false; };
        section = CreateObject<VXSection>(200, nullptr, 10.0f, 20.0f);
        section->Name.SetText("Verse");
        marker = CreateObject<VMarker>(201, nullptr, 4.0f);
        marker->Name.SetText("Go");
        draw = [this] { section->DrawProperties(); };
    }
    void TearDown() override
    {
        ImGui::DestroyContext();
        GetLayerHooks() = LayerHooks{};
        CueTest::TearDown();
    }
    void Draw()
    {
        PanelFrame(ImVec2(420, 900), [this] {
            draw();
            contentHeight = ImGui::GetCursorPosY();
        });
    }
    void Redraw() override { Draw(); }
    float FindItem(const char* label, uint32_t ownerId)
    {
        return FindItemUnder(static_cast<int>(ownerId), label, 150.0f, 900.0f);
    }
    // A double click opens a field for typing; the text replaces what it held.
    void TypeInto(float y, const char* text) { RetypeAt(150.0f, y, text); }

    // An element whose panel shows its colour, with the panel's draw and the colour it edits.
    struct ColourPlace
    {
        const char* what;
        std::function<void()> draw;
        VXObject* owner;
        VXProperty<glm::vec3>* colour;
    };
    std::vector<ColourPlace> ColourPlaces()
    {
        return {
            {"section", [this] { section->DrawProperties(); }, section, &section->Color},
            {"marker", [this] { marker->DrawProperties(); }, marker, &marker->Color},
        };
    }
    // The place's panel drawn with its colour as float RGB fields; where the red channel of
    // "Edit color", under the element's own ID, stands (negative when it is not drawn).
    float RedChannelOf(const ColourPlace& p)
    {
        ImGui::SetColorEditOptions(ImGuiColorEditFlags_Float | ImGuiColorEditFlags_DisplayRGB |
                                   ImGuiColorEditFlags_InputRGB | ImGuiColorEditFlags_PickerHueBar);
        draw = p.draw;
        ImGuiID red = 0;
        PanelFrame(ImVec2(420, 900), [&] {
            ImGui::PushID(static_cast<int>(p.owner->VXId()));
            ImGui::PushID("Edit color");
            red = ImGui::GetID("##X");
            ImGui::PopID();
            ImGui::PopID();
        });
        float y = -1.0f;
        for (const auto& [id, at] : ItemsDown(30.0f, 0.0f, 900.0f))
            if (id == red) y = at;
        return y;
    }

    VXSection* section = nullptr;
    VMarker* marker = nullptr;
    std::function<void()> draw;
    float contentHeight = 0.0f;
};
} // namespace

TEST_F(ElementPanelTest, ATypedSectionDurationNeverGoesBelowOneSecondAndIsOneUndoStep)
{
    Draw();
    const float y = FindItem("Duration (Sec)", section->VXId());
    ASSERT_GT(y, 0.0f);
    struct Case
    {
        const char* typed;
        float duration;
    };
    for (const Case& c : {Case{"0.25", 1.0f}, Case{"45", 45.0f}})
    {
        TypeInto(y, c.typed);
        EXPECT_FLOAT_EQ(section->Duration(), c.duration) << c.typed;
        EXPECT_FLOAT_EQ(section->Start(), 10.0f);
    }
    EXPECT_EQ(section->DragAnchorSize, glm::vec2(0.0f));
    EXPECT_EQ(section->DragAnchorPosition, glm::vec2(10.0f, 45.0f));
    ASSERT_TRUE(undo->Undo());
    EXPECT_FLOAT_EQ(section->Duration(), 1.0f);
    ASSERT_TRUE(undo->Undo());
    EXPECT_FLOAT_EQ(section->Duration(), 20.0f);
}

TEST_F(ElementPanelTest, CueNumbersAndTheCrossfadeTimeShowOnlyWhenTheyApply)
{
    section->Cue.SetSilently(false);
    Draw();
    const float plain = contentHeight;
    EXPECT_LT(FindItem("CueX value##sec.dmx.cuex", section->VXId()), 0.0f);
    section->Cue.SetSilently(true);
    Draw();
    EXPECT_GT(contentHeight, plain);
    EXPECT_GT(FindItem("CueX value##sec.dmx.cuex", section->VXId()), 0.0f);

    std::vector<float> heights;
    for (int32_t mode : {SectionCrossfade_None, SectionCrossfade_FadeDip, SectionCrossfade_FadeHold})
    {
        section->CFMode.SetSilently(mode);
        Draw();
        heights.push_back(contentHeight);
    }
    EXPECT_GT(heights[1], heights[0]);
    EXPECT_EQ(heights[1], heights[2]);
}

TEST_F(ElementPanelTest, ATypedCueNumberIsKeptInRangeAndRelabelsTheCue)
{
    Draw();
    const float y = FindItem("CueY value##sec.dmx.cuey", section->VXId());
    ASSERT_GT(y, 0.0f);
    TypeInto(y, "300");
    EXPECT_EQ(section->CueY.current, 255);
    EXPECT_EQ(section->CueLabel, "255");
    TypeInto(y, "-9");
    EXPECT_EQ(section->CueY.current, -1);
    EXPECT_EQ(section->CueLabel, "-1.-1.-1");
}

TEST_F(ElementPanelTest, AMarkerOffersOnlyTheThreeCurrentActions)
{
    draw = [this] { marker->DrawProperties(); };
    marker->Mode.SetSilently(MarkerMode_GoToNextMarker);  // kept from an older file, shown, not offered
    Draw();
    const float y = FindItem("Action on playhead pass##jumpmode", marker->VXId());
    ASSERT_GT(y, 0.0f);
    const int32_t offered[] = {MarkerMode_GoToSelectedMarker, MarkerMode_GoToSelectedSection, MarkerMode_NoChange};
    for (int i = 0; i < 3; ++i)
    {
        Click(150.0f, y);
        const auto items = ItemsDown(150.0f, y + 4.0f, y + 100.0f);
        ASSERT_GE(items.size(), 3u);
        Click(150.0f, items[i].second);
        EXPECT_EQ(marker->Mode.current, offered[i]);
    }
    ASSERT_TRUE(undo->Undo());
    ASSERT_TRUE(undo->Undo());
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(marker->Mode.current, MarkerMode_GoToNextMarker);
}

// With "No change" the marker's play state is chosen among the six marker states, "Stop" to
// "No change": "Loop", kept when a file holds it, is shown but not offered. Each pick is one
// undo step.
TEST_F(ElementPanelTest, AMarkerOffersTheSixPlayStatesWithoutLoop)
{
    draw = [this] { marker->DrawProperties(); };
    marker->Mode.SetSilently(MarkerMode_NoChange);
    marker->State.SetSilently(PlayheadMode_Loop);
    Draw();
    const float y = FindItem("Play state##marker", marker->VXId());
    ASSERT_GT(y, 0.0f);
    std::string text;
    PanelFrame(ImVec2(420, 900), [&] { text = TextDrawnBy(draw); });
    EXPECT_NE(text.find(PlayheadModeStateLabel(PlayheadMode_Loop)), std::string::npos) << text;
    const size_t steps = undo->History().size();
    for (int32_t state = PlayheadMode_NoChange; state >= PlayheadMode_Stop; --state)
    {
        Click(150.0f, y);
        Redraw();
        ASSERT_FALSE(GImGui->OpenPopupStack.empty());
        // Six entries in state order: "Loop", the seventh state, is not among them.
        const auto entries = PopupEntriesDown(150.0f, y + 4.0f, y + 200.0f);
        ASSERT_EQ(entries.size(), 6u);
        Click(150.0f, entries[static_cast<size_t>(state)].second + 2.0f);
        EXPECT_EQ(marker->State.current, state);
    }
    EXPECT_EQ(undo->History().size(), steps + 6);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(marker->State.current, PlayheadMode_Play);
}

TEST_F(ElementPanelTest, ASectionTypedOverAnotherCutsItOrRemovesItInOneUndoStep)
{
    // The panel's "Verse" (10 s to 30 s) and "Chorus" (40 s to 60 s) on one timeline, "Verse"
    // selected as the panel shows it.
    VXTimeline* timeline = CreateTimelineObject(AllocateObjectId(), nullptr, true);
    section->Timeline.SetSilently(timeline);
    auto* chorus = CreateObject<VXSection>(AllocateObjectId(), timeline, 40.0f, 20.0f);
    chorus->Name.SetText("Chorus");
    timeline->Sections.items = {section, chorus};
    timeline->SortSections();
    timeline->SelectElement(section);
    Draw();
    const float y = FindItem("Time (Sec)", section->VXId());
    ASSERT_GT(y, 0.0f);

    // Moved to 35 s it ends at 55 s: the other starts where it ends.
    TypeInto(y, "35");
    EXPECT_FLOAT_EQ(section->Start(), 35.0f);
    EXPECT_FLOAT_EQ(chorus->Start(), 55.0f);
    EXPECT_FLOAT_EQ(chorus->Duration(), 5.0f);
    EXPECT_TRUE(log.Contains("Resizing \"Chorus\""));
    EXPECT_EQ(timeline->GetSections(true), (std::vector<VXSection*>{section, chorus}));
    // One undo step puts both back.
    ASSERT_TRUE(undo->Undo());
    EXPECT_FLOAT_EQ(section->Start(), 10.0f);
    EXPECT_FLOAT_EQ(chorus->Start(), 40.0f);
    EXPECT_FLOAT_EQ(chorus->Duration(), 20.0f);

    // Laid over the whole of it, the other section goes.
    TypeInto(y, "40");
    EXPECT_FLOAT_EQ(section->Start(), 40.0f);
    EXPECT_EQ(timeline->Sections.Items(), std::vector<VXSection*>{section});
    EXPECT_TRUE(log.Contains("Removing \"Chorus\""));
}

// A start typed into the panel moves only the panel's section, so it wins over every section it
// now covers, selected or not, as a dragged one does over the sections that stay: "Chorus"
// selected beside "Verse" is cut back or removed all the same, and no two sections overlap.
TEST_F(ElementPanelTest, ASectionTypedOverAnotherSelectedOneCutsItAllTheSame)
{
    const struct
    {
        const char* typed;
        float start;             // of "Chorus" afterwards; < 0: removed
        float duration;
    } cases[] = {{"35", 55.0f, 5.0f}, {"40", -1.0f, 0.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.typed);
        VXTimeline* timeline = CreateTimelineObject(AllocateObjectId(), nullptr, true);
        section->Timeline.SetSilently(timeline);
        section->Position.SetSilently(glm::vec3(10.0f, 20.0f, section->Position.current.z));
        auto* chorus = CreateObject<VXSection>(AllocateObjectId(), timeline, 40.0f, 20.0f);
        chorus->Name.SetText("Chorus");
        timeline->Sections.items = {section, chorus};
        timeline->SortSections();
        timeline->SelectElements({section, chorus});
        Draw();
        const float y = FindItem("Time (Sec)", section->VXId());
        ASSERT_GT(y, 0.0f);
        TypeInto(y, c.typed);
        EXPECT_FLOAT_EQ(section->Start(), std::stof(c.typed));
        if (c.start < 0.0f)
        {
            EXPECT_EQ(timeline->Sections.Items(), std::vector<VXSection*>{section});
        }
        else
        {
            ASSERT_EQ(timeline->Sections.Items(), (std::vector<VXSection*>{section, chorus}));
            EXPECT_FLOAT_EQ(chorus->Start(), c.start);
            EXPECT_FLOAT_EQ(chorus->Duration(), c.duration);
            EXPECT_TRUE(chorus->selected);  // the selection stays as it was
        }
        EXPECT_TRUE(section->selected);
        timeline->ClearSelection();
        timeline->Sections.items.clear();
        section->Timeline.SetSilently(nullptr);
    }
}

TEST_F(ElementPanelTest, ATypedMarkerTimeReordersTheMarkersInOneUndoStep)
{
    VXTimeline* timeline = CreateTimelineObject(AllocateObjectId(), nullptr, true);
    marker->Timeline.SetSilently(timeline);
    auto* later = CreateObject<VMarker>(AllocateObjectId(), timeline, 8.0f);
    later->Name.SetText("Later");
    timeline->Markers.items = {marker, later};
    timeline->SortMarkers();
    draw = [this] { marker->DrawProperties(); };
    Draw();
    const float y = FindItem("Time (Sec)", marker->VXId());
    ASSERT_GT(y, 0.0f);
    TypeInto(y, "12.5");
    EXPECT_FLOAT_EQ(marker->Time(), 12.5f);
    EXPECT_EQ(timeline->GetMarkers(true), (std::vector<VMarker*>{later, marker}));
    TypeInto(y, "-3");
    EXPECT_FLOAT_EQ(marker->Time(), 0.0f);
    ASSERT_TRUE(undo->Undo());
    EXPECT_FLOAT_EQ(marker->Time(), 12.5f);
    ASSERT_TRUE(undo->Undo());
    EXPECT_FLOAT_EQ(marker->Time(), 4.0f);
}

// Markers and sections named alike up to a "##" are offered and shown chosen by their whole
// names, and each entry is its own target.
TEST_F(ElementPanelTest, TargetNamesHoldingLabelMarkupAreShownWholeAndApart)
{
    VXTimeline* timeline = CreateTimelineObject(AllocateObjectId(), nullptr, true);
    marker->Timeline.SetSilently(timeline);
    auto* first = CreateObject<VMarker>(AllocateObjectId(), timeline, 8.0f);
    first->Name.SetText("Cue##a");
    auto* second = CreateObject<VMarker>(AllocateObjectId(), timeline, 9.0f);
    second->Name.SetText("Cue##b");
    timeline->Markers.items = {marker, first, second};
    timeline->SortMarkers();
    auto* verse = CreateObject<VXSection>(AllocateObjectId(), timeline, 20.0f, 5.0f);
    verse->Name.SetText("Part##a");
    auto* chorus = CreateObject<VXSection>(AllocateObjectId(), timeline, 30.0f, 5.0f);
    chorus->Name.SetText("Part##b");
    timeline->Sections.items = {verse, chorus};
    timeline->SortSections();
    draw = [this] { marker->DrawProperties(); };
    auto shown = [this] {
        std::string text;
        PanelFrame(ImVec2(420, 900), [&] { text = TextDrawnBy(draw); });
        return text;
    };
    // Opens the combo, reads its list and picks its third entry (None, then the two names).
    auto pickLast = [this](const char* label, const char* a, const char* b) {
        const float y = FindItem(label, marker->VXId());
        ASSERT_GT(y, 0.0f) << label;
        Click(150.0f, y);
        Redraw();  // the list as it stands once fitted to its rows
        ASSERT_FALSE(GImGui->OpenPopupStack.empty());
        const ImGuiWindow* list = GImGui->OpenPopupStack.back().Window;
        ASSERT_TRUE(list);
        const std::string listed = LettersDrawnInWindow(list);
        EXPECT_NE(listed.find(a), std::string::npos) << listed;
        EXPECT_NE(listed.find(b), std::string::npos) << listed;
        const auto entries = PopupEntriesDown(150.0f, y + 4.0f, y + 100.0f);
        ASSERT_EQ(entries.size(), 3u) << label;
        Click(150.0f, entries[2].second + 2.0f);
    };

    marker->Mode.SetSilently(MarkerMode_GoToSelectedMarker);
    marker->GotoMarker.SetSilently(first);
    EXPECT_NE(shown().find("Cue##a"), std::string::npos) << shown();
    pickLast("Marker##markerList", "Cue##a", "Cue##b");
    EXPECT_EQ(marker->GotoMarker.current, second);
    EXPECT_NE(shown().find("Cue##b"), std::string::npos) << shown();

    marker->Mode.SetSilently(MarkerMode_GoToSelectedSection);
    marker->GotoSection.SetSilently(verse);
    EXPECT_NE(shown().find("Part##a"), std::string::npos) << shown();
    pickLast("Section##sectionList", "Part##a", "Part##b");
    EXPECT_EQ(marker->GotoSection.current, chorus);
    EXPECT_NE(shown().find("Part##b"), std::string::npos) << shown();
}

TEST_F(ElementPanelTest, TheStartTcModeAndACustomMarkAreSetFromTheSyncingSection)
{
    VXTimeline* timeline = CreateTimelineObject(AllocateObjectId(), nullptr, true);
    section->Timeline.SetSilently(timeline);
    timeline->Sections.items = {section};
    timeline->SortSections();
    timeline->SectionsChanged = false;
    Draw();
    const float header = FindItem("Syncing", section->VXId());
    ASSERT_GT(header, 0.0f);
    Click(150.0f, header);
    const float combo = FindItem("Start TC type##dynOffType", section->VXId());
    ASSERT_GT(combo, 0.0f);
    Click(150.0f, combo);
    // The open list: "Automatic", then "Custom".
    const auto entries = PopupEntriesDown(150.0f, combo + 4.0f, combo + 120.0f);
    ASSERT_EQ(entries.size(), 2u);
    Click(150.0f, entries[1].second);
    EXPECT_EQ(section->Mode.current, TimecodeOffset_Custom);
    EXPECT_TRUE(timeline->SectionsChanged);
    ASSERT_EQ(undo->History().size(), 1u);

    // Custom: the mark is typed in.
    timeline->SectionsChanged = false;
    Draw();
    const float mark = FindItem("Start TC##value", section->VXId());
    ASSERT_GT(mark, 0.0f);
    TypeInto(mark, "3600");
    EXPECT_FLOAT_EQ(section->OffsetStart.current, 3600.0f);
    EXPECT_TRUE(timeline->SectionsChanged);
    float start = 0.0f;
    section->CachedTimecodeStart = 0.0f;
    ASSERT_TRUE(section->GetTimecodeStart(start));
    EXPECT_FLOAT_EQ(start, 3600.0f);
    ASSERT_TRUE(undo->Undo());
    EXPECT_FLOAT_EQ(section->OffsetStart.current, 0.0f);
}

// The automatic mark is shown read-only: nothing until it is known, then as a timecode at the
// whole project rate or as seconds, with its sign; a mark past the longest timecode shows
// that timecode, as every other timecode field does.
TEST_F(ElementPanelTest, TheAutomaticStartTcMarkIsShownAsTimecodeOrSecondsWithItsSign)
{
    struct Case
    {
        bool hmsf;
        float mark;
        float rate;
        const char* shown;
    };
    const Case cases[] = {
        {true, -1.0f, 25.0f, ""},
        {false, -1.0f, 25.0f, ""},
        {true, 3723.48f, 25.0f, "[01:02:03:12]"},
        {true, -90.0f, 25.0f, "[-00:01:30:00]"},
        {true, 10.0f, 29.97f, "[00:00:10:00]"},
        {true, 1.5f, 120.0f, "[00:00:01:060]"},
        {false, 12.25f, 25.0f, "[12.250]"},
        {false, -2.5f, 25.0f, "[-2.500]"},
        {true, 1.0e20f, 25.0f, "[2147483647:59:59:24]"},
    };
    section->Mode.SetSilently(TimecodeOffset_Automatic);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shown);
        const bool hmsf = c.hmsf;
        GetLayerHooks().useHmsf = [hmsf] { return hmsf; };
        SetProjectTimecodeRate(c.rate);
        section->CachedTimecodeStart = c.mark;
        std::string text;
        PanelFrame(ImVec2(420, 200), [&] { text = TextDrawnBy([&] { section->DrawTimecodeStartValue("##mark"); }); });
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        EXPECT_EQ(text, c.shown);
    }
}

// A section's or a marker's "Edit color" in the editor's float mode: a typed "1e39", which reads
// as an infinity, leaves the colour as it was and records nothing; a typed finite number is one
// undo step. An infinite colour would reach the timeline's drawing and the saved file.
TEST_F(ElementPanelTest, AColourTypedAsANumberNoFloatHoldsLeavesTheElementsColourAsItWas)
{
    struct Case
    {
        const char* typed;
        bool taken;
    };
    const Case cases[] = {{"1e39", false}, {"-1e39", false}, {"0.25", true}};
    for (const ColourPlace& p : ColourPlaces())
    {
        SCOPED_TRACE(p.what);
        const float y = RedChannelOf(p);
        ASSERT_GT(y, 0.0f);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.typed);
            p.colour->SetSilently(glm::vec3(0.5f, 0.75f, 1.0f));
            undo->ClearHistory();
            RetypeAt(30.0f, y, c.typed);
            const glm::vec3 v = p.colour->current;
            EXPECT_FLOAT_EQ(v.r, c.taken ? 0.25f : 0.5f);
            EXPECT_FLOAT_EQ(v.g, 0.75f);
            EXPECT_FLOAT_EQ(v.b, 1.0f);
            EXPECT_EQ(p.colour->committed, p.colour->current);
            EXPECT_EQ(undo->History().size(), c.taken ? 1u : 0u);
        }
    }
}

// A section value dragged in its panel reaches the other machines while it is dragged, as the
// layers inside the section fade there too; the release commits it as one undo step.
TEST_F(ElementPanelTest, ADraggedSectionValueIsSentToThePeersWhileItIsDragged)
{
    const liveedit::ClusterLinkOn link;
    section->CFMode.SetSilently(SectionCrossfade_FadeDip);
    liveedit::ExpectDraggedFieldsLiveUntilReleased<VXSection>(
        *undo, *section,
        {
            {"Master fade", &VXSection::MasterFade, 0.5f},
            {"Master volume", &VXSection::MasterVol, 0.5f},
            {"Crossfade time [s]##sect", &VXSection::CrossFadeTime, 0.0f},
        },
        [&](const char* label) {
            Draw();
            return FindItem(label, section->VXId());
        },
        [&](float y) { PressAndDrag(150.0f, y, 20.0f); }, [&](float y) { ReleaseAt(170.0f, y); });
}

// A marker's or a section's colour dragged in its panel reaches the other machines while it is
// dragged, as the timeline there redraws the element in it; the release commits one undo step.
TEST_F(ElementPanelTest, ADraggedElementColourIsSentToThePeersWhileItIsDragged)
{
    const liveedit::ClusterLinkOn link;
    for (const ColourPlace& p : ColourPlaces())
    {
        SCOPED_TRACE(p.what);
        const float y = RedChannelOf(p);
        ASSERT_GT(y, 0.0f);
        p.colour->SetSilently(glm::vec3(0.25f, 0.75f, 1.0f));
        undo->ClearHistory();
        PressAndDrag(30.0f, y, 20.0f);
        ASSERT_GT(p.colour->current.r, 0.25f);
        liveedit::ExpectLiveEditUntilReleased(*undo, *p.colour, [&] { ReleaseAt(50.0f, y); });
    }
}
