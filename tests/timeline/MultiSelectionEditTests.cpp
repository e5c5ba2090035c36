// The multi-selection editor: which options a selection shares, the values it shows, an edit in
// a real Dear ImGui frame written into every selected element as one undo step and read back
// from the saved project, and the limits on what a multi-edit writes.
#include "TimelineEditingTestKit.h"

#include "ui/HeadlessImGui.h"
#include "ui/ImGuiTextCapture.h"
#include "timeline/VXMultiMovableElementFarm.h"
#include "ui/KeyboardState.h"

#include <climits>
#include <cstring>
#include <imgui_internal.h>
#include <limits>

using namespace tledittest;

namespace
{
constexpr const char* kWindow = "Props";

class MultiSelectionEditTest : public TimelineEditingTest
{
protected:
    void SetUp() override
    {
        TimelineEditingTest::SetUp();
        DropDefaultSection();
        ui = std::make_unique<HeadlessImGui>(ImVec2(900, 700));
        ImGui::GetIO().KeyMap[ImGuiKey_Enter] = UiKey_Enter;
    }
    void TearDown() override
    {
        ui.reset();
        TimelineEditingTest::TearDown();
    }
    VXPropertyOption* Option(const char* label, int id) { return timeline->MultiSelection.FindOption(label, id); }
    std::vector<std::string> Applicable()
    {
        std::vector<std::string> labels;
        for (const auto& o : timeline->MultiSelection.Options())
            if (o->applicable) labels.push_back(o->label + "/" + std::to_string(o->propertyId));
        return labels;
    }
    void Redraw()
    {
        ui->Frame([] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(600, 600));
            ImGui::Begin(kWindow, nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
            DrawMultiObjectEdit();
            ImGui::End();
        });
    }
    // The text of one frame of the window as Redraw draws it.
    std::string DrawnText()
    {
        std::string text;
        ui->Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(600, 600));
            ImGui::Begin(kWindow, nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
            text = TextDrawnBy(DrawMultiObjectEdit);
            ImGui::End();
        });
        return text;
    }
    // The y of the item with this label, found by moving the pointer down the window; -1 when
    // it is not drawn.
    float FindItem(const char* label, float x)
    {
        ImGuiID wanted = 0;
        ui->Frame([&] {
            ImGui::Begin(kWindow);
            wanted = ImGui::GetID(label);
            ImGui::End();
        });
        for (float y = 2.0f; y < 600.0f; y += 2.0f)
        {
            ui->Mouse(ImVec2(x, y), false);
            Redraw();
            Redraw();
            if (GImGui->HoveredId == wanted) return y;
        }
        return -1.0f;
    }
    float FindItemById(ImGuiID wanted, float x)
    {
        for (float y = 2.0f; y < 600.0f; y += 2.0f)
        {
            ui->Mouse(ImVec2(x, y), false);
            Redraw();
            Redraw();
            if (GImGui->HoveredId == wanted) return y;
        }
        return -1.0f;
    }
    // A double click turns a drag field into a text field; Ctrl+A selects what it held, so the
    // typed text, committed with Enter, replaces it.
    void TypeInto(float x, float y, const char* text)
    {
        ImGuiIO& io = ImGui::GetIO();
        // A frame a second long: the clicks are not taken for more clicks of an earlier one.
        io.DeltaTime = 1.0f;
        Redraw();
        io.DeltaTime = 1.0f / 60.0f;
        for (int click = 0; click < 2; ++click)
        {
            ui->Mouse(ImVec2(x, y), false);
            Redraw();
            ui->Mouse(ImVec2(x, y), true);
            Redraw();
            ui->Mouse(ImVec2(x, y), false);
            Redraw();
        }
        io.KeyCtrl = true;
        io.KeysDown['A'] = true;
        Redraw();
        io.KeysDown['A'] = false;
        io.KeyCtrl = false;
        io.AddInputCharactersUTF8(text);
        Redraw();
        io.KeysDown[UiKey_Enter] = true;
        Redraw();
        io.KeysDown[UiKey_Enter] = false;
        Redraw();
        Redraw();
    }
    // "Fade.In" of every saved section, by name.
    std::map<std::string, float> SavedFadeIns()
    {
        std::map<std::string, float> result;
        rapidjson::Document doc = SavedProject();
        for (const auto& s : doc["Groups"][0]["Timelines"][0]["Sections"].GetArray())
            result[s["Name"].GetString()] = s["Fade.In"].GetFloat();
        return result;
    }

    std::unique_ptr<HeadlessImGui> ui;
};
} // namespace

// Two sections with fade-ins of 1 and 2 show 0; "Fade in [s]" typed to 3 sets both, saved; one
// undo brings back 1 and 2, and the row shows the mixed values' 0 again.
TEST_F(MultiSelectionEditTest, TwoSectionsFadeInSetAtOnceAndUndoneInOneStep)
{
    VXSection* a = Section("A", 0.0f, 10.0f);
    VXSection* b = Section("B", 10.0f, 10.0f);
    a->FadeIn.SetSilently(1.0f);
    b->FadeIn.SetSilently(2.0f);
    Select({a, b});
    auto* fadeIn = static_cast<VXFloatPropertyOption*>(Option("Fade in [s]", 52));
    ASSERT_NE(fadeIn, nullptr);
    EXPECT_TRUE(fadeIn->applicable);
    EXPECT_FLOAT_EQ(fadeIn->value, 0.0f);  // the values differ: the neutral value

    const float y = FindItem("Fade in [s]", 100.0f);
    ASSERT_GT(y, 0.0f);
    const size_t entries = undo->History().size();
    TypeInto(100.0f, y, "3");
    EXPECT_EQ(undo->History().size(), entries + 1);
    EXPECT_EQ(SavedFadeIns(), (std::map<std::string, float>{{"A", 3.0f}, {"B", 3.0f}}));

    ASSERT_TRUE(Undo());
    EXPECT_EQ(SavedFadeIns(), (std::map<std::string, float>{{"A", 1.0f}, {"B", 2.0f}}));
    Redraw();
    EXPECT_FLOAT_EQ(fadeIn->value, 0.0f) << "the row shows what the sections hold again";
    // So does a change made elsewhere (a node, a peer) while the selection stands.
    a->FadeIn.SetSilently(4.0f);
    b->FadeIn.SetSilently(4.0f);
    Redraw();
    EXPECT_FLOAT_EQ(fadeIn->value, 4.0f);
}

// A time typed into a float row is an expression, as in every number field, held to the row's
// range; so is the crossfade time. Each typed value reaches both selected sections.
TEST_F(MultiSelectionEditTest, TypedRowValuesAreExpressionsHeldToTheRowsRange)
{
    VXSection* a = Section("A", 0.0f, 10.0f);
    VXSection* b = Section("B", 10.0f, 10.0f);
    a->CFMode.SetSilently(SectionCrossfade_FadeDip);
    b->CFMode.SetSilently(SectionCrossfade_FadeDip);
    Select({a, b});
    struct Case
    {
        const char* label;
        const char* typed;
        float stored;
    };
    const Case cases[] = {
        {"Fade in [s]", "1+2", 3.0f},
        {"Fade in [s]", "10/4", 2.5f},
        {"Fade in [s]", "2-5", 0.0f},
        {"Master fade", "1/4", 0.25f},
        {"Master fade", "3*2", 1.0f},
        {"Crossfade time [s]##comboProp", "2*3", 6.0f},
    };
    for (const Case& c : cases)
    {
        const float y = FindItem(c.label, 100.0f);
        ASSERT_GT(y, 0.0f) << c.label;
        TypeInto(100.0f, y, c.typed);
        for (VXSection* s : {a, b})
        {
            const float stored = std::strcmp(c.label, "Fade in [s]") == 0   ? s->FadeIn.current
                                 : std::strcmp(c.label, "Master fade") == 0 ? s->MasterFade.current
                                                                            : s->CrossFadeTime.current;
            EXPECT_FLOAT_EQ(stored, c.stored) << c.label << " " << c.typed << " " << s->Name.Text();
        }
    }
}

// A layer and a section share the general options and the master levels, nothing that only one
// of them has.
TEST_F(MultiSelectionEditTest, OnlySharedPropertiesAreOffered)
{
    VLayer* layer = Layer("L", 0.0f, 5.0f, 0);
    VXSection* section = Section("S", 0.0f, 10.0f);
    Select({layer, section});
    EXPECT_EQ(Applicable(), (std::vector<std::string>{"Name/71", "Edit color/70", "Disabled/46", "Locked/48",
                                                      "Master fade/299", "Master volume/300"}));
    VXSection* other = Section("T", 10.0f, 10.0f);
    Select({section, other});
    EXPECT_EQ(Applicable(), (std::vector<std::string>{"Name/71", "Edit color/70", "Use as cue/302", "Disabled/46",
                                                      "Locked/48", "Fade in [s]/52", "Fade out [s]/53",
                                                      "Master fade/299", "Master volume/300", "Crossfade/14"}));
}

TEST_F(MultiSelectionEditTest, SharedValuesShowAndMixedOnesShowNeutral)
{
    VLayer* a = Layer("same", 0.0f, 5.0f, 0);
    VLayer* b = Layer("same", 10.0f, 5.0f, 1);
    a->CFadeMode.SetSilently(LayerCrossfade_FadeDip);
    a->CrossingFade.SetSilently(2.5f);
    b->CFadeMode.SetSilently(LayerCrossfade_FadeHold);
    b->CrossingFade.SetSilently(4.0f);
    a->Locked.SetSilently(true);
    a->EditColor.SetSilently(glm::vec4(0.2f, 0.4f, 0.6f, 1.0f));
    b->EditColor.SetSilently(glm::vec4(0.2f, 0.4f, 0.6f, 1.0f));
    Select({a, b});
    EXPECT_EQ(static_cast<VXStringPropertyOption*>(Option("Name", 71))->text, "same");
    EXPECT_FALSE(static_cast<VXBooleanPropertyOption*>(Option("Locked", 48))->value);
    const auto* colour = static_cast<VXColorPropertyOption*>(Option("Edit color", 70));
    EXPECT_FLOAT_EQ(colour->color[1], 0.4f);
    // The crossfade row shows the first layer's mode and time.
    const auto* crossfade = static_cast<VCrossFadePropertyOption*>(Option("Crossfade", 13));
    EXPECT_EQ(crossfade->mode, LayerCrossfade_FadeDip);
    EXPECT_FLOAT_EQ(crossfade->time, 2.5f);

    // One element alone is no multi-selection: the options keep what they showed.
    b->Name.SetText("other");
    timeline->MultiSelection.RemoveFromSelection(b);
    EXPECT_FALSE(b->selected);
    EXPECT_TRUE(a->selected);
    EXPECT_EQ(static_cast<VXStringPropertyOption*>(Option("Name", 71))->text, "same");
}

// A multi-edit writes no infinity: an infinite fade time becomes 1 s, and a crossfade time stops
// where its milliseconds still fit 32 bits.
TEST_F(MultiSelectionEditTest, AMultiEditWritesOnlyFiniteBoundedTimes)
{
    VXSection* a = Section("A", 0.0f, 10.0f);
    VXSection* b = Section("B", 10.0f, 10.0f);
    Select({a, b});
    auto* fadeIn = static_cast<VXFloatPropertyOption*>(Option("Fade in [s]", 52));
    fadeIn->value = std::numeric_limits<float>::infinity();
    fadeIn->Emit();
    EXPECT_FLOAT_EQ(a->FadeIn.current, 1.0f);
    EXPECT_FLOAT_EQ(b->FadeIn.current, 1.0f);

    struct Row
    {
        float time;
        float stored;
    };
    auto* crossfade = static_cast<VCrossFadePropertyOption*>(Option("Crossfade", 14));
    for (const Row& row : {Row{2.5f, 2.5f}, Row{3.0e38f, static_cast<float>(INT_MAX / 1000)},
                           Row{std::numeric_limits<float>::infinity(), static_cast<float>(INT_MAX / 1000)}})
    {
        crossfade->mode = SectionCrossfade_FadeHold;
        crossfade->time = row.time;
        crossfade->Emit();
        for (VXSection* s : {a, b})
        {
            EXPECT_EQ(s->CFMode.current, SectionCrossfade_FadeHold);
            EXPECT_FLOAT_EQ(s->CrossFadeTime.current, row.stored) << row.time;
        }
    }
    // Each multi-edit that changed something was one step (the last one changed nothing).
    ASSERT_TRUE(Undo());
    EXPECT_FLOAT_EQ(a->CrossFadeTime.current, 2.5f);
    EXPECT_FLOAT_EQ(b->CrossFadeTime.current, 2.5f);
    ASSERT_TRUE(Undo());
    EXPECT_FLOAT_EQ(a->CrossFadeTime.current, 0.0f);
    EXPECT_EQ(a->CFMode.current, SectionCrossfade_None);
}

// A click on a row's checkbox writes it into every selected section and marker as one undo
// step, which undo takes back from both; markers are cues as sections are, so "Use as cue" is
// theirs too. A name typed into the "Name" row and ended with Enter renames both.
TEST_F(MultiSelectionEditTest, CheckboxAndNameRowsWriteEverySelectedElement)
{
    VXSection* a = Section("A", 0.0f, 10.0f);
    VXSection* b = Section("B", 10.0f, 10.0f);
    VMarker* m = Marker("M", 2.0f);
    VMarker* n = Marker("N", 4.0f);
    ASSERT_TRUE(m && n);
    m->Cue.SetSilently(false);
    n->Cue.SetSilently(false);
    a->Cue.SetSilently(false);
    b->Cue.SetSilently(false);
    const struct
    {
        const char* what;
        VXTimelineElement* first;
        VXTimelineElement* second;
    } selections[] = {{"two sections", a, b}, {"two markers", m, n}, {"a section and a marker", b, n}};
    const struct
    {
        const char* label;
        uint32_t id;
    } rows[] = {{"Use as cue", kSectionCueId}, {"Disabled", 46}, {"Locked", 48}};
    for (const auto& selection : selections)
        for (const auto& row : rows)
        {
            SCOPED_TRACE(std::string(selection.what) + ": " + row.label);
            auto flag = [&](VXTimelineElement* e) { return dynamic_cast<VXProperty<bool>*>(e->FindProperty(row.id))->current; };
            Select({selection.first, selection.second});
            const bool before = flag(selection.first);
            ASSERT_EQ(flag(selection.second), before);
            const float y = FindItem(row.label, 10.0f);
            ASSERT_GT(y, 0.0f);
            const int steps = std::max(0, undo->Position());
            ui->Mouse(ImVec2(10.0f, y), true);
            Redraw();
            ui->Mouse(ImVec2(10.0f, y), false);
            Redraw();
            EXPECT_EQ(flag(selection.first), !before);
            EXPECT_EQ(flag(selection.second), !before);
            EXPECT_EQ(std::max(0, undo->Position()), steps + 1);
            ASSERT_TRUE(Undo());
            EXPECT_EQ(flag(selection.first), before);
            EXPECT_EQ(flag(selection.second), before);
        }

    Select({a, b});
    const float y = FindItem("Name", 100.0f);
    ASSERT_GT(y, 0.0f);
    ui->Mouse(ImVec2(100.0f, y), true);
    Redraw();
    ui->Mouse(ImVec2(100.0f, y), false);
    Redraw();
    ImGuiIO& io = ImGui::GetIO();
    io.AddInputCharactersUTF8("Chorus");
    Redraw();
    io.KeysDown[UiKey_Enter] = true;
    Redraw();
    io.KeysDown[UiKey_Enter] = false;
    Redraw();
    EXPECT_STREQ(a->Name.Text(), "Chorus");
    EXPECT_STREQ(b->Name.Text(), "Chorus");
}

namespace
{
// A point of the area over which the item of that id is hovered, scanned row by row; false
// when there is none.
bool FindHovered(HeadlessImGui& ui, const std::function<void()>& draw, const ImRect& area, ImGuiID id, ImVec2& at)
{
    for (float y = area.Min.y + 1.0f; y < area.Max.y; y += 3.0f)
        for (float x = area.Min.x + 2.0f; x < area.Max.x; x += 5.0f)
        {
            ui.Mouse(ImVec2(x, y), false);
            ui.Frame(draw);
            if (GImGui->HoveredId == id)
            {
                at = ImVec2(x, y);
                return true;
            }
        }
    return false;
}
}  // namespace

// The rows an operator picks from: a colour chosen in the colour row's picker and a mode chosen
// in the crossfade combo reach every selected element, each as one undo step.
TEST_F(MultiSelectionEditTest, AColourPickedAndACrossfadeChosenReachEverySelectedElement)
{
    const auto draw = [] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(600, 600));
        ImGui::Begin(kWindow, nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
        DrawMultiObjectEdit();
        ImGui::End();
    };
    VLayer* a = Layer("a", 0.0f, 5.0f, 0);
    VLayer* b = Layer("b", 10.0f, 5.0f, 1);
    a->EditColor.SetSilently(glm::vec4(1.0f, 0.0f, 0.0f, 1.0f));
    b->EditColor.SetSilently(glm::vec4(0.0f, 0.0f, 1.0f, 1.0f));
    a->CFadeMode.SetSilently(LayerCrossfade_FadeDip);
    a->CrossingFade.SetSilently(2.5f);
    b->CFadeMode.SetSilently(LayerCrossfade_FadeDip);
    b->CrossingFade.SetSilently(4.0f);
    Select({a, b});
    Redraw();

    // The swatch of "Edit color" opens its picker; a press at the left edge of the picker's
    // square, half way down, is a mid grey.
    ImGuiID red = 0, swatch = 0;
    ui->Frame([&] {
        ImGui::Begin(kWindow);
        ImGui::PushID("Edit color");
        red = ImGui::GetID("##X");
        swatch = ImGui::GetID("##ColorButton");
        ImGui::PopID();
        ImGui::End();
    });
    // The row of the red field, then the swatch along it.
    const float row = FindItemById(red, 10.0f);
    ASSERT_GT(row, 0.0f);
    ImVec2 at;
    ASSERT_TRUE(FindHovered(*ui, draw, ImRect(10.0f, row - 1.0f, 600.0f, row + 1.0f), swatch, at));
    ui->Mouse(at, true);
    ui->Frame(draw);
    ui->Mouse(at, false);
    ui->Frame(draw);
    ui->Frame(draw);
    ASSERT_EQ(GImGui->OpenPopupStack.Size, 1);
    ImGuiWindow* picker = GImGui->OpenPopupStack[0].Window;
    ASSERT_NE(picker, nullptr);
    const ImGuiID square = ImHashStr("sv", 0, ImHashStr("##picker", 0, picker->ID));
    ASSERT_TRUE(FindHovered(*ui, draw, picker->Rect(), square, at));
    size_t steps = undo->History().size();
    // Find the square's extent by its hover: its left edge at the found row, then half way down.
    float left = at.x, top = at.y, bottom = at.y;
    auto hovers = [&](ImVec2 p) {
        ui->Mouse(p, false);
        ui->Frame(draw);
        return GImGui->HoveredId == square;
    };
    while (hovers(ImVec2(left - 1.0f, at.y))) left -= 1.0f;
    while (hovers(ImVec2(at.x, top - 1.0f))) top -= 1.0f;
    while (hovers(ImVec2(at.x, bottom + 1.0f))) bottom += 1.0f;
    const ImVec2 grey(left + 0.5f, (top + bottom) * 0.5f);
    ui->Mouse(grey, false);
    ui->Frame(draw);
    ui->Mouse(grey, true);
    ui->Frame(draw);
    ui->Frame(draw);
    ui->Mouse(grey, false);
    ui->Frame(draw);
    ui->Frame(draw);
    for (VLayer* layer : {a, b})
    {
        const glm::vec4 c = layer->EditColor.Value();
        EXPECT_NEAR(c.r, 0.5f, 0.03f) << layer->Name.Text();
        EXPECT_NEAR(c.g, c.r, 1e-4f) << layer->Name.Text();
        EXPECT_NEAR(c.b, c.r, 1e-4f) << layer->Name.Text();
        EXPECT_FLOAT_EQ(c.a, 1.0f) << layer->Name.Text();
    }
    EXPECT_EQ(undo->History().size(), steps + 1);
    ImGui::ClosePopupsOverWindow(nullptr, false);
    ui->Frame(draw);

    // "FadeHold" chosen in the crossfade combo: both layers hold with the first layer's time.
    Select({a, b});
    ui->Frame(draw);
    const float y = FindItem("Crossfade##comboProp", 100.0f);
    ASSERT_GT(y, 0.0f);
    ui->Mouse(ImVec2(100.0f, y), true);
    ui->Frame(draw);
    ui->Mouse(ImVec2(100.0f, y), false);
    ui->Frame(draw);
    ui->Frame(draw);
    ASSERT_EQ(GImGui->OpenPopupStack.Size, 1);
    ImGuiWindow* list = GImGui->OpenPopupStack[0].Window;
    ASSERT_NE(list, nullptr);
    const char* hold = LayerCrossfadeModeLabel(LayerCrossfade_FadeHold);
    ASSERT_NE(hold, nullptr);
    ASSERT_TRUE(FindHovered(*ui, draw, list->Rect(), list->GetID(hold), at));
    steps = undo->History().size();
    ui->Mouse(at, true);
    ui->Frame(draw);
    ui->Mouse(at, false);
    ui->Frame(draw);
    ui->Frame(draw);
    for (VLayer* layer : {a, b})
    {
        EXPECT_EQ(layer->CFadeMode.Value(), LayerCrossfade_FadeHold) << layer->Name.Text();
        EXPECT_FLOAT_EQ(layer->CrossingFade.Value(), 2.5f) << layer->Name.Text();
    }
    EXPECT_EQ(undo->History().size(), steps + 1);
}

// Naming a selection what its elements are already called changes nothing and is no undo step,
// also for an element whose name field was shortened (a text field leaves the old tail behind
// the end of the shorter text).
TEST_F(MultiSelectionEditTest, NamingASelectionWhatItIsCalledIsNoUndoStep)
{
    VXSection* a = Section("Chorus", 0.0f, 10.0f);
    VXSection* b = Section("Chorus long", 10.0f, 10.0f);
    std::memcpy(b->Name.Buffer(), "Chorus", 7);
    b->Name.Commit();
    ASSERT_STREQ(b->Name.Text(), "Chorus");
    const int steps = undo->Position();

    Select({a, b});
    auto* name = dynamic_cast<VXStringPropertyOption*>(Option("Name", 71));
    ASSERT_NE(name, nullptr);
    name->text = "Chorus";
    timeline->MultiSelection.ApplyOption(*name);
    EXPECT_STREQ(a->Name.Text(), "Chorus");
    EXPECT_STREQ(b->Name.Text(), "Chorus");
    EXPECT_EQ(undo->Position(), steps);
}

// The properties window shows one selected element's own panel, never the multi-object editor;
// two or more get the editor with their count; none, the timeline's panel.
TEST_F(MultiSelectionEditTest, ThePropertiesWindowShowsTheEditorForTwoOrMoreElementsOnly)
{
    VXSection* a = Section("Verse", 0.0f, 10.0f);
    VXSection* b = Section("Chorus", 10.0f, 10.0f);
    VXSection* c = Section("Bridge", 20.0f, 10.0f);
    int timelinePanels = 0;
    GetMultiObjectEditHooks().timelinePanel = [&](VXTimeline&, VXTimelineGroup*) { ++timelinePanels; };
    const struct
    {
        std::vector<VXTimelineElement*> selected;
        const char* count;  // the editor's count line, or null for no editor
        int timelinePanels;
    } cases[] = {
        {{a}, nullptr, 0},
        {{a, b}, "2 elements selected.", 0},
        {{a, b, c}, "3 elements selected.", 0},
        {{}, nullptr, 1},
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.selected.size());
        timeline->ClearSelection();
        for (VXTimelineElement* e : k.selected) timeline->MultiSelection.AddToSelection(e);
        timelinePanels = 0;
        const std::string text = DrawnText();
        EXPECT_EQ(text.find("Multi-object edit") != std::string::npos, k.count != nullptr) << text;
        if (k.count)
        {
            EXPECT_NE(text.find(k.count), std::string::npos) << text;
        }
        EXPECT_EQ(timelinePanels, k.timelinePanels);
    }

    // A focused group shows its own panel in place of all of these, a multi-selection included.
    timeline->ClearSelection();
    for (VXTimelineElement* e : {a, b}) timeline->MultiSelection.AddToSelection(e);
    ASSERT_FALSE(manager->Groups.Items().empty());
    manager->SelectGroup(manager->Groups.Items().front());
    timelinePanels = 0;
    const std::string text = DrawnText();
    manager->SelectGroup(nullptr);
    EXPECT_EQ(text.find("Multi-object edit"), std::string::npos) << text;
    EXPECT_NE(text.find("Play states"), std::string::npos) << text;
    EXPECT_EQ(timelinePanels, 0);
    GetMultiObjectEditHooks().timelinePanel = nullptr;
}

// With nothing selected the timeline's own panel is asked for, with the timeline's group.
TEST_F(MultiSelectionEditTest, NothingSelectedShowsTheTimelinesPanel)
{
    VXTimeline* shown = nullptr;
    VXTimelineGroup* shownGroup = nullptr;
    GetMultiObjectEditHooks().timelinePanel = [&](VXTimeline& t, VXTimelineGroup* g) {
        shown = &t;
        shownGroup = g;
    };
    timeline->ClearSelection();
    Redraw();
    EXPECT_EQ(shown, timeline);
    EXPECT_EQ(shownGroup, manager->FindGroupOf(timeline));
    GetMultiObjectEditHooks().timelinePanel = nullptr;
}
