// The Performance window drawn in a real Dear ImGui context without a renderer.
#include "app/PerformanceWindow.h"

#include "app/PerformanceMonitor.h"
#include "core/util/FrameBudget.h"
#include "core/util/GlFbo.h"
#include "platform_app/EglHeadlessContext.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/ShaderLibrary.h"
#include "ui/ProgramFaces.h"
#include "ui/TooltipText.h"
#include "ui/UiStyle.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <string>
#include <vector>

namespace
{
class ImGuiFrames : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mContext = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1024, 900);
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    void TearDown() override { ImGui::DestroyContext(mContext); }

    // One frame with the window at a fixed place, the mouse at pos, the button held or not.
    void Frame(ImVec2 mouse, bool down)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = mouse;
        io.MouseDown[0] = down;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(mWindowSize);
        DrawPerformanceWindow(mMonitor, mInputs, nullptr);
        ImGui::Render();
    }

    // `count` monitored frames at 60 fps, each with the same timings: 3 ms, 4 ms, 8 ms and 1 ms.
    void RecordSteadyFrames(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            mMonitor.Update(60.0f);
            mMonitor.RecordFrameTimings(std::chrono::milliseconds(3), std::chrono::milliseconds(4),
                                        std::chrono::milliseconds(8), std::chrono::milliseconds(1), 60.0);
        }
    }

    PerformanceMonitor mMonitor{[] {
        PerformanceMonitorSources s;
        s.startSampler = false;
        return s;
    }()};
    PerformanceWindowInputs mInputs;
    ImVec2 mWindowSize{600, 850};
    ImGuiContext* mContext = nullptr;
};

TEST_F(ImGuiFrames, DrawsWithDataAndWithout)
{
    Frame(ImVec2(-1, -1), false);
    RecordSteadyFrames(200);
    mInputs.frameRateNumerator = 30000;
    mInputs.frameRateDenominator = 1001;
    mInputs.summary = {{"CPU (8 cores)"}, {"llvmpipe"}, {"33"}, {"1 GB"}, {"Disk "}};
    for (int i = 0; i < 3; ++i) Frame(ImVec2(-1, -1), false);
    EXPECT_GT(ImGui::GetDrawData()->TotalVtxCount, 0);
}

TEST_F(ImGuiFrames, PauseButtonTogglesThePausedFlag)
{
    Frame(ImVec2(-1, -1), false);
    // The button is the first item: just below the title bar, full width.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float titleBar = ImGui::GetFontSize() + style.FramePadding.y * 2.0f;
    const ImVec2 onButton(100.0f, titleBar + style.WindowPadding.y + 12.0f);
    ASSERT_FALSE(mMonitor.IsPaused());
    Frame(onButton, true);
    Frame(onButton, false);
    EXPECT_TRUE(mMonitor.IsPaused());
    Frame(onButton, true);
    Frame(onButton, false);
    EXPECT_FALSE(mMonitor.IsPaused());
}

// In the program's own face, with the graphs taller than the window so that the scrolled
// region shows its scrollbar, nothing in that region is laid out under the scrollbar: the
// right-hand figures ("60 FPS", "16.67 ms", ...) and the plots end where the region's
// visible width ends.
TEST_F(ImGuiFrames, TheRightHandFiguresAndPlotsStopShortOfTheScrollbar)
{
    UseProgramFaces();
    RecordSteadyFrames(120);
    mInputs.frameRateNumerator = 60;
    mInputs.frameRateDenominator = 1;
    for (int i = 0; i < 4; ++i) Frame(ImVec2(-1, -1), false);
    ImGuiWindow* graphs = nullptr;
    for (ImGuiWindow* w : GImGui->Windows)
        if (std::string(w->Name).find("performance_graphs_and_stats") != std::string::npos) graphs = w;
    ASSERT_NE(graphs, nullptr);
    ASSERT_TRUE(graphs->ScrollbarY) << "the graphs fit the window: nothing to show";
    const float visible = graphs->InnerRect.GetWidth();
    EXPECT_LE(graphs->ContentSize.x, visible + 0.5f)
        << "the region's content runs " << graphs->ContentSize.x - visible << " px under its scrollbar";
}

namespace
{
FrameBudget::Clock::time_point gBudgetNow{};
FrameBudget::Clock::time_point BudgetNow() { return gBudgetNow; }
}  // namespace

// The "Frame budget" section of the window, filled by real passes drawn in a headless GL
// context over a stepped second, shows its passes and rows in tables.
TEST_F(ImGuiFrames, FrameBudgetSectionShowsTheLastSecond)
{
    vxapp::EglHeadlessContext gl;
    ASSERT_TRUE(gl.Create(vxapp::RendererOptions{}));
    FrameBudget budget;
    SetFrameBudget(&budget);
    budget.SetClock(&BudgetNow);
    budget.SetReader(FrameBudget::Reader_Test, true);
    GlFboRef target = GlFbo::Create(128, 64, GlFbo::Format{});
    GlProgramRef program = UseBuiltinShader(Shader_SolidColor);
    ASSERT_TRUE(target && program);
    for (int frame = 0; frame < 40; ++frame)
    {
        budget.BeginFrame();
        budget.AddRowTime(3, "timelines", std::chrono::microseconds(250));
        {
            FrameBudgetPass pass(128, 64, "Canvas \"Stage\"");
            target->Bind();
            SetTargetViewport(128, 64);
            DrawTexturedRect(*program, GlRect{0, 0, 128, 64});
        }
        glFinish();
        gBudgetNow += std::chrono::milliseconds(30);
    }
    ASSERT_EQ(budget.SecondPasses().size(), 1u);

    mInputs.budget = &budget;
    Frame(ImVec2(-1, -1), false);
    EXPECT_GT(ImGui::GetDrawData()->TotalVtxCount, 0);
    // The section alone, in a window of its own, with its text captured.
    ImGui::NewFrame();
    ImGui::Begin("Budget only");
    ImGui::LogToBuffer();
    DrawFrameBudgetSection(budget);
    const std::string text = GImGui->LogBuffer.c_str();
    ImGui::LogFinish();
    ImGuiTable* passes = ImGui::TableFindByID(ImGui::GetID("frame_budget_passes"));
    ImGuiTable* rows = ImGui::TableFindByID(ImGui::GetID("frame_budget_rows"));
    ImGui::End();
    ImGui::Render();
    ASSERT_TRUE(passes && rows);
    EXPECT_EQ(passes->ColumnsCount, 4);
    EXPECT_EQ(rows->ColumnsCount, 2);
    EXPECT_NE(text.find("Canvas \"Stage\""), std::string::npos) << text;
    EXPECT_NE(text.find("8192"), std::string::npos) << text;  // pixels per frame
    EXPECT_NE(text.find("timelines"), std::string::npos) << text;
    EXPECT_NE(text.find("0.250"), std::string::npos) << text;  // CPU ms per frame

    budget.ReleaseGl();
    SetFrameBudget(nullptr);
    ReleaseBuiltinShaders();
    ReleaseDrawResources();
}

// What the window says, read as a user reads it: the project's rate and loop budget, the slot
// lines (never "Key input"), and, once their headers are opened, the project counts and the
// machine summary.
TEST_F(ImGuiFrames, TheWindowsFiguresReadAsTheProjectAndTheMonitorGiveThem)
{
    ImGui::GetIO().DisplaySize = ImVec2(1024, 4000);  // every section on screen, none clipped
    auto text = [&] {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(700, 3900));
        std::string drawn;
        if (ImGui::Begin("PERFORMANCE", nullptr, ImGuiWindowFlags_NoScrollbar))
        {
            ImGui::LogToBuffer();
            DrawPerformanceWindowContents(mMonitor, mInputs);
            drawn = GImGui->LogBuffer.c_str();
            ImGui::LogFinish();
        }
        ImGui::End();
        ImGui::Render();
        return drawn;
    };
    auto openHeader = [](const char* label) {
        for (ImGuiWindow* w : GImGui->Windows)
            if (std::string(w->Name).find("performance_graphs_and_stats") != std::string::npos)
                w->StateStorage.SetInt(w->GetID(label), 1);
    };
    RecordSteadyFrames(30);
    struct Rate
    {
        int numerator, denominator;
        const char* fps;
        const char* budget;
    };
    for (const Rate& r : {Rate{60, 1, "60 FPS", "33.33 ms"}, Rate{30000, 1001, "29 FPS", "66.73 ms"},
                          Rate{25, 1, "25 FPS", "80.00 ms"},
                          // A project file may hold any whole numbers: the largest rate reads as
                          // the largest whole number, not as a negative one.
                          Rate{2147483647, 1, "2147483647 FPS", "0.00 ms"}})
    {
        SCOPED_TRACE(r.fps);
        mInputs.frameRateNumerator = r.numerator;
        mInputs.frameRateDenominator = r.denominator;
        text();
        const std::string drawn = text();
        EXPECT_NE(drawn.find("Project framerate:"), std::string::npos) << drawn;
        EXPECT_NE(drawn.find(r.fps), std::string::npos) << drawn;
        EXPECT_NE(drawn.find(std::string("Application loop:")), std::string::npos);
        EXPECT_NE(drawn.find(r.budget), std::string::npos) << drawn;
    }
    std::string drawn = text();
    for (const char* slot : {"Update: ", "Draw UI: ", "Sleep: ", "Wait: ", "Output maps: ", "Draw windows: "})
        EXPECT_NE(drawn.find(slot), std::string::npos) << slot << "\n" << drawn;
    EXPECT_EQ(drawn.find("Key input"), std::string::npos) << drawn;
    // Closed until the user opens them.
    EXPECT_EQ(drawn.find("Timelines: "), std::string::npos);

    mInputs.timelines = 3;
    mInputs.layers = 7;
    mInputs.assets = 5;
    mInputs.viewportObjects = 4;
    mInputs.deviceNodes = 2;
    mInputs.outputs = 1;
    mInputs.summary = {{"CPU (8 cores)"}, {"llvmpipe"}, {"33"}, {"931 GB"}, {"Disk "}};
    text();
    openHeader("Project stats");
    openHeader("Machine data");
    drawn = text();
    for (const char* line : {"Timelines: 3", "All layers: 7", "Assets: 5", "Viewport objects: 4", "Device nodes: 2",
                             "Outputs: 1", "CPU (8 cores)", "llvmpipe", "33 GB", "Disk  (931 GB)"})
        EXPECT_NE(drawn.find(line), std::string::npos) << line << "\n" << drawn;
}

// The Primary's "Sync" section: the round-trip heading always, the plot and the machine table
// only with a synchronised member; a member's missed-packet count of 97 or more is highlighted
// (palette 24 on palette 13), 96 is not.
TEST_F(ImGuiFrames, ThePrimarysSyncTableShowsOnlyWithMembersAndHighlightsManyMissedPackets)
{
    ImGui::GetIO().DisplaySize = ImVec2(1024, 4000);
    // The program's palette, so that the highlight has its colours; put back afterwards.
    const UiPaletteData savedPalette = UiPalette;
    const auto savedMetrics = UiMetrics;
    const float savedScale = UiScale;
    struct RestoreStyle
    {
        const UiPaletteData& palette;
        const std::array<float, kMetricCount>& metrics;
        float scale;
        ~RestoreStyle()
        {
            UiPalette = palette;
            UiMetrics = metrics;
            UiScale = scale;
        }
    } restore{savedPalette, savedMetrics, savedScale};
    InitUiStyle(UiScale);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    ASSERT_NE(PaletteColorU32(24), PaletteColorU32(13));
    mInputs.cluster.hasSession = true;
    mInputs.cluster.localPrimary = true;
    PerformanceMachineRow local;
    local.name = "Main";
    local.local = true;
    local.frameProgression = {1.0f, 1.0f, 1.0f};
    ImGuiWindow* child = nullptr;
    auto frame = [&](bool openSync) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(700, 3900));
        std::string drawn;
        if (ImGui::Begin("PERFORMANCE", nullptr, ImGuiWindowFlags_NoScrollbar))
        {
            ImGui::LogToBuffer();
            DrawPerformanceWindowContents(mMonitor, mInputs);
            drawn = GImGui->LogBuffer.c_str();
            ImGui::LogFinish();
        }
        ImGui::End();
        for (ImGuiWindow* w : GImGui->Windows)
            if (std::string(w->Name).find("performance_graphs_and_stats") != std::string::npos)
            {
                child = w;
                if (openSync) w->StateStorage.SetInt(w->GetID("Sync"), 1);
            }
        ImGui::Render();
        return drawn;
    };
    // Vertices drawn in the highlight's text colour.
    auto highlighted = [&] {
        const ImU32 colour = PaletteColorU32(24);
        int n = 0;
        if (child)
            for (const ImDrawVert& v : child->DrawList->VtxBuffer) n += v.col == colour;
        return n;
    };

    mInputs.cluster.machines = {local};
    frame(true);
    std::string drawn = frame(true);
    EXPECT_NE(drawn.find("Message roundtrips:"), std::string::npos) << drawn;
    EXPECT_EQ(drawn.find(" Server"), std::string::npos) << drawn;

    const struct
    {
        int missed;
        bool highlighted;
    } rows[] = {{0, false}, {96, false}, {97, true}, {250, true}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.missed);
        PerformanceMachineRow member;
        member.name = "Stage left";
        member.roleLetter = 'S';
        member.dataAddress = "10.0.0.2";
        member.syncConnected = member.inSession = true;
        member.buffer = {2.0f, 2.0f};
        member.tripTime = {1.0f, 1.5f};
        member.missedCount = row.missed;
        mInputs.cluster.machines = {local, member};
        frame(true);
        drawn = frame(true);
        EXPECT_NE(drawn.find(" Server"), std::string::npos) << drawn;
        EXPECT_NE(drawn.find("Stage left (S)(10.0.0.2)"), std::string::npos) << drawn;
        EXPECT_NE(drawn.find(std::to_string(row.missed)), std::string::npos) << drawn;
        EXPECT_EQ(highlighted() > 0, row.highlighted);
    }
}

// The pause button is the style's standard widget height, 24 pixels times the UI scale, and the
// graphs' region takes the rest of the window below it.
TEST_F(ImGuiFrames, ThePauseButtonAndTheGraphsRegionFollowTheUiScale)
{
    const float savedScale = UiScale;
    struct RestoreScale
    {
        float scale;
        ~RestoreScale() { UiScale = scale; }
    } restore{savedScale};
    for (float scale : {1.0f, 1.5f, 2.0f})
    {
        SCOPED_TRACE(scale);
        UiScale = scale;
        Frame(ImVec2(-1, -1), false);
        Frame(ImVec2(-1, -1), false);
        ImGuiWindow* window = ImGui::FindWindowByName("PERFORMANCE");
        ASSERT_NE(window, nullptr);
        ImGuiWindow* graphs = nullptr;
        for (ImGuiWindow* w : GImGui->Windows)
            if (std::string(w->Name).find("performance_graphs_and_stats") != std::string::npos) graphs = w;
        ASSERT_NE(graphs, nullptr);
        const float spacing = ImGui::GetStyle().ItemSpacing.y;
        const float top = window->ContentRegionRect.Min.y;
        EXPECT_FLOAT_EQ(graphs->Pos.y - top, 24.0f * scale + spacing);
        EXPECT_FLOAT_EQ(graphs->Pos.y + graphs->Size.y, window->ContentRegionRect.Max.y);
    }
}

TEST(PerformanceWindowData, SlotSelectionAndPercentages)
{
    PerformanceMonitorSources s;
    s.startSampler = false;
    PerformanceMonitor m(s);
    EXPECT_EQ(ShownProfilerSlots(m), (std::vector<int>{0, 1, 2, 3}));
    const std::vector<int> listed = ListedProfilerSlots(m);
    EXPECT_EQ(listed.size(), 12u);
    EXPECT_EQ(std::find(listed.begin(), listed.end(), int(PerformanceMonitor::Slot_KeyInput)), listed.end());
    m.GetSlot(PerformanceMonitor::Slot_Sleep).shown = false;
    EXPECT_EQ(ShownProfilerSlots(m), (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(ListedProfilerSlots(m).size(), 12u);  // still offered below the plot

    m.AddSlotTime(PerformanceMonitor::Slot_Update, std::chrono::milliseconds(2));
    EXPECT_EQ(ProfilerSlotLine(m, 0), "Update: 2.000 ms (200.0%)");  // loop period 0: against 1
    m.AddSeriesSample(PerformanceMonitor::Series_LoopPeriod, 8.0f);
    EXPECT_EQ(ProfilerSlotLine(m, 0), "Update: 2.000 ms (25.0%)");
}
}

// The window's plots are the widget set's: pointing at one shows the sample under the pointer,
// the frame-rate plot its value, the loop plot its series "ms" and the frame-times plot each
// profiler slot by its name.
TEST_F(ImGuiFrames, PointingAtAPlotReadsOutTheSampleUnderThePointer)
{
    RecordSteadyFrames(120);
    mInputs.frameRateNumerator = 60;
    mInputs.frameRateDenominator = 1;
    // Tall enough for every plot of the first sections to be in view.
    mWindowSize = ImVec2(600, 1500);
    ImGui::GetIO().DisplaySize = ImVec2(1024, 1600);
    Frame(ImVec2(-1, -1), false);
    Frame(ImVec2(-1, -1), false);
    // Down the window's left third, a few pixels at a time: every tooltip met on the way.
    std::vector<std::string> seen;
    for (float y = 30.0f; y < 1490.0f; y += 4.0f)
    {
        Frame(ImVec2(150.0f, y), false);
        Frame(ImVec2(150.0f, y), false);
        const std::string tip = LastTooltipText();
        if (!tip.empty() && (seen.empty() || seen.back() != tip)) seen.push_back(tip);
    }
    auto any = [&](const std::string& prefix) {
        return std::any_of(seen.begin(), seen.end(), [&](const std::string& t) { return t.rfind(prefix, 0) == 0; });
    };
    std::string all;
    for (const std::string& t : seen) all += "[" + t + "] ";
    EXPECT_TRUE(any("ms: ")) << all;
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const std::string& t) { return t.find(" (ms): ") != std::string::npos; }))
        << all;
    // The frame-rate plot: its value alone, as the single plot shows it.
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const std::string& t) {
        return !t.empty() && t.find(':') == std::string::npos && std::isdigit(static_cast<unsigned char>(t[0]));
    })) << all;
}
