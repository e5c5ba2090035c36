// The "Lens calibrate" window in real Dear ImGui frames with synthetic pointer input, in a
// headless GL context (the preview is a real texture): folder input chosen, "Begin" clicked,
// the run exported, a sample shown and undistorted with the exported file; the picture saved
// as screenshots/LensCalibrateWindow.png under the test program's folder.
#include "calibration/lens/LensCalibrator.h"

#include "calibration/cameras/OkulCameraDeviceNode.h"

#include "LensViews.h"
#include "core/object/MasterObjectList.h"
#include "core/object/VXDummyObject.h"
#include "core/util/LogCapture.h"
#include "platform_app/EglHeadlessContext.h"
#include "platform_app/WindowImagePng.h"
#include "render/shaders/GlTexture.h"
#include "support/ImGuiOffscreen.h"
#include "support/TestFolders.h"
#include "ui/FrameDriverKit.h"
#include "ui/ImGuiTextCapture.h"
#include "ui/UiTestKit.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <chrono>
#include <initializer_list>
#include <thread>

namespace fs = std::filesystem;

namespace
{
fs::path ScreenshotFolder()
{
    char self[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    const fs::path folder =
        (n > 0 ? fs::path(std::string(self, std::size_t(n))).parent_path() : fs::current_path()) / "screenshots";
    fs::create_directories(folder);
    return folder;
}

class LensCalibratorWindowTest : public ::testing::Test, public FrameDriver
{
protected:
    static constexpr float kWidth = 1400.0f, kHeight = 900.0f;

    void SetUp() override
    {
        if (!context.Create(vxapp::RendererOptions{})) GTEST_SKIP() << "no headless GL context";
        CreateHeadlessUiContext();
        ImGui::GetIO().DisplaySize = ImVec2(kWidth, kHeight);
        target = std::make_unique<vxtest::ImGuiOffscreen>(static_cast<int>(kWidth), static_cast<int>(kHeight));
        ASSERT_TRUE(target->Ready());
        calibrator = std::make_unique<LensCalibrator>();
        calibrator->open = true;
        calibrator->splitRatio = 0.62f;
    }
    void TearDown() override
    {
        calibrator.reset();
        target.reset();
        if (ImGui::GetCurrentContext()) ImGui::DestroyContext();
    }

    // The window as the tool windows pass draws it, then the calibrator's per-frame step.
    void Frame() override
    {
        target->NewFrame();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
        ImGui::SetNextWindowSize(windowSize, ImGuiCond_Always);
        calibrator->Draw(0);
        ImGui::Render();
        calibrator->Update();
    }

    // A child window of the calibrator's window whose name holds part.
    static ImGuiWindow* Child(const char* part)
    {
        for (ImGuiWindow* w : GImGui->Windows)
            if (w && std::strstr(w->Name, "LENS CALIBRATE") && std::strstr(w->Name, part)) return w;
        return nullptr;
    }
    static ImGuiID IdOf(ImGuiWindow* window, std::initializer_list<const char*> path)
    {
        ImGuiID id = window ? window->ID : 0;
        for (const char* label : path) id = ImHashStr(label, 0, id);
        return id;
    }
    // The pointer swept over the window until it hovers the widget; (-1, -1) when never.
    ImVec2 Find(ImGuiWindow* window, ImGuiID id)
    {
        if (!window) return ImVec2(-1, -1);
        for (float fx : {0.5f, 0.2f, 0.05f, 0.8f, 0.35f, 0.65f, 0.95f})
            for (float y = window->Pos.y + 2.0f; y < window->Pos.y + window->Size.y; y += 4.0f)
            {
                MouseTo(ImVec2(window->Pos.x + window->Size.x * fx, y));
                Frame();
                // The widget hovered in the frame just drawn, at this pointer.
                if (GImGui->HoveredId == id) return ImGui::GetIO().MousePos;
            }
        return ImVec2(-1, -1);
    }
    ImVec2 FindRightOf(ImGuiWindow* window, ImVec2 from, ImGuiID id)
    {
        for (float x = from.x; x < window->Pos.x + window->Size.x; x += 3.0f)
        {
            MouseTo(ImVec2(x, from.y));
            Frame();
            if (GImGui->HoveredId == id) return ImGui::GetIO().MousePos;
        }
        return ImVec2(-1, -1);
    }
    bool ClickSetting(std::initializer_list<const char*> path)
    {
        Frame();
        ImGuiWindow* settings = Child("settingsArea");
        const ImVec2 at = Find(settings, IdOf(settings, path));
        if (at.x < 0) return false;
        Click(at);
        return true;
    }

    vxapp::EglHeadlessContext context;
    std::unique_ptr<vxtest::ImGuiOffscreen> target;
    std::unique_ptr<LensCalibrator> calibrator;
    ImVec2 windowSize{kWidth, kHeight};
    vxtest::TempFolder folder;
    vxtest::LogCapture log;
};

TEST_F(LensCalibratorWindowTest, FolderRunFromTheWindowExportsAndShowsItsSamples)
{
    const fs::path input = folder / "views";
    fs::create_directories(input);
    const lenstest::LensCamera camera = lenstest::DefaultCamera();
    double metresPerPixel = 0.0;
    const cv::Mat board = lenstest::CharucoTarget(metresPerPixel);
    const lenstest::TargetViews views(board, metresPerPixel, camera);
    for (int i = 0; i < 16; ++i)
    {
        cv::Vec3d rvec, tvec;
        lenstest::TargetViews::Pose(i, 0.42, rvec, tvec);
        ASSERT_TRUE(cv::imwrite((input / ("v" + std::to_string(100 + i) + ".png")).string(), views.View(rvec, tvec)));
    }
    calibrator->inputFolder = input.string();
    calibrator->workingFolder = (folder / "runs").string();

    // "From folder" loads the folder; with 16 of 15 samples "Begin" is offered.
    ASSERT_TRUE(ClickSetting({"LensCalibrator", "From folder"})) << "no From folder radio button";
    EXPECT_FALSE(calibrator->fromStream);
    ASSERT_EQ(calibrator->SampleCount(), 16) << log.Text();
    ASSERT_TRUE(ClickSetting({"LensCalibrator", "Begin"})) << "no Begin button";
    for (int i = 0; i < 6 && calibrator->stage != LensStage_Idle; ++i) Frame();
    EXPECT_EQ(calibrator->stage, LensStage_Idle);
    ASSERT_FALSE(calibrator->lastExport.empty()) << log.Text();
    EXPECT_TRUE(fs::exists(calibrator->lastExport));
    EXPECT_EQ(vxtest::CountOf(log.Text(), "Result exported!"), 1u);

    // The frame index's "+" shows the samples one by one; past the count it stays at the count.
    Frame();
    ImGuiWindow* canvas = Child("plainScrollable");
    ASSERT_TRUE(canvas);
    // The field's text box first, then its "+" to the right on that line.
    const ImVec2 field = Find(canvas, IdOf(canvas, {"Frame index", ""}));
    ASSERT_GE(field.x, 0.0f) << "no Frame index field";
    const ImVec2 at = FindRightOf(canvas, field, IdOf(canvas, {"Frame index", "+"}));
    ASSERT_GE(at.x, 0.0f) << "no Frame index field";
    for (int i = 0; i < 3; ++i) Click(at);
    EXPECT_EQ(calibrator->sampleIndex, 3);
    ASSERT_TRUE(calibrator->preview);
    EXPECT_EQ(calibrator->preview->GetWidth(), 1280);
    EXPECT_EQ(calibrator->preview->GetHeight(), 960);
    calibrator->sampleIndex = 16;
    Click(at);
    EXPECT_EQ(calibrator->sampleIndex, 16);

    // The exported file applied: the shown sample is undistorted with it.
    calibrator->xmlPath = calibrator->lastExport.string();
    calibrator->sampleIndex = 3;
    ASSERT_TRUE(ClickSetting({"LensCalibrator", "Apply"})) << "no Apply checkbox";
    EXPECT_TRUE(calibrator->apply);
    EXPECT_FALSE(calibrator->cameraMatrix.empty());
    Frames(2);
    EXPECT_FALSE(calibrator->map1.empty());

    MouseTo(ImVec2(kWidth - 5.0f, kHeight - 5.0f));
    Frames(3);
    const vxapp::WindowImage image = target->Draw();
    ASSERT_TRUE(vxapp::WriteWindowImagePng(ScreenshotFolder() / "LensCalibrateWindow.png", image));

    // A path that cannot be read switches Apply off again at once.
    ASSERT_TRUE(ClickSetting({"LensCalibrator", "Apply"}));
    EXPECT_FALSE(calibrator->apply);
    calibrator->xmlPath = (folder / "missing.xml").string();
    ASSERT_TRUE(ClickSetting({"LensCalibrator", "Apply"}));
    EXPECT_FALSE(calibrator->apply);
}

// The input folder's "Browse": the folder chosen in the dialog becomes the input folder and its
// images the samples; a cancelled dialog changes nothing.
TEST_F(LensCalibratorWindowTest, TheInputFolderChosenInTheDialogIsLoaded)
{
    ScriptedFileDialogService dialogs;
    SetFileDialogService(&dialogs);
    const fs::path chosen = folder / "chosen";
    fs::create_directories(chosen);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(cv::imwrite((chosen / ("c" + std::to_string(i) + ".png")).string(), cv::Mat(30, 40, CV_8UC1, cv::Scalar(i * 40))));
    calibrator->inputFolder = (folder / "nothing").string();
    ASSERT_TRUE(ClickSetting({"LensCalibrator", "From folder"}));
    EXPECT_EQ(calibrator->SampleCount(), 0);
    EXPECT_TRUE(log.Contains("does not exist!")) << log.Text();

    // The dialog's answer is collected by a later frame, once the dialog's thread has it.
    auto answer = [&](FileDialogPaths paths) {
        dialogs.PushAnswer(std::move(paths));
        EXPECT_TRUE(ClickSetting({"LensCalibrator", "Browse##input.folder"}));
        // The dialog's thread answers when it is scheduled; the clock only bounds a wait for a
        // thread that never ends.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (GetAsyncFileDialog().state.load() == 1 && std::chrono::steady_clock::now() < end)
            std::this_thread::yield();
        CollectFileDialogResult();
        EXPECT_EQ(GetAsyncFileDialog().state.load(), 0);
    };
    answer({});
    EXPECT_EQ(calibrator->inputFolder, (folder / "nothing").string());
    answer({chosen});
    EXPECT_EQ(calibrator->inputFolder, chosen.string());
    EXPECT_EQ(calibrator->SampleCount(), 4);
    const std::vector<ScriptedFileDialogService::Call> calls = dialogs.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].kind, FileDialog_ChooseFolder);
    dialogs.Close();
    SetFileDialogService(nullptr);
}

// Stream input: "Begin" without a stream waits in grabbing; "End+Export" with too few samples
// warns and goes back to Idle.
TEST_F(LensCalibratorWindowTest, StreamRunWithoutFramesEndsWithTheWarning)
{
    calibrator->workingFolder = (folder / "runs").string();
    ASSERT_TRUE(ClickSetting({"LensCalibrator", "Begin"}));
    Frame();
    EXPECT_EQ(calibrator->stage, LensStage_Grabbing);
    ASSERT_TRUE(ClickSetting({"LensCalibrator", "Grab current frame"}));
    // No stream runs: the processing stage ends the run.
    Frames(3);
    EXPECT_EQ(calibrator->stage, LensStage_Idle);
    EXPECT_TRUE(log.Contains("Not enough samples (0/15)")) << log.Text();
    EXPECT_FALSE(log.Contains("Result exported!"));
}

// The "Device" list names the cameras and camera nodes as their owners named them: a "##" in a
// name is no label markup, so it is shown whole in the list and in the preview, two nodes of one
// name stay two rows, and the row chosen is the device that streams.
TEST_F(LensCalibratorWindowTest, TheDeviceListShowsEveryNameWhole)
{
    ReleaseAllObjects();
    ResetObjectIdCounter();
    CreateGlobalObject();
    auto* left = CreateObjectWithNewId<OkulCameraDeviceNode>(glm::vec2(0.0f));
    auto* right = CreateObjectWithNewId<OkulCameraDeviceNode>(glm::vec2(0.0f));
    left->Name.Set("Rig ##left");
    right->Name.Set("Rig ##left");
    calibrator->vimbaCameras = {{"DEV_1", "Mako ##2"}};
    calibrator->primeNodes = {left, right};
    calibrator->chosenPrime = right;

    // The settings panel alone, in a window of its own (the calibrator's step would drop nodes
    // that no device controller lists).
    ImGuiWindow* panel = nullptr;
    auto frame = [&](ImVec2 pos, bool down) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = pos;
        io.MouseDown[0] = down;
        target->NewFrame();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(420, 880));
        ImGui::Begin("Lens settings");
        calibrator->DrawSettingsPanel();
        panel = ImGui::GetCurrentWindow();
        ImGui::End();
        ImGui::Render();
    };
    auto click = [&](ImVec2 pos) {
        for (bool down : {false, true, false, false}) frame(pos, down);
    };
    frame(ImVec2(-1, -1), false);
    const ImGuiID comboId = IdOf(panel, {"LensCalibrator", "Device"});
    ImVec2 combo(-1, -1);
    for (float y = 2.0f; y < 880.0f && combo.x < 0; y += 4.0f)
    {
        frame(ImVec2(150.0f, y), false);
        if (GImGui->HoveredId == comboId) combo = ImVec2(150.0f, y);
    }
    ASSERT_GE(combo.x, 0.0f) << "no Device combo";
    const std::string preview = LettersDrawnInWindow(panel);
    EXPECT_NE(preview.find("Rig##left"), std::string::npos) << preview;

    click(combo);
    frame(ImVec2(-1, -1), false);
    const std::string listed = LettersOfTopPopup();
    EXPECT_NE(listed.find("Mako##2(DEV_1)"), std::string::npos) << listed;
    const std::size_t first = listed.find("Rig##left");
    EXPECT_NE(first, std::string::npos) << listed;
    EXPECT_TRUE(first != std::string::npos && listed.find("Rig##left", first + 1) != std::string::npos)
        << "two nodes, two rows: " << listed;
    // One row is marked (a filled rectangle of the header colour): the chosen node's.
    ImGuiWindow* list = GImGui->OpenPopupStack.back().Window;
    ASSERT_NE(list, nullptr);
    const ImU32 marked = ImGui::GetColorU32(ImGuiCol_Header);
    int markedCorners = 0;
    for (const ImDrawVert& v : list->DrawList->VtxBuffer) markedCorners += v.col == marked ? 1 : 0;
    EXPECT_EQ(markedCorners, 4) << "rows marked: " << markedCorners / 4.0;

    // Rows: "None", "::Vimba", the camera, "::Primes", then the two nodes.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float line = ImGui::GetFontSize() + style.ItemSpacing.y;
    click(ImVec2(list->Pos.x + 30.0f, list->Pos.y + style.WindowPadding.y + 4 * line + ImGui::GetFontSize() / 2));
    EXPECT_EQ(calibrator->chosenPrime, left);
    EXPECT_EQ(calibrator->chosenVimba, nullptr);
    calibrator->primeNodes.clear();
    calibrator->chosenPrime = nullptr;
    ReleaseAllObjects();
}
}  // namespace

// Opened from TOOLS on a 1366 x 768 screen the window floats about 1020 px wide: where the pattern
// choice "ASYMMETRIC_CIRCLES_GRID" no longer fits beside "ChARUCO" in the settings panel, it
// stands whole on a line of its own; in a wide window it stays beside it.
TEST_F(LensCalibratorWindowTest, ThePatternChoicesStandWholeInTheSettingsPanel)
{
    calibrator->splitRatio = 0.75f;  // as the window first opens
    for (const ImVec2 size : {ImVec2(1022.0f, kHeight), ImVec2(kWidth, kHeight)})
    {
        SCOPED_TRACE(size.x);
        windowSize = size;
        Frame();
        Frame();
        ImGuiWindow* settings = Child("settingsArea");
        ASSERT_NE(settings, nullptr);
        const ImVec2 charuco = Find(settings, IdOf(settings, {"LensCalibrator", "ChARUCO"}));
        const ImVec2 circles = Find(settings, IdOf(settings, {"LensCalibrator", "ASYMMETRIC_CIRCLES_GRID"}));
        ASSERT_GE(charuco.x, 0.0f);
        ASSERT_GE(circles.x, 0.0f);
        // The choice's left edge: the first point of its row that hovers it.
        const ImVec2 left = FindRightOf(settings, ImVec2(settings->Pos.x + 1.0f, circles.y), IdOf(settings, {"LensCalibrator", "ASYMMETRIC_CIRCLES_GRID"}));
        ASSERT_GE(left.x, 0.0f);
        ImGui::NewFrame();
        const float whole = ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x +
                            ImGui::CalcTextSize("ASYMMETRIC_CIRCLES_GRID").x;
        ImGui::EndFrame();
        EXPECT_LE(left.x + whole, settings->InnerClipRect.Max.x + 1.0f)
            << "the choice runs " << left.x + whole - settings->InnerClipRect.Max.x << " px past the panel";
        const bool beside = std::fabs(circles.y - charuco.y) < 4.0f;
        if (size.x == kWidth)
        {
            EXPECT_TRUE(beside) << "rows at " << charuco.y << " and " << circles.y;
        }
    }
}

// The same window's settings panel at the sizes it first opens with on 1280 x 720 and 1366 x 768
// screens (three quarters of the screen, short enough for the panel's scroll bar): the labels beside its fields ("Working
// folder", "squareLen (m)", "markerLen (m)", "minSamples") stand whole instead of running out of
// the panel. A wide window keeps its starting split, and a split the operator dragged is kept.
TEST_F(LensCalibratorWindowTest, TheSettingsLabelsStandWholeOnANarrowWindow)
{
    calibrator->splitRatio = calibrator->rememberedSplit = 0.75f;  // as the window first opens
    for (const ImVec2 size : {ImVec2(960.0f, 540.0f), ImVec2(1022.0f, 576.0f), ImVec2(kWidth, kHeight)})
    {
        SCOPED_TRACE(size.x);
        windowSize = size;
        MouseTo(ImVec2(2.0f, size.y - 2.0f));
        Frame();
        const vxapp::WindowImage image = target->Draw();
        ImGuiWindow* settings = Child("settingsArea");
        ASSERT_NE(settings, nullptr);
        const std::vector<int> cut =
            vxtest::RowsCutAtRightEdge(image, settings->InnerClipRect.Min, settings->InnerClipRect.Max);
        EXPECT_TRUE(cut.empty()) << cut.size() << " rows of text run out of the panel, the first at y "
                                 << (cut.empty() ? 0 : cut.front());
    }
    // A window opened on a Full HD screen (1440 px) and wider: the panel has its quarter.
    for (const float width : {1440.0f, 2000.0f})
    {
        windowSize = ImVec2(width, kHeight);
        Frame();
        Frame();
        ASSERT_NE(Child("scrollableArea"), nullptr);
        EXPECT_NEAR(Child("scrollableArea")->Size.x, width * 0.75f, 1.0f) << width;
    }
    calibrator->splitRatio = calibrator->rememberedSplit = 0.9f;
    calibrator->splitDragged = true;
    windowSize = ImVec2(1022.0f, 576.0f);
    Frame();
    Frame();
    ASSERT_NE(Child("scrollableArea"), nullptr);
    EXPECT_NEAR(Child("scrollableArea")->Size.x, 1022.0f * 0.9f, 1.0f) << "the dragged split was not kept";
}
