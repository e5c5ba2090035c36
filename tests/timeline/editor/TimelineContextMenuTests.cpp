// The lanes' context menu in real Dear ImGui frames, clicked with a synthetic pointer, over the
// real manager and timeline: new elements at the pointer, selection by time, the grouping of
// templates, and the creation operations the editor's shortcuts call.
#include "timeline/editor/ManagerTestKit.h"

#include "core/util/ObjectHousekeeping.h"
#include "layers/VLayer.h"
#include "timeline/VMarker.h"
#include "timeline/VXSection.h"
#include "timeline/editor/LayerTemplateList.h"
#include "timeline/editor/TimelineEditorPointer.h"
#include "ui/ImGuiTextCapture.h"
#include "ui/KeyboardState.h"
#include "ui/UiStyle.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <string>

namespace
{
// Drives the lanes' context menu by running whole ImGui frames and moving a simulated mouse, then
// checks the manager, timeline and undo history. Each test sets the shared editor pointer's time
// and lane by hand; the mouse position only decides where the menu opens and which row is hovered.
// Open() must run before HasEntry() or ClickEntry(), which find the menu through Popup() and
// return false when there is none. The template list and editor pointer outlive a test, so SetUp
// resets both.
class ContextMenuTest : public managertest::ManagerTest
{
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        group = AddGroup(1);
        timeline = group->Timelines.Items()[0];
        manager->FocusTimeline(timeline);
        GetLayerTemplates().clear();
        SetClipboardText("");
        GetTimelineEditorPointer() = TimelineEditorPointer{};
        // CreateContext makes the new context current only because none is current, which holds as
        // long as TearDown destroys the one from the previous test.
        context = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        // With no ini name ImGui neither loads nor saves window settings, so no layout carries
        // over between runs.
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1280, 900);
        // NewFrame needs a display size and a positive time step; no backend exists here to supply
        // them.
        io.DeltaTime = 1.0f / 60.0f;
        io.KeyMap[ImGuiKey_Enter] = UiKey_Enter;
        io.KeyMap[ImGuiKey_Escape] = UiKey_Escape;
        InitUiStyle(1.0f);
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        // Asking for the pixels builds the font atlas, which NewFrame requires. The pixels
        // themselves are not used, as nothing is uploaded to a texture.
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    void TearDown() override
    {
        ImGui::DestroyContext(context);
        GetLayerTemplates().clear();
        ManagerTest::TearDown();
    }

    // One frame of the lanes window with the menu; the text the menu drew.
    std::string Frame(bool open = false)
    {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1000, 800));
        ImGui::Begin("Lanes");
        ImGui::LogToBuffer();
        // Opening and drawing share the "Lanes" window because ImGui derives a popup's id from the
        // current window's id stack.
        if (open) manager->OpenContextMenu();
        manager->DrawContextMenu();
        // The text is copied before LogFinish, which empties the buffer.
        std::string text = GImGui->LogBuffer.c_str();
        ImGui::LogFinish();
        // Asked before End() so that the name resolves against the same window as the popup; after
        // End() it would give another id.
        menuOpen = ImGui::IsPopupOpen("timeline_context_menu");
        ImGui::End();
        ImGui::Render();
        return text;
    }
    // Needs several frames: the first opens the popup, and ImGui keeps a new auto-sized popup
    // hidden until it has measured the contents. Only afterwards are its position and size usable
    // for scanning rows.
    std::string Open()
    {
        ImGui::GetIO().MousePos = ImVec2(300, 200);
        Frame(true);
        Frame();
        return Frame();
    }
    // WasActive is set by NewFrame from the frame before, so this result lags one frame behind the
    // drawing. ImGui keeps windows in back-to-front order, so with a submenu open the first match
    // is the menu itself.
    ImGuiWindow* Popup()
    {
        for (ImGuiWindow* w : GImGui->Windows)
            if ((w->Flags & ImGuiWindowFlags_Popup) && w->WasActive) return w;
        return nullptr;
    }
    // Whether the menu has the entry: the pointer moved down the menu hovers it somewhere.
    bool HasEntry(const char* label)
    {
        ImGuiWindow* popup = Popup();
        if (!popup) return false;
        // The id is hashed from the popup's own root, so only entries submitted directly in the
        // menu can match. An entry inside a submenu belongs to another window and is reported as
        // absent.
        const ImGuiID wanted = popup->GetID(label);
        ImGuiIO& io = ImGui::GetIO();
        // Steps of 3 pixels are finer than a row, so no row is skipped: from a top of 200 the
        // pointer visits 200, 203, 206 and so on. On success the pointer stays on the entry, which
        // a caller can use to let its submenu open.
        for (float y = popup->Pos.y; y < popup->Pos.y + popup->Size.y; y += 3.0f)
        {
            io.MousePos = ImVec2(popup->Pos.x + 30.0f, y);
            Frame();
            if (GImGui->HoveredId == wanted) return true;
        }
        return false;
    }
    // Moves the pointer down the menu until the entry is hovered, then clicks it.
    bool ClickEntry(const char* label)
    {
        ImGuiWindow* popup = Popup();
        if (!popup) return false;
        const ImGuiID wanted = popup->GetID(label);
        ImGuiIO& io = ImGui::GetIO();
        const float x = popup->Pos.x + 30.0f;
        for (float y = popup->Pos.y; y < popup->Pos.y + popup->Size.y; y += 3.0f)
        {
            io.MousePos = ImVec2(x, y);
            Frame();
            if (GImGui->HoveredId != wanted) continue;
            // Press and release get a frame each, because ImGui detects clicks from the change in
            // button state between frames. Setting both before one frame would register nothing.
            io.MouseDown[0] = true;
            Frame();
            io.MouseDown[0] = false;
            Frame();
            Frame();
            return true;
        }
        return false;
    }
    void AddTemplate(const char* name, const char* category, bool stock)
    {
        auto info = std::make_unique<LayerTemplateInfo>();
        info->name = name;
        info->category = category;
        info->stock = stock;
        // The path points to no real file, so these tests can rely only on the name, category and
        // stock flag.
        info->path = std::string("/nonexistent/") + name + ".lay";
        GetLayerTemplates().push_back(std::move(info));
    }
    static bool Has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

    ImGuiContext* context = nullptr;
    VXTimelineGroup* group = nullptr;
    VXTimeline* timeline = nullptr;
    bool menuOpen = false;
};

TEST_F(ContextMenuTest, BlankLayerMarkerAndSectionAreMadeAtThePointerAsOneUndoStepEach)
{
    GetTimelineEditorPointer().time = 42.0f;
    GetTimelineEditorPointer().lane = 1.0f;
    GetTimelineEditorPointer().onLane = true;
    const size_t layers = timeline->Layers.Size(), history = undo->History().size();
    Open();
    // "Paste" is shown (greyed out) with an empty clipboard, and clicking it pastes nothing.
    EXPECT_TRUE(HasEntry("Paste"));
    ASSERT_TRUE(ClickEntry("Blank Layer"));
    EXPECT_FALSE(menuOpen);
    ASSERT_EQ(timeline->Layers.Size(), layers + 1);
    // The new layer has to be the only selected one, otherwise this lookup could not identify it.
    VLayer* layer = timeline->GetSingleSelectedLayer();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->Lane(), 1);
    EXPECT_FLOAT_EQ(layer->Duration(), 30.0f);
    EXPECT_EQ(undo->History().size(), history + 1);

    // The click closed the menu, so it is opened again for each entry.
    Open();
    const size_t markers = timeline->Markers.Size();
    ASSERT_TRUE(ClickEntry("Marker"));
    ASSERT_EQ(timeline->Markers.Size(), markers + 1);
    EXPECT_EQ(undo->History().size(), history + 2);

    Open();
    const size_t sections = timeline->Sections.Size();
    ASSERT_TRUE(ClickEntry("Section"));
    ASSERT_GE(timeline->Sections.Size(), sections);  // the new one may cut the old one
    bool found = false;
    // The section is recognised by its start at the pointer's time and its selection, since the
    // count alone cannot prove that one was added.
    for (VXSection* s : timeline->Sections.Items())
        if (s->Start() == 42.0f && s->selected) found = true;
    EXPECT_TRUE(found);
    EXPECT_TRUE(log.Contains("New section added."));
}

TEST_F(ContextMenuTest, SelectEntriesPickElementsByTheirStartAgainstThePointer)
{
    undo->BeginTransaction("");
    VLayer* early0 = timeline->CreateLayerAt(nullptr, 0.0f, 10.0f, 0);
    VLayer* late0 = timeline->CreateLayerAt(nullptr, 100.0f, 10.0f, 0);
    VLayer* early1 = timeline->CreateLayerAt(nullptr, 0.0f, 10.0f, 1);
    VMarker* before = timeline->AddMarkerAt(5.0);
    VMarker* after = timeline->AddMarkerAt(80.0);
    undo->EndTransaction(true);
    // Time 50 divides the layers: those starting at 0 lie to the left, the one starting at 100 to
    // the right. Lane 0 is the track that "on this track" refers to, which leaves out early1 on
    // lane 1.
    GetTimelineEditorPointer().time = 50.0f;
    GetTimelineEditorPointer().lane = 0.0f;

    Open();
    ASSERT_TRUE(ClickEntry("Select layers to the left on this track"));
    EXPECT_TRUE(early0->selected);
    EXPECT_FALSE(early1->selected);
    EXPECT_FALSE(late0->selected);

    Open();
    ASSERT_TRUE(ClickEntry("Select layers to the right"));
    // The second command replaces the selection instead of adding to it, so early0 loses the
    // selection it got above.
    EXPECT_FALSE(early0->selected);
    EXPECT_TRUE(late0->selected);
    (void)before;
    (void)after;
}

TEST_F(ContextMenuTest, TemplatesAreGroupedByStockCategoryAndUserTemplatesStayTogether)
{
    AddTemplate("Intro", "Shows", true);
    AddTemplate("Outro", "Shows", true);
    AddTemplate("Plain", "", true);
    // This one shares the category "Shows" but is not stock, so it is what calls for the "User
    // templates" entry.
    AddTemplate("Mine", "Shows", false);
    Open();
    EXPECT_TRUE(HasEntry("Shows"));
    EXPECT_TRUE(HasEntry("Uncategorized stock templates"));
    EXPECT_TRUE(HasEntry("User templates"));
    EXPECT_FALSE(HasEntry("Select markers to the left"));  // inside its own submenu

    // A search that finds nothing offers no row; Down then leaves no row highlighted.
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(300, 200);
    Open();
    // The characters are queued for the next frame and reach the search text without a click on
    // the field, so the test also depends on the field having keyboard focus once the menu is
    // open.
    io.AddInputCharactersUTF8("zzz");
    Frame();
    Frame();
    EXPECT_STREQ(manager->TemplateSearchText, "zzz");
    // The key is held for one frame and released in the next, so it counts as a single press.
    io.KeysDown[UiKey_Down] = true;
    Frame();
    io.KeysDown[UiKey_Down] = false;
    Frame();
    EXPECT_EQ(manager->HighlightedTemplate, -1);
    io.KeysDown[UiKey_Up] = true;
    Frame();
    io.KeysDown[UiKey_Up] = false;
    Frame();
    // Up moves the highlight from -1 to 0 even though the search has no rows, so an index of 0
    // does not prove that a row exists.
    EXPECT_EQ(manager->HighlightedTemplate, 0);
}

// Template names holding "##" are offered whole, in their category's menu and among the rows a
// search finds.
TEST_F(ContextMenuTest, TemplateNamesHoldingLabelMarkupAreOfferedWhole)
{
    // ImGui normally hides everything from "##" onwards in a label, which would make both of these
    // names read "Intro".
    AddTemplate("Intro ##1", "Shows", true);
    AddTemplate("Intro ##2", "Shows", true);
    Open();
    ASSERT_TRUE(HasEntry("Shows"));
    // HasEntry left the pointer resting on "Shows"; this further frame gives its submenu time to
    // be drawn.
    Frame();
    std::string letters;
    // Letters are gathered from the menu and its open submenu alike. The expected text has no
    // spaces although the names do, because only drawn letters are captured.
    for (ImGuiWindow* w : GImGui->Windows)
        if ((w->Flags & ImGuiWindowFlags_Popup) && w->WasActive) letters += LettersDrawnInWindow(w) + "\n";
    EXPECT_NE(letters.find("Intro##1Intro##2"), std::string::npos) << letters;

    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(300, 200);
    Open();
    io.AddInputCharactersUTF8("Intro");
    Frame();
    Frame();
    Frame();
    ASSERT_STREQ(manager->TemplateSearchText, "Intro");
    ASSERT_NE(Popup(), nullptr);
    const std::string found = LettersDrawnInWindow(Popup());
    EXPECT_TRUE(Has(found, "[Templates]Intro##1")) << found;
    EXPECT_TRUE(Has(found, "Intro##2")) << found;
}

TEST_F(ContextMenuTest, CreationAtATimeClampsAndExtendingStopsAtTheNeighbours)
{
    const size_t markers = timeline->Markers.Size();
    // A negative time is clamped, so -5 gives a marker at 0 and not a refusal.
    EXPECT_TRUE(manager->CreateMarkerAtPlayhead(-5.0f));
    ASSERT_EQ(timeline->Markers.Size(), markers + 1);
    bool atZero = false;
    for (VMarker* m : timeline->Markers.Items()) atZero = atZero || m->Time() == 0.0f;
    EXPECT_TRUE(atZero);

    undo->BeginTransaction("");
    // Lane 2 holds spans 10 to 20, 40 to 50 and 80 to 90. Extending the middle one right gives 40
    // to 80, then left gives 20 to 80: each call moves one edge and keeps the other.
    VLayer* left = timeline->CreateLayerAt(nullptr, 10.0f, 10.0f, 2);
    VLayer* middle = timeline->CreateLayerAt(nullptr, 40.0f, 10.0f, 2);
    VLayer* right = timeline->CreateLayerAt(nullptr, 80.0f, 10.0f, 2);
    VLayer* alone = timeline->CreateLayerAt(nullptr, 40.0f, 10.0f, 0);
    undo->EndTransaction(true);
    const float leftEnd = left->Start() + left->Duration();
    const float rightStart = right->Start();
    const float middleEnd = middle->Start() + middle->Duration();

    undo->BeginTransaction("Extending right");
    manager->ExtendLayerToNeighbour(middle, true);
    undo->EndTransaction(true);
    EXPECT_FLOAT_EQ(middle->Start() + middle->Duration(), rightStart);
    undo->BeginTransaction("Extending left");
    manager->ExtendLayerToNeighbour(middle, false);
    undo->EndTransaction(true);
    EXPECT_FLOAT_EQ(middle->Start(), leftEnd);
    EXPECT_FLOAT_EQ(middle->Start() + middle->Duration(), rightStart);
    (void)middleEnd;

    // Alone on its lane: to the timeline's end on the right, to 0 on the left, end kept.
    const float aloneEnd = alone->Start() + alone->Duration();
    manager->ExtendLayerToNeighbour(alone, false);
    EXPECT_FLOAT_EQ(alone->Start(), 0.0f);
    EXPECT_FLOAT_EQ(alone->Start() + alone->Duration(), aloneEnd);
    manager->ExtendLayerToNeighbour(alone, true);
    EXPECT_FLOAT_EQ(alone->Start() + alone->Duration(), timeline->Duration.current);

    // A layer that already runs past the timeline's end keeps its length: extending never
    // shortens a layer, nor gives one that starts past the end a length below nothing.
    struct Case
    {
        VLayer* layer;
        float timelineDuration;
    };
    // By now the lone layer runs from 0 to the timeline's end, so a timeline 5 shorter leaves it 5
    // over. The right layer starts at 80 against an end of 50; stretching it to that end would
    // give a length of -30. Both durations are computed before the loop first changes the
    // timeline.
    for (const Case& c : {Case{alone, alone->Duration() - 5.0f}, Case{right, right->Start() - 30.0f}})
    {
        SCOPED_TRACE(c.timelineDuration);
        const float start = c.layer->Start(), before = c.layer->Duration();
        timeline->Duration.SetSilently(c.timelineDuration);
        manager->ExtendLayerToNeighbour(c.layer, true);
        EXPECT_FLOAT_EQ(c.layer->Start(), start);
        EXPECT_FLOAT_EQ(c.layer->Duration(), before);
    }
}

// With "SnapPlayhead" on, a playhead between the layer and the neighbour it would reach is
// where the extension stops; one beyond the neighbour, or any while the option is off, leaves
// the neighbour's edge as the stop.
TEST_F(ContextMenuTest, ExtendingStopsAtThePlayheadOnTheWayWhenSnappingToIt)
{
    undo->BeginTransaction("");
    VLayer* before = timeline->CreateLayerAt(nullptr, 0.0f, 4.0f, 3);
    VLayer* layer = timeline->CreateLayerAt(nullptr, 10.0f, 10.0f, 3);
    VLayer* after = timeline->CreateLayerAt(nullptr, 50.0f, 10.0f, 3);
    undo->EndTransaction(true);
    ASSERT_TRUE(before && layer && after);
    // Start and end are the edges expected after the call. The layer begins as 10 to 20 between
    // neighbours ending at 4 and starting at 50, so a playhead at 30 stops it there, while one at
    // 55 is out of reach and 50 applies.
    struct Case
    {
        const char* what;
        bool snap, toRight;
        float playhead, start, end;
    } cases[] = {
        {"right, playhead on the way", true, true, 30.0f, 10.0f, 30.0f},
        {"right, playhead past the neighbour", true, true, 55.0f, 10.0f, 50.0f},
        {"right, not snapping", false, true, 30.0f, 10.0f, 50.0f},
        {"left, playhead on the way", true, false, 7.0f, 7.0f, 20.0f},
        {"left, playhead inside the neighbour", true, false, 2.0f, 4.0f, 20.0f},
        {"left, not snapping", false, false, 7.0f, 4.0f, 20.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case changes the layer, so its span is restored first: x of the position is the
        // start, y the lane, and x of the size the duration.
        layer->Position.SetSilently(glm::vec3(10.0f, 3.0f, 0.0f));
        layer->Size.SetSilently(glm::vec3(10.0f, 0.0f, 0.0f));
        timeline->SnapPlayhead.SetSilently(c.snap);
        timeline->JumpTo(c.playhead, false);
        manager->ExtendLayerToNeighbour(layer, c.toRight);
        EXPECT_FLOAT_EQ(layer->Start(), c.start);
        EXPECT_FLOAT_EQ(layer->Start() + layer->Duration(), c.end);
    }
}

TEST_F(ContextMenuTest, NothingIsDrawnWithoutAFocusedTimeline)
{
    manager->FocusTimeline(nullptr);
    ImGui::GetIO().MousePos = ImVec2(300, 200);
    // The same frames as Open(), including the request to open. More than one is needed, since
    // Popup() sees a window only in the frame after it was drawn and would return null too early.
    Frame(true);
    Frame();
    Frame();
    EXPECT_EQ(Popup(), nullptr);
}
} // namespace
