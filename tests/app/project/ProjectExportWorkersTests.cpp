// The project manager's per-frame step finishing the DMX personality exports: the sheet's
// worker is joined and its sheet opened only when it was written; the GDTF worker's end opens
// the cache folder; a second "Export PDF" while one runs starts nothing.
#include "app/project/ProjectManager.h"
#include "core/util/LogCapture.h"
#include "core/wiring/Registrar.h"
#include "app/dmx/export/ExportRegistration.h"
#include "dmx/export/GdtfPackage.h"
#include "dmx/export/PersonalityPdf.h"
#include "layers/LayerTestKit.h"
#include "variables/VVariableList.h"
#include "support/TestFolders.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "ui/ToolWindowsPass.h"
#include "ui/UiTestKit.h"
#include "ui/VWindowBase.h"
#include "ui/WindowRegistry.h"

#include <imgui_internal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace
{
// Waits for the sheet's worker to report its end; a worker that never does fails the test after
// a limit far beyond any real export instead of holding the whole suite.
bool WaitForPdfWorkerEnd(const std::atomic<int32_t>& state)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (state.load() < 2)
    {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::yield();
    }
    return true;
}
}  // namespace

namespace
{
class ProjectExportWorkersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetProjectManager(&pm);
        registrar.Register(0, RegisterDmxExports, UnregisterDmxExports);
    }
    void TearDown() override
    {
        if (pm.personalityPdfWorker.joinable()) pm.personalityPdfWorker.join();
        SetProjectManager(nullptr);
    }

    LayerDmxSnapshot Sheet()
    {
        LayerDmxSnapshot layer;
        layer.name = "Stage Left";
        layer.universe = 1;
        layer.channel = 1;
        DmxVariableGroupRow group;
        group.name = "Custom";
        DmxVariableRow level;
        level.name = "Level";
        level.typeName = "Float";
        level.dataType = 1;
        level.channelCount = 1;
        level.dmxOffset = 0;
        level.sheetTexts = {{"0.00", "1.00", "0.000"}};
        group.variables.push_back(level);
        layer.groups.push_back(group);
        return layer;
    }
    // Starts the worker as "Export PDF" does, then runs the step once it has ended; the lines
    // logged meanwhile.
    std::string ExportAndFinish()
    {
        vxtest::LogCapture log;
        pm.personalityPdfState = 1;
        pm.personalityPdfWorker = std::thread([this] { RunPersonalityPdfExport(Sheet(), "Gala", pm.personalityPdfState); });
        if (!WaitForPdfWorkerEnd(pm.personalityPdfState))
        {
            ADD_FAILURE() << "the sheet's worker never ended";
            pm.personalityPdfWorker.join();
            pm.personalityPdfState = 0;
            return log.Text();
        }
        pm.Update();
        EXPECT_FALSE(pm.personalityPdfWorker.joinable());
        EXPECT_EQ(pm.personalityPdfState.load(), 0);
        return log.Text();
    }

    vxtest::ScopedAppFolders apps;
    ProjectManager pm;
    Registrar registrar;
};
}  // namespace

// Written: the sheet is opened. Failed (something that is no file, and cannot be removed,
// stands where the sheet goes): the worker ends at 3, the step joins it and opens nothing, not
// even what an earlier export left at that place.
TEST_F(ProjectExportWorkersTest, OnlyAWrittenSheetIsOpened)
{
    const std::string opened = "open \"" + PersonalityPdfPath().string() + "\"";
    std::string text = ExportAndFinish();
    EXPECT_NE(text.find(opened), std::string::npos) << text;

    fs::remove(PersonalityPdfPath());
    vxtest::WriteFile(PersonalityPdfPath() / "left.txt", "x");
    text = ExportAndFinish();
    EXPECT_NE(text.find("Failed to create PDF document."), std::string::npos) << text;
    EXPECT_EQ(text.find(opened), std::string::npos) << text;
}

// The GDTF worker's end opens the folder the package went to.
TEST_F(ProjectExportWorkersTest, TheEndOfAGdtfExportOpensTheCacheFolder)
{
    fs::create_directories(GdtfCacheFolder());
    pm.gdtfWorker = std::thread([this] { pm.gdtfWorkerState = 2; });
    while (pm.gdtfWorkerState.load() < 2) std::this_thread::yield();
    vxtest::LogCapture log;
    pm.Update();
    EXPECT_FALSE(pm.gdtfWorker.joinable());
    EXPECT_NE(log.Text().find("open \"" + GdtfCacheFolder().string() + "\""), std::string::npos) << log.Text();
}

// "Export PDF" of a real layer: nothing in DMX gives the warning and no worker; a second press
// while the sheet is being written starts nothing; the step then joins the one worker.
namespace
{
class PersonalityExportStartTest : public layertest::LayerTest
{
protected:
    void SetUp() override
    {
        LayerTest::SetUp();
        SetProjectManager(&pm);
        layer = MakeLayer(MakeTimeline(), 0.0f, 10.0f);
        layer->CreateNewLayerVariables();
        for (VVariableSubList* g : layer->variables->GroupList())
            for (VVariable* v : g->Variables()) v->IncludeInDMX.SetSilently(false);
    }
    void TearDown() override
    {
        if (pm.personalityPdfWorker.joinable()) pm.personalityPdfWorker.join();
        SetProjectManager(nullptr);
        LayerTest::TearDown();
    }
    vxtest::ScopedAppFolders apps;
    ProjectManager pm;
    VLayer* layer = nullptr;
};
}  // namespace

TEST_F(PersonalityExportStartTest, OneSheetAtATimeAndOnlyWithDmxVariables)
{
    // Nothing in DMX, then only a variable in DMX that takes no channel: no personality.
    for (bool withTimecode : {false, true})
    {
        if (withTimecode)
            layer->variables->AddVariableOfType(layer->variables->FindGroup("Custom"), VariableType_Timecode)
                ->IncludeInDMX.SetSilently(true);
        vxtest::LogCapture log;
        EXPECT_FALSE(StartPersonalityPdfExport(layer)) << withTimecode;
        EXPECT_NE(log.Text().find("No DMX personality to export"), std::string::npos) << log.Text();
        EXPECT_FALSE(pm.personalityPdfWorker.joinable());
        EXPECT_EQ(pm.personalityPdfState.load(), 0);
    }
    VVariable* level = layer->variables->AddVariableOfType(layer->variables->FindGroup("Custom"), VariableType_Float);
    level->IncludeInDMX.SetSilently(true);
    EXPECT_TRUE(StartPersonalityPdfExport(layer));
    EXPECT_FALSE(StartPersonalityPdfExport(layer));
    ASSERT_TRUE(WaitForPdfWorkerEnd(pm.personalityPdfState)) << "the sheet's worker never ended";
    EXPECT_EQ(pm.personalityPdfState.load(), 2);
    // Until the step has joined the worker, a press still starts nothing.
    EXPECT_FALSE(StartPersonalityPdfExport(layer));
    pm.Update();
    EXPECT_FALSE(pm.personalityPdfWorker.joinable());
    EXPECT_TRUE(fs::exists(PersonalityPdfPath()));
    EXPECT_TRUE(StartPersonalityPdfExport(layer));
}

// A project reset leaves the overview no object of the old project.
TEST_F(PersonalityExportStartTest, AProjectResetEmptiesTheOverviewSelection)
{
    pm.gdtfSelection.layers = {layer};
    pm.ClearProject();
    EXPECT_TRUE(pm.gdtfSelection.Empty());
}


// The "DMX personality" section of a node window's variables panel, drawn and clicked in real
// Dear ImGui frames, through what the DMX exports register: a window without a layer (a
// projector's) warns on both buttons and opens nothing; a layer's "Export GDTF (Beta)" after
// an export of timelines leaves only this layer in the overview's selection.
namespace
{
class PersonalitySectionTest : public PersonalityExportStartTest
{
protected:
    void SetUp() override
    {
        PersonalityExportStartTest::SetUp();
        if (!WindowRegistry) BuildWindowRegistry();
        Overview().open = false;
        registrar = std::make_unique<Registrar>();
        registrar->Register(0, RegisterDmxExports, UnregisterDmxExports);
        context = CreateHeadlessUiContext();
    }
    void TearDown() override
    {
        ImGui::DestroyContext(context);
        registrar.reset();
        Overview().open = false;
        pm.gdtfSelection.Clear();
        PersonalityExportStartTest::TearDown();
    }
    static VWindowBase& Overview() { return *RegistryEntry(43)->window; }
    void Frame(VLayerWindow& shown)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = mouse;
        io.MouseDown[0] = down;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImVec2(420, 600), ImGuiCond_Always);
        ImGui::Begin("Variables panel", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
        shown.DrawLocalVariablesPanel();
        ImGui::End();
        ImGui::Render();
    }
    // Moves the pointer down the panel until the button is hovered, then clicks it.
    bool ClickButton(VLayerWindow& shown, const char* label)
    {
        Frame(shown);
        ImGuiWindow* panel = ImGui::FindWindowByName("Variables panel");
        if (!panel) return false;
        const ImGuiID id = panel->GetID(label);
        for (float y = panel->InnerRect.Min.y + 2.0f; y < panel->InnerRect.Max.y; y += 3.0f)
        {
            mouse = ImVec2(panel->InnerRect.Min.x + 40.0f, y);
            Frame(shown);
            if (GImGui->HoveredId != id) continue;
            down = true;
            Frame(shown);
            down = false;
            Frame(shown);
            Frame(shown);
            return true;
        }
        return false;
    }
    static size_t Count(const std::string& text, const std::string& part)
    {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }

    std::unique_ptr<Registrar> registrar;
    ImGuiContext* context = nullptr;
    ImVec2 mouse{-100.0f, -100.0f};
    bool down = false;
};
}  // namespace

TEST_F(PersonalitySectionTest, AWindowWithoutALayerWarnsOnBothButtonsAndOpensNothing)
{
    VVariable* level = layer->variables->AddVariableOfType(layer->variables->FindGroup("Custom"), VariableType_Float);
    level->IncludeInDMX.SetSilently(true);
    VLayerWindow projector;  // a projector's program: no layer of its own
    vxtest::LogCapture log;
    ASSERT_TRUE(ClickButton(projector, "Export PDF"));
    EXPECT_EQ(Count(log.Text(), "No DMX personality to export"), 1u) << log.Text();
    EXPECT_FALSE(pm.personalityPdfWorker.joinable());
    EXPECT_EQ(pm.personalityPdfState.load(), 0);
    ASSERT_TRUE(ClickButton(projector, "Export GDTF (Beta)"));
    EXPECT_EQ(Count(log.Text(), "No DMX personality to export"), 2u) << log.Text();
    EXPECT_FALSE(Overview().open);
    EXPECT_TRUE(pm.gdtfSelection.Empty());
}

TEST_F(PersonalitySectionTest, TheLayersGdtfButtonLeavesOnlyThisLayerInTheOverview)
{
    auto* timeline = CreateObject<VXTimeline>(AllocateObjectId(), true);
    auto* group = CreateObject<VXTimelineGroup>(AllocateObjectId());
    ASSERT_TRUE(TimelineGdtfExportHook());
    TimelineGdtfExportHook()(*timeline);  // the timeline inspector's export, earlier
    ASSERT_EQ(pm.gdtfSelection.timelines, std::vector<VXTimeline*>{timeline});
    pm.gdtfSelection.timelineGroups.push_back(group);
    Overview().open = false;

    ASSERT_TRUE(ClickButton(*layer, "Export GDTF (Beta)"));
    EXPECT_TRUE(Overview().open);
    EXPECT_EQ(pm.gdtfSelection.layers, std::vector<VLayer*>{layer});
    EXPECT_TRUE(pm.gdtfSelection.timelines.empty());
    EXPECT_TRUE(pm.gdtfSelection.timelineGroups.empty());
    EXPECT_FALSE(pm.personalityPdfWorker.joinable());
}

// "Export GDTF" in the overview, drawn by the step the DMX exports register: while the last
// export still runs, and after it ended but before the project manager's step let its thread
// go, a press starts nothing and closes the overview; once the step has run, a press exports.
TEST_F(PersonalitySectionTest, OneGdtfExportAtATimeUntilTheStepHasReleasedTheLast)
{
    VVariable* level = layer->variables->AddVariableOfType(layer->variables->FindGroup("Custom"), VariableType_Float);
    level->IncludeInDMX.SetSilently(true);
    ASSERT_TRUE(ToolWindowStep(17).draw);
    const auto overviewFrame = [] {
        ImGui::NewFrame();
        ToolWindowStep(17).draw();
        ImGui::Render();
    };
    // Opens the overview with the layer's own button, then presses "Export GDTF" in it.
    const auto exportFromOverview = [&] {
        if (!ClickButton(*layer, "Export GDTF (Beta)") || !Overview().open) return false;
        overviewFrame();
        overviewFrame();
        ImGuiWindow* footer = nullptr;
        for (ImGuiWindow* w : GImGui->Windows)
            if (w->Active && std::string(w->Name).find("GDTF-overview-footer") != std::string::npos) footer = w;
        if (!footer) return false;
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(footer->Pos.x + footer->Size.x * 0.25f, footer->Pos.y + footer->Size.y * 0.5f);
        overviewFrame();
        io.MouseDown[0] = true;
        overviewFrame();
        io.MouseDown[0] = false;
        overviewFrame();
        return true;
    };

    std::mutex gate;
    std::unique_lock<std::mutex> held(gate);
    // Whatever fails, the stand-in export ends and is joined before its gate goes.
    struct Release
    {
        std::unique_lock<std::mutex>& held;
        std::thread& worker;
        ~Release()
        {
            if (held.owns_lock()) held.unlock();
            if (worker.joinable()) worker.join();
        }
    } release{held, pm.gdtfWorker};
    pm.gdtfWorkerState = 1;
    pm.gdtfWorker = std::thread([&] {
        std::lock_guard<std::mutex> wait(gate);
        pm.gdtfWorkerState = 2;
    });
    const std::thread::id running = pm.gdtfWorker.get_id();
    ASSERT_TRUE(exportFromOverview());
    EXPECT_FALSE(Overview().open);
    EXPECT_EQ(pm.gdtfWorker.get_id(), running);
    EXPECT_EQ(pm.gdtfWorkerState.load(), 1);

    held.unlock();
    while (pm.gdtfWorkerState.load() < 2) std::this_thread::yield();
    ASSERT_TRUE(exportFromOverview());
    EXPECT_FALSE(Overview().open);
    EXPECT_EQ(pm.gdtfWorker.get_id(), running);
    EXPECT_EQ(pm.gdtfWorkerState.load(), 2);

    pm.Update();
    EXPECT_FALSE(pm.gdtfWorker.joinable());
    ASSERT_TRUE(exportFromOverview());
    EXPECT_FALSE(Overview().open);
    ASSERT_TRUE(pm.gdtfWorker.joinable());
    while (pm.gdtfWorkerState.load() < 2) std::this_thread::yield();
    pm.Update();
    EXPECT_FALSE(pm.gdtfWorker.joinable());
    // This export was the layer's own: its package is in the cache folder.
    bool packaged = false;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(GdtfCacheFolder(), ec))
        packaged = packaged || entry.path().extension() == ".gdtf";
    EXPECT_TRUE(packaged);
}
