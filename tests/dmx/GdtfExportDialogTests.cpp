// The GDTF export overview driven with real Dear ImGui frames and synthetic mouse and key
// input: "Export GDTF" hands over a job that packages the chosen object, "Cancel" and Escape
// close it with the selection as it was, and the selection forgets removed objects.
#include "dmx/export/GdtfExportDialog.h"
#include "dmx/export/GdtfPackage.h"

#include "support/CommandOutput.h"
#include "support/TestFolders.h"
#include "timeline/TimelineModelTestKit.h"
#include "timeline/VXTimelineGroup.h"
#include "variables/VVariable.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"
#include "ui/KeyboardState.h"
#include "ui/UiTestKit.h"

#include <imgui_internal.h>

#include <any>
#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

namespace fs = std::filesystem;
using namespace tlmodeltest;

namespace
{
class GdtfExportDialogTest : public TimelineModelTest
{
protected:
    void SetUp() override
    {
        TimelineModelTest::SetUp();
        CreateHeadlessUiContext();
        timeline = MakeTimeline(true);
        timeline->Name.SetText("Show");
        layer = AddLayer(timeline, 0.0f, 10.0f, 0.0f);
        layer->Name.SetText("Wash");
        layer->CreateNewLayerVariables();
        layer->SetDmxAddress(1, 1);
    }
    void TearDown() override
    {
        ImGui::DestroyContext();
        TimelineModelTest::TearDown();
    }
    void Frame()
    {
        ImGui::NewFrame();
        DrawGdtfExportDialog(selection, open, [this](GdtfExportJob job) { jobs.push_back(std::move(job)); });
        ImGui::Render();
    }
    // The centre of the left (Export GDTF) or right (Cancel) half of the dialog's footer.
    ImVec2 FooterButton(bool right)
    {
        for (ImGuiWindow* w : GImGui->Windows)
            if (w->Active && std::string(w->Name).find("GDTF-overview-footer") != std::string::npos)
                return ImVec2(w->Pos.x + w->Size.x * (right ? 0.75f : 0.25f), w->Pos.y + w->Size.y * 0.5f);
        ADD_FAILURE() << "no footer drawn";
        return ImVec2(-1, -1);
    }
    void Click(ImVec2 at)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        Frame();
        io.MouseDown[0] = true;
        Frame();
        io.MouseDown[0] = false;
        Frame();
    }
    // A click into the name field at `at`, then a second click that selects its one word and
    // `text` typed over it; false when the field did not take the click.
    bool TypeOverName(ImVec2 at, const char* text)
    {
        Click(at);
        if (!ImGui::GetInputTextState(GImGui->ActiveId)) return false;
        TypeOverActiveName(text);
        return true;
    }
    void PressEscape()
    {
        ImGui::GetIO().KeysDown[UiKey_Escape] = true;
        Frame();
        ImGui::GetIO().KeysDown[UiKey_Escape] = false;
        Frame();
    }
    void TypeOverActiveName(const char* text)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.MouseDown[0] = true;
        Frame();
        io.MouseDown[0] = false;
        Frame();
        io.AddInputCharactersUTF8(text);
        Frame();
    }
    // New Float variables of the layer's "Custom" group, the only ones in the personality.
    std::vector<VVariable*> OnlyTheseInDmx(std::initializer_list<const char*> names)
    {
        std::vector<VVariable*> made;
        for (VVariableSubList* g : layer->variables->GroupList())
            for (VVariable* v : g->Variables()) v->IncludeInDMX.SetSilently(false);
        VVariableSubList* custom = layer->variables->FindGroup("Custom");
        EXPECT_TRUE(custom && custom->Editable);
        if (!custom) return made;
        for (const char* name : names)
        {
            VVariable* v = layer->variables->AddVariableOfType(custom, VariableType_Float);
            v->Name.SetText(name);
            v->IncludeInDMX.SetSilently(true);
            made.push_back(v);
        }
        return made;
    }
    // The overview of the selected layer drawn, and a point inside each of its first `count`
    // name fields, top one first (the first point of a row that shows a text cursor).
    std::vector<ImVec2> OverviewNameFields(size_t count)
    {
        selection.layers = {layer};
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1280, 720);
        Frame();
        Frame();
        std::vector<ImVec2> fields;
        ImGuiWindow* meat = nullptr;
        for (ImGuiWindow* w : GImGui->Windows)
            if (w->Active && std::string(w->Name).find("GDTF-overview-meat") != std::string::npos) meat = w;
        if (!meat) return fields;
        const float rowStep = ImGui::GetFrameHeight();
        for (float y = meat->Pos.y; y < meat->Pos.y + meat->Size.y && fields.size() < count; y += 4.0f)
        {
            if (!fields.empty() && y < fields.back().y + rowStep) continue;
            for (float x = meat->Pos.x; x < meat->Pos.x + meat->Size.x; x += 8.0f)
            {
                io.MousePos = ImVec2(x, y);
                Frame();
                if (ImGui::GetMouseCursor() == ImGuiMouseCursor_TextInput)
                {
                    fields.push_back(ImVec2(x + 8.0f, y + 2.0f));
                    break;
                }
            }
        }
        // A pause, so that the first click on a field is not a double click.
        io.DeltaTime = 1.0f;
        Frame();
        io.DeltaTime = 1.0f / 60.0f;
        return fields;
    }

    vxtest::ScopedAppFolders folders;
    VXTimeline* timeline = nullptr;
    VLayer* layer = nullptr;
    GdtfExportSelection selection;
    bool open = true;
    std::vector<GdtfExportJob> jobs;
};
}  // namespace

// "Export GDTF" closes the dialog and hands over one job; run as the worker runs it, the job
// packages the layer chosen when the button was pressed.
TEST_F(GdtfExportDialogTest, ExportHandsOverAJobForTheChosenLayer)
{
    selection.layers = {layer};
    Frame();
    Frame();
    Click(FooterButton(false));
    EXPECT_FALSE(open);
    ASSERT_EQ(jobs.size(), 1u);
    // Renaming after the press changes nothing of the export.
    layer->Name.SetText("Renamed");
    std::atomic<int32_t> state{1};
    std::thread worker([&] { jobs.front()(state); });
    worker.join();
    EXPECT_EQ(state.load(), 2);
    const fs::path package = GdtfCacheFolder() / "Vorexa@Show@Wash.gdtf";
    EXPECT_TRUE(fs::exists(package));
    EXPECT_EQ(vxtest::CommandOutput("python3 " VX_TEST_DATA_DIR "/dmx/check_gdtf.py '" + package.string() + "'"), "OK");
    // Closed, the dialog draws nothing and hands over nothing.
    Frame();
    EXPECT_EQ(jobs.size(), 1u);
}

// "Cancel" and Escape close the dialog; the selection stays as it was and nothing starts.
TEST_F(GdtfExportDialogTest, CancelAndEscapeCloseWithoutExporting)
{
    for (bool escape : {false, true})
    {
        open = true;
        selection.Clear();
        selection.timelines = {timeline};
        Frame();
        Frame();
        if (escape)
            PressEscape();
        else
            Click(FooterButton(true));
        EXPECT_FALSE(open) << escape;
        EXPECT_TRUE(jobs.empty()) << escape;
        EXPECT_EQ(selection.timelines, std::vector<VXTimeline*>{timeline}) << escape;
    }
}

// A removed group takes its timelines and their layers out of the selection, a removed timeline
// its layers, a removed layer itself; others stay in order.
TEST_F(GdtfExportDialogTest, TheSelectionForgetsRemovedObjects)
{
    VXTimeline* other = MakeTimeline(true);
    VLayer* kept = AddLayer(other, 0.0f, 5.0f, 0.0f);
    auto* group = CreateObject<VXTimelineGroup>(AllocateObjectId());
    group->Timelines.Items().push_back(timeline);
    auto fill = [&] {
        selection.layers = {layer, kept};
        selection.timelines = {timeline, other};
        selection.timelineGroups = {group};
    };
    fill();
    selection.Forget(RemovalPayload(group));
    EXPECT_TRUE(selection.timelineGroups.empty());
    EXPECT_EQ(selection.timelines, std::vector<VXTimeline*>{other});
    EXPECT_EQ(selection.layers, std::vector<VLayer*>{kept});
    fill();
    selection.Forget(RemovalPayload(other));
    EXPECT_EQ(selection.timelines, std::vector<VXTimeline*>{timeline});
    EXPECT_EQ(selection.layers, std::vector<VLayer*>{layer});
    fill();
    selection.Forget(RemovalPayload(layer));
    EXPECT_EQ(selection.layers, std::vector<VLayer*>{kept});
    selection.Forget(RemovalPayload(42));
    EXPECT_EQ(selection.layers, std::vector<VLayer*>{kept});
    group->Timelines.Items().clear();
}

// The overview lists every channel the export describes, where it sits: a timeline group at
// universe 1 channel 512 has its play state there and its engaged channel at channel 1 of the
// next universe, with the seven command ranges and OFF/ON; a timeline left unmapped (-1, -1) is
// read from universe 1 channel 1 with no name row, its ranges worded "From"; a layer at
// universe 1 channel 511 lists a one-byte Color's components running on into universe 2.
TEST_F(GdtfExportDialogTest, TheOverviewListsEachChannelWhereItSits)
{
    VXTimelineGroup* group = CreateObject<VXTimelineGroup>(AllocateObjectId(nullptr));
    group->Name.SetText("Stage");
    group->DMXU.SetSilently(1);
    group->DMXC.SetSilently(512);
    group->DMXPS.SetSilently(0);
    group->DMXEngaged.SetSilently(1);
    // The dialog is a modal popup: Dear ImGui ends a log when a window that is no child ends,
    // and a log to the clipboard hands its text over then, so the popup's own text is caught.
    static std::string clipped;
    ImGuiIO& io = ImGui::GetIO();
    const auto savedSet = io.SetClipboardTextFn;
    io.SetClipboardTextFn = [](void*, const char* text) { clipped = text; };
    const auto drawn = [this] {
        clipped.clear();
        ImGui::NewFrame();
        ImGui::LogToClipboard();
        DrawGdtfExportDialog(selection, open, [](GdtfExportJob) {});
        if (GImGui->LogEnabled) ImGui::LogFinish();
        ImGui::Render();
        return clipped;
    };
    struct Case
    {
        const char* what;
        std::function<void()> choose;
        std::vector<const char*> rows, absent;
    };
    const Case cases[] = {
        {"group", [&] { selection.timelineGroups = {group}; },
         {"Export GDTF personality for \"Stage\"", "| Stage | 1 | 512 |", "| PlayState | 1 | 512 | 1 | 0 to 255 | 0.000 / 6.000 |",
          "| ::Play | 0 to 34 |", "| ::Play section then pause | 35 to 69 |", "| ::Next landmark | 210 to 255 |",
          "| Engaged | 2 | 1 | 1 | 0 to 255 | 0.000 / 2.000 |", "| ::OFF | 0 to 127 |", "| ::ON | 128 to 255 |"},
         {}},
        {"timeline",
         [&] {
             timeline->DMX_U.SetSilently(-1);
             timeline->DMX_C.SetSilently(-1);
             selection.timelines = {timeline};
         },
         {"Export GDTF personality for \"Show\"", "| PlayState | 1 | 1 | 1 | From 0 to 255 | 0.000 / 6.000 |",
          "| ::Play | From 1 to 34 |", "| Fade | 1 | 2 | 1 | From 0 to 255 | 0.000 / 1.000 |", "| Volume | 1 | 3 | 1 |",
          "| Engaged | 1 | 4 | 1 | From 0 to 255 | 0.000 / 2.000 |", "| CueX | 1 | 5 | 1 |", "| CueZ | 1 | 7 | 1 |"},
         {"| Show | -1"}},
        // A universe of millions is counted past 32 bits, not wrapped round.
        {"far timeline",
         [&] {
             timeline->DMX_U.SetSilently(5000000);
             timeline->DMX_C.SetSilently(512);
             selection.timelines = {timeline};
         },
         {"| PlayState | 5000000 | 512 | 1 |", "| Fade | 5000001 | 1 | 1 |", "| CueZ | 5000001 | 6 | 1 |"},
         {"| -"}},
        {"layer",
         [&] {
             for (VVariableSubList* g : layer->variables->GroupList())
                 for (VVariable* v : g->Variables()) v->IncludeInDMX.SetSilently(false);
             VVariableSubList* custom = layer->variables->FindGroup("Custom");
             ASSERT_NE(custom, nullptr);
             VVariable* tint = layer->variables->AddVariableOfType(custom, VariableType_Color);
             tint->Name.SetText("Tint");
             tint->VarSize.SetSilently(0);
             tint->IncludeInDMX.SetSilently(true);
             layer->SetDmxAddress(1, 511);
             selection.layers = {layer};
         },
         {"\"Wash\" (Universe: 1, Channel: 511)", "| > Red | 1 | 511 | 1 |", "| > Green | 1 | 512 | 1 |",
          "| > Blue | 2 | 1 | 1 |", "| > Alpha | 2 | 2 | 1 |"},
         {}},
        // A Camera properties variable takes its eleven channels, so the next one is listed where
        // the program reads it.
        {"layer with a camera",
         [&] {
             for (VVariableSubList* g : layer->variables->GroupList())
                 for (VVariable* v : g->Variables()) v->IncludeInDMX.SetSilently(false);
             VVariableSubList* custom = layer->variables->FindGroup("Custom");
             ASSERT_NE(custom, nullptr);
             for (auto [type, name] : {std::pair{VariableType_CameraProperties, "Cam"}, std::pair{VariableType_Float, "After"}})
             {
                 VVariable* v = layer->variables->AddVariableOfType(custom, type);
                 v->Name.SetText(name);
                 v->VarSize.SetSilently(0);
                 v->IncludeInDMX.SetSilently(true);
             }
             layer->SetDmxAddress(1, 1);
             selection.layers = {layer};
         },
         {"| 1 | 1 | 11 |", "| 1 | 12 | 1 |"},
         {"| 1 | 14 | 1 |"}},
        // A variable that takes no channel (an object reference) is no row, and the next one is
        // listed where the program reads it.
        {"layer with a reference",
         [&] {
             for (VVariableSubList* g : layer->variables->GroupList())
                 for (VVariable* v : g->Variables()) v->IncludeInDMX.SetSilently(false);
             VVariableSubList* custom = layer->variables->FindGroup("Custom");
             ASSERT_NE(custom, nullptr);
             for (auto [type, name] : {std::pair{VariableType_VXObject, "Ref"}, std::pair{VariableType_Float, "After"}})
             {
                 VVariable* v = layer->variables->AddVariableOfType(custom, type);
                 v->Name.SetText(name);
                 v->IncludeInDMX.SetSilently(true);
             }
             layer->SetDmxAddress(1, 1);
             selection.layers = {layer};
         },
         {"{ After } | 1 | 1 | 1 |"},
         {"Ref", "| 1 | 2 |"}},
        // A four-byte channel's range is its own, past what a signed 32-bit number holds.
        {"layer with a 32-bit variable",
         [&] {
             OnlyTheseInDmx({"Wide"}).front()->VarSize.SetSilently(3);
             layer->SetDmxAddress(1, 1);
             selection.layers = {layer};
         },
         {"| 1 | 1 | 4 | { 32 bit } Encoding | 0 to 4294967295 |"},
         {"2147483647"}},
    };
    for (const Case& c : cases)
    {
        selection.Clear();
        open = true;
        c.choose();
        Frame();
        Frame();
        const std::string text = drawn();
        for (const char* row : c.rows) EXPECT_NE(text.find(row), std::string::npos) << c.what << ": " << row << "\n" << text;
        for (const char* row : c.absent) EXPECT_EQ(text.find(row), std::string::npos) << c.what << ": " << row << "\n" << text;
    }
    io.SetClipboardTextFn = savedSet;
    selection.Clear();
    RemoveObject(group);
}

// A variable renamed in the overview's name field is renamed as an edit: one undo step puts
// the old name back.
TEST_F(GdtfExportDialogTest, ARenameInTheOverviewIsOneUndoStep)
{
    const std::vector<VVariable*> made = OnlyTheseInDmx({"Level"});
    ASSERT_EQ(made.size(), 1u);
    VVariable* level = made[0];
    // The name field is the one text field of the overview.
    const std::vector<ImVec2> fields = OverviewNameFields(1);
    ASSERT_EQ(fields.size(), 1u) << "no name field drawn";
    ImGuiIO& io = ImGui::GetIO();
    ASSERT_TRUE(TypeOverName(fields[0], "Dimmer")) << "the field did not take the click";
    io.KeysDown[UiKey_Enter] = true;
    Frame();
    io.KeysDown[UiKey_Enter] = false;
    Frame();
    Frame();
    EXPECT_STREQ(level->NameText(), "Dimmer");
    ASSERT_TRUE(undo->Undo());
    EXPECT_STREQ(level->NameText(), "Level");
}

// Renaming one variable and then clicking the name field of a variable above it (a widget the
// frame draws before the edited one) keeps the typed name: leaving a field by any click commits
// what was typed, never the name the field showed before.
TEST_F(GdtfExportDialogTest, ARenameLeftByClickingAFieldAboveIsKept)
{
    const std::vector<VVariable*> made = OnlyTheseInDmx({"Level", "Focus"});
    ASSERT_EQ(made.size(), 2u);
    VVariable* upper = made[0];
    VVariable* lower = made[1];
    const std::vector<ImVec2> fields = OverviewNameFields(2);
    ASSERT_EQ(fields.size(), 2u) << "two name fields expected";
    ImGuiIO& io = ImGui::GetIO();
    // Into the lower field: a click, a second click selects its one word, the new name typed.
    ASSERT_TRUE(TypeOverName(fields[1], "Dimmer")) << "the field did not take the click";
    Frame();
    // Out of it by a click on the upper field.
    io.DeltaTime = 1.0f;
    Frame();
    io.DeltaTime = 1.0f / 60.0f;
    Click(fields[0]);
    Frame();
    Frame();
    EXPECT_STREQ(lower->NameText(), "Dimmer");
    EXPECT_STREQ(upper->NameText(), "Level");

    // The other way round: the upper field, now open, renamed and left by a click below it.
    ASSERT_NE(ImGui::GetInputTextState(GImGui->ActiveId), nullptr) << "the upper field did not take the click";
    TypeOverActiveName("Zoom");
    io.DeltaTime = 1.0f;
    Frame();
    io.DeltaTime = 1.0f / 60.0f;
    Click(fields[1]);
    Frame();
    EXPECT_STREQ(upper->NameText(), "Zoom");
    EXPECT_STREQ(lower->NameText(), "Dimmer");
}

// Escape while a name is being typed belongs to the field: it gives up the typed name and
// leaves the dialog open; the next Escape closes the dialog.
TEST_F(GdtfExportDialogTest, EscapeInANameFieldCancelsTheRenameOnly)
{
    const std::vector<VVariable*> made = OnlyTheseInDmx({"Level"});
    ASSERT_EQ(made.size(), 1u);
    const std::vector<ImVec2> fields = OverviewNameFields(1);
    ASSERT_EQ(fields.size(), 1u) << "no name field drawn";
    ASSERT_TRUE(TypeOverName(fields[0], "Dimmer")) << "the field did not take the click";
    PressEscape();
    EXPECT_TRUE(open) << "the Escape that cancelled the rename closed the dialog";
    EXPECT_STREQ(made[0]->NameText(), "Level");
    EXPECT_EQ(GImGui->ActiveId, 0u);
    PressEscape();
    EXPECT_FALSE(open);
    EXPECT_TRUE(jobs.empty());
    EXPECT_STREQ(made[0]->NameText(), "Level");
}
