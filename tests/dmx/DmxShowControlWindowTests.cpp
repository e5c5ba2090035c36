// The "Control by DMX" window and the timecode part of the DMX in window, in real Dear ImGui
// frames with synthetic mouse input and rendered in process: the check boxes show and hide
// the start channels, the steppers stay within 1..512, a recent sender becomes an input with
// one click and an input goes with another. Pictures of both are kept beside the test program
// (screenshots/).
#include "dmx/DmxShowTestKit.h"

#include "dmx/DmxControlOverlay.h"
#include "dmx/DmxControlWindow.h"
#include "dmx/DmxTimecodeInputs.h"
#include "platform_app/EglHeadlessContext.h"
#include "platform_app/WindowImagePng.h"
#include "render/shaders/DefaultTextures.h"
#include "support/ImGuiOffscreen.h"
#include "ui/TooltipText.h"
#include "ui/VWindowBase.h"
#include "ui/UiTestKit.h"

#include <backends/imgui_impl_opengl3.h>
#include <epoxy/gl.h>
#include <imgui_internal.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <functional>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using dmxshowtest::DmxShowTest;

namespace
{
constexpr float kWidth = 980, kHeight = 330;

class DmxShowControlWindowTest : public DmxShowTest
{
protected:
    void SetUp() override
    {
        DmxShowTest::SetUp();
        CreateHeadlessUiContext();
    }
    void TearDown() override
    {
        ImGui::DestroyContext();
        DmxShowTest::TearDown();
    }
    void Frame()
    {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(10, 10));
        ImGui::SetNextWindowSize(ImVec2(kWidth, kHeight));
        ImGui::Begin(title, nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse);
        body();
        ImGui::End();
        ImGui::Render();
    }
    ImGuiWindow* Window() { return ImGui::FindWindowByName(title); }
    // Moves the mouse over the window until the item with this id is hovered; false when none is.
    bool HoverItem(ImGuiID id, float step = 3.0f)
    {
        ImGuiWindow* w = Window();
        for (float y = w->Pos.y; y < w->Pos.y + w->Size.y; y += step)
            for (float x = w->Pos.x + 4.0f; x < w->Pos.x + w->Size.x; x += 24.0f)
            {
                ImGui::GetIO().MousePos = ImVec2(x, y);
                Frame();
                if (GImGui->HoveredId == id) return true;
            }
        return false;
    }
    void Click()
    {
        ImGui::GetIO().MouseDown[0] = true;
        Frame();
        ImGui::GetIO().MouseDown[0] = false;
        Frame();
    }
    bool ClickItem(ImGuiID id)
    {
        if (!HoverItem(id)) return false;
        Click();
        return true;
    }
    ImGuiID Id(const char* label) { return Window()->GetID(label); }
    static ImGuiID StepButton(ImGuiID stepper, bool plus) { return ImHashStr(plus ? "+" : "-", 0, stepper); }
    // Clicks down the last column of a table until `done` holds; false when it never does.
    bool ClickInLastColumn(const char* table, const std::function<bool()>& done)
    {
        ImGuiTable* t = ImGui::TableFindByID(Id(table));
        if (!t) return false;
        const ImGuiTableColumn& c = t->Columns[t->ColumnsCount - 1];
        const ImRect rect = t->OuterRect;
        for (float y = rect.Min.y; y < rect.Max.y; y += 2.0f)
        {
            ImGui::GetIO().MousePos = ImVec2((c.MinX + c.MaxX) * 0.5f, y);
            Frame();
            if (GImGui->HoveredId == 0) continue;
            Click();
            if (done()) return true;
        }
        return false;
    }
    // A few frames drawn by Dear ImGui's GL back end into a picture kept under the build folder.
    fs::path Picture(const char* name)
    {
        vxapp::EglHeadlessContext gl;
        EXPECT_TRUE(gl.Create(vxapp::RendererOptions{}));
        // The program's icon atlas, so that the icon buttons show as they do there.
        CreateDefaultTextures();
        if (const GlTextureRef& atlas = DefaultTextures().IconAtlasTexture)
            IconAtlasTexture = reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(atlas->GetId()));
        const int w = int(kWidth) + 20, h = int(kHeight) + 20;
        vxapp::WindowImage image;
        {
            vxtest::ImGuiOffscreen target(w, h);
            ImGui::GetIO().DisplaySize = ImVec2(float(w), float(h));
            EXPECT_TRUE(target.Ready());
            ImGui::GetIO().MousePos = ImVec2(-100, -100);
            for (int i = 0; i < 3; ++i)
            {
                target.NewFrame();
                Frame();
            }
            image = target.Draw();
        }
        IconAtlasTexture = nullptr;
        ReleaseDefaultTextures();
        const fs::path folder = fs::read_symlink("/proc/self/exe").parent_path() / "screenshots";
        fs::create_directories(folder);
        const fs::path png = folder / name;
        EXPECT_TRUE(vxapp::WriteWindowImagePng(png, image));
        // Something besides the clear colour was drawn: the window and its text.
        int lit = 0;
        for (std::size_t i = 0; i < image.rgba.size(); i += 4) lit += image.rgba[i] > 100;
        EXPECT_GT(lit, 200);
        return png;
    }

    const char* title = "Control by DMX";
    std::function<void()> body;
};
}  // namespace

TEST_F(DmxShowControlWindowTest, CheckBoxesShowTheStartChannelsAndSteppersStayInRange)
{
    vxdmx::DmxControlChannels& c = dmx->Control();
    body = [this] { vxdmx::DrawControlByDmxPanel(*dmx); };
    Frame();
    // Off, the start channels are not offered.
    EXPECT_FALSE(HoverItem(Id("Master control")));
    ASSERT_TRUE(ClickItem(Id("Enable Master control")));
    EXPECT_TRUE(c.cmdEnable);
    ASSERT_TRUE(ClickItem(StepButton(Id("Master control"), true)));
    EXPECT_EQ(c.cmd, 2);
    // The universe cannot go below 1.
    ASSERT_TRUE(ClickItem(StepButton(Id("Universe##dmxcontrol"), false)));
    EXPECT_EQ(c.universe, 1);
    ASSERT_TRUE(ClickItem(StepButton(Id("Universe##dmxcontrol"), true)));
    EXPECT_EQ(c.universe, 2);
    ASSERT_TRUE(ClickItem(Id("Control output fades")));
    ASSERT_TRUE(ClickItem(Id("Control global variables")));
    EXPECT_TRUE(c.outputfadeEnable);
    EXPECT_TRUE(c.globalsEnable);
    c.globals = 512;
    ASSERT_TRUE(ClickItem(StepButton(Id("Global variables"), true)));
    EXPECT_EQ(c.globals, 512);
    // What the window set is what the desk's levels are read with.
    std::vector<uint8_t> levels(512, 0);
    levels[1] = 255;
    dmx->Universes().WriteIn(2, levels.data(), levels.size());
    dmx->ApplyDmxControl();
    EXPECT_FLOAT_EQ(outputs->MasterOpacity.current, 1.0f);
    // Each click was one undo step: the last two undone are the two check boxes.
    ASSERT_TRUE(Undo());
    EXPECT_FALSE(c.globalsEnable);
    ASSERT_TRUE(Undo());
    EXPECT_FALSE(c.outputfadeEnable);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(c.universe, 1);
    ASSERT_TRUE(Redo());
    EXPECT_EQ(c.universe, 2);
    const fs::path png = Picture("control-by-dmx.png");
    std::printf("picture: %s\n", png.c_str());
}

TEST_F(DmxShowControlWindowTest, ARecentSenderBecomesAnInputAndAnInputGoes)
{
    title = "DMX in";
    vxdmx::DmxTimecodeInputs& inputs = dmx->TimecodeInputs();
    body = [this] { vxdmx::DrawDmxTimecodeInputs(*dmx); };
    vxdmx::DMXTimecodeContainer* desk = vxdmx::CreateDMXTimecodeContainer(AllocateObjectId(nullptr));
    desk->Address = "10.0.0.5";
    desk->Name.SetText("Desk");
    desk->Offset.SetSilently(timecodeHMSF{0, 0, 10, 0});
    desk->OffsetNegative.SetSilently(true);
    inputs.Timecodes.Items().push_back(desk);
    const auto packet = [&](const char* sender, int seconds, int type) {
        std::vector<uint8_t> p(19, 0);
        p[15] = uint8_t(seconds);
        p[18] = uint8_t(type);
        inputs.OnArtTimeCode(p.data(), p.size(), sender, 0);
    };
    packet("10.0.0.5", 5, 1);
    packet("10.0.0.9", 0, 3);
    packet("10.0.0.9", 7, 3);
    Frame();
    Frame();
    const fs::path png = Picture("dmx-timecode-inputs.png");
    std::printf("picture: %s\n", png.c_str());
    EXPECT_EQ(desk->Received().negative, true);

    ASSERT_TRUE(ClickInLastColumn("wild_timecodes", [&] { return inputs.Timecodes.Size() == 2; }));
    ASSERT_EQ(inputs.Timecodes.Size(), 2u);
    EXPECT_EQ(inputs.Timecodes.Items()[1]->Address, "10.0.0.9");
    EXPECT_STREQ(inputs.Timecodes.Items()[1]->Name.Text(), "10.0.0.9 (Art-Net TC)");
    EXPECT_EQ(inputs.Timecodes.Items()[1]->TimecodeType(), 3);
    EXPECT_TRUE(inputs.recent.empty());
    Frame();
    ASSERT_TRUE(ClickInLastColumn("solid_timecodes", [&] { return inputs.Timecodes.Size() == 1; }));
    EXPECT_EQ(inputs.Timecodes.Items()[0]->Address, "10.0.0.9");
    // Both edits are undo steps.
    ASSERT_TRUE(Undo());
    EXPECT_EQ(inputs.Timecodes.Size(), 2u);
}

// The grid's marks: a run past channel 512 shows its spill in the next universe; the hovered
// mark returns its channel and the tooltip names what the channel drives.
TEST_F(DmxShowControlWindowTest, TheOverlayMarksControlledChannelsAndNamesThem)
{
    title = "DMX in";
    vxdmx::DmxControlChannels& c = dmx->Control();
    c.universe = 1;
    c.cmdEnable = true;
    c.cmd = 512;
    VXTimelineGroup* group = AddGroup("Group");
    VXTimeline* t = AddTimeline(group, "Show");
    t->DMX_U.SetSilently(2);
    t->DMX_C.SetSilently(3);
    t->DMX_Enables.SetSilently(1);
    vxdmx::DmxGridGeometry grid;
    grid.columns = 64;
    grid.cell = ImVec2(12, 12);
    grid.spacing = 2;
    int hovered = -2;
    body = [&] {
        grid.origin = ImGui::GetCursorScreenPos();
        // The universe grid's cells, as boxes, under the marks.
        for (int i = 0; i < 512; ++i)
        {
            const ImVec2 at(grid.origin.x + (i % grid.columns) * 14, grid.origin.y + (i / grid.columns) * 14);
            ImGui::GetWindowDrawList()->AddRectFilled(at, ImVec2(at.x + 12, at.y + 12), IM_COL32(40, 40, 44, 255));
        }
        vxdmx::DrawDmxControlOverlay(ImGui::GetWindowDrawList(), grid, *dmx);
        hovered = vxdmx::HighlightDmxChannelRun(40, 500, 1, IM_COL32(255, 0, 0, 255), nullptr, grid, false);
    };
    auto cellCentre = [&](int channel) {
        const int i = channel - 1;
        return ImVec2(grid.origin.x + (i % grid.columns) * 14 + 6, grid.origin.y + (i / grid.columns) * 14 + 6);
    };
    auto tooltip = [&]() -> std::string {
        for (ImGuiWindow* w : GImGui->Windows)
            if (w->Active && (w->Flags & ImGuiWindowFlags_Tooltip)) return w->Name;
        return "";
    };
    // Universe 1 shown: the run 500..539 covers 500..512; channel 512 is the master fade.
    grid.viewedUniverse = 1;
    Frame();
    ImGui::GetIO().MousePos = cellCentre(512);
    Frame();
    Frame();
    EXPECT_EQ(hovered, 512);
    EXPECT_NE(tooltip(), "");
    ImGui::GetIO().MousePos = cellCentre(499);
    Frame();
    EXPECT_EQ(hovered, -1);
    // Universe 2 shown: the spill is channels 1..27, the master volume is channel 1 and the
    // timeline's play state channel 3.
    grid.viewedUniverse = 2;
    ImGui::GetIO().MousePos = cellCentre(27);
    Frame();
    EXPECT_EQ(hovered, 27);
    ImGui::GetIO().MousePos = cellCentre(28);
    Frame();
    EXPECT_EQ(hovered, -1);
    const fs::path png = Picture("dmx-control-overlay.png");
    std::printf("picture: %s\n", png.c_str());
}

// The tooltip over a marked channel says which function reads it: the controller's own, a video
// output's fade by the output's name, a global variable by its name (a wide one over each of
// its channels), a group's or a timeline's property. A cue offset of -1 marks nothing.
TEST_F(DmxShowControlWindowTest, TheOverlaysTooltipNamesWhatReadsTheChannel)
{
    title = "DMX in";
    vxdmx::DmxControlChannels& c = dmx->Control();
    c.universe = 1;
    c.cmdEnable = true;
    c.cmd = 10;
    c.outputfadeEnable = true;
    c.outputfade = 20;
    for (const char* name : {"Left wall", "Right wall"})
        outputs->AddVideoOutput(640, 360)->Name.SetText(name);
    c.globalsEnable = true;
    c.globals = 30;
    VVariableList* list = GetGlobalVariableList();
    for (const auto& [name, size] : {std::pair<const char*, int>{"Dimmer", 1}, {"Pan", 0}})
    {
        VVariable* v = list->AddVariableOfType(list->GroupList()[0], VariableType_Integer);
        v->Name.SetText(name);
        v->VarSize.SetSilently(size);  // 16 and 8 bits: two channels, then one
        v->IncludeInDMX.SetSilently(true);
    }
    VXTimelineGroup* group = AddGroup("Stage");
    group->DMXU.SetSilently(1);
    group->DMXC.SetSilently(100);
    VXTimeline* t = AddTimeline(group, "Show");
    t->DMX_U.SetSilently(1);
    t->DMX_C.SetSilently(200);
    t->DMX_CueY.SetSilently(-1);

    vxdmx::DmxGridGeometry grid;
    grid.columns = 64;
    grid.cell = ImVec2(12, 12);
    grid.spacing = 2;
    grid.viewedUniverse = 1;
    body = [&] {
        grid.origin = ImGui::GetCursorScreenPos();
        vxdmx::DrawDmxControlOverlay(ImGui::GetWindowDrawList(), grid, *dmx);
    };
    auto cellCentre = [&](int channel) {
        const int i = channel - 1;
        return ImVec2(grid.origin.x + (i % grid.columns) * 14 + 6, grid.origin.y + (i / grid.columns) * 14 + 6);
    };
    struct Case
    {
        int channel;
        std::vector<const char*> lines;  // none: no tooltip
    };
    const Case cases[] = {
        {10, {"Channel: 10", "Master control", "Master fade"}},
        {11, {"Channel: 11", "Master control", "Master volume"}},
        {20, {"Channel: 20", "Video output fade", "Left wall fade"}},
        {21, {"Channel: 21", "Video output fade", "Right wall fade"}},
        {22, {}},
        {30, {"Channel: 30", "Global variables", "Variable: Dimmer"}},
        {31, {"Channel: 31", "Global variables", "Variable: Dimmer"}},
        {32, {"Channel: 32", "Global variables", "Variable: Pan"}},
        {33, {}},
        {100, {"Channel: 100", "Group: Stage", "Property: Play state"}},
        {101, {"Channel: 101", "Group: Stage", "Property: Engaged"}},
        {200, {"Channel: 200", "Timeline: Show", "Property: Play state"}},
        {201, {"Channel: 201", "Timeline: Show", "Property: Master fade"}},
        {202, {"Channel: 202", "Timeline: Show", "Property: Master volume"}},
        {203, {"Channel: 203", "Timeline: Show", "Property: Engaged"}},
        {204, {"Channel: 204", "Timeline: Show", "Property: CueX"}},
        {205, {}},  // cue Y has no channel
        {206, {"Channel: 206", "Timeline: Show", "Property: CueZ"}},
    };
    Frame();
    for (const Case& k : cases)
    {
        ImGui::GetIO().MousePos = cellCentre(k.channel);
        Frame();
        Frame();
        const std::string text = LastTooltipText();
        if (k.lines.empty())
        {
            EXPECT_EQ(text, "") << "channel " << k.channel;
            continue;
        }
        std::string expected;
        for (const char* line : k.lines) expected += std::string(expected.empty() ? "" : "\n") + line;
        EXPECT_EQ(text, expected) << "channel " << k.channel;
    }
}

namespace
{
// A name that fills the input's 31 bytes (as a project file may give it): an edit given up with
// Escape gives it back whole.
TEST_F(DmxShowControlWindowTest, AnInputNameFillingItsFieldSurvivesAnEditGivenUpWithEscape)
{
    title = "DMX in";
    vxdmx::DmxTimecodeInputs& inputs = dmx->TimecodeInputs();
    body = [this] { vxdmx::DrawDmxTimecodeInputs(*dmx); };
    vxdmx::DMXTimecodeContainer* desk = vxdmx::CreateDMXTimecodeContainer(AllocateObjectId(nullptr));
    desk->Address = "10.0.0.5";
    const std::string full = std::string(30, 'n') + "Z";
    desk->Name.SetText(full);
    ASSERT_EQ(std::string(desk->Name.Text()), full);
    inputs.Timecodes.Items().push_back(desk);
    Frame();
    Frame();
    ImGuiTable* t = ImGui::TableFindByID(Id("solid_timecodes"));
    ASSERT_NE(t, nullptr);
    const ImGuiTableColumn& c = t->Columns[0];
    bool editing = false;
    for (float y = t->OuterRect.Min.y; y < t->OuterRect.Max.y && !editing; y += 2.0f)
    {
        ImGui::GetIO().MousePos = ImVec2((c.MinX + c.MaxX) * 0.5f, y);
        Frame();
        if (GImGui->HoveredId == 0) continue;
        Click();
        editing = GImGui->ActiveId != 0 && ImGui::GetInputTextState(GImGui->ActiveId) != nullptr;
    }
    ASSERT_TRUE(editing) << "the name field took the click";
    ImGuiIO& io = ImGui::GetIO();
    io.KeysDown[8] = true;  // Backspace
    Frame();
    io.KeysDown[8] = false;
    Frame();
    ASSERT_LT(std::strlen(desk->Name.Text()), full.size()) << "the Backspace reached the field";
    io.KeysDown[UiKey_Escape] = true;
    Frame();
    io.KeysDown[UiKey_Escape] = false;
    Frame();
    Frame();
    EXPECT_EQ(std::string(desk->Name.Text()), full);
}
}  // namespace
