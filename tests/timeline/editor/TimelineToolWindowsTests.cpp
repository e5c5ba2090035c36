// The timeline tool windows in real Dear ImGui frames over the real manager and timelines: the
// timecode monitor with scripted receivers, the cue list with its search and the global cues,
// and the interim "Properties" body. Each frame's text is captured with ImGui's own log.
#include "timeline/editor/AssetIndexTable.h"
#include "core/util/DragDropState.h"
#include "timeline/editor/ManagerTestKit.h"
#include "support/IconFontNames.h"
#include "support/NamedIconSheet.h"

#include "layers/LayerHooks.h"
#include "render/shaders/IconSheet.h"
#include "variables/VVariable.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"
#include "variables/VXEventVariable.h"
#include "timeline/TimecodeSource.h"
#include "timeline/VMarker.h"
#include "timeline/VXSection.h"
#include "timeline/editor/TimelineToolWindows.h"
#include "platform_app/KeyCodes.h"
#include "ui/KeyboardState.h"
#include "ui/Buttons.h"
#include "ui/UiStyle.h"
#include "ui/VWindowBase.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace
{
// A receiver whose reading the test writes.
class ScriptedReceiver : public TimecodeDeviceSource
{
public:
    ScriptedReceiver(int32_t type, std::string name) : type(type), name(std::move(name)) {}
    bool GetTimecode(TimecodeReading& out) override
    {
        out = reading;
        return signal;
    }
    std::string TimecodeSourceName() const override { return name; }
    int32_t TimecodeDeviceType() const override { return type; }
    VXCallbackProperty<std::string>* TimecodeNameProperty() override { return editable ? &nameProperty : nullptr; }
    VXProperty<timecodeHMSF>* TimecodeOffsetProperty() override { return withOffset ? &offset : nullptr; }
    VXProperty<bool>* TimecodeOffsetNegativeProperty() override { return withOffset ? &offsetNegative : nullptr; }
    TimecodeReading reading;
    bool signal = true;
    int32_t type;
    std::string name;
    bool editable = false;
    bool withOffset = false;
    int commits = 0;
    VXProperty<timecodeHMSF> offset{nullptr, 208, timecodeHMSF{}, [](VXCallbackPropertyBase&, void*, int) {}};
    VXProperty<bool> offsetNegative{nullptr, 209, false, [](VXCallbackPropertyBase&, void*, int) {}};
    // Counts the recorded edits (the steps of an edit in progress are not).
    VXProperty<std::string> nameProperty{nullptr, 71, name, [this](VXCallbackPropertyBase&, void*, int flags) {
                                             if (flags == PropFlag_Edit) ++commits;
                                         }};
};

class ScriptedArtNet : public ArtNetTimecodeSource
{
public:
    bool HasReceived() const override { return true; }
    int64_t LastPacketFrame() const override { return 0; }
    int64_t OldInformationThreshold() const override { return 10; }
    // The reading holds the rate of its packet's type; `nextPacket` stands for a packet that
    // arrives on the receive thread just before the reading is taken, after anything read before.
    struct Packet
    {
        int32_t type;
        TimecodeReading reading;
    };
    TimecodeReading LastTimecode() const override
    {
        Arrive();
        TimecodeReading out = reading;
        ArtNetTimecodeRate(type, out.rateNumerator, out.rateDenominator);
        return out;
    }
    int32_t TimecodeType() const override { return type; }
    void Arrive() const
    {
        if (!nextPacket) return;
        type = nextPacket->type;
        reading = nextPacket->reading;
        nextPacket.reset();
    }
    std::string TimecodeSourceName() const override { return nameProperty.Text(); }
    VXSizedStringProperty<32>* TimecodeNameProperty() override { return &nameProperty; }
    mutable TimecodeReading reading;
    mutable int32_t type = ArtNetTimecode_Ebu;
    mutable std::optional<Packet> nextPacket;
    int commits = 0;
    VXSizedStringProperty<32> nameProperty{nullptr, 71, "Art-Net 1", [this](VXCallbackPropertyBase&, void*, int flags) {
                                               if (flags == PropFlag_Edit) ++commits;
                                           }};
};

class ToolWindowsTest : public managertest::ManagerTest
{
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        context = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1600, 1000);
        io.DeltaTime = 1.0f / 60.0f;
        InitUiStyle(1.0f);
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        group = AddGroup(1, "Show");
        timeline = group->Timelines.Items()[0];
        timeline->Name.SetText("Main");
        manager->FocusTimeline(timeline);
        GetLayerHooks().useHmsf = [this] { return hmsf; };
    }
    void TearDown() override
    {
        GetTimecodeSourceDirectory() = TimecodeSourceDirectory{};
        GetTimelineToolWindowHooks().globalCueDmxBase = nullptr;
        GetLayerHooks().useHmsf = nullptr;
        ImGui::DestroyContext(context);
        ManagerTest::TearDown();
    }

    // One frame of the body in a window of the given width; the text it drew.
    std::string Frame(const std::function<void()>& body, float width = 1500.0f)
    {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(width, 980));
        ImGui::Begin("Tool window");
        ImGui::LogToBuffer();
        body();
        std::string text = GImGui->LogBuffer.c_str();
        ImGui::LogFinish();
        ImGui::End();
        ImGui::Render();
        return text;
    }
    static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

    ImGuiContext* context = nullptr;
    VXTimelineGroup* group = nullptr;
    VXTimeline* timeline = nullptr;
    bool hmsf = true;
};

TEST_F(ToolWindowsTest, TimecodeMonitorShowsEachReceiverInBothForms)
{
    ScriptedReceiver ltc(kAudioTimecodeReceiverType, "LTC in");
    ltc.reading = {0, 0, 12, 12, 25, 1, true};
    GetTimecodeSourceDirectory().receiverDevices = [&] { return std::vector<TimecodeDeviceSource*>{&ltc}; };

    std::string text = Frame(DrawTimecodeMonitor);
    EXPECT_FALSE(Has(text, "Art-Net")) << text;  // no input, no section
    EXPECT_TRUE(Has(text, "{ LTC in }")) << text;
    EXPECT_TRUE(Has(text, "[-00:00:12:12]")) << text;
    EXPECT_TRUE(Has(text, "No midi receivers")) << text;
    EXPECT_TRUE(Has(text, "{ Show }")) << text;  // the group's row

    hmsf = false;
    text = Frame(DrawTimecodeMonitor);
    EXPECT_TRUE(Has(text, "[-12.480]")) << text;

    ScriptedArtNet artNet;
    artNet.reading = {1, 2, 3, 4, 25, 1, false};
    GetTimecodeSourceDirectory().artNetInputs = [&] { return std::vector<ArtNetTimecodeSource*>{&artNet}; };
    hmsf = true;
    text = Frame(DrawTimecodeMonitor);
    EXPECT_TRUE(Has(text, "Art-Net")) << text;
    EXPECT_TRUE(Has(text, "[01:02:03:04]")) << text;
}

// The seconds form counts an Art-Net input's frames at the rate of its timecode type (film 24,
// EBU 25, both SMPTE kinds 30), and at a project rate from 100 fps the timecode form writes three
// frame digits.
TEST_F(ToolWindowsTest, TimecodeMonitorReadsFramesAtTheirRate)
{
    ScriptedArtNet artNet;
    artNet.reading = {0, 0, 2, 12, 25, 1, false};
    GetTimecodeSourceDirectory().artNetInputs = [&] { return std::vector<ArtNetTimecodeSource*>{&artNet}; };
    struct Case
    {
        int32_t type;
        const char* seconds;
    } cases[] = {{0, "[2.500]"}, {1, "[2.480]"}, {2, "[2.400]"}, {3, "[2.400]"}};
    hmsf = false;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        artNet.type = c.type;
        const std::string text = Frame(DrawTimecodeMonitor);
        EXPECT_TRUE(Has(text, c.seconds)) << text;
    }

    // A packet of another type that arrives while the row is drawn: the frames shown are counted
    // at the rate of the packet they came with (4.400 from the EBU packet; 4.417 would be its time
    // at the film rate of the one before).
    artNet.type = ArtNetTimecode_Film;
    artNet.nextPacket = ScriptedArtNet::Packet{ArtNetTimecode_Ebu, {0, 0, 4, 10, 25, 1, false}};
    {
        const std::string text = Frame(DrawTimecodeMonitor);
        EXPECT_TRUE(Has(text, "[4.400]")) << text;
        artNet.nextPacket.reset();
        artNet.reading = {0, 0, 2, 12, 25, 1, false};
    }

    ScriptedReceiver ltc(kAudioTimecodeReceiverType, "LTC in");
    ltc.reading = {1, 2, 3, 42, 100, 1, false};
    GetTimecodeSourceDirectory().receiverDevices = [&] { return std::vector<TimecodeDeviceSource*>{&ltc}; };
    hmsf = true;
    SetProjectTimecodeRate(100.0f);
    const std::string text = Frame(DrawTimecodeMonitor);
    EXPECT_TRUE(Has(text, "[01:02:03:042]")) << text;
    EXPECT_TRUE(Has(text, "[00:00:02:012]")) << text;
    SetProjectTimecodeRate(30.0f);
}

// The name field of a receiver row is edited in place: typed text reaches the receiver's name
// and is committed once when the field is left, for an LTC receiver and an Art-Net input.
TEST_F(ToolWindowsTest, TimecodeMonitorRenamesAReceiverInItsNameField)
{
    ScriptedReceiver ltc(kAudioTimecodeReceiverType, "LTC in");
    ltc.editable = true;
    GetTimecodeSourceDirectory().receiverDevices = [&] { return std::vector<TimecodeDeviceSource*>{&ltc}; };
    ScriptedArtNet artNet;
    GetTimecodeSourceDirectory().artNetInputs = [&] { return std::vector<ArtNetTimecodeSource*>{&artNet}; };
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_Backspace] = 8;
    io.KeyMap[ImGuiKey_Enter] = UiKey_Enter;
    auto frame = [&] { return Frame(DrawTimecodeMonitor); };
    // The name fields, top to bottom: the first text field a press at x = 40 makes active
    // (below the window's title bar).
    ImGuiID lastField = 0;
    auto nextField = [&](float fromY, float& at) {
        for (float y = fromY; y < 600.0f; y += 4.0f)
        {
            io.MousePos = ImVec2(40.0f, y);
            frame();
            io.MouseDown[0] = true;
            frame();
            io.MouseDown[0] = false;
            frame();
            ImGuiContext& g = *ImGui::GetCurrentContext();
            if (g.ActiveId != 0 && g.InputTextState.ID == g.ActiveId && g.ActiveId != lastField)
            {
                at = y;
                lastField = g.ActiveId;
                return true;
            }
        }
        return false;
    };
    auto retype = [&](const char* text) {
        for (int i = 0; i < 40; ++i)
        {
            io.KeysDown[8] = true;
            frame();
            io.KeysDown[8] = false;
            frame();
        }
        io.AddInputCharactersUTF8(text);
        frame();
        io.KeysDown[UiKey_Enter] = true;
        frame();
        io.KeysDown[UiKey_Enter] = false;
        frame();
        frame();
    };
    frame();
    float artNetRow = 0.0f, ltcRow = 0.0f;
    ASSERT_TRUE(nextField(ImGui::GetFrameHeight() + 8.0f, artNetRow));
    retype("Desk");
    EXPECT_STREQ(artNet.nameProperty.Text(), "Desk");
    EXPECT_EQ(artNet.commits, 1);
    ASSERT_TRUE(nextField(artNetRow + 8.0f, ltcRow));
    retype("Stage LTC");
    EXPECT_EQ(ltc.nameProperty.Value(), "Stage LTC");
    EXPECT_EQ(ltc.commits, 1);
    EXPECT_EQ(artNet.commits, 1);
}

// A receiver's offset in the LTC and MTC rows carries its sign: the box beside the four numbers
// shows it and sets it.
TEST_F(ToolWindowsTest, TimecodeMonitorSetsTheSignOfAReceiversOffset)
{
    ScriptedReceiver ltc(kAudioTimecodeReceiverType, "LTC in"), mtc(kMidiTimecodeReceiverType, "MTC in");
    for (ScriptedReceiver* r : {&ltc, &mtc})
    {
        r->withOffset = true;
        r->offset.SetSilently(timecodeHMSF{0, 0, 2, 0});
    }
    ltc.offsetNegative.SetSilently(true);
    GetTimecodeSourceDirectory().receiverDevices = [&] { return std::vector<TimecodeDeviceSource*>{&ltc, &mtc}; };
    ImGuiIO& io = ImGui::GetIO();
    auto frame = [&] { Frame(DrawTimecodeMonitor); };
    frame();
    ImGuiWindow* window = ImGui::FindWindowByName("Tool window");
    ASSERT_NE(window, nullptr);
    auto signAt = [&](const char* table, ScriptedReceiver& r, ImVec2& at) {
        const ImGuiID tableId = ImHashStr(table, 0, window->ID);
        const ImGuiTable* t = ImGui::TableFindByID(tableId);
        if (!t) return false;
        const void* key = static_cast<TimecodeDeviceSource*>(&r);
        const ImGuiID sign = ImHashStr("##time.neg", 0, ImHashData(&key, sizeof key, tableId));
        for (float x : {t->Columns[2].MaxX - 4.0f, t->Columns[2].MaxX - 10.0f, t->Columns[2].MaxX - 16.0f})
            for (float y = window->Pos.y + 1.0f; y < window->Pos.y + 600.0f; y += 3.0f)
            {
                io.MousePos = ImVec2(x, y);
                frame();
                if (GImGui->HoveredId == sign)
                {
                    at = io.MousePos;
                    return true;
                }
            }
        return false;
    };
    auto click = [&](ImVec2 at) {
        io.MousePos = at;
        frame();
        io.MouseDown[0] = true;
        frame();
        io.MouseDown[0] = false;
        frame();
    };
    ImVec2 ltcSign, mtcSign;
    ASSERT_TRUE(signAt("monitor_ltc", ltc, ltcSign)) << "the LTC offset's sign has a box";
    ASSERT_TRUE(signAt("monitor_mtc", mtc, mtcSign)) << "the MTC offset's sign has a box";
    click(ltcSign);
    EXPECT_FALSE(ltc.offsetNegative.Value()) << "the box showed the negative sign and took it away";
    click(mtcSign);
    EXPECT_TRUE(mtc.offsetNegative.Value());
    EXPECT_EQ(mtc.offset.Value(), (timecodeHMSF{0, 0, 2, 0}));
}

// A timeline whose name holds "##" heads its cues by its whole name.
TEST_F(ToolWindowsTest, CueListHeadsATimelineByItsWholeName)
{
    timeline->Name.SetText("Main ##2");
    VXSection* intro = timeline->CreateSectionAt(10.0f);
    intro->Name.SetText("Intro");
    intro->Cue.SetSilently(true);
    timeline->Sections.PushBack(intro);
    Frame(DrawCueBrowser);
    const std::string text = Frame(DrawCueBrowser);
    EXPECT_TRUE(Has(text, "Main ##2")) << text;
    EXPECT_TRUE(Has(text, "Intro")) << "the header is open\n" << text;
}

TEST_F(ToolWindowsTest, CueListShowsTheCuesTheSearchKeepsAndTheGlobalCuesWithTheirAddresses)
{
    VXSection* intro = timeline->CreateSectionAt(10.0f);
    intro->Name.SetText("Intro big");
    intro->Cue.SetSilently(true);
    timeline->Sections.PushBack(intro);
    VMarker* marker = timeline->AddMarkerAt(20.0);
    marker->Name.SetText("Blackout");
    marker->Cue.SetSilently(true);
    // A section not used as a cue stays out of the list.
    VXSection* quiet = timeline->CreateSectionAt(30.0f);
    quiet->Name.SetText("Quiet");
    timeline->Sections.PushBack(quiet);
    for (VXSection* s : timeline->Sections.Items())
        if (s != intro) s->Cue.SetSilently(false);

    VVariableList* globals = GetGlobalVariableList();
    const bool ownGlobals = globals == nullptr;
    if (ownGlobals) globals = CreateGlobalVariableList();
    ASSERT_NE(globals, nullptr);
    VVariableSubList* cues = globals->CreateSubList("Cues");
    ASSERT_NE(cues, nullptr);
    for (const char* name : {"Go", "Again"})
    {
        VVariable* v = globals->AddVariableOfType(cues, VariableType_Event);
        ASSERT_NE(v, nullptr);
        v->Name.SetText(name);
        v->AsCue.SetSilently(1);
    }
    // The controller's cue base at the last channel of universe 1: the next cue takes
    // channel 1 of universe 2, never a channel 0.
    GetTimelineToolWindowHooks().globalCueDmxBase = [] { return std::make_pair(1, 512); };

    std::string text = Frame(DrawCueBrowser);
    EXPECT_TRUE(Has(text, "Show:")) << text;
    EXPECT_TRUE(Has(text, "Main")) << text;
    EXPECT_TRUE(Has(text, "Intro big")) << text;
    EXPECT_TRUE(Has(text, "Blackout")) << text;
    EXPECT_FALSE(Has(text, "Quiet")) << text;
    EXPECT_TRUE(Has(text, "Global cue")) << text;
    EXPECT_TRUE(Has(text, "U:1")) << text;
    EXPECT_TRUE(Has(text, "C:512")) << text;
    EXPECT_TRUE(Has(text, "U:2")) << text;
    EXPECT_TRUE(Has(text, "C:1")) << text;
    EXPECT_FALSE(Has(text, "C:0")) << text;
    EXPECT_EQ(manager->CueRowCount, 2);

    // Down moves anchor and current row together; Shift+Up moves the current row alone.
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(700, 900);
    Frame(DrawCueBrowser);
    io.KeysDown[UiKey_Down] = true;
    Frame(DrawCueBrowser);
    io.KeysDown[UiKey_Down] = false;
    Frame(DrawCueBrowser);
    EXPECT_EQ(manager->CueCurrentRow, 1);
    EXPECT_EQ(manager->CueAnchorRow, 1);
    io.KeyShift = true;
    io.KeysDown[UiKey_Up] = true;
    Frame(DrawCueBrowser);
    io.KeysDown[UiKey_Up] = false;
    io.KeyShift = false;
    Frame(DrawCueBrowser);
    EXPECT_EQ(manager->CueCurrentRow, 0);
    EXPECT_EQ(manager->CueAnchorRow, 1);
    // Past the last row the rows are kept in range once the keys rest.
    for (int i = 0; i < 3; ++i)
    {
        io.KeysDown[UiKey_Down] = true;
        Frame(DrawCueBrowser);
        io.KeysDown[UiKey_Down] = false;
        Frame(DrawCueBrowser);
    }
    EXPECT_EQ(manager->CueCurrentRow, 1);

    // "intro b": both words somewhere in group, timeline, name and cue number.
    std::snprintf(manager->CueSearchText, sizeof manager->CueSearchText, "%s", "intro b");
    manager->ApplyCueSearch();
    EXPECT_TRUE(intro->matchesCueSearch);
    EXPECT_FALSE(marker->matchesCueSearch);
    Frame(DrawCueBrowser);
    EXPECT_EQ(manager->CueRowCount, 1);
    std::snprintf(manager->CueSearchText, sizeof manager->CueSearchText, "%s", "nothing");
    manager->ApplyCueSearch();
    EXPECT_FALSE(group->cueShown);
    manager->CueSearchText[0] = '\0';
    manager->ApplyCueSearch();
    EXPECT_TRUE(group->cueShown && timeline->cueShown && marker->matchesCueSearch);

    if (ownGlobals) DestroyGlobalVariableList();
}

// F over the cue list puts the keyboard into its search field, with the key code the window
// back end delivers for the letter (the lower-case one); over a popup or another window it does not.
TEST_F(ToolWindowsTest, CueListFKeyPutsTheKeyboardIntoTheSearchField)
{
    ImGuiIO& io = ImGui::GetIO();
    const int keyF = KeyCode_A + ('f' - 'a');
    const struct
    {
        ImVec2 mouse;
        bool focused;
    } cases[] = {{ImVec2(700, 900), true}, {ImVec2(1550, 900), false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.focused ? "over the cue list" : "beside it");
        io.MousePos = c.mouse;
        Frame(DrawCueBrowser);
        EXPECT_FALSE(io.WantTextInput);
        io.KeysDown[keyF] = true;
        Frame(DrawCueBrowser);
        io.KeysDown[keyF] = false;
        for (int i = 0; i < 3; ++i) Frame(DrawCueBrowser);
        EXPECT_EQ(io.WantTextInput, c.focused);
        ImGui::ClearActiveID();
        manager->CueSearchFocusRequest = false;
        Frame(DrawCueBrowser);
    }
}

// A global cue is shown at the DMX address its event listens on: the global variables take
// consecutive channels from the controller's base in list order, each as many as it reads, so a
// level before the cues moves them on, and a cue left out of DMX has no address to show.
TEST_F(ToolWindowsTest, GlobalCuesShowTheChannelsTheirEventsListenOn)
{
    VVariableList* globals = GetGlobalVariableList();
    const bool ownGlobals = globals == nullptr;
    if (ownGlobals) globals = CreateGlobalVariableList();
    ASSERT_NE(globals, nullptr);
    // Only the variables made here take part.
    for (VVariableSubList* g : globals->GroupList())
        for (VVariable* v : g->Variables()) v->IncludeInDMX.SetSilently(false);
    VVariableSubList* levels = globals->CreateSubList("Levels");
    VVariable* level = globals->AddVariableOfType(levels, VariableType_Float);
    ASSERT_NE(level, nullptr);
    level->VarSize.SetSilently(1);  // 16 bit: two channels
    VVariableSubList* cues = globals->CreateSubList("Cues");
    std::vector<VVariable*> made;
    for (const char* name : {"Go", "Skip", "Again"})
    {
        VVariable* v = globals->AddVariableOfType(cues, VariableType_Event);
        ASSERT_NE(v, nullptr);
        v->Name.SetText(name);
        v->AsCue.SetSilently(1);
        made.push_back(v);
    }
    made[1]->IncludeInDMX.SetSilently(false);
    GetTimelineToolWindowHooks().globalCueDmxBase = [] { return std::make_pair(1, 510); };
    // What the globals' DMX input gives each variable: base 1 x 512 + 510 - 1 = 1021.
    int32_t address = 1 * 512 + 510 - 1;
    globals->AssignDmxOffsets(address);
    ASSERT_EQ(made[0]->VarOffset, 1023);
    ASSERT_EQ(made[2]->VarOffset, 1024);

    const std::string text = Frame(DrawCueBrowser);
    std::vector<std::string> shown;
    for (size_t at = text.find("U:"); at != std::string::npos; at = text.find("U:", at + 1))
    {
        const size_t end = text.find_first_of(" \n}", text.find("C:", at));
        shown.push_back(text.substr(at, end - at));
    }
    auto join = [](const std::vector<std::string>& parts) {
        std::string all;
        for (const std::string& p : parts) all += "[" + p + "]";
        return all;
    };
    // Go at 1023 (universe 1, channel 512), Again at 1024 (universe 2, channel 1); Skip none.
    ASSERT_GE(shown.size(), 2u) << text;
    EXPECT_EQ(join(shown), "[U:1 | C:512][U:2 | C:1]") << text;

    if (ownGlobals) DestroyGlobalVariableList();
}

namespace
{
// The cells of the icon sheet a window drew, in drawing order: each quad's corner with the
// smallest uvs names its cell; -1 for a quad that is no cell of the sheet.
std::vector<int> SheetCellsDrawn(const ImDrawList& list)
{
    std::vector<int> cells;
    for (const ImDrawCmd& cmd : list.CmdBuffer)
    {
        if (cmd.TextureId != IconAtlasTexture) continue;
        for (unsigned i = cmd.IdxOffset; i + 5 < cmd.IdxOffset + cmd.ElemCount; i += 6)
        {
            ImVec2 lo(1e9f, 1e9f);
            for (unsigned k = 0; k < 6; ++k)
            {
                const ImVec2 uv = list.VtxBuffer[list.IdxBuffer[i + k]].uv;
                lo = ImVec2(std::min(lo.x, uv.x), std::min(lo.y, uv.y));
            }
            int found = -1;
            for (int index = 0; index <= 101 && found < 0; ++index)
            {
                ImVec2 uv0, uv1;
                IconUvPair(index, uv0, uv1);
                if (std::fabs(std::min(uv0.x, uv1.x) - lo.x) < 1e-4f && std::fabs(std::min(uv0.y, uv1.y) - lo.y) < 1e-4f)
                    found = index;
            }
            cells.push_back(found);
        }
    }
    return cells;
}
}  // namespace

namespace
{
// The centres of the sheet pictures a window drew at the given size, in drawing order.
std::vector<ImVec2> SheetPicturesOfSize(const ImDrawList& list, float size)
{
    std::vector<ImVec2> centres;
    for (const ImDrawCmd& cmd : list.CmdBuffer)
    {
        if (cmd.TextureId != IconAtlasTexture) continue;
        for (unsigned i = cmd.IdxOffset; i + 5 < cmd.IdxOffset + cmd.ElemCount; i += 6)
        {
            ImVec2 lo(1e9f, 1e9f), hi(-1e9f, -1e9f);
            for (unsigned k = 0; k < 6; ++k)
            {
                const ImVec2 p = list.VtxBuffer[list.IdxBuffer[i + k]].pos;
                lo = ImVec2(std::min(lo.x, p.x), std::min(lo.y, p.y));
                hi = ImVec2(std::max(hi.x, p.x), std::max(hi.y, p.y));
            }
            if (std::fabs(hi.x - lo.x - size) < 0.5f && std::fabs(hi.y - lo.y - size) < 0.5f)
                centres.emplace_back((lo.x + hi.x) / 2, (lo.y + hi.y) / 2);
        }
    }
    return centres;
}
}  // namespace

// The trigger button of a global cue fires that cue's event once per click and says so in the
// log; the other cue stays as it was.
TEST_F(ToolWindowsTest, TheTriggerButtonOfAGlobalCueFiresItAndLogsIt)
{
    const vxtest::NamedIconSheet sheet;
    for (VXSection* s : timeline->Sections.Items()) s->Cue.SetSilently(false);
    VVariableList* globals = GetGlobalVariableList();
    const bool ownGlobals = globals == nullptr;
    if (ownGlobals) globals = CreateGlobalVariableList();
    ASSERT_NE(globals, nullptr);
    VVariableSubList* cues = globals->CreateSubList("Cues");
    ASSERT_NE(cues, nullptr);
    std::vector<VXEventVariable*> events;
    for (const char* name : {"Go", "Again"})
    {
        auto* v = dynamic_cast<VXEventVariable*>(globals->AddVariableOfType(cues, VariableType_Event));
        ASSERT_NE(v, nullptr);
        v->Name.SetText(name);
        v->AsCue.SetSilently(1);
        events.push_back(v);
    }
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(-100, -100);
    Frame(DrawCueBrowser);
    const std::vector<ImVec2> buttons = SheetPicturesOfSize(*ImGui::FindWindowByName("Tool window")->DrawList, 20.0f);
    ASSERT_GE(buttons.size(), 2u);
    const ImVec2 again = buttons[buttons.size() - 1];
    const int32_t goBefore = events[0]->Counter(), againBefore = events[1]->Counter();

    for (int click = 1; click <= 2; ++click)
    {
        io.MousePos = again;
        Frame(DrawCueBrowser);
        io.MouseDown[0] = true;
        Frame(DrawCueBrowser);
        io.MouseDown[0] = false;
        Frame(DrawCueBrowser);
        EXPECT_EQ(events[1]->Counter(), (againBefore + click) % 256) << click;
    }
    EXPECT_EQ(events[0]->Counter(), goBefore);
    EXPECT_TRUE(log.Contains("Triggering \"Again\" manually"));
    EXPECT_FALSE(log.Contains("Triggering \"Go\" manually"));

    if (ownGlobals) DestroyGlobalVariableList();
}

// The index manager's tiles show whole pictures of the small sheet: an empty slot its dimmed
// index-source folder. (A large index read from the small sheet would show halves of two
// small pictures.)
TEST_F(ToolWindowsTest, IndexManagerTilesDrawWholeIconsOfTheSheet)
{
    const vxtest::NamedIconSheet sheet;
    manager->IndexCollectionType = 19;
    manager->IndexKind = 2;
    Frame([] { DrawAssetIndexManager(); });
    std::vector<int> icons, strays;
    for (int cell : SheetCellsDrawn(*ImGui::FindWindowByName("Tool window")->DrawList))
        (cell >= 0 ? icons : strays).push_back(cell);
    EXPECT_TRUE(strays.empty()) << strays.size() << " pictures that are no cell of the sheet";
    EXPECT_GT(std::count(icons.begin(), icons.end(), 12), 0) << "no empty slot shows the index-source folder";
}

// The settings button of the index manager (the first picture it draws, before the tiles)
// shows the settings cog, not the 3D-model cube of the objects and assets lists.
TEST_F(ToolWindowsTest, IndexManagerSettingsButtonShowsTheSettingsCog)
{
    const vxtest::NamedIconSheet sheet;
    manager->IndexCollectionType = 19;
    manager->IndexKind = 2;
    Frame([] { DrawAssetIndexManager(); });
    const std::vector<int> cells = SheetCellsDrawn(*ImGui::FindWindowByName("Tool window")->DrawList);
    ASSERT_FALSE(cells.empty());
    int count = 0;
    const IconGlyph* glyphs = IconGlyphTable(count);
    ASSERT_TRUE(cells.front() >= 0 && cells.front() < count) << cells.front();
    EXPECT_EQ(vxtest::IconFontGlyphName(glyphs[cells.front()].glyph), "cog") << "icon " << cells.front();
}

// A collection named with "##" is shown whole in the index manager's "Collection" combo.
TEST_F(ToolWindowsTest, IndexManagerShowsACollectionNameWhole)
{
    manager->IndexCollectionType = 19;
    manager->IndexKind = 2;
    const int row = IndexCollectionRow(19, 2);
    manager->IndexTable[static_cast<size_t>(row)][0] = "Songs ##A";
    manager->IndexManagerBank = 0;
    const std::string text = Frame([] { DrawAssetIndexManager(); });
    EXPECT_TRUE(Has(text, "0 Songs ##A [0:255]")) << text;
}

// A slot's holder whose name is longer than the tile shows its first twelve bytes and "...", cut
// before a letter that does not fit whole.
TEST_F(ToolWindowsTest, IndexManagerTilesCutALongHolderNameBeforeALetter)
{
    manager->IndexCollectionType = 19;
    manager->IndexKind = 2;
    timeline->Name.SetText(std::string(11, 'a') + "\xC3\xA9 wall");
    GetAssetIndexHooks().findByIndex = [this](int32_t index, int32_t, int32_t) -> VXObject* {
        return index == 0 ? timeline : nullptr;
    };
    const std::string text = Frame([] { DrawAssetIndexManager(); });
    GetAssetIndexHooks().findByIndex = nullptr;
    EXPECT_TRUE(Has(text, std::string(11, 'a') + "...")) << text;
    EXPECT_FALSE(Has(text, std::string(11, 'a') + "\xC3.")) << "half a letter";
}

// Dragging an occupied slot of the index manager onto another swaps the two objects' indices; onto
// itself nothing changes, onto an empty slot only the dragged object moves, and an empty slot
// drags nothing. An object dropped from elsewhere takes the slot only when the slot accepts it,
// and the slot's occupant takes the dropped object's old index.
TEST_F(ToolWindowsTest, IndexManagerSlotDragsAndDropsSwapIndices)
{
    manager->IndexCollectionType = 19;
    manager->IndexKind = 2;
    manager->IndexManagerBank = 1;
    std::map<VXObject*, int32_t> indices{{timeline, 256}, {group, 261}};
    AssetIndexHooks& hooks = GetAssetIndexHooks();
    const AssetIndexHooks saved = hooks;
    hooks.findByIndex = [&](int32_t index, int32_t, int32_t) -> VXObject* {
        for (const auto& [object, held] : indices)
            if (held == index) return object;
        return nullptr;
    };
    hooks.setIndex = [&](int32_t index, VXObject* object) { indices[object] = index; };
    hooks.indexOf = [&](VXObject* object) { return indices.count(object) ? indices[object] : -1; };
    ImGuiIO& io = ImGui::GetIO();
    auto draw = [&] { Frame([] { DrawAssetIndexManager(); }); };
    draw();
    ImGuiWindow* window = ImGui::FindWindowByName("Tool window");
    ASSERT_NE(window, nullptr);
    auto slotId = [&](int m) { return ImHashStr("btn", 0, ImHashData(&m, sizeof m, window->ID)); };
    const float left = window->Pos.x + ImGui::GetStyle().WindowPadding.x + 48.0f;
    ImVec2 first(0, 0);
    for (float y = window->Pos.y + 1.0f; y < window->Pos.y + 400.0f && first.y == 0.0f; y += 3.0f)
    {
        io.MousePos = ImVec2(left, y);
        draw();
        if (GImGui->HoveredId == slotId(0)) first = io.MousePos;
    }
    ASSERT_GT(first.y, 0.0f) << "slot 0 is under the pointer somewhere";
    const ImVec2 sixth(first.x + 5.0f * 108.0f, first.y);
    auto dragTo = [&](ImVec2 from, ImVec2 to) {
        io.MousePos = from;
        draw();
        io.MouseDown[0] = true;
        draw();
        io.MousePos = ImVec2((from.x + to.x) / 2, from.y + 2.0f);
        draw();
        io.MousePos = to;
        draw();
        io.MouseDown[0] = false;
        draw();
        draw();
    };
    dragTo(first, sixth);
    EXPECT_EQ(indices[timeline], 261);
    EXPECT_EQ(indices[group], 256);

    dragTo(sixth, sixth);
    EXPECT_EQ(indices[timeline], 261) << "a slot dropped on itself keeps its object";
    EXPECT_EQ(indices[group], 256);

    // Onto an empty slot: only the dragged object moves.
    const ImVec2 third(first.x + 2.0f * 108.0f, first.y);
    dragTo(sixth, third);
    EXPECT_EQ(indices[timeline], 258);
    EXPECT_EQ(indices[group], 256);

    // An empty slot is not dragged: nothing moves onto the occupied one.
    const ImVec2 fourth(first.x + 3.0f * 108.0f, first.y);
    dragTo(fourth, first);
    EXPECT_EQ(indices[timeline], 258);
    EXPECT_EQ(indices[group], 256);

    // An object dragged in from elsewhere: refused, nothing changes; accepted onto an occupied
    // slot, the occupant takes the dropped object's old index.
    bool accept = false;
    hooks.accepts = [&](VXObject*, int32_t, int32_t) { return accept; };
    DragDropState().payload = timeline;
    const ImVec2 outside(window->Pos.x + window->Size.x + 20.0f, first.y);
    dragTo(outside, first);
    EXPECT_EQ(indices[timeline], 258) << "a refused drop";
    EXPECT_EQ(indices[group], 256);
    accept = true;
    dragTo(outside, first);
    EXPECT_EQ(indices[timeline], 256);
    EXPECT_EQ(indices[group], 258);
    DragDropState().payload = nullptr;
    hooks = saved;
}

TEST_F(ToolWindowsTest, PropertiesShowTheTimelineOneElementOrTheSelectionCount)
{
    std::string text = Frame(DrawTimelinePropertiesWindow);
    EXPECT_TRUE(Has(text, "Speed multiplier")) << text;
    EXPECT_TRUE(Has(text, "Group: Show")) << text;
    EXPECT_TRUE(Has(text, "Export GDTF (Beta)")) << text;
    EXPECT_FALSE(Has(text, "Overlapping address")) << text;
    timeline->DMX_Prev.SetSilently({175, 215});
    timeline->DMX_Next.SetSilently({210, 255});
    text = Frame(DrawTimelinePropertiesWindow);
    EXPECT_TRUE(Has(text, "Overlapping address")) << text;

    VXSection* a = timeline->Sections.Items()[0];
    VXSection* b = timeline->CreateSectionAt(700.0f);
    timeline->Sections.PushBack(b);
    timeline->SelectElement(a);
    text = Frame(DrawTimelinePropertiesWindow);
    EXPECT_FALSE(Has(text, "Speed multiplier")) << text;
    timeline->SelectElement(b);
    text = Frame(DrawTimelinePropertiesWindow);
    // Two sections: the shared options, "Fade in [s]" among them.
    EXPECT_TRUE(Has(text, "Multi-object edit")) << text;
    EXPECT_TRUE(Has(text, "Fade in [s]")) << text;
    EXPECT_TRUE(Has(text, "2 elements selected.")) << text;
}
} // namespace
