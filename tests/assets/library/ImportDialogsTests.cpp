// The image-sequence and 3D-model questions of the asset import, answered through real Dear
// ImGui frames with synthetic mouse and keys, and carried out by the assets controller's step.
#include "support/TestMedia.h"
#include "AssetTestKit.h"
#include "assets/library/AssetImport.h"
#include "assets/library/ImportDialogs.h"
#include "assets/playback/PlayerMessageBoxes.h"
#include "assets/VBatchAsset.h"
#include "assets/VXGraphicsAsset.h"
#include "core/object/VXItemCollection.h"
#include "core/object/vocabulary/TimelineLabelTables.h"
#include "core/util/LogCapture.h"
#include "ui/KeyboardState.h"
#include "ui/UiStyle.h"
#include "ui/UiTestKit.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <chrono>
#include <optional>
#include <cmath>
#include <thread>

namespace fs = std::filesystem;
using assetkit::CopyMedia;
using assetkit::GetMedia;

namespace
{
constexpr const char* kSequenceDialog = "Import as an image sequence?##image.Import";
constexpr const char* kModelDialog = "3D model import options##batch.Import";

// A box of 2 x 1 x 0.5 units.
void CopyFrames(const fs::path& target, int count)
{
    for (int i = 0; i < count; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof name, "shot_%04d.png", i);
        CopyMedia(GetMedia().seqFolder / name, target / name);
    }
}

class ImportDialogsTest : public AssetProjectTest
{
protected:
    void SetUp() override
    {
        AssetProjectTest::SetUp();
        context = CreateHeadlessUiContext();
        if (FrameRateList.empty()) BuildFrameRateList();
    }
    void TearDown() override
    {
        ImGui::DestroyContext(context);
        AssetProjectTest::TearDown();
    }
    void Frame()
    {
        ImGui::NewFrame();
        am->DrawImportDialogs();
        ImGui::Render();
    }
    bool PopupOpen(const char* name)
    {
        ImGui::NewFrame();
        am->DrawImportDialogs();
        const bool open = ImGui::IsPopupOpen(name);
        ImGui::Render();
        return open;
    }
    // The project step and the dialogs, frame after frame, until the state reaches `until`
    // (the probes run on the import worker meanwhile).
    bool RunUntil(const int32_t& state, int32_t until)
    {
        for (int i = 0; i < 20000; ++i)
        {
            RunAssetFrame();
            Frame();
            if (state == until)
            {
                // The dialog shows from the next frame on.
                RunAssetFrame();
                Frame();
                Frame();
                return true;
            }
            if (state == ImportDialog_Probing) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // Where an item of a window is: the mouse is moved over the window until the item is
    // hovered. Null: not drawn.
    std::optional<ImVec2> FindItem(const char* windowName, const char* label, bool textFieldOfInput = false)
    {
        Frame();  // a window that has just appeared takes its size in its second frame
        ImGuiWindow* window = ImGui::FindWindowByName(windowName);
        if (!window || !window->Active) return std::nullopt;
        ImGuiID id = window->GetID(label);
        if (textFieldOfInput) id = ImHashStr("", 0, id);  // a number input's text field
        const ImVec2 from = window->Pos, size = window->Size;
        for (float y = from.y + 2.0f; y < from.y + size.y; y += 4.0f)
            for (float x = from.x + 2.0f; x < from.x + size.x; x += 8.0f)
            {
                ImGui::GetIO().MousePos = ImVec2(x, y);
                Frame();
                if (ImGui::GetCurrentContext()->HoveredId == id) return ImVec2(x, y);
            }
        return std::nullopt;
    }
    bool Click(const char* windowName, const char* label, bool textFieldOfInput = false)
    {
        std::optional<ImVec2> at = FindItem(windowName, label, textFieldOfInput);
        if (!at) return false;
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = *at;
        io.MouseDown[0] = true;
        Frame();
        io.MouseDown[0] = false;
        Frame();
        io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
        return true;
    }
    void PressKey(int key)
    {
        ImGui::GetIO().KeysDown[key] = true;
        Frame();
        ImGui::GetIO().KeysDown[key] = false;
        Frame();
    }
    // Types text into one number of a row of fields (double-click, text, Enter), as a user does;
    // `endKey` Escape leaves the field instead.
    bool TypeIntoComponent(const char* windowName, const char* label, int component, const char* text,
                           int endKey = UiKey_Enter)
    {
        Frame();
        ImGuiWindow* window = ImGui::FindWindowByName(windowName);
        if (!window || !window->Active) return false;
        const ImGuiID id = ImHashData(&component, sizeof component, window->GetID(label));
        std::optional<ImVec2> at;
        for (float y = window->Pos.y + 2.0f; y < window->Pos.y + window->Size.y && !at; y += 4.0f)
            for (float x = window->Pos.x + 2.0f; x < window->Pos.x + window->Size.x && !at; x += 4.0f)
            {
                ImGui::GetIO().MousePos = ImVec2(x, y);
                Frame();
                if (ImGui::GetCurrentContext()->HoveredId == id) at = ImVec2(x, y);
            }
        if (!at) return false;
        ImGuiIO& io = ImGui::GetIO();
        for (int click = 0; click < 2; ++click)
        {
            io.MouseDown[0] = true;
            Frame();
            io.MouseDown[0] = false;
            Frame();
        }
        Frame();  // a text field now, its text all selected
        for (const char* c = text; *c; ++c) io.AddInputCharacter(static_cast<unsigned>(*c));
        Frame();
        PressKey(endKey);
        io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
        Frame();
        return true;
    }
    // Two frames of folder "a" dropped, their question shown with a custom rate, and a click in
    // the rate's numerator field: the field is typed into next, its text all selected.
    bool ShowTheCustomRateWithItsNumeratorSelected()
    {
        CopyFrames(folder / "a", 2);
        am->ImportPaths({folder / "a" / "shot_0000.png"});
        AssetImportState& state = am->ImportState();
        if (!RunUntil(state.sequenceDialogState, ImportDialog_Shown)) return false;
        state.batch.customFrameRate = true;
        Frame();
        return Click(kSequenceDialog, "Numerator##isfps", true);
    }
    void ChooseUnit(const char* label)
    {
        ASSERT_TRUE(Click(kModelDialog, "Import unit"));
        ImGuiWindow* combo = ImGui::GetCurrentContext()->OpenPopupStack.back().Window;
        ASSERT_NE(combo, nullptr);
        const std::string name = combo->Name;
        ASSERT_TRUE(Click(name.c_str(), label));
    }
    int CountAssets() const { return static_cast<int>(scene->DispersedAssets.Size()); }

    ImGuiContext* context = nullptr;
};
}

TEST_F(ImportDialogsTest, YesMakesOneSequenceAndPrunesItsFramesFromTheQueue)
{
    const fs::path drop = folder / "drop";
    CopyFrames(drop, 10);
    CopyMedia(GetMedia().still, drop / "still.png");
    am->ImportPaths({drop});
    AssetImportState& state = am->ImportState();
    ASSERT_EQ(state.pending.size(), 11u);

    ASSERT_TRUE(RunUntil(state.sequenceDialogState, ImportDialog_Shown));
    EXPECT_EQ(busyCount, 0);
    EXPECT_FLOAT_EQ(state.probe.info[0], 10.0f);  // the sequence's frames, not the still beside them
    EXPECT_TRUE(PopupOpen(kSequenceDialog));
    const fs::path frame = state.request.path;

    PressKey(UiKey_Enter);  // "Yes"
    EXPECT_EQ(state.sequenceDialogState, ImportDialog_FirstAnswer);
    EXPECT_FALSE(PopupOpen(kSequenceDialog));
    for (const ImportQueueEntry& entry : state.pending) EXPECT_EQ(entry.path.filename(), "still.png");

    RunAssetFrame();
    VXGraphicsAsset* sequence = nullptr;
    for (VAsset* asset : scene->DispersedAssets)
        if (asset->IsImageSequence()) sequence = dynamic_cast<VXGraphicsAsset*>(asset);
    ASSERT_NE(sequence, nullptr);
    EXPECT_TRUE(am->assetReloadQueue.Contains(sequence));  // "GetDataAutomatically" is on
    for (int i = 0; i < 10 && !state.pending.empty(); ++i) RunAssetFrame();
    ASSERT_EQ(CountAssets(), 2);
    EXPECT_EQ(sequence->GetSequenceFrameRate(), std::make_pair(state.batch.sequenceNumerator, state.batch.sequenceDenominator));
    EXPECT_EQ(sequence->Parent.Value()->NameText(), std::string("drop"));
    EXPECT_EQ(state.sequenceDialogState, ImportDialog_Idle);
    EXPECT_TRUE(state.request.path.empty());

    // A second sequence in the same folder cannot be told apart from the first.
    vxtest::LogCapture log;
    state.request.path = frame;
    state.sequenceDialogState = ImportDialog_FirstAnswer;
    RunAssetFrame();
    EXPECT_EQ(CountAssets(), 2);
    EXPECT_TRUE(log.Contains("Image sequence does not have a unique parent path.")) << log.Text();
    EXPECT_EQ(state.sequenceDialogState, ImportDialog_Idle);
}

TEST_F(ImportDialogsTest, NoMakesPlainImagesForTheWholeBatch)
{
    CopyFrames(folder / "a", 3);
    am->ImportPaths({folder / "a"});
    AssetImportState& state = am->ImportState();
    ASSERT_TRUE(RunUntil(state.sequenceDialogState, ImportDialog_Shown));
    ASSERT_TRUE(Click(kSequenceDialog, "No"));
    EXPECT_EQ(state.sequenceDialogState, ImportDialog_SecondAnswer);
    EXPECT_TRUE(state.batch.applyToAllSequences);
    for (int i = 0; i < 10; ++i)
    {
        RunAssetFrame();
        Frame();
        EXPECT_NE(state.sequenceDialogState, ImportDialog_Shown);  // not asked again
    }
    ASSERT_EQ(CountAssets(), 3);
    for (VAsset* asset : scene->DispersedAssets) EXPECT_FALSE(asset->IsImageSequence());
}

TEST_F(ImportDialogsTest, CancelEmptiesTheQueue)
{
    CopyFrames(folder / "a", 3);
    CopyMedia(GetMedia().still, folder / "a" / "still.png");
    vxtest::MakeTestBoxObj(folder / "a" / "box.obj");
    am->ImportPaths({folder / "a"});
    AssetImportState& state = am->ImportState();
    // The files before the first frame may have been taken already (the listing's order).
    ASSERT_TRUE(RunUntil(state.sequenceDialogState, ImportDialog_Shown) ||
                RunUntil(state.modelDialogState, ImportDialog_Shown));
    if (state.modelDialogState == ImportDialog_Shown)
    {
        ASSERT_TRUE(Click(kModelDialog, "Import"));
        ASSERT_TRUE(RunUntil(state.sequenceDialogState, ImportDialog_Shown));
    }
    const int before = CountAssets();
    PressKey(UiKey_Escape);
    EXPECT_EQ(state.sequenceDialogState, ImportDialog_Cancel);
    RunAssetFrame();
    EXPECT_TRUE(state.pending.empty());
    EXPECT_EQ(state.sequenceDialogState, ImportDialog_Idle);
    EXPECT_EQ(CountAssets(), before);
}

TEST_F(ImportDialogsTest, ChosenRatesAndTheirDurations)
{
    // The custom rate's fields: a numerator of 0 is stored as 1.
    ASSERT_TRUE(ShowTheCustomRateWithItsNumeratorSelected());
    AssetImportState& state = am->ImportState();
    ImGui::GetIO().AddInputCharacter('0');
    Frame();
    Frame();
    EXPECT_EQ(state.batch.sequenceNumerator, 1);
    EXPECT_EQ(state.sequenceDialogState, ImportDialog_Shown);

    struct Case
    {
        int frames, num, den;
        const char* text;
    } cases[] = {
        {250, 25, 1, "Duration: 00:00:10:00"},
        {250, 30000, 1001, "Duration: 00:00:08:10"},
        {90000, 25, 1, "Duration: 01:00:00:00"},
        {0, 30, 1, "Duration: 00:00:00:00"},
        // A rate below half a frame a second counts whole seconds, never a duration of nothing.
        {250, 1, 1000, "Duration: 69:26:40:00"},
        {3, 2, 5, "Duration: 00:00:08:00"},
        // The longest sequence at the slowest rate: the hours stay whole, not wrapped.
        {10000000, 1, 1000000, "Duration: 2777777777:46:40:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImageSequenceDurationText(c.frames, c.num, c.den), c.text) << c.frames << " at " << c.num << "/" << c.den;
}

TEST_F(ImportDialogsTest, InchesAndImportScaleTheModel)
{
    vxtest::MakeTestBoxObj(folder / "box.obj");
    am->ImportPaths({folder / "box.obj"});
    AssetImportState& state = am->ImportState();
    ASSERT_TRUE(RunUntil(state.modelDialogState, ImportDialog_Shown));
    EXPECT_FLOAT_EQ(state.probe.info[0], 2.0f);
    EXPECT_FLOAT_EQ(state.probe.info[1], 1.0f);
    EXPECT_FLOAT_EQ(state.probe.info[2], 0.5f);
    ChooseUnit("Inches");
    EXPECT_EQ(state.modelImportUnit, 5);
    ASSERT_TRUE(Click(kModelDialog, "Import"));
    EXPECT_EQ(state.modelDialogState, ImportDialog_SecondAnswer);
    RunAssetFrame();
    ASSERT_EQ(CountAssets(), 1);
    auto* model = dynamic_cast<VBatchAsset*>(scene->DispersedAssets.Items()[0]);
    ASSERT_NE(model, nullptr);
    EXPECT_FLOAT_EQ(model->Size, 0.0254f);
    EXPECT_EQ(state.modelDialogState, ImportDialog_Idle);
}

TEST_F(ImportDialogsTest, TwoModelsCountDownAndHideApplyToAll)
{
    vxtest::MakeTestBoxObj(folder / "in" / "box.obj");
    vxtest::MakeTestBoxObj(folder / "in" / "crate.obj");
    CopyMedia(GetMedia().still, folder / "in" / "still.png");
    int placed = 0;
    std::array<float, 3> placedAt{};
    GetAssetContentHooks().createModelObjectsForAsset = [&](VAsset&, const std::array<float, 3>& at, int w, int h) {
        ++placed;
        placedAt = at;
        EXPECT_EQ(w, 1920);
        EXPECT_EQ(h, 1080);
    };
    am->ImportPaths({folder / "in"});
    AssetImportState& state = am->ImportState();
    ASSERT_EQ(state.batch.modelCount, 2u);
    ASSERT_TRUE(RunUntil(state.modelDialogState, ImportDialog_Shown));
    EXPECT_TRUE(FindItem(kModelDialog, "Apply to all (2) 3D models##batchImport").has_value());
    state.batch.dropPoint = {1.0f, 2.0f, 3.0f};
    state.modelPlaceRotation = {0.0f, 90.0f, 0.0f};
    ASSERT_TRUE(Click(kModelDialog, "Import & place"));
    EXPECT_EQ(state.batch.modelCount, 1u);
    EXPECT_FALSE(state.batch.offerApplyToAllModels);
    EXPECT_NEAR(state.batch.modelOrientation[1], std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(state.batch.modelOrientation[3], std::sqrt(0.5f), 1e-5f);
    RunAssetFrame();
    EXPECT_EQ(placed, 1);
    EXPECT_EQ(placedAt, (std::array<float, 3>{1.0f, 2.0f, 3.0f}));

    ASSERT_TRUE(RunUntil(state.modelDialogState, ImportDialog_Shown));
    EXPECT_FALSE(FindItem(kModelDialog, "Apply to all (1) 3D models##batchImport").has_value());
    // Cancelling the second model keeps the other files of the batch.
    PressKey(UiKey_Escape);
    RunAssetFrame();
    for (const ImportQueueEntry& entry : state.pending) EXPECT_NE(entry.path.extension(), ".obj");
    EXPECT_EQ(state.modelDialogState, ImportDialog_Idle);
}

// A place position or rotation typed beyond what a float holds (an infinity once read) leaves
// its number as it was: a model placed at infinity, or turned by it, has no picture and poisons
// the matrix of everything attached to it. An ordinary typed number is taken.
TEST_F(ImportDialogsTest, APlaceTypedBeyondAFloatKeepsItsNumber)
{
    vxtest::MakeTestBoxObj(folder / "box.obj");
    std::optional<std::array<float, 3>> placedAt;
    GetAssetContentHooks().createModelObjectsForAsset = [&](VAsset&, const std::array<float, 3>& at, int, int) {
        placedAt = at;
    };
    am->ImportPaths({folder / "box.obj"});
    AssetImportState& state = am->ImportState();
    ASSERT_TRUE(RunUntil(state.modelDialogState, ImportDialog_Shown));
    state.batch.dropPoint = {1.0f, 2.0f, 3.0f};
    state.modelPlaceRotation = {0.0f, 90.0f, 0.0f};
    struct Case
    {
        const char* field;
        int component;
        const char* typed;
    } cases[] = {
        {"Place position [m]", 0, "1e39"},
        {"Place position [m]", 1, "-1e39"},
        {"Place rotation [deg]", 1, "1e39"},
        {"Place rotation [deg]", 2, "nan"},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(TypeIntoComponent(kModelDialog, c.field, c.component, c.typed)) << c.field << " " << c.typed;
        EXPECT_EQ(state.batch.dropPoint, (std::array<float, 3>{1.0f, 2.0f, 3.0f})) << c.field << " " << c.typed;
        EXPECT_EQ(state.modelPlaceRotation, (std::array<float, 3>{0.0f, 90.0f, 0.0f})) << c.field << " " << c.typed;
    }
    ASSERT_TRUE(TypeIntoComponent(kModelDialog, "Place position [m]", 2, "2.5"));
    EXPECT_EQ(state.batch.dropPoint, (std::array<float, 3>{1.0f, 2.0f, 2.5f}));
    ASSERT_TRUE(Click(kModelDialog, "Import & place"));
    RunAssetFrame();
    ASSERT_TRUE(placedAt.has_value());
    EXPECT_EQ(*placedAt, (std::array<float, 3>{1.0f, 2.0f, 2.5f}));
    ASSERT_EQ(CountAssets(), 1);
    auto* model = dynamic_cast<VBatchAsset*>(scene->DispersedAssets.Items()[0]);
    ASSERT_NE(model, nullptr);
    EXPECT_NEAR(model->Rotation[1], std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(model->Rotation[3], std::sqrt(0.5f), 1e-5f);
}

// A model dropped again is the asset it already is: the answer places it and takes the
// batch's scale, but makes no second asset and starts no load of its own.
TEST_F(ImportDialogsTest, AModelDroppedAgainIsReusedAndPlaced)
{
    const fs::path box = folder / "in" / "box.obj";
    vxtest::MakeTestBoxObj(box);
    VAsset* existing = am->ImportFile(box, nullptr);
    ASSERT_NE(existing, nullptr);
    std::vector<VAsset*> placed;
    GetAssetContentHooks().createModelObjectsForAsset = [&](VAsset& asset, const std::array<float, 3>&, int, int) {
        placed.push_back(&asset);
    };
    am->ImportPaths({box});
    AssetImportState& state = am->ImportState();
    ASSERT_TRUE(RunUntil(state.modelDialogState, ImportDialog_Shown));
    EXPECT_EQ(state.request.ReuseModel(), existing);
    ChooseUnit("Centimeters");
    vxtest::LogCapture log;
    ASSERT_TRUE(Click(kModelDialog, "Import & place"));
    RunAssetFrame();
    EXPECT_EQ(state.modelDialogState, ImportDialog_Idle);
    EXPECT_EQ(CountAssets(), 1);
    EXPECT_EQ(placed, std::vector<VAsset*>{existing});
    EXPECT_FLOAT_EQ(dynamic_cast<VBatchAsset*>(existing)->Size, 0.01f);
    EXPECT_TRUE(log.Contains("\"box.obj\" imported (reused)")) << log.Text();
    const std::string text = log.Text();
    const std::string plain = "\"box.obj\" imported";
    size_t lines = 0;
    for (size_t at = text.find(plain); at != std::string::npos; at = text.find(plain, at + 1)) ++lines;
    EXPECT_EQ(lines, 1u) << "a reused model is not announced as imported: " << text;
    EXPECT_FALSE(am->assetReloadQueue.Contains(existing));
}

TEST_F(ImportDialogsTest, AModelThatDoesNotLoadIsCancelled)
{
    vxtest::WriteFile(folder / "broken.obj", "this is not a model\n\x01\x02");
    am->ImportPaths({folder / "broken.obj"});
    AssetImportState& state = am->ImportState();
    for (int i = 0; i < 20000 && state.modelDialogState != ImportDialog_Idle; ++i)
    {
        EXPECT_NE(state.modelDialogState, ImportDialog_Shown);
        RunAssetFrame();
        if (state.modelDialogState == ImportDialog_Probing) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(state.modelDialogState, ImportDialog_Idle);
    EXPECT_EQ(CountAssets(), 0);
    EXPECT_EQ(busyCount, 0);
}

TEST_F(ImportDialogsTest, ARunningProbeIsJoinedWhenTheManagerGoes)
{
    // A mesh of some 180,000 triangles: its probe is still running after two frames, also
    // when a loaded machine draws them slowly (a box's probe may be done by then).
    std::string grid;
    constexpr int kSide = 300;
    grid.reserve(kSide * kSide * 48);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) grid += "v " + std::to_string(x) + " " + std::to_string(y) + " 0\n";
    for (int y = 0; y + 1 < kSide; ++y)
        for (int x = 0; x + 1 < kSide; ++x)
        {
            const int a = y * kSide + x + 1, b = a + 1, c = a + kSide, d = c + 1;
            grid += "f " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(d) + "\nf " +
                    std::to_string(a) + " " + std::to_string(d) + " " + std::to_string(c) + "\n";
        }
    vxtest::WriteFile(folder / "grid.obj", grid);
    am->ImportPaths({folder / "grid.obj"});
    RunAssetFrame();  // the request
    RunAssetFrame();  // the probe starts
    EXPECT_EQ(am->ImportState().modelDialogState, ImportDialog_Probing);
    EXPECT_EQ(busyMessageText, "Extracting info for grid.obj");
    registrar.reset();
    am = nullptr;
}

// A project reset while a dialog's probe still runs (a new project, a peer's open) ends the
// dialog: the busy message the probe put up goes with it, the probe is waited for, and no
// dialog shows afterwards for a file of the old project.
TEST_F(ImportDialogsTest, AResetWhileAProbeRunsTakesItsBusyMessageAway)
{
    const auto& m = assetkit::GetMedia();
    CopyMedia(m.obj, folder / "tri.obj");
    am->ImportPaths({folder / "tri.obj"});
    AssetImportState& state = am->ImportState();
    RunAssetFrame();  // the request
    RunAssetFrame();  // the probe starts
    ASSERT_EQ(state.modelDialogState, ImportDialog_Probing);
    ASSERT_EQ(busyCount, 1);
    RunResets();
    EXPECT_EQ(busyCount, 0);
    EXPECT_EQ(state.modelDialogState, ImportDialog_Idle);
    for (int frame = 0; frame < 20; ++frame)
    {
        RunAssetFrame();
        EXPECT_NE(state.modelDialogState, ImportDialog_Shown);
    }
    EXPECT_EQ(busyCount, 0);
    EXPECT_EQ(CountAssets(), 0);
}

// The video player's message boxes show over the main window, one at a time, each closed by its
// OK button; the import questions, which the same step draws, wait behind them.
TEST_F(ImportDialogsTest, PlayerMessageBoxesShowOneAtATimeUntilOk)
{
    ClearPlayerMessageBoxes();
    ShowPlayerMessageBox("Error", "Failed to compile shader.");
    ShowPlayerMessageBox("Error", "0:1(1): error: syntax error");
    ShowPlayerMessageBox("Error", "Failed to compile shader.");  // still waiting: not again
    ASSERT_EQ(PendingPlayerMessageBoxes().size(), 2u);
    for (const char* text : {"Failed to compile shader.", "0:1(1): error: syntax error"})
    {
        SCOPED_TRACE(text);
        std::string shown = DrawnWindowText("Main", ImVec2(1280, 720), [&] { EXPECT_TRUE(am->DrawImportDialogs()); });
        ImGuiWindow* box = nullptr;
        for (ImGuiWindow* w : GImGui->Windows)
            if (w->Active && (w->Flags & ImGuiWindowFlags_Modal)) box = w;
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(std::string(box->Name).rfind("Error###", 0), 0u) << box->Name;
        // The box shows the first waiting text; the next waits behind it.
        ASSERT_FALSE(PendingPlayerMessageBoxes().empty());
        EXPECT_EQ(PendingPlayerMessageBoxes().front().text, text);
        (void)shown;
        // OK: Enter answers the box's only button.
        ImGui::GetIO().KeysDown[UiKey_Enter] = true;
        Frame();
        ImGui::GetIO().KeysDown[UiKey_Enter] = false;
        Frame();
    }
    EXPECT_TRUE(PendingPlayerMessageBoxes().empty());
    EXPECT_FALSE(PopupOpen("Error###playerMessageBox"));
}

// A drop made while an earlier drop's models are still being asked about (here one holding only
// a layer template, which imports nothing, and one with a model of its own) leaves the earlier
// drop's answers alone: its second model takes the remembered "Import & place" at its own drop
// point and scale without asking again, and the later model is asked about with its own count.
TEST_F(ImportDialogsTest, ALaterDropKeepsTheBatchSettingsOfAnEarlierDrop)
{
    vxtest::MakeTestBoxObj(folder / "in" / "box.obj");
    vxtest::MakeTestBoxObj(folder / "in" / "crate.obj");
    vxtest::MakeTestBoxObj(folder / "later" / "bin.obj");
    vxtest::WriteFile(folder / "fade.lay", "{}");
    std::vector<std::array<float, 3>> placedAt;
    GetAssetContentHooks().stageDropPoint = [](float x, float y) { return std::array<float, 3>{x, y, 0.0f}; };
    GetAssetContentHooks().createModelObjectsForAsset = [&](VAsset&, const std::array<float, 3>& at, int, int) {
        placedAt.push_back(at);
    };
    const std::array<float, 2> firstDrop{4.0f, 5.0f}, laterDrop{7.0f, 8.0f};
    am->ImportPaths({folder / "in"}, &firstDrop);
    AssetImportState& state = am->ImportState();
    ASSERT_TRUE(RunUntil(state.modelDialogState, ImportDialog_Shown));
    ChooseUnit("Centimeters");
    ASSERT_TRUE(Click(kModelDialog, "Apply to all (2) 3D models##batchImport"));
    ASSERT_TRUE(state.batch.applyToAllModels);

    // Dropped while the first model's question is open.
    am->ImportPaths({folder / "fade.lay"}, &laterDrop);
    am->ImportPaths({folder / "later"}, &laterDrop);
    EXPECT_TRUE(state.batch.applyToAllModels);
    EXPECT_EQ(state.batch.modelCount, 2u);
    ASSERT_TRUE(Click(kModelDialog, "Import & place"));
    ASSERT_EQ(state.modelDialogState, ImportDialog_FirstAnswer);

    // The first drop's second model follows without a question; the later drop's is asked.
    ASSERT_TRUE(RunUntil(state.modelDialogState, ImportDialog_Shown));
    ASSERT_EQ(placedAt.size(), 2u);
    EXPECT_EQ(placedAt[0], (std::array<float, 3>{4.0f, 5.0f, 0.0f}));
    EXPECT_EQ(placedAt[1], (std::array<float, 3>{4.0f, 5.0f, 0.0f}));
    ASSERT_EQ(CountAssets(), 2);
    for (VAsset* asset : scene->DispersedAssets)
    {
        auto* model = dynamic_cast<VBatchAsset*>(asset);
        ASSERT_NE(model, nullptr);
        EXPECT_FLOAT_EQ(model->Size, 0.01f);
    }
    EXPECT_EQ(state.request.path, folder / "later" / "bin.obj");
    EXPECT_EQ(state.batch.modelCount, 1u);
    EXPECT_FALSE(state.batch.applyToAllModels);
    EXPECT_EQ(state.batch.dropPoint, (std::array<float, 3>{7.0f, 8.0f, 0.0f}));
    ASSERT_TRUE(Click(kModelDialog, "Import & place"));
    RunAssetFrame();
    ASSERT_EQ(placedAt.size(), 3u);
    EXPECT_EQ(placedAt[2], (std::array<float, 3>{7.0f, 8.0f, 0.0f}));
    EXPECT_EQ(copiedTemplates, std::vector<fs::path>{folder / "fade.lay"});
}

// Enter in a custom rate's field confirms the typed rate and leaves the question open; Enter
// outside the fields answers "Yes" with that rate.
TEST_F(ImportDialogsTest, EnterInACustomRateFieldConfirmsTheRateWithoutAnswering)
{
    ASSERT_TRUE(ShowTheCustomRateWithItsNumeratorSelected());
    AssetImportState& state = am->ImportState();
    ImGui::GetIO().AddInputCharacter('4');
    ImGui::GetIO().AddInputCharacter('8');
    Frame();
    PressKey(UiKey_Enter);
    EXPECT_EQ(state.batch.sequenceNumerator, 48);
    EXPECT_EQ(state.sequenceDialogState, ImportDialog_Shown);
    EXPECT_TRUE(PopupOpen(kSequenceDialog));

    PressKey(UiKey_Enter);  // "Yes"
    EXPECT_EQ(state.sequenceDialogState, ImportDialog_FirstAnswer);
    RunAssetFrame();
    ASSERT_EQ(CountAssets(), 1);
    auto* sequence = dynamic_cast<VXGraphicsAsset*>(scene->DispersedAssets.Items()[0]);
    ASSERT_NE(sequence, nullptr);
    EXPECT_EQ(sequence->GetSequenceFrameRate(), std::make_pair(48, 1));
}

// Escape that leaves a field being typed into, or closes the list of rates, is meant for that
// field or list: the question stays open with its batch queued. Escape outside them cancels.
TEST_F(ImportDialogsTest, EscapeMeantForAFieldOrAListLeavesTheQuestionOpen)
{
    vxtest::MakeTestBoxObj(folder / "b" / "box.obj");
    vxtest::MakeTestBoxObj(folder / "b" / "crate.obj");
    ASSERT_TRUE(ShowTheCustomRateWithItsNumeratorSelected());
    AssetImportState& state = am->ImportState();
    ImGui::GetIO().AddInputCharacter('4');
    Frame();
    PressKey(UiKey_Escape);
    EXPECT_EQ(state.sequenceDialogState, ImportDialog_Shown);
    EXPECT_TRUE(PopupOpen(kSequenceDialog));

    ASSERT_TRUE(Click(kSequenceDialog, "FPS##img.seq"));
    ASSERT_EQ(ImGui::GetCurrentContext()->OpenPopupStack.Size, 2);  // the list of rates
    PressKey(UiKey_Escape);  // closes the list only
    EXPECT_EQ(ImGui::GetCurrentContext()->OpenPopupStack.Size, 1);
    EXPECT_EQ(state.sequenceDialogState, ImportDialog_Shown);
    EXPECT_TRUE(PopupOpen(kSequenceDialog));

    PressKey(UiKey_Escape);
    EXPECT_EQ(state.sequenceDialogState, ImportDialog_Cancel);
    RunAssetFrame();

    am->ImportPaths({folder / "b"});
    ASSERT_TRUE(RunUntil(state.modelDialogState, ImportDialog_Shown));
    ASSERT_TRUE(TypeIntoComponent(kModelDialog, "Place position [m]", 0, "7", UiKey_Escape));
    EXPECT_EQ(state.modelDialogState, ImportDialog_Shown);
    EXPECT_TRUE(PopupOpen(kModelDialog));
    ASSERT_EQ(state.pending.size(), 1u);  // the other model
    ASSERT_TRUE(Click(kModelDialog, "Import unit"));
    ASSERT_EQ(ImGui::GetCurrentContext()->OpenPopupStack.Size, 2);
    PressKey(UiKey_Escape);
    EXPECT_EQ(ImGui::GetCurrentContext()->OpenPopupStack.Size, 1);
    EXPECT_EQ(state.modelDialogState, ImportDialog_Shown);

    PressKey(UiKey_Escape);
    EXPECT_EQ(state.modelDialogState, ImportDialog_Cancel);
}
