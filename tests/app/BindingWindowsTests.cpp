// The windows of the OSC and MIDI bindings in real Dear ImGui frames of the main window: each
// opens from TOOLS, its Regenerate button fills its table from the variables marked for it, an
// address typed into a row's field is committed as one undo step, and the "Control by OSC"
// switch turns the OSC control on.
#include "MenuBarTestKit.h"
#include "support/NamedIconSheet.h"

#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "devices/bindings/BindingsRegistrar.h"
#include "devices/bindings/MIDIController.h"
#include "devices/bindings/OSCController.h"
#include "catalogue/NodeCatalogue.h"
#include "variables/VVariable.h"
#include "variables/VVariableList.h"
#include "timeline/VMarker.h"
#include "timeline/VXSection.h"
#include "timeline/VXTimeline.h"
#include "timeline/editor/TimelineManager.h"

#include <algorithm>
#include <functional>
#include <imgui.h>
#include <map>
#include <imgui_internal.h>

#include "graph/pins/VNodeInputOutput.h"
#include "ui/Buttons.h"
#include "ui/UiStyle.h"
#include "ui/VWindowBase.h"

namespace
{
constexpr int kOscIn = 27, kControlByOsc = 36, kMidiIn = 37;

class BindingWindowsTest : public MenuBarTest
{
protected:
    void SetUp() override
    {
        MenuBarTest::SetUp();
        BuildPinDataTypeTable();
        ASSERT_TRUE(BuildNodeCatalogue({}));
        registrar = bindtest::BindingsRegistrar();
        pm->AdoptRegistrations(*registrar);
        for (const Registrar::WindowEntry& entry : registrar->WindowBodies())
            SetRegistryWindowDrawer(entry.window, entry.draw);
        osc = GetOSCController();
        midi = GetMIDIController();
        ASSERT_NE(osc, nullptr);
        ASSERT_NE(midi, nullptr);
    }
    void TearDown() override
    {
        for (int index : {kOscIn, kControlByOsc, kMidiIn}) SetRegistryWindowDrawer(index, nullptr);
        CloseAllWindows();
        registrar.reset();
        FreeNodeCatalogue();
        MenuBarTest::TearDown();
    }

    VVariable* AddGlobal(int32_t type, const char* name, int32_t sources)
    {
        VVariableList* list = GetGlobalVariableList();
        VVariable* v = list->AddVariableOfType(list->GroupList()[0], type);
        v->Name.SetText(name);
        v->InputSource.SetSilently(sources);
        return v;
    }

    // Opens the window from TOOLS and gives it room to show its table.
    ImGuiWindow* Open(const char* item, int index)
    {
        if (!Choose("TOOLS", item)) return nullptr;
        Frames(2);
        const std::string& title = RegistryEntry(index)->title;
        ImGui::SetWindowPos(title.c_str(), ImVec2(40.0f, 60.0f));
        ImGui::SetWindowSize(title.c_str(), ImVec2(1100.0f, 600.0f));
        Frames(3);
        return ImGui::FindWindowByName(title.c_str());
    }

    // The pointer rests on the item `label` drawn under the ID `owner` inside a table.
    static bool HoveringOwnedItem(const void* owner, const char* label)
    {
        ImGuiContext& g = *GImGui;
        if (g.HoveredId == 0) return false;
        for (int i = 0; i < g.Tables.GetMapSize(); ++i)
            if (ImGuiTable* table = g.Tables.TryGetMapData(i))
            {
                const ImGuiID seed = ImHashData(&owner, sizeof owner, table->ID);
                if (g.HoveredId == ImHashStr(label, 0, seed)) return true;
            }
        return false;
    }
    // Moves the pointer over the window, row by row, until `hovering` holds after a frame.
    template <class Hovering>
    Found ScanWindow(ImGuiWindow* window, Hovering hovering)
    {
        ImGuiIO& io = ImGui::GetIO();
        const ImRect box = window->Rect();
        for (float y = box.Min.y + 4.0f; y < box.Max.y; y += 6.0f)
            for (float x = box.Min.x + 4.0f; x < box.Max.x; x += 24.0f)
            {
                io.MousePos = ImVec2(x, y);
                Frame();
                if (hovering()) return {true, false, io.MousePos};
            }
        return {};
    }
    Found FindOwnedItem(ImGuiWindow* window, const void* owner, const char* label)
    {
        return ScanWindow(window, [&] { return HoveringOwnedItem(owner, label); });
    }
    // The item `label` drawn straight inside a table (no ID of its own between).
    Found FindTableItem(ImGuiWindow* window, const char* label)
    {
        return ScanWindow(window, [&] {
            ImGuiContext& g = *GImGui;
            for (int i = 0; g.HoveredId != 0 && i < g.Tables.GetMapSize(); ++i)
                if (ImGuiTable* table = g.Tables.TryGetMapData(i); table && g.HoveredId == ImHashStr(label, 0, table->ID))
                    return true;
            return false;
        });
    }
    Found FindInWindow(ImGuiWindow* window, const char* label) { return FindIn(window->Rect(), label, 8.0f, 4.0f); }

    void TypeAndEnter(const char* text)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.AddInputCharactersUTF8(text);
        Frame();
        io.KeysDown[UiKey_Enter] = true;
        Frame();
        io.KeysDown[UiKey_Enter] = false;
        Frames(2);
    }

    // Presses the window's "Regenerate" button; false when the window shows none.
    bool PressRegenerate(ImGuiWindow* window)
    {
        const Found regenerate = FindInWindow(window, "Regenerate");
        if (!regenerate.found) return false;
        Click(regenerate.at);
        return true;
    }

    std::unique_ptr<Registrar> registrar;
    OSCController* osc = nullptr;
    MIDIController* midi = nullptr;
};
} // namespace

TEST_F(BindingWindowsTest, OscInRegeneratesItsTableAndAnAddressEditIsOneUndoStep)
{
    AddGlobal(VariableType_Float, "stage level", InputSource_Osc);
    AddGlobal(VariableType_Float, "midi level", InputSource_Midi);
    ImGuiWindow* window = Open("OSC in", kOscIn);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(RegistryEntry(kOscIn)->window->open);

    ASSERT_TRUE(PressRegenerate(window));
    ASSERT_EQ(osc->Bindings.Size(), 1u);
    OscBinding* binding = osc->Bindings.Items()[0];
    EXPECT_EQ(binding->Address.current, "/vx/gv/stagelevel");
    EXPECT_TRUE(log.Contains("1 new OSC binds created"));

    Frames(2);
    const Found field = FindOwnedItem(window, binding, "##oscAddress");
    ASSERT_TRUE(field.found);
    Click(field.at);
    TypeAndEnter("/show/level");
    EXPECT_EQ(binding->Address.current, "/show/level");
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(binding->Address.current, "/vx/gv/stagelevel");
    // The regeneration was a step of its own.
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(osc->Bindings.Size(), 0u);
}

// An address longer than a fixed field is edited whole: a key at its end changes only that end,
// where the field cut to its buffer took no typed letter and a deletion stored the address cut.
TEST_F(BindingWindowsTest, OscInEditsALongAddressWhole)
{
    AddGlobal(VariableType_Float, "stage level", InputSource_Osc);
    ImGuiWindow* window = Open("OSC in", kOscIn);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(PressRegenerate(window));
    ASSERT_EQ(osc->Bindings.Size(), 1u);
    OscBinding* binding = osc->Bindings.Items()[0];
    ImGuiIO& io = ImGui::GetIO();
    if (io.KeyMap[ImGuiKey_End] < 0) io.KeyMap[ImGuiKey_End] = 1;
    if (io.KeyMap[ImGuiKey_Backspace] < 0) io.KeyMap[ImGuiKey_Backspace] = 2;
    const std::string stored = "/show/" + std::string(700, 'a');
    const auto key = [&](int index)
    {
        io.KeysDown[index] = true;
        Frame();
        io.KeysDown[index] = false;
        Frame();
    };
    const struct
    {
        const char* edit;
        std::function<void()> type;
        std::string expected;
    } cases[] = {
        {"a letter typed at the end", [&] { io.AddInputCharacter('z'); Frame(); }, stored + "z"},
        {"a letter deleted at the end", [&] { key(io.KeyMap[ImGuiKey_Backspace]); }, stored.substr(0, stored.size() - 1)},
    };
    for (const auto& c : cases)
    {
        binding->Address.current = stored;
        Frames(2);
        const Found field = FindOwnedItem(window, binding, "##oscAddress");
        ASSERT_TRUE(field.found) << c.edit;
        Click(field.at);
        ASSERT_NE(ImGui::GetActiveID(), 0u) << c.edit;
        key(io.KeyMap[ImGuiKey_End]);
        c.type();
        ImGui::ClearActiveID();
        Frames(2);
        EXPECT_EQ(binding->Address.current.size(), c.expected.size()) << c.edit;
        EXPECT_EQ(binding->Address.current, c.expected) << c.edit;
    }
}

TEST_F(BindingWindowsTest, ControlByOscSwitchesTheControlOnAndListsTheMasterAddresses)
{
    ImGuiWindow* window = Open("Control by OSC", kControlByOsc);
    ASSERT_NE(window, nullptr);
    ASSERT_FALSE(osc->ControlEnable.current);
    const Found enabled = FindInWindow(window, "Enabled##osc.control");
    ASSERT_TRUE(enabled.found);
    Click(enabled.at);
    EXPECT_TRUE(osc->ControlEnable.current);
    // The master fade's address field is in the "Master control" table, open by default.
    ASSERT_EQ(osc->MasterBindings.size(), 2u);
    const Found fade = FindOwnedItem(window, osc->MasterBindings[0], "##control.addr");
    ASSERT_TRUE(fade.found);
    Click(fade.at);
    TypeAndEnter("/fade");
    EXPECT_EQ(osc->MasterBindings[0]->Address.current, "/fade");
    ASSERT_TRUE(undo->Undo());
    ASSERT_TRUE(undo->Undo());
    EXPECT_FALSE(osc->ControlEnable.current);
}

TEST_F(BindingWindowsTest, MidiInRegeneratesControlsFromZero)
{
    AddGlobal(VariableType_Vec2, "pan", InputSource_Midi);
    AddGlobal(VariableType_Float, "osc only", InputSource_Osc);
    ImGuiWindow* window = Open("MIDI in", kMidiIn);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(PressRegenerate(window));
    ASSERT_EQ(midi->Bindings.Size(), 2u);
    EXPECT_EQ(midi->Bindings.Items()[0]->Control.current, 0);
    EXPECT_EQ(midi->Bindings.Items()[1]->Control.current, 1);
    EXPECT_EQ(midi->Bindings.Items()[1]->Component.current, 1);
    Frames(2);
    // Each binding has its control field in the global section.
    EXPECT_TRUE(FindOwnedItem(window, midi->Bindings.Items()[1], "##midiAddress").found);
}

// A row's "Control" stepper: each press of "+" or "-" is one undo step, and a control below 0
// (which switches the binding off) is taken like any other.
TEST_F(BindingWindowsTest, MidiInControlStepsAreOneUndoStepEach)
{
    AddGlobal(VariableType_Float, "fader", InputSource_Midi);
    ImGuiWindow* window = Open("MIDI in", kMidiIn);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(PressRegenerate(window));
    ASSERT_EQ(midi->Bindings.Size(), 1u);
    MidiBinding* binding = midi->Bindings.Items()[0];
    ASSERT_EQ(binding->Control.current, 0);
    Frames(2);
    const auto hoveringStep = [&](const char* button) {
        ImGuiContext& g = *GImGui;
        for (int i = 0; g.HoveredId != 0 && i < g.Tables.GetMapSize(); ++i)
            if (ImGuiTable* table = g.Tables.TryGetMapData(i))
            {
                const void* owner = binding;
                const ImGuiID stepper = ImHashStr("##midiAddress", 0, ImHashData(&owner, sizeof owner, table->ID));
                if (g.HoveredId == ImHashStr(button, 0, stepper)) return true;
            }
        return false;
    };
    const Found plus = ScanWindow(window, [&] { return hoveringStep("+"); });
    ASSERT_TRUE(plus.found);
    // "-" sits just left of "+" on the same row.
    Found minus;
    for (float x = plus.at.x; x > plus.at.x - 80.0f && !minus.found; x -= 2.0f)
    {
        ImGui::GetIO().MousePos = ImVec2(x, plus.at.y);
        Frame();
        if (hoveringStep("-")) minus = {true, false, ImGui::GetIO().MousePos};
    }
    const std::size_t before = undo->History().size();
    Click(plus.at);
    Frames(2);
    EXPECT_EQ(binding->Control.current, 1);
    EXPECT_EQ(undo->History().size(), before + 1);
    ASSERT_TRUE(minus.found);
    for (int press = 0; press < 2; ++press)
    {
        // A second between presses: two separate presses, not a double click.
        ImGui::GetIO().DeltaTime = 1.0f;
        Frame();
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        Click(minus.at);
        Frames(2);
    }
    EXPECT_EQ(binding->Control.current, -1);
    EXPECT_EQ(undo->History().size(), before + 3);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(binding->Control.current, 0);
    ASSERT_TRUE(undo->Undo());
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(binding->Control.current, 0);
    EXPECT_EQ(midi->Bindings.Size(), 1u);
}

// Each binding's row shows its data type at a glance: the variable icon of the atlas and the
// name's frame in the colour of the variable's pins, and the data light is the atlas's light.
TEST_F(BindingWindowsTest, MidiInRowsShowTheirVariablesTypeColours)
{
    const vxtest::NamedIconSheet sheet;
    VVariable* level = AddGlobal(VariableType_Float, "level", InputSource_Midi);
    VVariable* tint = AddGlobal(VariableType_Color, "tint", InputSource_Midi);
    const ImU32 levelColour = PaletteColorU32(level->GetInput()->displayType);
    const ImU32 tintColour = PaletteColorU32(tint->GetInput()->displayType);
    ASSERT_NE(levelColour, tintColour);
    ImGuiWindow* window = Open("MIDI in", kMidiIn);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(PressRegenerate(window));
    ASSERT_GE(midi->Bindings.Size(), 2u);
    Frames(2);

    // The variable icon's quads (the sheet's cell of the variable icon) and the lines (from the
    // font texture, as Dear ImGui draws lines) that the window drew, by colour.
    ImVec2 cell0, cell1;
    IconUvPair(46, cell0, cell1);
    struct Drawn
    {
        int icons = 0, outlines = 0;
    };
    std::map<ImU32, Drawn> drawn;
    const ImDrawList* list = window->DrawList;
    for (const ImDrawCmd& cmd : list->CmdBuffer)
        for (unsigned i = cmd.IdxOffset; i < cmd.IdxOffset + cmd.ElemCount; ++i)
        {
            const ImDrawVert& v = list->VtxBuffer[list->IdxBuffer[i]];
            if (v.col != levelColour && v.col != tintColour) continue;
            const bool inCell = cmd.TextureId == IconAtlasTexture && v.uv.x >= std::min(cell0.x, cell1.x) - 1e-6f &&
                                v.uv.x <= std::max(cell0.x, cell1.x) + 1e-6f && v.uv.y >= std::min(cell0.y, cell1.y) - 1e-6f &&
                                v.uv.y <= std::max(cell0.y, cell1.y) + 1e-6f;
            if (inCell) ++drawn[v.col].icons;
            else if (cmd.TextureId != IconAtlasTexture) ++drawn[v.col].outlines;
        }
    for (const ImU32 colour : {levelColour, tintColour})
    {
        EXPECT_GT(drawn[colour].icons, 0) << "no variable icon in the type's colour " << std::hex << colour;
        EXPECT_GT(drawn[colour].outlines, 0) << "no name frame in the type's colour " << std::hex << colour;
    }
}

// A removable variable's name is edited in its row; the name typed is the one kept, however
// the operator leaves the field: with Enter, or by going on to the name of the row above, which
// takes the focus before the edited field is drawn again. Each rename is one undo step.
TEST_F(BindingWindowsTest, MidiInKeepsANameTypedIntoARowHoweverTheFieldIsLeft)
{
    struct Case
    {
        const char* leave;
        bool byEnter;
    };
    for (const Case c : {Case{"Enter", true}, Case{"the row above", false}})
    {
        SCOPED_TRACE(c.leave);
        VVariable* above = AddGlobal(VariableType_Float, "above", InputSource_Midi);
        VVariable* edited = AddGlobal(VariableType_Float, "edited", InputSource_Midi);
        ImGuiWindow* window = Open("MIDI in", kMidiIn);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(PressRegenerate(window));
        const auto bindingOf = [&](const VVariable* v) -> MidiBinding* {
            for (MidiBinding* b : midi->Bindings.Items())
                if (b->Variable.current == v) return b;
            return nullptr;
        };
        ASSERT_NE(bindingOf(above), nullptr);
        ASSERT_NE(bindingOf(edited), nullptr);
        Frames(2);
        const Found aboveField = FindOwnedItem(window, bindingOf(above), "###name");
        const Found editedField = FindOwnedItem(window, bindingOf(edited), "###name");
        ASSERT_TRUE(aboveField.found);
        ASSERT_TRUE(editedField.found);
        const std::size_t before = undo->History().size();
        Click(editedField.at);
        if (c.byEnter)
            TypeAndEnter("spot");
        else
        {
            ImGui::GetIO().AddInputCharactersUTF8("spot");
            Frames(2);
            Click(aboveField.at);
            Frames(2);
        }
        EXPECT_STREQ(edited->Name.Text(), "spot");
        EXPECT_STREQ(above->Name.Text(), "above");
        EXPECT_EQ(undo->History().size(), before + 1);
        ASSERT_TRUE(undo->Undo());
        EXPECT_STREQ(edited->Name.Text(), "edited");

        // The next case's pair comes after this one's in the global list.
        above->Name.SetText("done above");
        edited->Name.SetText("done edited");
        CloseAllWindows();
        Frames(2);
    }
}

TEST_F(BindingWindowsTest, ControlByOscEditsTransportAndCueAddressesOfEachTimeline)
{
    GetTimelineManager()->CreateGroup();
    VXTimeline* timeline = GetTimelineManager()->AllTimelines().back();
    // The marker is the timeline's one cue: its default section leaves the list.
    timeline->Sections.Items().clear();
    timeline->SortSections();
    VMarker* marker = CreateObject<VMarker>(AllocateObjectId(nullptr), timeline, 3.0f);
    marker->Name.SetText("Go");
    marker->Cue.SetSilently(true);
    marker->CueZ.SetSilently(4);
    marker->RefreshCueLabel();
    timeline->Markers.Items().push_back(marker);
    timeline->SortMarkers();

    ImGuiWindow* window = Open("Control by OSC", kControlByOsc);
    ASSERT_NE(window, nullptr);
    // Both headers start closed.
    EXPECT_FALSE(FindOwnedItem(window, timeline->OscBindings[0], "##tl.addr").found);
    const Found transport = FindInWindow(window, "Timeline control");
    ASSERT_TRUE(transport.found);
    Click(transport.at);
    const Found play = FindOwnedItem(window, timeline->OscBindings[0], "##tl.addr");
    ASSERT_TRUE(play.found);
    Click(play.at);
    TypeAndEnter("/go");
    EXPECT_EQ(timeline->OscBindings[0]->Address.current, "/go");

    const Found cues = FindInWindow(window, "Cue triggers");
    ASSERT_TRUE(cues.found);
    Click(cues.at);
    // The cue root is edited beside the cue number it is completed with.
    const Found root = FindTableItem(window, "##tl.addr");
    ASSERT_TRUE(root.found);
    Click(root.at);
    TypeAndEnter("/cues/");
    EXPECT_EQ(marker->Binding->Address.current, "/cues/");
    EXPECT_EQ(marker->CueAddress(), "/cues/4");
}

// The cue triggers list a timeline's markers and sections by their time, whatever list they are
// in, each as its play state and its name (a section's state is always "No change"), so the
// operator reads the cues in the order the show reaches them.
TEST_F(BindingWindowsTest, ControlByOscListsTheCuesOfATimelineInTimeOrder)
{
    GetTimelineManager()->CreateGroup();
    VXTimeline* timeline = GetTimelineManager()->AllTimelines().back();
    timeline->Name.SetText("Show");
    timeline->Sections.Items().clear();
    VXSection* middle = CreateObject<VXSection>(AllocateObjectId(nullptr), timeline, 1.0f, 1.5f);
    middle->Name.SetText("Middle");
    timeline->Sections.Items().push_back(middle);
    timeline->SortSections();
    struct Placed
    {
        float time;
        int32_t state;
        const char* name;
    };
    // A peer's record can bring a state the list has no word for: it shows as its number.
    for (const Placed& p : {Placed{3.0f, PlayheadMode_Pause, "Late"}, Placed{0.5f, PlayheadMode_Stop, "Early"},
                            Placed{4.0f, 9, "Unnamed"}})
    {
        VMarker* marker = CreateObject<VMarker>(AllocateObjectId(nullptr), timeline, p.time);
        marker->Name.SetText(p.name);
        marker->State.SetSilently(p.state);
        marker->Cue.SetSilently(true);
        timeline->Markers.Items().push_back(marker);
    }
    timeline->SortMarkers();

    // What the window's body writes, in the order it is drawn, as Dear ImGui's text log takes
    // it down.
    std::string drawn;
    WindowBodyDrawer body;
    for (const Registrar::WindowEntry& entry : registrar->WindowBodies())
        if (entry.window == kControlByOsc) body = entry.draw;
    ASSERT_TRUE(body);
    SetRegistryWindowDrawer(kControlByOsc, [&] {
        ImGui::LogToBuffer();
        body();
        drawn = GImGui->LogBuffer.c_str();
        ImGui::LogFinish();
    });

    ImGuiWindow* window = Open("Control by OSC", kControlByOsc);
    ASSERT_NE(window, nullptr);
    const Found cues = FindInWindow(window, "Cue triggers");
    ASSERT_TRUE(cues.found);
    Click(cues.at);
    Frames(3);
    const size_t early = drawn.find("Stop (Early)");
    const size_t section = drawn.find("No change (Middle)");
    const size_t late = drawn.find("Pause (Late)");
    ASSERT_NE(early, std::string::npos) << drawn;
    ASSERT_NE(section, std::string::npos) << drawn;
    ASSERT_NE(late, std::string::npos) << drawn;
    EXPECT_LT(early, section) << drawn;
    EXPECT_LT(section, late) << drawn;
    EXPECT_NE(drawn.find("9 (Unnamed)"), std::string::npos) << drawn;
}
