// The Project settings window in real Dear ImGui frames with synthetic clicks: each row reaches
// its property of the project settings record as one undo step (undone again by one Undo), the
// frame-rate choice sets the flag, numerator and denominator in that one step, and the rows that
// also write a preference write it.
#include "ui/ImGuiTextCapture.h"
#include "ui/UiTestKit.h"
#include "ui/UiStyle.h"
#include "ui/VWindowBase.h"

#include "app/project/ProjectSettings.h"
#include "catalogue/VLayerWindow.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/object/vocabulary/TimelineLabelTables.h"
#include "core/util/LogMessage.h"
#include "core/util/Preferences.h"
#include "core/util/Timecode.h"
#include "panels/settings/ProjectSettingsTab.h"
#include "app/panels/settings/ProjectSettingsWindow.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "layers/VLayer.h"
#include "support/ObjectWorldKit.h"
#include "timeline/VXSection.h"
#include "timeline/VXTimeline.h"
#include "timeline/editor/TimelineManager.h"
#include "timeline/editor/TimelineObjectUndo.h"

#include <imgui_internal.h>

#include <cstring>
#include <vector>
#include <functional>
#include <memory>
#include <string>

namespace
{
class ProjectSettingsWindowTest : public UiFrameTest
{
protected:
    void SetUp() override
    {
        UiFrameTest::SetUp();
        ReleaseAllObjects();
        undo = std::make_unique<UndoController>();
        SetUndoController(undo.get());
        CreateGlobalObject();
        settings = std::make_unique<ProjectSettings>();
        SetProjectSettings(settings.get());
        ProjectSettingsTab = ProjectSettingsTab_General;
        Redraw();
        Redraw();
    }
    void TearDown() override
    {
        ProjectSettingsTab = ProjectSettingsTab_General;
        SetProjectSettings(nullptr);
        settings.reset();
        ReleaseAllObjects();
        SetUndoController(nullptr);
        undo.reset();
        UiFrameTest::TearDown();
    }
    void Redraw()
    {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(640, 700));
        ImGui::Begin("Settings", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
        DrawProjectSettingsWindow();
        ImGui::End();
        ImGui::Render();
    }
    // The window whose name starts with `prefix` (a child region or a combo's popup).
    static ImGuiWindow* WindowNamed(const char* prefix)
    {
        for (ImGuiWindow* w : GImGui->Windows)
            if (w->Active && std::strncmp(w->Name, prefix, std::strlen(prefix)) == 0) return w;
        return nullptr;
    }
    // Moves the pointer down the window until the item with this label is under it.
    bool PointAt(ImGuiWindow* window, const char* label)
    {
        if (!window) return false;
        const ImGuiID wanted = ImHashStr(label, 0, window->ID);
        const float x = window->Pos.x + 24.0f;
        for (float y = window->Pos.y + 2.0f; y < window->Pos.y + window->Size.y; y += 3.0f)
        {
            MouseTo(x, y);
            Redraw();
            Redraw();
            if (GImGui->HoveredId == wanted) return true;
        }
        return false;
    }
    bool Click(ImGuiWindow* window, const char* label)
    {
        if (!PointAt(window, label)) return false;
        MouseDown(true);
        Redraw();
        MouseDown(false);
        Redraw();
        Redraw();
        return true;
    }
    bool ClickRow(const char* label) { return Click(WindowNamed("Settings/settings_property##proj.settings"), label); }
    // Opens the combo and clicks the item; a long list is scrolled to its end first when the
    // item is not in view.
    bool ChooseInCombo(const char* combo, const char* item)
    {
        if (!ClickRow(combo)) return false;
        ImGuiWindow* list = WindowNamed("##Combo_00");
        if (!list) return false;
        if (Click(list, item)) return true;
        ClickRow(combo);
        list = WindowNamed("##Combo_00");
        if (!list) return false;
        ImGui::SetScrollY(list, list->ScrollMax.y);
        Redraw();
        Redraw();
        return Click(list, item);
    }
    bool SelectTab(const char* label) { return Click(WindowNamed("Settings/settings_buttons##proj.settings"), label); }

    std::size_t Steps() const { return undo->History().size(); }

    std::unique_ptr<UndoController> undo;
    std::unique_ptr<ProjectSettings> settings;
};

TEST_F(ProjectSettingsWindowTest, EachRowReachesItsPropertyInOneUndoStep)
{
    struct Row
    {
        const char* tab;     // the tab button, or null for General
        const char* label;   // the row
        const char* choice;  // the combo's item; null for a checkbox or radio button
        std::function<int()> value;
        int before, after;
    };
    ProjectSettings& s = *settings;
    const Row rows[] = {
        {nullptr, "Project snapshots", nullptr, [&] { return int(s.snapshots.current); }, 0, 1},
        {nullptr, "Apply to Notch blocks", nullptr, [&] { return int(s.notchDownsampling.current); }, 1, 0},
        {nullptr, "Enable REST & WebUI", nullptr, [&] { return int(s.webUI.current); }, 0, 1},
        {nullptr, "Force Project framerate", nullptr, [&] { return int(s.enableFrameRate.current); }, 0, 1},
        {nullptr, "Preview downsampling", "1:8", [&] { return s.previewDownsampling.current; }, 1, 3},
        {"Vornet##proj.settings", "Real-time edit updates", "Every 8th frame", [&] { return s.realtimeEditRate.current; }, 2, 3},
        {"Vornet##proj.settings", "Heartbeat frequency", "1000ms", [&] { return s.heartbeatInterval.current; }, 2, 3},
        {"Vornet##proj.settings", "Restartable Asset transfer", nullptr, [&] { return int(s.restartTransfer.current); }, 0, 1},
        {"UE##proj.settings", "Unreal Engine 5.1##engn", nullptr, [&] { return s.unrealEngine.current; }, 5, 1},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.label);
        ASSERT_TRUE(SelectTab(row.tab ? row.tab : "General##proj.settings"));
        EXPECT_EQ(row.value(), row.before);
        const std::size_t steps = Steps();
        ASSERT_TRUE(row.choice ? ChooseInCombo(row.label, row.choice) : ClickRow(row.label));
        EXPECT_EQ(row.value(), row.after);
        EXPECT_EQ(Steps(), steps + 1);
        // One Undo takes the one step back.
        ASSERT_TRUE(undo->Undo());
        EXPECT_EQ(row.value(), row.before);
        ASSERT_TRUE(undo->Redo());
        EXPECT_EQ(row.value(), row.after);
    }
    // The rows that also keep a preference.
    bool incremental = false;
    EXPECT_TRUE(ReadBoolPreference("Incremental", incremental));
    EXPECT_TRUE(incremental);
    int32_t heartbeat = -1;
    PreferencesStore& store = GetPreferencesStore();
    ASSERT_TRUE(store.Open());
    EXPECT_TRUE(store.ReadInt("RTFrequency", heartbeat, false));
    store.Close();
    EXPECT_EQ(heartbeat, 3);
}

// The rows that also keep a preference for the next start keep it in step with the setting
// through Undo and Redo, so that the next start does not bring back an edit that was undone.
TEST_F(ProjectSettingsWindowTest, ThePreferenceOfARowFollowsItsUndoAndRedo)
{
    const auto stored = [](const char* key) {
        int32_t value = -1;
        PreferencesStore& store = GetPreferencesStore();
        if (!store.Open()) return -2;
        if (!store.ReadInt(key, value, false)) value = -3;
        store.Close();
        return value;
    };
    struct Row
    {
        const char* tab;
        const char* label;
        const char* choice;
        const char* preference;
        bool flag;
        int before, after;
    };
    const Row rows[] = {
        {"General##proj.settings", "Project snapshots", nullptr, "Incremental", true, 0, 1},
        {"Vornet##proj.settings", "Heartbeat frequency", "1000ms", "RTFrequency", false, 2, 3},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.label);
        const auto value = [&] {
            if (!row.flag) return stored(row.preference);
            bool on = false;
            if (!ReadBoolPreference(row.preference, on)) return -3;
            return int(on);
        };
        if (row.flag) SetPreferenceBool(row.preference, row.before != 0);
        else SetPreferenceInt(row.preference, row.before);
        // The snapshots row starts from its stored choice, as a cleared project does.
        if (row.flag) settings->snapshots.SetSilently(row.before != 0);
        ASSERT_TRUE(SelectTab(row.tab));
        ASSERT_TRUE(row.choice ? ChooseInCombo(row.label, row.choice) : ClickRow(row.label));
        EXPECT_EQ(value(), row.after);
        ASSERT_TRUE(undo->Undo());
        EXPECT_EQ(value(), row.before);
        ASSERT_TRUE(undo->Redo());
        EXPECT_EQ(value(), row.after);
    }
}

// The two locks of the window: while a Vorsync session runs, the failover timeouts cannot be
// reached (and the notice says why); while the engine the bridge launched runs, neither can the
// engine versions. Without them the same rows take the pointer.
TEST_F(ProjectSettingsWindowTest, ARunningSessionOrEngineLocksItsRows)
{
    ProjectSettingsWindowHooks& hooks = GetProjectSettingsWindowHooks();
    const ProjectSettingsWindowHooks saved = hooks;
    bool session = false, engine = false;
    hooks.vorsyncSessionActive = [&] { return session; };
    hooks.unrealEngineLaunched = [&] { return engine; };
    struct Case
    {
        const char* tab;
        std::vector<const char*> rows;
        bool* lock;
        std::function<int()> value;
    };
    ProjectSettings& s = *settings;
    const Case cases[] = {
        {"Vornet##proj.settings",
         {"Backup to Primary failover timeout [frames]", "Backup to Secondary failover timout [frames]"},
         &session,
         [&] { return s.syncGrace.current * 10000 + s.syncBackupSwitch.current; }},
        {"UE##proj.settings", {"Unreal Engine 5.1##engn"}, &engine, [&] { return s.unrealEngine.current; }},
    };
    ImGuiWindow* content = nullptr;
    for (const Case& c : cases)
    {
        ASSERT_TRUE(SelectTab(c.tab)) << c.tab;
        content = WindowNamed("Settings/settings_property##proj.settings");
        for (const bool locked : {false, true})
        {
            *c.lock = locked;
            Redraw();
            for (const char* row : c.rows)
            {
                ASSERT_TRUE(PointAt(content, row)) << c.tab << " " << row;
                // A disabled row is found under the pointer but takes nothing.
                EXPECT_EQ(GImGui->HoveredIdDisabled, locked) << c.tab << " " << row << (locked ? " locked" : "");
            }
            if (locked)
            {
                const int before = c.value();
                const std::size_t steps = Steps();
                EXPECT_TRUE(ClickRow(c.rows.front())) << c.tab;
                EXPECT_EQ(c.value(), before) << c.tab;
                EXPECT_EQ(Steps(), steps) << c.tab;
            }
        }
        *c.lock = false;
    }
    hooks = saved;
}

TEST_F(ProjectSettingsWindowTest, AFrameRateChoiceIsOneUndoStep)
{
    // A rate no choice has (custom flag not stored) shows as "Custom".
    settings->frameRateNum.SetSilently(30000);
    settings->frameRateDen.SetSilently(1001);
    EXPECT_STREQ(kFrameRatePresets[CurrentFrameRateChoice(false, 30000, 1001)].label, "Custom");
    EXPECT_STREQ(kFrameRatePresets[CurrentFrameRateChoice(false, 2997, 100)].label, "29.97 fps (NTSC/30)");
    EXPECT_STREQ(kFrameRatePresets[CurrentFrameRateChoice(true, 60, 1)].label, "Custom");

    // Shown as "Custom" without the flag, "Custom" is still a choice: it brings up the steppers
    // on the rate the project has.
    {
        const std::size_t before = Steps();
        ASSERT_TRUE(ChooseInCombo("Project framerate##proj.settings", "Custom"));
        EXPECT_TRUE(settings->usingCustomFrameRate.current);
        EXPECT_EQ(settings->frameRateNum.current, 30000);
        EXPECT_EQ(settings->frameRateDen.current, 1001);
        EXPECT_EQ(Steps(), before + 1);
        EXPECT_TRUE(PointAt(WindowNamed("Settings/settings_property##proj.settings"), "Numerator##fps.app"));
        ASSERT_TRUE(undo->Undo());
        EXPECT_FALSE(settings->usingCustomFrameRate.current);
        EXPECT_EQ(settings->frameRateNum.current, 30000);
        EXPECT_EQ(settings->frameRateDen.current, 1001);
        undo->ClearHistory();
        Redraw();
    }

    const std::size_t steps = Steps();
    ASSERT_TRUE(ChooseInCombo("Project framerate##proj.settings", "59.94 fps (NTSC/60)"));
    EXPECT_EQ(settings->frameRateNum.current, 2997);
    EXPECT_EQ(settings->frameRateDen.current, 50);
    EXPECT_FALSE(settings->usingCustomFrameRate.current);
    EXPECT_EQ(Steps(), steps + 1);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(settings->frameRateNum.current, 30000);
    EXPECT_EQ(settings->frameRateDen.current, 1001);
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(settings->frameRateNum.current, 2997);

    // "Custom" sets the flag and shows the two steppers; the rate stays 59.94 (the list's
    // "Custom" record holds 60/1, which is no rate to switch to).
    ASSERT_TRUE(ChooseInCombo("Project framerate##proj.settings", "Custom"));
    EXPECT_TRUE(settings->usingCustomFrameRate.current);
    EXPECT_EQ(settings->frameRateNum.current, 2997);
    EXPECT_EQ(settings->frameRateDen.current, 50);
    EXPECT_EQ(Steps(), steps + 2);
    EXPECT_TRUE(PointAt(WindowNamed("Settings/settings_property##proj.settings"), "Numerator##fps.app"));
    EXPECT_TRUE(PointAt(WindowNamed("Settings/settings_property##proj.settings"), "Denumerator##fps.app"));
    ASSERT_TRUE(undo->Undo());
    EXPECT_FALSE(settings->usingCustomFrameRate.current);
    EXPECT_EQ(settings->frameRateNum.current, 2997);
}

// A step of a stepper row (the failover timeouts, the custom frame rate's parts) reaches its
// property as one undo step; a step of the numerator also puts the new rate to work.
TEST_F(ProjectSettingsWindowTest, AStepOfAStepperRowIsOneUndoStep)
{
    ProjectSettings& s = *settings;
    s.usingCustomFrameRate.SetSilently(true);
    struct Row
    {
        const char* tab;
        const char* label;
        VXProperty<int32_t>* property;
        int before;
    };
    const Row rows[] = {
        {"General##proj.settings", "Numerator##fps.app", &s.frameRateNum, 60},
        {"General##proj.settings", "Denumerator##fps.app", &s.frameRateDen, 1},
        {"Vornet##proj.settings", "Backup to Primary failover timeout [frames]", &s.syncGrace, 3},
        {"Vornet##proj.settings", "Backup to Secondary failover timout [frames]", &s.syncBackupSwitch, 2},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.label);
        ASSERT_TRUE(SelectTab(row.tab));
        ImGuiWindow* content = WindowNamed("Settings/settings_property##proj.settings");
        ASSERT_TRUE(PointAt(content, row.label));
        // The "+" button hangs under the stepper's own id, right of its value frame.
        const ImGuiID plus = ImHashStr("+", 0, ImHashStr(row.label, 0, content->ID));
        const float y = ImGui::GetIO().MousePos.y;
        bool found = false;
        for (float x = content->Pos.x; x < content->Pos.x + content->Size.x && !found; x += 2.0f)
        {
            MouseTo(x, y);
            Redraw();
            Redraw();
            found = GImGui->HoveredId == plus;
        }
        ASSERT_TRUE(found);
        EXPECT_EQ(row.property->current, row.before);
        const std::size_t steps = Steps();
        MouseDown(true);
        Redraw();
        MouseDown(false);
        Redraw();
        Redraw();
        EXPECT_EQ(row.property->current, row.before + 1);
        EXPECT_EQ(Steps(), steps + 1);
        ASSERT_TRUE(undo->Undo());
        EXPECT_EQ(row.property->current, row.before);
        ASSERT_TRUE(undo->Redo());
        EXPECT_EQ(row.property->current, row.before + 1);
    }
    // The rate the program runs at follows the steps: 61/2 after both parts were stepped.
    EXPECT_FLOAT_EQ(GetProjectTimecodeRate(), 30.5f);
}

// "Vertical sync" is offered only in remote-support mode, and a choice there is one undo step;
// "Device update frequency" sets the process-wide rate the device steps run at.
TEST_F(ProjectSettingsWindowTest, VerticalSyncOnlyInSupportModeAndTheDeviceUpdateRate)
{
    ImGuiWindow* content = WindowNamed("Settings/settings_property##proj.settings");
    ASSERT_NE(content, nullptr);
    EXPECT_FALSE(PointAt(content, "Vertical sync")) << "not offered outside remote-support mode";
    SetRemoteSupportMode(true);
    Redraw();
    Redraw();
    const std::size_t steps = Steps();
    ASSERT_TRUE(ChooseInCombo("Vertical sync", "Off"));
    EXPECT_EQ(settings->vsyncMode.current, 2);
    EXPECT_EQ(Steps(), steps + 1);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(settings->vsyncMode.current, 0);
    SetRemoteSupportMode(false);
    Redraw();

    const int before = DeviceUpdateRate();
    ASSERT_TRUE(ChooseInCombo("Device update frequency##proj.settings", "Every third frame"));
    EXPECT_EQ(DeviceUpdateRate(), 2);
    ASSERT_TRUE(ChooseInCombo("Device update frequency##proj.settings", "Every frame"));
    EXPECT_EQ(DeviceUpdateRate(), 0);
    DeviceUpdateRate() = before;
}

// The device update rate is stored with the project but kept outside the undo history: a
// choice must still leave the project unsaved, or closing it would drop the choice unasked.
TEST_F(ProjectSettingsWindowTest, ADeviceUpdateRateChoiceLeavesTheProjectUnsaved)
{
    int marks = 0;
    GetProjectModifiedSink() = [&marks] { ++marks; };
    struct Restore
    {
        int rate = DeviceUpdateRate();
        ~Restore()
        {
            GetProjectModifiedSink() = nullptr;
            DeviceUpdateRate() = rate;
        }
    } restore;
    DeviceUpdateRate() = 0;
    Redraw();
    ASSERT_TRUE(ChooseInCombo("Device update frequency##proj.settings", "Every fifth frame"));
    EXPECT_EQ(DeviceUpdateRate(), 4);
    EXPECT_EQ(marks, 1);
}

// In a frame after the window used the arrow keys itself, its two regions take no keyboard
// navigation, so the same keys do not also move the focus between the settings; a frame after
// one without them they take it again. The regions are drawn on the palette's background.
TEST_F(ProjectSettingsWindowTest, AfterTheWindowUsedTheArrowKeysItsRegionsTakeNoNavigation)
{
    VWindowBase owner;
    CurrentWindow = &owner;
    const char* regions[] = {"Settings/settings_buttons##proj.settings", "Settings/settings_property##proj.settings"};
    for (const bool used : {true, false})
    {
        owner.arrowKeysUsedPrevFrame = used;
        Redraw();
        for (const char* region : regions)
        {
            ImGuiWindow* window = WindowNamed(region);
            ASSERT_NE(window, nullptr) << region;
            EXPECT_EQ((window->Flags & ImGuiWindowFlags_NoNavInputs) != 0, used) << region;
        }
    }
    CurrentWindow = nullptr;

    const ImVec4 saved = UiPalette.floats[0];
    UiPalette.floats[0] = ImVec4(0.2f, 0.4f, 0.6f, 1.0f);
    Redraw();
    const ImU32 background = ImGui::ColorConvertFloat4ToU32(UiPalette.floats[0]);
    UiPalette.floats[0] = saved;
    // Dear ImGui draws a child region's background into its parent's list when it can.
    int filled = 0;
    for (const char* name : {"Settings", regions[0], regions[1]})
    {
        ImGuiWindow* window = WindowNamed(name);
        ASSERT_NE(window, nullptr) << name;
        for (const ImDrawVert& v : window->DrawList->VtxBuffer) filled += v.col == background;
    }
    // Each region's background is one filled rectangle of four corners.
    EXPECT_GE(filled, 8) << "both regions are filled in the palette's background colour";
}

TEST_F(ProjectSettingsWindowTest, ANarrowWindowHasNoTabColumnButKeepsItsTab)
{
    ProjectSettingsTab = ProjectSettingsTab_Vornet;
    std::string text;
    auto frame = [&text](float width, const char* name) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(width, 400));
        ImGui::Begin(name, nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
        text = TextDrawnBy([] { DrawProjectSettingsWindow(); });
        ImGui::End();
        ImGui::Render();
    };
    frame(90.0f, "Narrow");
    frame(90.0f, "Narrow");
    EXPECT_EQ(WindowNamed("Narrow/settings_buttons##proj.settings"), nullptr);
    EXPECT_NE(WindowNamed("Narrow/settings_property##proj.settings"), nullptr);
    EXPECT_NE(text.find("Restartable Asset transfer"), std::string::npos) << text;
    EXPECT_EQ(text.find("Vornet"), std::string::npos) << "no tab buttons: " << text;
    frame(200.0f, "Wide");
    frame(200.0f, "Wide");
    EXPECT_NE(WindowNamed("Wide/settings_buttons##proj.settings"), nullptr);
    EXPECT_NE(text.find("Vornet"), std::string::npos) << text;
}
}  // namespace

namespace
{
// "Apply to all existing layers" and "... sections" over real timelines: two groups, layers on
// both, the sections the timelines start with.
class ProjectSettingsCrossfadeTest : public ProjectSettingsWindowTest
{
protected:
    void SetUp() override
    {
        UiFrameTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(worldtest::OpenObjectWorld(undo));
        registrar = worldtest::VariablesAndLogicRegistrar();
        registrar->Register(Subsystem_TimelineManager, RegisterTimelineObjectUndo);
        CreateGlobalObject();
        settings = std::make_unique<ProjectSettings>();
        SetProjectSettings(settings.get());
        ProjectSettingsTab = ProjectSettingsTab_General;
        manager = CreateTimelineManager();
        ASSERT_NE(manager, nullptr);
        manager->CreateDefaultContent();
        manager->CreateGroup();
        for (VXTimeline* t : manager->AllTimelines())
            for (int lane = 0; lane < 2; ++lane)
            {
                VLayer* layer = CreateObject<VLayer>(AllocateObjectId(nullptr), t, 10.0f * lane, 20.0f, static_cast<float>(lane));
                layer->CreateNewLayerVariables();
                layer->CrossingFade.SetSilently(0.25f);
                t->Layers.Items().push_back(layer);
            }
        undo->ClearHistory();
        Redraw();
        Redraw();
    }
    void TearDown() override
    {
        ProjectSettingsTab = ProjectSettingsTab_General;
        DestroyTimelineManager();
        SetProjectSettings(nullptr);
        settings.reset();
        worldtest::CloseObjectWorld(registrar, undo);
        UiFrameTest::TearDown();
    }
    std::vector<float> LayerFades() const
    {
        std::vector<float> fades;
        for (VXTimeline* t : manager->AllTimelines())
            for (VLayer* layer : t->Layers.Items()) fades.push_back(layer->CrossingFade.current);
        return fades;
    }
    std::vector<float> SectionFades() const
    {
        std::vector<float> fades;
        for (VXTimeline* t : manager->AllTimelines())
            for (VXSection* section : t->GetSections(false)) fades.push_back(section->CrossFadeTime.current);
        return fades;
    }
    std::unique_ptr<Registrar> registrar;
    TimelineManager* manager = nullptr;
};

// Each button gives every layer (or section) of every timeline of every group the default
// crossfade time, in one undo step that takes them all back.
TEST_F(ProjectSettingsCrossfadeTest, ApplyToAllGivesEveryLayerAndSectionTheDefaultInOneUndoStep)
{
    ASSERT_EQ(manager->AllTimelines().size(), 2u);
    ASSERT_EQ(LayerFades(), std::vector<float>(4, 0.25f));
    const std::vector<float> sectionsBefore = SectionFades();
    ASSERT_GE(sectionsBefore.size(), 2u) << "each timeline starts with a section";
    settings->defaultCrossFade.SetSilently(2.5f);
    settings->defaultSectionFade.SetSilently(1.5f);

    const struct
    {
        const char* button;
        std::function<std::vector<float>()> fades;
        std::vector<float> before, after;
    } cases[] = {
        {"Apply to all existing layers", [this] { return LayerFades(); }, std::vector<float>(4, 0.25f),
         std::vector<float>(4, 2.5f)},
        {"Apply to all existing sections", [this] { return SectionFades(); }, sectionsBefore,
         std::vector<float>(sectionsBefore.size(), 1.5f)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.button);
        const std::size_t steps = Steps();
        ASSERT_TRUE(ClickRow(c.button));
        EXPECT_EQ(c.fades(), c.after);
        EXPECT_EQ(Steps(), steps + 1);
        ASSERT_TRUE(undo->Undo());
        EXPECT_EQ(c.fades(), c.before);
        ASSERT_TRUE(undo->Redo());
        EXPECT_EQ(c.fades(), c.after);
    }
    // The layers kept what their own button gave them.
    EXPECT_EQ(LayerFades(), std::vector<float>(4, 2.5f));
}
}  // namespace
