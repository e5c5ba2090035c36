// Output windows on the real headless back end: the window's format, the requests that open
// and close it, the shortcuts, the first bring-to-front through the window policy, the
// open-window count, the close from the window system, the swap interval, and what the
// window shows (the delayed picture), up to a screenshot written by a real run of the loop.
#include "stage/outputs/VideoOutput.h"

#include "core/util/LogCapture.h"
#include "core/util/ProjectPath.h"
#include "stage/outputs/ContentArea.h"
#include "outputs/ContentTestKit.h"
#include "outputs/VideoOutputTestKit.h"
#include "platform_app/AppBase.h"
#include "platform_app/KeyCodes.h"
#include "platform_app/WindowImagePng.h"
#include "support/TestFolders.h"

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <cmath>
#include <filesystem>

namespace fs = std::filesystem;

namespace
{
using vxapp::WindowPolicy_BringToFront;
using vxapp::WindowPolicy_Minimise;

class OutputWindowTest : public vxtest::VideoOutputTest
{
protected:
    VideoOutput* Enabled(glm::ivec2 resolution = {64, 32})
    {
        VideoOutput* output = Output(resolution);
        output->Position.SetSilently({100, 50});
        output->RequestOpenWindow = true;
        output->ServeWindowRequests();
        return output;
    }
    // One frame of the controller's step for one output.
    void Frame(VideoOutput& output)
    {
        output.ServeWindowRequests();
        output.UpdateWindow();
        output.RenderContent();
        output.ReleaseWindow();
    }
    // An enabled output whose window is current and whose first draws applied vertical sync
    // and made the first read-back.
    void EnabledWithVSyncApplied(VideoOutput*& output)
    {
        output = Enabled();
        output->GetWindow()->MakeContextCurrent();
        output->DrawWindow();
        output->DrawWindow();
        ASSERT_TRUE(output->VSync.Value());
    }
    void Key(vxapp::AppWindow& window, int code, bool down) { window.DeliverKey(code, 0, down, false); }
};

TEST_F(OutputWindowTest, AnOpenRequestMakesABorderlessWindowAtThePlaceAndSizeOfTheOutput)
{
    VideoOutput* output = Enabled({320, 200});
    ASSERT_TRUE(output->HasWindow());
    vxapp::AppWindow& window = *output->GetWindow();
    EXPECT_TRUE(host->lastFormat.borderless);
    EXPECT_FALSE(host->lastFormat.resizable);
    EXPECT_TRUE(host->lastFormat.alwaysOnTop);
    EXPECT_EQ(window.GetTitle(), "VideoOutput_" + std::to_string(output->VXId()));
    EXPECT_EQ(window.GetName(), "OutputWindow_" + std::to_string(output->VXId()));
    EXPECT_EQ(window.GetPosX(), 100);
    EXPECT_EQ(window.GetPosY(), 50);
    EXPECT_EQ(window.GetWidth(), 320);
    EXPECT_EQ(window.GetHeight(), 200);
    EXPECT_TRUE(window.IsAlwaysOnTop());
    EXPECT_EQ(output->WindowNumber, window.GetId());
    EXPECT_TRUE(output->Bound.Value());
    EXPECT_EQ(env.openOutputWindows, 1);
    // Opening an output window brings the main window forward.
    EXPECT_EQ(host->policy.CountCalls(host->main->GetId(), WindowPolicy_BringToFront), 1);

    // Resolution and position edits reach the window in the next upkeep.
    output->Resolution.SetSilently({160, 90});
    output->OnPropertyChanged(OutputProp_Resolution);
    output->Position.SetSilently({5, 6});
    output->OnPropertyChanged(OutputProp_Position);
    output->UpdateWindow();
    EXPECT_EQ(window.GetWidth(), 160);
    EXPECT_EQ(window.GetPosX(), 5);
}

TEST_F(OutputWindowTest, ANonLocalOwnerOpensNoWindowHere)
{
    vxtest::TestMachine local("10.0.0.1"), other("10.0.0.2", MachineRole_Secondary);
    MachineEntryList() = {&local, &other};
    VideoOutput* output = Output();
    output->Owner.SetSilently(&other);
    output->RequestOpenWindow = true;
    output->ServeWindowRequests();
    EXPECT_FALSE(output->HasWindow());
    EXPECT_EQ(host->opened, 0);
    EXPECT_EQ(env.openOutputWindows, 0);
}

TEST_F(OutputWindowTest, CtrlTTogglesTopMostOnceOnTheLetterRelease)
{
    vxtest::LogCapture log;
    VideoOutput* output = Enabled();
    vxapp::AppWindow& window = *output->GetWindow();
    const size_t before = undo->History().size();
    Key(window, KeyCode_LeftControl, true);
    Key(window, 't', true);
    EXPECT_FALSE(output->EventHandler.PendingCtrlT);
    Key(window, 't', false);
    Key(window, KeyCode_LeftControl, false);
    Frame(*output);
    EXPECT_FALSE(output->TopMost.Value());
    // The window follows when the housekeeping serves the request, in the next frame.
    EXPECT_TRUE(window.IsAlwaysOnTop());
    Frame(*output);
    EXPECT_FALSE(window.IsAlwaysOnTop());
    EXPECT_EQ(undo->History().size(), before + 1);
    EXPECT_TRUE(log.Contains("Always on top (\"\") = False"));
    // Without Ctrl the letter does nothing.
    Key(window, 't', true);
    Key(window, 't', false);
    Frame(*output);
    EXPECT_FALSE(output->TopMost.Value());
    // Nor after a Ctrl whose release went to another window.
    Key(window, KeyCode_LeftControl, true);
    window.DeliverFocus(false);
    window.DeliverFocus(true);
    Key(window, 't', true);
    Key(window, 't', false);
    Frame(*output);
    EXPECT_FALSE(output->TopMost.Value());
}

TEST_F(OutputWindowTest, TheFirstBringToFrontComesOnceAfterTwoSecondsAndCountsTheWindowOnce)
{
    VideoOutput* output = Enabled();
    const int id = output->GetWindow()->GetId();
    Frame(*output);
    host->clock.Advance(1.9);
    Frame(*output);
    EXPECT_EQ(host->policy.CountCalls(id, WindowPolicy_BringToFront), 0);
    host->clock.Advance(0.2);
    Frame(*output);
    EXPECT_EQ(host->policy.CountCalls(id, WindowPolicy_BringToFront), 1);
    host->clock.Advance(5.0);
    Frame(*output);
    EXPECT_EQ(host->policy.CountCalls(id, WindowPolicy_BringToFront), 1);
    // Ctrl+R brings it forward again without counting the window a second time.
    Key(*output->GetWindow(), KeyCode_RightControl, true);
    Key(*output->GetWindow(), 'r', false);
    Frame(*output);
    EXPECT_EQ(host->policy.CountCalls(id, WindowPolicy_BringToFront), 2);
    EXPECT_EQ(env.openOutputWindows, 1);
}

// Ctrl+S saves on a lone machine, on the Primary and on an Editor that has a project file; a
// Secondary, a Backup and an Editor whose project was never saved to a file do not.
TEST_F(OutputWindowTest, CtrlSSavesWhereTheMachinesRoleAllowsIt)
{
    struct Case
    {
        bool cluster;
        int32_t role;
        bool projectFile;
        bool saves;
    };
    const Case cases[] = {
        {false, MachineRole_Secondary, false, true}, {true, MachineRole_Primary, false, true},
        {true, MachineRole_Editor, true, true},      {true, MachineRole_Editor, false, false},
        {true, MachineRole_Secondary, true, false},  {true, MachineRole_Backup, true, false},
    };
    int saves = 0;
    env.saveProject = [&saves] { ++saves; };
    bool cluster = false;
    env.clusterEnabled = [&cluster] { return cluster; };
    VideoOutput* output = Enabled();
    vxapp::AppWindow& window = *output->GetWindow();
    vxtest::TestMachine local("10.0.0.1");
    MachineEntryList() = {&local};
    vxtest::ScopedAppFolders folders;
    for (const Case& c : cases)
    {
        cluster = c.cluster;
        local.role = c.role;
        SetCurrentProjectPath(c.projectFile ? folders.Folder() / "Show.vx" : fs::path());
        saves = 0;
        Key(window, KeyCode_LeftControl, true);
        Key(window, 's', false);
        Key(window, KeyCode_LeftControl, false);
        Frame(*output);
        EXPECT_EQ(saves, c.saves ? 1 : 0) << "cluster " << c.cluster << ", role " << c.role << ", file " << c.projectFile;
    }
    SetCurrentProjectPath(fs::path());
}

TEST_F(OutputWindowTest, AWindowClosedBeforeItsFirstBringToFrontLeavesTheCountAtZero)
{
    VideoOutput* output = Enabled();
    EXPECT_EQ(env.openOutputWindows, 1);
    Key(*output->GetWindow(), KeyCode_LeftControl, true);
    Key(*output->GetWindow(), 'q', false);
    Frame(*output);  // Ctrl+Q raises the close request
    Frame(*output);  // which is served and released
    EXPECT_FALSE(output->HasWindow());
    EXPECT_FALSE(output->Bound.Value());
    EXPECT_EQ(env.openOutputWindows, 0);
    EXPECT_EQ(output->ReleaseWindow(), false);
    EXPECT_EQ(env.openOutputWindows, 0);
}

TEST_F(OutputWindowTest, TheWindowSystemsCloseReleasesWithoutASecondClose)
{
    VideoOutput* output = Enabled();
    vxapp::AppWindow* window = output->GetWindow();
    int closes = 0;
    ScopedConnection counting = window->GetSignalClose().connect([&] { ++closes; });
    window->DeliverCloseRequest();
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(output->Bound.Value());
    EXPECT_EQ(output->RequestState, OutputWindowRequest_ReleaseOnly);
    EXPECT_EQ(output->FramesDrawn, 0u);
    EXPECT_TRUE(output->ReleaseWindow());
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(output->HasWindow());
    EXPECT_EQ(output->RequestState, OutputWindowRequest_None);
    EXPECT_EQ(env.openOutputWindows, 0);
    // Undo of that transaction enables the output again.
    ASSERT_TRUE(Undo());
    EXPECT_TRUE(output->Bound.Value());
}

TEST_F(OutputWindowTest, HandedOverWindowsGoToTheControllersListAndAreNotClosedByTheOutput)
{
    VideoOutput* output = Enabled();
    vxapp::AppWindow* window = output->GetWindow();
    output->HandOverWindow();
    EXPECT_EQ(window->GetTitle(), "closing window");
    ASSERT_EQ(env.windowsToClose.size(), 1u);
    EXPECT_EQ(env.windowsToClose[0], window);
    RemoveObject(output);
    EXPECT_FALSE(window->IsClosed());
    // A destroyed output with a window of its own closes it.
    VideoOutput* second = Enabled();
    vxapp::AppWindow* own = second->GetWindow();
    RemoveObject(second);
    EXPECT_TRUE(own->IsClosed());
}

TEST_F(OutputWindowTest, SwapIntervalFollowsVSyncAndAnOutsideChangeIsReadBack)
{
    vxtest::LogCapture log;
    VideoOutput* output = Enabled();
    vxapp::AppWindow& window = *output->GetWindow();
    window.MakeContextCurrent();
    output->VSync.SetSilently(false);
    output->DrawWindow();
    EXPECT_EQ(window.GetSwapInterval(), 0);
    output->VSync.SetSilently(true);
    output->DrawWindow();
    EXPECT_EQ(window.GetSwapInterval(), 1);

    // Something else turned vertical sync off: the next check after three seconds notices it.
    window.SetSwapInterval(0);
    host->clock.Advance(1.0);
    output->DrawWindow();
    EXPECT_TRUE(output->VSync.Value());
    host->clock.Advance(3.5);
    output->DrawWindow();
    EXPECT_FALSE(output->VSync.Value());
    EXPECT_TRUE(log.Contains("Vsync changed to False (\"\")"));
    EXPECT_EQ(output->FramesDrawn, 4u);

    // The window's vsync signal reaches the state in the next upkeep.
    window.DeliverVSync(1);
    output->UpdateWindow();
    EXPECT_EQ(output->VSyncState, 1);
}

// A read-back due while an edit is open waits for the edit to close and then takes its own
// step: undoing the edit takes back the edit's change only, never the window's mode.
TEST_F(OutputWindowTest, AVerticalSyncReadBackDuringAnOpenEditStaysOutOfThatEdit)
{
    VideoOutput* output = nullptr;
    ASSERT_NO_FATAL_FAILURE(EnabledWithVSyncApplied(output));
    vxapp::AppWindow& window = *output->GetWindow();
    const glm::ivec2 before = output->Position.Value();
    host->clock.Advance(0.1);
    window.SetSwapInterval(0);
    window.DeliverVSync(0);
    output->UpdateWindow();
    {
        ScopedUndoStep step("");
        output->Position.Set(before + glm::ivec2(10, 0));
        output->DrawWindow();
        EXPECT_TRUE(undo->InTransaction());
    }
    output->DrawWindow();
    EXPECT_FALSE(output->VSync.Value());
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(output->Position.Value(), before);
    EXPECT_FALSE(output->VSync.Value());
}

TEST_F(OutputWindowTest, TheRunLoopsVerticalSyncModeIsReadBackAtTheNextDrawNotThreeSecondsLater)
{
    // A saved show must write the same vSync however long the program ran before the save.
    VideoOutput* output = nullptr;
    ASSERT_NO_FATAL_FAILURE(EnabledWithVSyncApplied(output));
    vxapp::AppWindow& window = *output->GetWindow();
    ASSERT_EQ(window.GetSwapInterval(), 1);

    // The run loop gives this window no vertical sync, as its mode for another window does.
    host->clock.Advance(0.1);
    window.SetSwapInterval(0);
    window.DeliverVSync(0);
    output->UpdateWindow();
    output->DrawWindow();
    EXPECT_FALSE(output->VSync.Value());
    EXPECT_EQ(output->VSyncState, 0);
    // And the same the other way, with a bring-to-front in the same upkeep, which restarts the
    // three-second check but does not put this read-back off.
    host->clock.Advance(0.1);
    window.SetSwapInterval(1);
    window.DeliverVSync(1);
    output->RequestBringToFront = true;
    output->UpdateWindow();
    output->DrawWindow();
    EXPECT_TRUE(output->VSync.Value());
}

TEST_F(OutputWindowTest, TheWindowShowsTheDelayedPicture)
{
    VideoOutput* output = Enabled({16, 16});
    env.vorsyncSessionActive = [] { return true; };
    env.latencyOnPrimary = 12;  // more than the stepper's eight
    output->Override.SetSilently(6);
    vxapp::AppWindow& window = *output->GetWindow();
    for (int frame = 0; frame < 14; ++frame)
    {
        output->Color.SetSilently(glm::vec3(static_cast<float>(frame * 15) / 255.0f, 0.0f, 0.0f));
        host->main->MakeContextCurrent();
        Frame(*output);
        window.MakeContextCurrent();
        output->DrawWindow();
        window.SwapBuffers();
    }
    EXPECT_EQ(output->DelayFrames(), 12);
    vxapp::WindowImage image;
    ASSERT_TRUE(window.ReadShownFrame(image));
    ASSERT_EQ(image.width, 16);
    EXPECT_EQ(image.rgba[0], (13 - 12) * 15);
    // Without a sync session the window shows the current frame.
    env.vorsyncSessionActive = nullptr;
    host->main->MakeContextCurrent();
    Frame(*output);
    window.MakeContextCurrent();
    output->DrawWindow();
    window.SwapBuffers();
    ASSERT_TRUE(window.ReadShownFrame(image));
    EXPECT_EQ(image.rgba[0], 13 * 15);
}

// A delay of 150 frames on the Primary (a damaged or mistyped project value) is cut to the
// 120 an output keeps, with a warning, and the ring of 121 full-size pictures it makes is logged
// with its frames and size; both are said once, not in every frame.
TEST_F(OutputWindowTest, ADelayPastTheGuardIsCutWithAWarningAndTheRingItMakesIsLogged)
{
    vxtest::LogCapture log;
    VideoOutput* output = Enabled({256, 128});
    output->Name.SetText("Stage left");
    env.vorsyncSessionActive = [] { return true; };
    env.latencyOnPrimary = 150;
    for (int frame = 0; frame < 3; ++frame) Frame(*output);
    EXPECT_EQ(output->DelayFrames(), 120);
    EXPECT_EQ(output->RingSize(), 121u);
    const std::string text = log.Text();
    auto count = [&text](const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("[warning][Output] \"Stage left\": a delay of 150 frames is more than the 120 an output keeps; "
                    "120 are used"),
              1u)
        << text;
    EXPECT_EQ(count("[warning][Output] \"Stage left\": delay ring of 121 frames of 256 x 128 px made (about 15.1 MiB "
                    "of video memory)"),
              1u)
        << text;

    // A delay within the guard makes its ring with the same line and no cut.
    log.Reset();
    env.latencyOnPrimary = 3;
    Frame(*output);
    EXPECT_EQ(output->RingSize(), 4u);
    EXPECT_TRUE(log.Contains("\"Stage left\": delay ring of 4 frames of 256 x 128 px made")) << log.Text();
    EXPECT_FALSE(log.Contains("is more than")) << log.Text();
    env.vorsyncSessionActive = nullptr;
}

TEST_F(OutputWindowTest, TheSamePictureAgainIsKeptUnswappedAndAChangedOneIsDrawnAtOnce)
{
    VideoOutput* output = Enabled({16, 16});
    output->Override.SetSilently(6);
    vxapp::AppWindow& window = *output->GetWindow();
    vxapp::WindowImage image;
    // One frame as the program runs it: the window swaps unless it keeps what it shows.
    auto show = [&] {
        window.MakeContextCurrent();
        output->DrawWindow();
        const bool kept = window.TakeKeptShownFrame();
        if (!kept) window.SwapBuffers();
        EXPECT_TRUE(window.ReadShownFrame(image));
        return kept;
    };
    output->Color.SetSilently(glm::vec3(1.0f, 0.0f, 0.0f));
    host->main->MakeContextCurrent();
    Frame(*output);
    EXPECT_FALSE(show());
    EXPECT_EQ(image.rgba[0], 255);
    const uint64_t presented = output->PresentedFrames();
    // Not rendered again: the same picture is kept, still shown and still counted.
    EXPECT_TRUE(show());
    EXPECT_TRUE(show());
    EXPECT_EQ(image.rgba[0], 255);
    EXPECT_EQ(output->PresentedFrames(), presented + 2);
    // Rendered in another colour: drawn and swapped in the same frame.
    output->Color.SetSilently(glm::vec3(0.0f, 0.0f, 1.0f));
    host->main->MakeContextCurrent();
    Frame(*output);
    EXPECT_FALSE(show());
    EXPECT_EQ(image.rgba[0], 0);
    EXPECT_EQ(image.rgba[2], 255);
    // A window the window system uncovered is drawn again.
    window.MarkContentLost();
    EXPECT_FALSE(show());
    EXPECT_EQ(image.rgba[2], 255);
}

// An opaque picture that covers the window is laid without the black ground; where it does not
// cover the window (a window larger than the picture), the rest is black, never an old frame.
TEST_F(OutputWindowTest, AnOpaqueCoveringPictureNeedsNoGroundAndTheRestOfALargerWindowIsBlack)
{
    VideoOutput* output = Enabled({16, 16});
    output->Override.SetSilently(6);
    vxapp::AppWindow& window = *output->GetWindow();
    vxapp::WindowImage image;
    auto show = [&](glm::vec3 colour) {
        output->Color.SetSilently(colour);
        host->main->MakeContextCurrent();
        Frame(*output);
        window.MakeContextCurrent();
        output->DrawWindow();
        window.SwapBuffers();
        EXPECT_TRUE(window.ReadShownFrame(image));
    };
    // Both of the window's buffers hold white, then green is laid over the older one.
    show({1.0f, 1.0f, 1.0f});
    show({1.0f, 1.0f, 1.0f});
    show({0.0f, 1.0f, 0.0f});
    ASSERT_EQ(image.width, 16);
    for (int i = 0; i < 16 * 16; ++i)
        ASSERT_EQ((std::array<int, 3>{image.rgba[i * 4], image.rgba[i * 4 + 1], image.rgba[i * 4 + 2]}),
                  (std::array<int, 3>{0, 255, 0}))
            << "pixel " << i;
    // Both buffers of the larger window hold white before the picture comes.
    window.SetSize(24, 20);
    for (int i = 0; i < 2; ++i)
    {
        window.MakeContextCurrent();
        glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        window.SwapBuffers();
    }
    show({0.0f, 0.0f, 1.0f});
    ASSERT_EQ(image.width, 24);
    int blue = 0, black = 0;
    for (int i = 0; i < 24 * 20; ++i)
    {
        const std::array<int, 3> px{image.rgba[i * 4], image.rgba[i * 4 + 1], image.rgba[i * 4 + 2]};
        blue += px == std::array<int, 3>{0, 0, 255};
        black += px == std::array<int, 3>{0, 0, 0};
    }
    EXPECT_EQ(blue, 16 * 16);
    EXPECT_EQ(black, 24 * 20 - 16 * 16);
}

// One opaque block of (192, 128, 192) filling the output: what the window, the output's picture
// (its "Get texture") and so the maps' preview show at a fade is the colour scaled by the fade,
// over an opaque ground. A second blend by the composite's own alpha would make the dip uneven.
TEST_F(OutputWindowTest, AFadedBlockShowsItsColourScaledByTheFadeInTheWindowAndThePicture)
{
    VideoOutput* output = Enabled({16, 16});
    auto* object = CreateObjectWithNewId<vxtest::TestContentObject>(glm::ivec2(16, 16));
    GlFboRef content = GlFbo::Create(16, 16, GlFbo::Format{});
    ASSERT_NE(content, nullptr);
    content->Bind();
    glClearColor(192.0f / 255.0f, 128.0f / 255.0f, 192.0f / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    object->content = NodeTexture::OfFramebuffer(content);
    ContentSource source(object);
    std::vector<InputContentArea*> inputs{source.DefaultArea};
    output->AddBlocks(inputs, glm::vec2(0.0f), false);
    ASSERT_EQ(output->Blocks.size(), 1u);
    vxapp::AppWindow& window = *output->GetWindow();
    struct Case
    {
        float fade, master;
    } cases[] = {{1.0f, 1.0f}, {0.5f, 1.0f}, {0.25f, 1.0f}, {0.0f, 1.0f}, {1.0f, 0.5f}, {0.5f, 0.5f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "fade " << c.fade << " master " << c.master);
        output->Fade.SetSilently(c.fade);
        env.masterOpacity = c.master;
        host->main->MakeContextCurrent();
        source.UpdateAreas();
        Frame(*output);
        const NodeTextureRef picture = output->GetDelayedTexture();
        ASSERT_NE(picture, nullptr);
        const std::array<int, 4> texel = TexturePixelTop(*picture, 8, 8);
        window.MakeContextCurrent();
        output->DrawWindow();
        window.SwapBuffers();
        vxapp::WindowImage image;
        ASSERT_TRUE(window.ReadShownFrame(image));
        ASSERT_EQ(image.width, 16);
        const float a = c.fade * c.master;
        const std::array<int, 4> expected{static_cast<int>(std::lround(192 * a)), static_cast<int>(std::lround(128 * a)),
                                          static_cast<int>(std::lround(192 * a)), 255};
        for (int ch = 0; ch < 4; ++ch)
        {
            EXPECT_NEAR(image.rgba[(8 * 16 + 8) * 4 + ch], expected[ch], 1) << "window channel " << ch;
            EXPECT_NEAR(texel[ch], expected[ch], 1) << "picture channel " << ch;
        }
    }
    env.masterOpacity = 1.0f;
    host->main->MakeContextCurrent();
    // The block's input area belongs to the source: the objects go first.
    ReleaseAllObjects();
}

TEST_F(OutputWindowTest, CollapsingTheGuiMinimisesTheMainWindowOnASecondary)
{
    vxtest::TestMachine local("10.0.0.1", MachineRole_Secondary);
    MachineEntryList() = {&local};
    env.collapseGuiOnSecondaries = [] { return true; };
    env.clusterEnabled = [] { return true; };
    VideoOutput* output = Output();
    output->Owner.SetSilently(&local);
    output->RequestOpenWindow = true;
    output->ServeWindowRequests();
    ASSERT_TRUE(output->HasWindow());
    EXPECT_EQ(host->policy.CountCalls(host->main->GetId(), WindowPolicy_Minimise), 1);
    EXPECT_TRUE(host->main->IsMinimised());
}

// The real loop: an output opened at set-up draws into its own window, and the screenshot of
// the run holds that window next to the main window.
class OutputApp : public vxapp::AppBase
{
public:
    void setup() override
    {
        host = std::make_unique<AppOutputWindowHost>(*this);
        env.host = host.get();
        output = CreateVideoOutput(AllocateObjectId(), &env, glm::ivec2(48, 24));
        output->Override.SetSilently(6);
        output->Color.SetSilently({0.0f, 1.0f, 0.0f});
        output->RequestOpenWindow = true;
    }
    void update() override
    {
        output->ServeWindowRequests();
        output->UpdateWindow();
        output->RenderContent();
        output->ReleaseWindow();
    }
    void draw(int windowIndex) override
    {
        if (windowIndex == output->WindowNumber) output->DrawWindow();
    }
    void shutdown() override { windowId = output->WindowNumber; }
    void cleanup() override { RemoveObject(output); }

    std::unique_ptr<AppOutputWindowHost> host;
    VideoOutputEnvironment env;
    VideoOutput* output = nullptr;
    int windowId = -1;
};

TEST(OutputWindowRun, TheScreenshotOfARunHoldsEveryOutputWindow)
{
    ReleaseAllObjects();
    vxtest::TempFolder folder;
    vxapp::AppSettings settings;
    settings.headless = true;
    settings.exitAfterFrames = 3;
    settings.screenshotFolder = folder.Path() / "shots";
    int windowId = -1;
    {
        OutputApp app;
        ASSERT_EQ(app.run(settings), 0);
        windowId = app.windowId;
    }
    ASSERT_GT(windowId, 0);
    const auto file = settings.screenshotFolder / ("window_" + std::to_string(windowId) + ".png");
    ASSERT_TRUE(std::filesystem::exists(file));
    int w = 0, h = 0, n = 0;
    unsigned char* pixels = stbi_load(file.string().c_str(), &w, &h, &n, 4);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(w, 48);
    EXPECT_EQ(h, 24);
    const unsigned char* middle = pixels + (12 * 48 + 24) * 4;
    EXPECT_EQ(middle[0], 0);
    EXPECT_EQ(middle[1], 255);
    stbi_image_free(pixels);
    EXPECT_TRUE(std::filesystem::exists(settings.screenshotFolder / "window_0.png"));
    ReleaseAllObjects();
}
}  // namespace

namespace
{
TEST_F(OutputWindowTest, AWindowGoneAfterItsOwnCloseIsNeverTouchedAgain)
{
    VideoOutput* output = Enabled();
    vxapp::AppWindow* window = output->GetWindow();
    output->RequestCloseWindow = true;
    output->ServeWindowRequests();  // asked to close and destroy ...
    window->DeliverCloseRequest();  // ... but the window system closed it first
    EXPECT_EQ(output->RequestState, OutputWindowRequest_ReleaseOnly);
    // The application drops closed windows at the start of the next frame.
    host->windows.clear();
    output->TopMost.SetSilently(false);
    output->OnPropertyChanged(OutputProp_TopMost);
    output->ServeWindowRequests();
    output->HandOverWindow();
    EXPECT_TRUE(env.windowsToClose.empty());
    output->UpdateWindow();
    EXPECT_TRUE(output->ReleaseWindow());
    EXPECT_FALSE(output->HasWindow());
    EXPECT_EQ(env.openOutputWindows, 0);
}

TEST_F(OutputWindowTest, RemovingAnOutputWithAHandedOverWindowLowersTheCountOnly)
{
    VideoOutput* output = Enabled();
    vxapp::AppWindow* window = output->GetWindow();
    output->HandOverWindow();
    RemoveObject(output);
    EXPECT_FALSE(window->IsClosed());
    EXPECT_EQ(env.openOutputWindows, 0);
}
}  // namespace

TEST_F(OutputWindowTest, ThePresentedFrameCountGrowsWithEachShownFrameAndNeverGoesBack)
{
    VideoOutput* output = Enabled();
    ASSERT_TRUE(output->HasWindow());
    EXPECT_EQ(output->PresentedFrames(), 0u);
    for (int i = 0; i < 3; ++i)
    {
        Frame(*output);
        output->DrawWindow();
    }
    EXPECT_EQ(output->PresentedFrames(), 3u);
    // Closing the window restarts the drawn-frame count; a calibration waiting on the output
    // must never see the presented count fall below what it saved.
    output->GetWindow()->DeliverCloseRequest();
    EXPECT_TRUE(output->ReleaseWindow());
    EXPECT_EQ(output->FramesDrawn, 0u);
    output->DrawWindow();
    EXPECT_EQ(output->PresentedFrames(), 3u) << "no window, nothing presented";
}

// A close asked for between frames (a node program, Ctrl+Q) belongs to an edit only while one is
// being recorded: the show's own switching stays out of the operator's undo history and leaves
// the project unchanged, and inside an edit the close is undone with it.
TEST_F(OutputWindowTest, ACloseRequestIsRecordedOnlyInsideAnOpenEdit)
{
    for (const bool inEdit : {false, true})
    {
        VideoOutput* output = Enabled();
        ASSERT_TRUE(output->Bound.Value());
        const size_t entries = undo->History().size();
        const int32_t edits = undo->EditCounter();
        if (inEdit) undo->BeginTransaction("Close");
        output->RequestCloseWindow = true;
        output->ServeWindowRequests();
        if (inEdit) undo->EndTransaction(true);
        EXPECT_FALSE(output->Bound.Value()) << inEdit;
        EXPECT_FALSE(output->RequestCloseWindow) << inEdit;
        EXPECT_EQ(undo->History().size(), entries + (inEdit ? 1u : 0u)) << inEdit;
        EXPECT_EQ(undo->EditCounter() != edits, inEdit) << inEdit;
        if (inEdit)
        {
            ASSERT_TRUE(Undo());
            EXPECT_TRUE(output->Bound.Value());
        }
        RemoveObject(output);
    }
}

// An open request for an output whose window is already open and settled (a peer's edit that
// sets Bound again, a second switch) is already met: the window keeps showing without a
// hitch (its drawn-frame count, its held source frame and the stage's drawing resources stay),
// and nothing is left pending that would reopen the window after a later disable.
TEST_F(OutputWindowTest, AnOpenRequestForAnOpenWindowIsMetWithoutAHitchAndLeavesNothingPending)
{
    VideoOutput* output = Enabled();
    ASSERT_TRUE(output->HasWindow());
    vxapp::AppWindow* window = output->GetWindow();
    for (int i = 0; i < 3; ++i)
    {
        Frame(*output);
        output->DrawWindow();
    }
    ASSERT_EQ(output->FramesDrawn, 3u);
    const int opened = host->opened;

    output->OnPropertyChanged(OutputProp_Bound);  // Bound is true: an open request
    ASSERT_TRUE(output->RequestOpenWindow);
    output->ServeWindowRequests();
    EXPECT_EQ(output->GetWindow(), window);
    EXPECT_EQ(host->opened, opened);
    EXPECT_TRUE(output->Bound.Value());
    EXPECT_EQ(output->FramesDrawn, 3u) << "the open window was treated as newly opened";
    EXPECT_FALSE(output->RequestOverrideReset) << "the held source frame would be dropped";
    EXPECT_FALSE(output->RequestOpenWindow) << "a met request stays pending";

    output->Disable(false);
    for (int i = 0; i < 3; ++i) Frame(*output);
    EXPECT_FALSE(output->HasWindow()) << "a disabled output's window came back";
    EXPECT_FALSE(output->Bound.Value());
    EXPECT_EQ(host->opened, opened);
}
