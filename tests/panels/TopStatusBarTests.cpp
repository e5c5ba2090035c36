// The top status bar in real frames over a real output controller and undo history: the text
// and colour of each item, items dropping out of a narrow bar from the left, the windows its
// buttons open, the volume, fade and control popups (a drag is one undo step; the fade
// buttons fade here and tell the peers), the log button and the project button.
#include "MenuBarPanelsTestKit.h"
#include "outputs/VideoOutputTestKit.h"

#include "ui/CapturedLog.h"
#include "ui/ImGuiTextCapture.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/util/AppHooks.h"
#include "core/util/ClusterLink.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineEntry.h"
#include "stage/outputs/OutputsRegistration.h"
#include "stage/outputs/VideoOutput.h"
#include "stage/outputs/VideoOutputController.h"
#include "platform_app/EglHeadlessContext.h"
#include "support/GlObjectWorld.h"

#include <algorithm>
#include <memory>

namespace
{
using menubartest::MenuBarTest;

// The local machine entry as the cluster list holds it.
class Machine : public MachineEntry
{
public:
    int32_t NodeRole() const override { return role; }
    const std::string& MachineName() const override { return name; }
    std::string GroupName() const override { return name; }
    std::string Name() const override { return name; }
    const std::string& DataAddr() const override { return address; }
    int32_t DataConnectionState() const override { return 0; }
    bool PlayStateEditing() const override { return false; }
    bool ObjectCountDiffers(uint32_t) const override { return false; }
    int32_t role = MachineRole_Primary;
    std::string name = "stage-left", address = "127.0.0.1";
};

class TopStatusBarTest : public MenuBarTest
{
protected:
    void SetUp() override
    {
        MenuBarTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(vxtest::OpenGlObjectWorld(gl));
        undo = std::make_unique<UndoController>();
        SetUndoController(undo.get());
        RegisterOutputClasses();
        GetVideoOutputControllerHooks().nowSeconds = [this] { return now; };
        controller = CreateVideoOutputController(nullptr);
        TopStatusBarLinks& links = GetTopStatusBarLinks();
        links.framesPerSecond = [this] { return fps; };
        links.loopMilliseconds = [this] { return loopMs; };
        links.projectFrameRate = [] { return 60.0f; };
        links.gpuMemoryPercent = [this](float& percent) {
            percent = gpu;
            return gpu >= 0.0f;
        };
        links.showClock = [this] { return clock; };
        links.vsyncText = [this]() -> std::string& { return vsync; };
        links.vsyncTextWidth = [this]() -> float& { return vsyncWidth; };
        links.projectName = [this] { return project; };
        links.projectPath = [this] { return projectPath; };
        links.unsavedEdits = [this] { return unsaved; };
        MachineEntryList().insert(MachineEntryList().begin(), &machine);
        DefaultClusterLink().sent.clear();
    }
    void TearDown() override
    {
        LetOutputWindowsGo();
        auto& machines = MachineEntryList();
        machines.erase(std::remove(machines.begin(), machines.end(), &machine), machines.end());
        DefaultClusterLink().enabled = false;
        DefaultClusterLink().sent.clear();
        GetAppHooks().localMachineColour = nullptr;
        GetTopStatusBarLinks() = TopStatusBarLinks{};
        LockCursorToApp() = false;
        DestroyVideoOutputController();
        GetVideoOutputControllerHooks() = VideoOutputControllerHooks{};
        UnregisterOutputClasses();
        ReleaseAllObjects();
        SetUndoController(nullptr);
        MenuBarTest::TearDown();
    }
    // Presses on the drag at `at`, moves right by dx over a few frames and lets go.
    void DragRight(ImVec2 at, float dx)
    {
        ImGuiIO& io = ImGui::GetIO();
        MouseTo(at);
        Frame();
        io.MouseDown[0] = true;
        Frame();
        for (int i = 1; i <= 4; ++i)
        {
            MouseTo(ImVec2(at.x + dx * static_cast<float>(i) / 4.0f, at.y));
            Frame();
        }
        io.MouseDown[0] = false;
        Frame();
    }
    void OpenStatusPopup(const char* item, const char* popup)
    {
        Frame();
        ImVec2 at;
        ASSERT_TRUE(StatusItem(item, at)) << item;
        Click(at);
        ASSERT_TRUE(PopupOpen(popup)) << popup;
    }

    // The main window and two 64 x 32 output windows of this machine, all open, with the GL
    // context current again; the output windows go before their host, whatever ends the test.
    void OpenTwoOutputWindows()
    {
        windows = std::make_unique<vxtest::HeadlessOutputHost>();
        ASSERT_TRUE(windows->OpenMain());
        controller->Environment.host = windows.get();
        for (int i = 0; i < 2; ++i)
        {
            VideoOutput* output = CreateVideoOutput(AllocateObjectId(), &controller->Environment, {64, 32});
            output->Owner.SetSilently(&machine);
            output->RequestOpenWindow = true;
            output->ServeWindowRequests();
            ASSERT_TRUE(output->HasWindow());
            controller->Outputs.push_back(output);
        }
        ASSERT_TRUE(gl.MakeCurrent());
    }
    void LetOutputWindowsGo()
    {
        if (!windows) return;
        for (VideoOutput* output : controller->Outputs)
        {
            output->CloseWindow(true);
            output->ReleaseWindow();
        }
        controller->Environment.host = nullptr;
        windows.reset();
    }

    vxapp::EglHeadlessContext gl;
    std::unique_ptr<vxtest::HeadlessOutputHost> windows;
    std::unique_ptr<UndoController> undo;
    VideoOutputController* controller = nullptr;
    double now = 0.0;
    float fps = 59.6f, loopMs = 16.666f, gpu = -1.0f;
    bool clock = true, unsaved = false;
    std::string vsync = " VSync=OFF ", project;
    float vsyncWidth = -1.0f;
    std::filesystem::path projectPath;
    Machine machine;
    CapturedLog log;
};

TEST_F(TopStatusBarTest, EachItemReadsWhatItShows)
{
    TopStatusBarLabels labels = CurrentTopStatusBarLabels();
    EXPECT_EQ(labels.stats, "60 FPS @ 16.67 ms###stats");
    EXPECT_EQ(labels.gpu, "NA##top.vram");
    EXPECT_EQ(labels.ctrl, "CTRL##top.ctrl");
    EXPECT_EQ(labels.volume, "100%##top.vol");
    EXPECT_EQ(labels.fade, "100%##top.op");
    ASSERT_EQ(labels.clock.size(), std::string("  12:34:56 PM  ").size()) << labels.clock;
    EXPECT_EQ(labels.clock.substr(0, 2), "  ");
    EXPECT_EQ(labels.clock[4], ':');
    EXPECT_EQ(labels.vsync, " VSync=OFF ");
    EXPECT_EQ(labels.project, "Untitled");
    EXPECT_EQ(labels.machine, "");  // the cluster is off

    gpu = 45.9f;
    controller->MasterVolume.SetSilently(0.504f);
    controller->MasterOpacity.SetSilently(0.125f);
    clock = false;
    project = "Gala";
    unsaved = true;
    LogMessage("Test", LogLevel_Warning, "disk a##b nearly full");
    DefaultClusterLink().enabled = true;
    machine.role = MachineRole_Secondary;
    labels = CurrentTopStatusBarLabels();
    EXPECT_EQ(labels.gpu, "45%##top.vram");
    EXPECT_EQ(labels.volume, "50%##top.vol");
    EXPECT_EQ(labels.fade, "13%##top.op");
    EXPECT_EQ(labels.clock, "");
    EXPECT_EQ(labels.project, "Gala*");
    EXPECT_EQ(labels.machine, "stage-left (127.0.0.1) (S)");
    // The whole message is shown, also what follows a "##".
    EXPECT_EQ(labels.log.rfind("Log: ", 0), 0u) << labels.log;
    EXPECT_NE(labels.log.find("disk a##b nearly full"), std::string::npos) << labels.log;
    // Long texts are cut: the log label to 267 bytes, the machine label to 47.
    LogMessage("Test", LogLevel_Info, "%s", std::string(400, 'x').c_str());
    machine.name = std::string(60, 'm');
    labels = CurrentTopStatusBarLabels();
    EXPECT_LE(labels.log.size(), 267u);
    EXPECT_EQ(labels.log.substr(0, 8), "Log: xxx");
    EXPECT_EQ(labels.machine.size(), 47u);
}

TEST_F(TopStatusBarTest, ColoursFollowTheirFigures)
{
    struct FpsCase
    {
        float fps;
        int colour;
    };
    for (const FpsCase& c : {FpsCase{60.0f, 3}, FpsCase{40.5f, 3}, FpsCase{39.0f, 13}, FpsCase{20.5f, 13},
                             FpsCase{19.0f, 14}, FpsCase{0.0f, 14}})
        EXPECT_EQ(FrameRateColourIndex(c.fps, 60.0f), c.colour) << c.fps;
    struct GpuCase
    {
        float fraction;
        int colour;
    };
    for (const GpuCase& c : {GpuCase{0.01f, 3}, GpuCase{0.32f, 3}, GpuCase{0.33f, 13}, GpuCase{0.66f, 13},
                             GpuCase{0.67f, 14}, GpuCase{1.0f, 14}})
        EXPECT_EQ(GpuMemoryColourIndex(c.fraction), c.colour) << c.fraction;
    EXPECT_TRUE(MachineColourWantsBlackText({1.0f, 1.0f, 0.0f}));   // yellow
    EXPECT_FALSE(MachineColourWantsBlackText({0.0f, 0.0f, 1.0f}));  // blue
    EXPECT_FALSE(MachineColourWantsBlackText({0.5f, 0.5f, 0.5f}));  // 127.5 is not above 128
}

// The colours the last rendered frame filled inside a status item's place.
static std::vector<ImU32> ColoursDrawnIn(const PlacedStatusItem& item)
{
    std::vector<ImU32> colours;
    const ImDrawData* data = ImGui::GetDrawData();
    if (!data) return colours;
    for (int l = 0; l < data->CmdListsCount; ++l)
        for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
            if (v.pos.x >= item.min.x && v.pos.x <= item.max.x && v.pos.y >= item.min.y && v.pos.y <= item.max.y &&
                std::find(colours.begin(), colours.end(), v.col) == colours.end())
                colours.push_back(v.col);
    return colours;
}

TEST_F(TopStatusBarTest, TheGpuButtonTurnsAmberAtAThirdAndRedAtTwoThirdsOfTheMemoryInUse)
{
    ImGui::GetIO().DisplaySize = ImVec2(1600, 900);
    MouseTo(ImVec2(10.0f, 800.0f));
    struct Case
    {
        float percent;  // below 0: no GPU statistics
        int colour;
    };
    const int colours[] = {3, 13, 14};
    for (const Case& c : {Case{32.0f, 3}, Case{33.0f, 13}, Case{50.0f, 13}, Case{66.0f, 13}, Case{67.0f, 14},
                          Case{100.0f, 14}, Case{-1.0f, 3}})
    {
        gpu = c.percent;
        Frames(2);
        const PlacedStatusItem* item = nullptr;
        for (const PlacedStatusItem& placed : PlacedTopStatusBarItems())
            if (placed.name == "gpu") item = &placed;
        ASSERT_NE(item, nullptr);
        const std::vector<ImU32> drawn = ColoursDrawnIn(*item);
        for (int colour : colours)
        {
            const bool found = std::find(drawn.begin(), drawn.end(), ImGui::GetColorU32(UiPalette.floats[colour])) !=
                               drawn.end();
            EXPECT_EQ(found, colour == c.colour) << c.percent << "% palette colour " << colour;
        }
    }
}

TEST_F(TopStatusBarTest, ANarrowBarLeavesItemsOutFromTheLeft)
{
    DefaultClusterLink().enabled = true;
    const std::vector<std::string> order = {"stats", "gpu",  "ctrl", "volume",  "fade",
                                            "clock", "vsync", "log", "project", "machine"};
    size_t previous = 0;
    for (float width : {170.0f, 220.0f, 260.0f, 320.0f, 480.0f, 700.0f, 1600.0f})
    {
        ImGui::GetIO().DisplaySize = ImVec2(width, 900);
        Frames(2);
        const std::vector<std::string> names = StatusItemNames();
        ASSERT_FALSE(names.empty()) << width;
        EXPECT_EQ(names.front(), "stats") << width;
        // In the bar's order with none left out between, and a wider bar never shows fewer.
        EXPECT_EQ(names, std::vector<std::string>(order.begin(), order.begin() + static_cast<long>(names.size())))
            << width;
        size_t at = 0;
        for (const std::string& name : names)
        {
            while (at < order.size() && order[at] != name) ++at;
            EXPECT_LT(at, order.size()) << name << " out of order at " << width;
        }
        EXPECT_GE(names.size(), previous) << width;
        previous = names.size();
        if (width == 170.0f)
        {
            EXPECT_EQ(names, std::vector<std::string>{"stats"});
        }
        if (width == 1600.0f)
        {
            EXPECT_EQ(names, order);
        }
    }
    // Right to left from the bar's right edge, one pixel apart.
    const std::vector<PlacedStatusItem>& items = PlacedTopStatusBarItems();
    EXPECT_FLOAT_EQ(items[0].max.x, 1600.0f - ImGui::GetStyle().WindowPadding.x);
    // At least 112 pixels wide, wider when the face needs it for the text.
    EXPECT_GE(items[0].max.x - items[0].min.x, 112.0f);
    for (size_t i = 1; i < items.size(); ++i) EXPECT_FLOAT_EQ(items[i - 1].min.x - items[i].max.x, 1.0f);
    // The VSync label was measured once, on its first draw.
    EXPECT_GT(vsyncWidth, 0.0f);
}

TEST_F(TopStatusBarTest, TheStatisticsAndLogButtonsOpenTheirWindows)
{
    Frame();
    ImVec2 stats, gpuButton;
    ASSERT_TRUE(StatusItem("stats", stats));
    ASSERT_TRUE(StatusItem("gpu", gpuButton));
    Click(stats);
    EXPECT_TRUE(RegistryEntry(Window_Performance)->window->open);
    RegistryEntry(Window_Performance)->window->open = false;
    Click(gpuButton);
    EXPECT_TRUE(RegistryEntry(Window_Performance)->window->open);

    LogMessage("Test", LogLevel_Error, "projector lost");
    ASSERT_EQ(GetLogger()->StatusColour(), 14);
    Frame();
    ImVec2 logButton;
    ASSERT_TRUE(StatusItem("log", logButton));
    // A right click takes the colour back without opening the log.
    Click(logButton, 1);
    EXPECT_EQ(GetLogger()->StatusColour(), 1);
    EXPECT_FALSE(RegistryEntry(Window_Logs)->window->open);
    LogMessage("Test", LogLevel_Warning, "projector late");
    ASSERT_EQ(GetLogger()->StatusColour(), 13);
    Frame();
    ASSERT_TRUE(StatusItem("log", logButton));
    Click(logButton);
    EXPECT_EQ(GetLogger()->StatusColour(), 1);
    EXPECT_TRUE(RegistryEntry(Window_Logs)->window->open);
}

TEST_F(TopStatusBarTest, TheVolumePopupDragsOneUndoStepAndFadesHereAndOnThePeers)
{
    OpenStatusPopup("volume", "ctrl_master_volume");
    undo->ClearHistory();
    ImVec2 drag;
    ASSERT_TRUE(FindItem(TopPopup(), "Master volume", drag));
    controller->MasterVolume.SetSilently(0.5f);
    DragRight(drag, -40.0f);
    EXPECT_LT(controller->MasterVolume.Value(), 0.5f);
    EXPECT_GE(controller->MasterVolume.Value(), 0.0f);
    EXPECT_EQ(undo->History().size(), 1u);
    EXPECT_TRUE(PopupOpen("ctrl_master_volume"));

    // The drag's undo record went to the peers as well; the fade buttons send their commands.
    DefaultClusterLink().sent.clear();
    ASSERT_TRUE(ClickItem(TopPopup(), "Fade up"));
    ASSERT_EQ(DefaultClusterLink().sent.size(), 1u);
    EXPECT_EQ(DefaultClusterLink().sent[0].command, 28);  // VolUP
    EXPECT_TRUE(controller->IsFadingVolume());
    now += 5.0;
    controller->UpdateOutputWindows();
    EXPECT_FLOAT_EQ(controller->MasterVolume.Value(), 1.0f);
    ASSERT_TRUE(ClickItem(TopPopup(), "Fade down"));
    ASSERT_EQ(DefaultClusterLink().sent.size(), 2u);
    EXPECT_EQ(DefaultClusterLink().sent[1].command, 29);  // VolDOWN
    EXPECT_TRUE(controller->IsFadingVolume());
    Press(UiKey_Escape);
    EXPECT_FALSE(PopupOpen("ctrl_master_volume"));
}

TEST_F(TopStatusBarTest, TheFadePopupDragsAnOutputsFadeAndFadesTheMaster)
{
    VideoOutput* first = controller->AddVideoOutput(64, 64);
    VideoOutput* second = controller->AddVideoOutput(64, 64);
    ASSERT_TRUE(first && second);
    first->Fade.SetSilently(1.0f);
    OpenStatusPopup("fade", "ctrl_master_fade");
    undo->ClearHistory();
    // The output drags stand under each output's id, the outputs' names beside them.
    ImGuiWindow* popup = TopPopup();
    ASSERT_TRUE(popup);
    const ImGuiID seed = ImHashData(&first, sizeof(first), popup->ID);
    ImVec2 drag;
    bool found = false;
    for (float y = popup->Pos.y + 1.0f; y < popup->Pos.y + popup->Size.y && !found; y += 2.0f)
    {
        MouseTo(ImVec2(popup->Pos.x + popup->Size.x * 0.5f, y));
        Frame();
        if (GImGui->HoveredId == ImHashStr("##unit", 0, seed))
        {
            drag = ImGui::GetIO().MousePos;
            found = true;
        }
    }
    ASSERT_TRUE(found);
    DragRight(drag, -30.0f);
    EXPECT_LT(first->Fade.Value(), 1.0f);
    EXPECT_FLOAT_EQ(second->Fade.Value(), 1.0f);
    EXPECT_EQ(undo->History().size(), 1u);

    DefaultClusterLink().sent.clear();
    ASSERT_TRUE(ClickItem(TopPopup(), "Fade down"));
    ASSERT_EQ(DefaultClusterLink().sent.size(), 1u);
    EXPECT_EQ(DefaultClusterLink().sent[0].command, 27);  // FadeDOWN
    EXPECT_TRUE(controller->IsFadingOpacity());
}

// Output and device names are the user's: the fade and volume popups show each one whole
// beside its drag, a "##" in it being no label markup that would hide the rest.
TEST_F(TopStatusBarTest, OutputAndDeviceNamesHoldingLabelMarkupAreShownWhole)
{
    VideoOutput* left = controller->AddVideoOutput(64, 64);
    VideoOutput* right = controller->AddVideoOutput(64, 64);
    ASSERT_TRUE(left && right);
    left->Name.SetText("Wall ##L");
    right->Name.SetText("Wall ##R");
    VXProperty<float> deskVolume(nullptr, 901, 1.0f, {});
    GetTopStatusBarLinks().audioOutputDevices = [&deskVolume] {
        return std::vector<AudioOutputVolume>{{"Desk ##1", &deskVolume}};
    };
    struct Case
    {
        const char* item;
        const char* popup;
        std::vector<std::string> names;  // as drawn, without blanks
    };
    for (const Case& c : {Case{"fade", "ctrl_master_fade", {"Wall##L", "Wall##R"}},
                          Case{"volume", "ctrl_master_volume", {"Desk##1"}}})
    {
        OpenStatusPopup(c.item, c.popup);
        Frame();
        const std::string letters = LettersOfTopPopup();
        for (const std::string& name : c.names) EXPECT_NE(letters.find(name), std::string::npos) << c.popup << ": " << letters;
        Press(UiKey_Escape);
        ASSERT_FALSE(PopupOpen(c.popup));
    }
}

TEST_F(TopStatusBarTest, TheControlPopupLocksTheUiAndKeepsTheCursorFlag)
{
    OpenStatusPopup("ctrl", "ctrl_lock_screen");
    ASSERT_TRUE(ClickItem(TopPopup(), "Lock cursor to app"));
    EXPECT_TRUE(LockCursorToApp());
    ASSERT_TRUE(ClickItem(TopPopup(), "Lock UI"));
    EXPECT_FALSE(PopupOpen("ctrl_lock_screen"));
    Frame();
    EXPECT_TRUE(PopupOpen("Lock the UI"));
    EXPECT_FALSE(IsUiLocked());  // nothing is locked until the dialog is answered
    Press(UiKey_Escape);
}

// The control popup offers the keyboard switch only on a follower of a Vorsync session that has
// more than one output window open; its label follows the machine's keyboard lock, and pressing
// it closes the popup.
TEST_F(TopStatusBarTest, TheControlPopupOffersTheKeyboardOnlyToAFollowerWithSeveralOutputWindows)
{
    ASSERT_NO_FATAL_FAILURE(OpenTwoOutputWindows());
    bool session = true;
    GetTopStatusBarLinks().vorsyncSessionActive = [&session] { return session; };
    struct Case
    {
        bool session;
        int32_t role;
        size_t windowsOpen;
        bool keyboardDisabled;
        const char* button;  // null: no keyboard switch
    };
    const Case cases[] = {
        {true, MachineRole_Secondary, 2, false, "Disable keyboard"},
        {true, MachineRole_Secondary, 2, true, "Enable keyboard"},
        {false, MachineRole_Secondary, 2, false, nullptr},
        {true, MachineRole_Primary, 2, false, nullptr},
        {true, MachineRole_Secondary, 1, false, nullptr},
    };
    for (const Case& c : cases)
    {
        session = c.session;
        machine.role = c.role;
        machine.SetKeyboardDisabled(c.keyboardDisabled);
        // The first output's window is let go where only one is to be open.
        if (c.windowsOpen == 1 && controller->Outputs[0]->HasWindow())
        {
            controller->Outputs[0]->CloseWindow(true);
            controller->Outputs[0]->ReleaseWindow();
            ASSERT_TRUE(gl.MakeCurrent());
        }
        OpenStatusPopup("ctrl", "ctrl_lock_screen");
        ImVec2 at;
        for (const char* label : {"Disable keyboard", "Enable keyboard"})
            EXPECT_EQ(FindItem(TopPopup(), label, at), c.button && std::string(c.button) == label)
                << label << " session " << c.session << " role " << c.role << " windows " << c.windowsOpen;
        if (c.button)
        {
            ASSERT_TRUE(ClickItem(TopPopup(), c.button));
            EXPECT_FALSE(PopupOpen("ctrl_lock_screen")) << c.button;
        }
        else
            Press(UiKey_Escape);
    }
}

// The keyboard switch of the control popup asks the output maps for the lock: the next frame
// step takes the keyboard from the main window (the machine's flag set, the notice asked for),
// and "Enable keyboard" then gives it back.
TEST_F(TopStatusBarTest, TheControlPopupsKeyboardSwitchLocksAndUnlocksTheMainWindow)
{
    ASSERT_NO_FATAL_FAILURE(OpenTwoOutputWindows());
    GetTopStatusBarLinks().vorsyncSessionActive = [] { return true; };
    machine.role = MachineRole_Secondary;
    std::vector<std::string> notices;
    GetVideoOutputControllerHooks().notify = [&notices](int, const std::string& text) { notices.push_back(text); };

    OpenStatusPopup("ctrl", "ctrl_lock_screen");
    ASSERT_TRUE(ClickItem(TopPopup(), "Disable keyboard"));
    EXPECT_FALSE(machine.IsKeyboardDisabled()) << "the frame step serves the request";
    controller->UpdateOutputWindows();
    ASSERT_TRUE(gl.MakeCurrent());
    EXPECT_TRUE(machine.IsKeyboardDisabled());
    EXPECT_TRUE(windows->main->IsKeyboardLocked());
    EXPECT_TRUE(controller->KeyboardNoticePending);
    EXPECT_EQ(notices, std::vector<std::string>{"Keyboard disabled"});

    OpenStatusPopup("ctrl", "ctrl_lock_screen");
    ASSERT_TRUE(ClickItem(TopPopup(), "Enable keyboard"));
    controller->UpdateOutputWindows();
    ASSERT_TRUE(gl.MakeCurrent());
    EXPECT_FALSE(machine.IsKeyboardDisabled());
    EXPECT_FALSE(windows->main->IsKeyboardLocked());
    EXPECT_EQ(notices.back(), "Keyboard enabled");
}

TEST_F(TopStatusBarTest, TheProjectButtonOpensTheProjectFolder)
{
    const std::filesystem::path file = folders.Folder() / "Gala" / "Gala.vx";
    std::filesystem::create_directories(file.parent_path());
    vxtest::WriteFile(file, "{}");
    project = "Gala";
    projectPath = file;
    Frame();
    ImVec2 button;
    ASSERT_TRUE(StatusItem("project", button));
    Click(button);
    EXPECT_NE(log.Text().find(file.parent_path().string()), std::string::npos) << log.Text();

    // A project file that is gone makes the button do nothing.
    std::filesystem::remove(file);
    const std::string before = log.Text();
    Click(button);
    EXPECT_EQ(log.Text(), before);
}
}  // namespace

// The GPU, volume and fade buttons show figures that move on by themselves (the memory's mean
// each second, the master volume and fade while they fade): a click whose press and release
// fall on either side of such a change still opens what the button opens.
TEST_F(TopStatusBarTest, AButtonWhoseFigureChangesDuringTheClickStillTakesIt)
{
    gpu = 20.0f;
    controller->MasterVolume.SetSilently(0.5f);
    controller->MasterOpacity.SetSilently(0.5f);
    const struct
    {
        const char* item;
        std::function<void()> change;
        std::function<bool()> opened;
    } cases[] = {
        {"gpu", [&] { gpu = 21.0f; }, [] { return RegistryEntry(Window_Performance)->window->open; }},
        {"volume", [&] { controller->MasterVolume.SetSilently(0.6f); }, [] { return PopupOpen("ctrl_master_volume"); }},
        {"fade", [&] { controller->MasterOpacity.SetSilently(0.4f); }, [] { return PopupOpen("ctrl_master_fade"); }},
    };
    for (const auto& c : cases)
    {
        Frame();
        ImVec2 at;
        ASSERT_TRUE(StatusItem(c.item, at)) << c.item;
        MouseTo(at);
        Frame();
        ImGui::GetIO().MouseDown[0] = true;
        Frame();
        c.change();
        Frame();
        ImGui::GetIO().MouseDown[0] = false;
        Frame();
        Frame();
        EXPECT_TRUE(c.opened()) << c.item;
        // Back to a bar without popups for the next button.
        Press(ImGui::GetKeyIndex(ImGuiKey_Escape));
    }
}
