// The Preferences window in real Dear ImGui frames with synthetic input: each row's edit lands
// in the user's preferences.json under its name, with its type and its clamping; the files
// tab's template duplicate and rename, succeeding and failing; the Vorsync group warning.
#include "ui/UiTestKit.h"
#include "ui/ImGuiTextCapture.h"
#include "panels/settings/PreferencesWindow.h"

#include "app/PreferencesWindowLinks.h"
#include "app/cluster/VornetFrameStepRegistration.h"
#include "cluster/MachineList.h"
#include "cluster/VornetController.h"
#include "core/util/LogCapture.h"
#include "devices/DeviceRunOn.h"
#include "devices/DeviceSourceList.h"
#include "platform/NetworkInterfaces.h"
#include "app/StartupPreferences.h"
#include "app/project/LayerTemplates.h"
#include "app/project/ProjectManager.h"
#include "app/project/TemplateFolders.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/Paths.h"
#include "support/ScopedDisplay.h"

#include "core/object/vocabulary/DeviceLabelTables.h"
#include "core/util/LockPassword.h"
#include "core/util/LogMessage.h"
#include "core/util/PreferenceTable.h"
#include "core/util/Preferences.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/ValuePins.h"
#include "remote_services/WebServices.h"
#include "variables/V1Curve.h"
#include "stage/TransformGizmo.h"
#include "timeline/editor/LayerTemplateList.h"
#include "timeline/editor/TimelineEditorPreferences.h"
#include "ui/workspace/FloatingWindowArrangement.h"
#include "ui/workspace/WorkspaceManager.h"

#include "platform_app/EglHeadlessContext.h"
#include "platform_app/WindowImagePng.h"
#include "support/ImGuiOffscreen.h"
#include "support/FileDialogAnswer.h"
#include "support/TestFolders.h"
#include "support/HelperSphereRadiusGuard.h"
#include "stage/ViewportSettings.h"

#include <imgui_internal.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <chrono>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
constexpr float kPreferencesWindowWidth = 900.0f, kPreferencesWindowHeight = 2300.0f;
constexpr int kDelete = 127;

class PreferencesWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateHeadlessUiContext();
        ImGui::GetIO().DisplaySize = ImVec2(kPreferencesWindowWidth + 100.0f, kPreferencesWindowHeight + 100.0f);
        GetPreferencesWindowLinks() = PreferencesWindowLinks{};
        PreferencesWindowOwnValues() = ShellPreferenceValues{};
        GetTemplatesEditState() = TemplatesEditState{};
        GetLayerTemplates().clear();
        GetLayerTemplateHooks() = LayerTemplateHooks{};
        GetWindowController().collapseUndocked = true;
        GetGizmoSettings().rotationIncrement = 5;
        GetCurvePreferences() = CurvePreferences{};
        gDefaultIntegerRange[0] = -100;
        gDefaultIntegerRange[1] = 100;
        gDefaultFloatRange[0] = -100.0f;
        gDefaultFloatRange[1] = 100.0f;
        SetRemoteSupportMode(false);
        BuildUnrealEngineVersionList();
        ImGui::GetIO().KeyMap[ImGuiKey_Delete] = kDelete;
        Idle();
    }
    void TearDown() override
    {
        GetLayerTemplates().clear();
        GetLayerTemplateHooks() = LayerTemplateHooks{};
        GetPreferencesWindowLinks() = PreferencesWindowLinks{};
        SetRemoteSupportMode(false);
        // The workspace list is the process's own: one scanned here would put its selector
        // into the menu bar of every later test.
        WorkspaceManager& workspaces = GetWorkspaceManager();
        workspaces.list.clear();
        workspaces.folder.clear();
        workspaces.currentIndex = -1;
        workspaces.pendingTarget = nullptr;
        workspaces.pendingAction = WorkspaceAction_None;
        workspaces.pendingSwitchIndex = WorkspaceManager::kNoPendingSwitch;
        ImGui::DestroyContext();
        GetPreferencesStore().Close();
    }

    // A workspaces folder with "Show" and "Other", the Files tab drawn and "Show" clicked in its
    // workspace list; false when the list or the row is not drawn.
    // Another name than "Show" adds a workspace of that name and clicks it instead.
    bool ClickShowInAWorkspaceList(const std::string& shown = "Show")
    {
        WorkspaceManager& manager = GetWorkspaceManager();
        manager.folder = folders.DataDir() / "workspaces";
        fs::create_directories(manager.folder);
        for (const std::string& name : {std::string("Show"), std::string("Other"), shown})
            std::ofstream(manager.folder / (name + ".xml")) << "";
        manager.ScanWorkspaceFolder();
        manager.currentIndex = -100;
        CurrentPreferencesTab() = PreferencesTab_Files;
        Draw();
        ImGuiWindow* content = WindowNamed("settings_property");
        if (!content) return false;
        char listName[16];
        std::snprintf(listName, sizeof listName, "%08X", ItemId(content, {"WorkspacesTable", "##WorkspaceList"}));
        ImGuiWindow* listBox = WindowNamed(listName);
        if (!listBox) return false;
        std::size_t index = 0;
        while (index < manager.list.size() && manager.list[index]->name != shown) ++index;
        if (index == manager.list.size()) return false;
        const std::string label = shown + "##" + std::to_string(index);
        ImVec2 at;
        if (!FindId(listBox, ImHashStr(label.c_str(), 0, listBox->ID), at)) return false;
        Click(at);
        return true;
    }

    void Draw()
    {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(windowWidth, kPreferencesWindowHeight));
        ImGui::Begin("PREFERENCES", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
        DrawPreferencesWindowBody();
        ImGui::End();
        ImGui::Render();
        ImGuiIO& io = ImGui::GetIO();
        io.MouseDown[0] = held;
    }
    // A long frame, so that earlier clicks never count towards a double click.
    void Idle()
    {
        ImGui::GetIO().DeltaTime = 0.5f;
        Draw();
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        Draw();
    }
    void Mouse(ImVec2 p, bool down)
    {
        ImGui::GetIO().MousePos = p;
        held = down;
        ImGui::GetIO().MouseDown[0] = down;
    }
    void Click(ImVec2 p)
    {
        Mouse(p, false);
        Draw();
        Mouse(p, true);
        Draw();
        Mouse(p, false);
        Draw();
    }
    void Key(int code)
    {
        ImGui::GetIO().KeysDown[code] = true;
        Draw();
        ImGui::GetIO().KeysDown[code] = false;
        Draw();
    }

    // The first window whose name contains part (the content region is a child window).
    static ImGuiWindow* WindowNamed(const char* part)
    {
        for (ImGuiWindow* w : GImGui->Windows)
            if (w->Active && std::strstr(w->Name, part)) return w;
        return nullptr;
    }
    // The id of an item drawn in window w under the id scopes in path (the last is its label).
    static ImGuiID ItemId(const ImGuiWindow* w, const std::vector<const char*>& path)
    {
        ImGuiID id = w->ID;
        for (const char* part : path) id = ImHashStr(part, 0, id);
        return id;
    }
    // Where the item is: the pointer goes down the window at x (a fraction of its width) until
    // the item is hovered. Nothing is clicked on the way.
    bool Find(const char* window, const std::vector<const char*>& path, ImVec2& at, float xFraction = 0.0f)
    {
        Draw();
        ImGuiWindow* w = WindowNamed(window);
        return w && FindId(w, ItemId(w, path), at, xFraction);
    }
    bool FindId(ImGuiWindow* w, ImGuiID wanted, ImVec2& at, float xFraction = 0.0f)
    {
        const float x = w->Pos.x + std::max(12.0f, w->Size.x * xFraction + 12.0f);
        for (float y = w->Pos.y + 2.0f; y < w->Pos.y + w->Size.y; y += 3.0f)
        {
            Mouse(ImVec2(x, y), false);
            Draw();
            if (GImGui->HoveredId == wanted)
            {
                lastFoundDisabled = GImGui->HoveredIdDisabled;
                at = ImVec2(x, y);
                return true;
            }
        }
        return false;
    }
    // Where row `row` of the data ('d') or sync ('s') interface list is, as a name row
    // (ui/Buttons.h NameRadioButton) draws it under its list's kind.
    bool FindInterface(char kind, int row, ImVec2& at)
    {
        Draw();
        ImGuiWindow* w = WindowNamed("settings_property");
        const char scope[2] = {kind, '\0'};
        return w && FindId(w, ImHashStr("##name", 0, ImHashData(&row, sizeof row, ItemId(w, {scope}))), at);
    }
    bool ClickInterface(char kind, int row)
    {
        ImVec2 at;
        if (!FindInterface(kind, row, at)) return false;
        Click(at);
        return true;
    }
    bool ClickItem(const std::vector<const char*>& path, const char* window = "settings_property", float x = 0.0f)
    {
        ImVec2 at;
        if (!Find(window, path, at, x)) return false;
        Click(at);
        return true;
    }
    // Double-clicks a number field to type into it, types, and confirms with Enter. The field is
    // looked for at x (a fraction of the window's width), for one drawn beside another.
    bool TypeInto(const std::vector<const char*>& path, const char* text, bool confirm = true, float x = 0.0f)
    {
        ImVec2 at;
        if (!Find("settings_property", path, at, x)) return false;
        Idle();
        for (int i = 0; i < 2; ++i)
        {
            Mouse(at, true);
            Draw();
            Mouse(at, false);
            Draw();
        }
        ImGui::GetIO().AddInputCharactersUTF8(text);
        Draw();
        if (confirm) Key(UiKey_Enter);
        Draw();
        return true;
    }

    // Empties the active text field wherever the click put its cursor.
    void ClearField()
    {
        for (int i = 0; i < 4; ++i) Key(8);
        for (int i = 0; i < 64; ++i) Key(kDelete);
    }

    // The UE tab drawn and, down its rows, every text field met clicked until the n-th has the
    // keyboard; at is where that field was clicked. False when there are fewer fields.
    bool FocusUePathField(int n, ImVec2& at)
    {
        CurrentPreferencesTab() = PreferencesTab_UE;
        Idle();
        ImGuiWindow* w = WindowNamed("settings_property");
        if (!w) return false;
        int fields = 0;
        ImGuiID last = 0;
        for (float y = w->Pos.y + 2.0f; y < w->Pos.y + w->Size.y && fields < n; y += 3.0f)
        {
            at = ImVec2(w->Pos.x + w->Size.x * 0.2f, y);
            Mouse(at, false);
            Draw();
            const ImGuiID id = GImGui->HoveredId;
            if (id == 0 || id == last) continue;
            last = id;
            Idle();
            Click(at);
            if (ImGui::GetIO().WantTextInput) ++fields;
        }
        return fields == n;
    }

    // The installation at index chosen has path for its editor, held and stored under its own
    // "<name>_path"; every other installation has none.
    void ExpectEditorPathOnlyFor(size_t chosenIndex, const std::string& path) const
    {
        for (size_t i = 0; i < UnrealEngineVersionList.size(); ++i)
        {
            const UnrealEngineVersion& engine = *UnrealEngineVersionList[i];
            const bool chosen = i == chosenIndex;
            EXPECT_EQ(std::string(engine.editorPath.data()), chosen ? path : "") << engine.name;
            EXPECT_EQ(Stored(engine.PreferenceName().c_str()), chosen ? "\"" + path + "\"" : "") << engine.name;
        }
    }

    // The value stored under name in preferences.json as JSON text ("" when missing).
    std::string Stored(const char* name) const
    {
        std::ifstream in(folders.ConfigDir() / "preferences.json");
        std::stringstream text;
        text << in.rdbuf();
        rapidjson::Document doc;
        doc.Parse(text.str().c_str());
        if (!doc.IsObject() || !doc.HasMember(name)) return "";
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        doc[name].Accept(writer);
        return buffer.GetString();
    }

    vxtest::ScopedAppFolders folders;
    float windowWidth = kPreferencesWindowWidth;
    bool held = false;
    // Whether the item the last Find met is drawn disabled (hovered, but not clickable).
    bool lastFoundDisabled = false;
};

// Each row, edited as a user would, lands under its own name with its type, its clamping and
// the scale its table gives.
TEST_F(PreferencesWindowTest, EachRowLandsInPreferencesJsonAsItsTableSays)
{
    enum Action { ClickIt, TypeIt };
    struct Row
    {
        PreferencesTab tab;
        std::vector<const char*> item;
        Action action;
        const char* text;
        const char* name;
        const char* stored;
    };
    const Row rows[] = {
        {PreferencesTab_General, {"Check for updates"}, ClickIt, "", "CheckUpdates", "false"},
        {PreferencesTab_General, {"Start with blank project"}, ClickIt, "", "BlankProject", "true"},
        {PreferencesTab_General, {"Snapping [px]"}, TypeIt, "0", "Snapping", "1"},
        {PreferencesTab_General, {"Snapping [px]"}, TypeIt, "700", "Snapping", "512"},
        {PreferencesTab_General, {"Rotation increment [deg]"}, TypeIt, "-15", "Rotating", "15"},
        {PreferencesTab_General, {"Use Markers as Cues"}, ClickIt, "", "DefaultMarkerAsCue", "true"},
        {PreferencesTab_General, {"Default section duration [s]"}, TypeIt, "0", "DefaultSectionDuration", "\"1.00\""},
        {PreferencesTab_General, {"Default section duration [s]"}, TypeIt, "40000", "DefaultSectionDuration", "\"32767.00\""},
        {PreferencesTab_General, {"Default layer duration [s]"}, TypeIt, "2.5", "DefaultLayerDuration", "\"2.50\""},
        {PreferencesTab_General, {"integerRange", "##min"}, TypeIt, "-7", "DefaultIntegerRange", "\"-7;100\""},
        {PreferencesTab_General, {"Remote support mode"}, ClickIt, "", "DeveloperMode", "true"},
        {PreferencesTab_UI, {"DPI Scale"}, TypeIt, "5", "DPIScale", "\"3.000000\""},
        {PreferencesTab_UI, {"Start in fullscreen"}, ClickIt, "", "FullScreen", "false"},
        {PreferencesTab_UI, {"Auto-collapse undocked windows"}, ClickIt, "", "CollapseUndocked", "false"},
        {PreferencesTab_UI, {"Show system clock"}, ClickIt, "", "ShowClock", "false"},
        {PreferencesTab_UI, {"Show Viewport warnings"}, ClickIt, "", "ShowWarnings", "false"},
        {PreferencesTab_UI, {"Log blinking time [s]"}, TypeIt, "2", "LogBlinkTime", "5"},
        {PreferencesTab_UI, {"Log blinking time [s]"}, TypeIt, "500", "LogBlinkTime", "300"},
        {PreferencesTab_UI, {"Curve segments"}, TypeIt, "1000", "Segments", "999"},
        {PreferencesTab_UI, {"Node connection curvature"}, TypeIt, "0.5", "NodeConnectionCurvature", "500"},
        {PreferencesTab_UI, {"Show transparency grid"}, ClickIt, "", "TransparencyGrid", "true"},
        {PreferencesTab_UI, {"Ostrel logo brightness"}, TypeIt, "0.25", "OstrelLogoBrightness", "\"0.250000\""},
        {PreferencesTab_UI, {"Front-panel device"}, TypeIt, "/dev/ttyUSB0", "FrontPanelDevice", "\"/dev/ttyUSB0\""},
        {PreferencesTab_Vornet, {"Enable on new project"}, ClickIt, "", "VornetOnStartup", "true"},
        {PreferencesTab_Vornet, {"Combine cluster actions"}, ClickIt, "", "VornetCombine", "false"},
        {PreferencesTab_Vornet, {"Collapse GUI on Secondaries and Backups"}, ClickIt, "", "VornetCollapseGUI", "true"},
        {PreferencesTab_Vornet, {"Multicast port##vornet"}, TypeIt, "70000", "VornetCastPort", "65535"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name + std::string(" ") + row.text);
        CurrentPreferencesTab() = row.tab;
        if (row.action == ClickIt)
            ASSERT_TRUE(ClickItem(row.item));
        else
            ASSERT_TRUE(TypeInto(row.item, row.text));
        EXPECT_EQ(Stored(row.name), row.stored);
        // Every name the window writes is one the preference table knows.
        EXPECT_NE(FindNamedPreference(row.name), nullptr);
    }
    for (const auto& engine : UnrealEngineVersionList)
        EXPECT_NE(FindNamedPreference(engine->PreferenceName().c_str()), nullptr) << engine->PreferenceName();
    // The live settings moved with their rows.
    EXPECT_EQ(GetGizmoSettings().rotationIncrement, 15);
    EXPECT_EQ(gDefaultIntegerRange[0], -7);
    EXPECT_EQ(GetCurvePreferences().segments, 999);
    EXPECT_FALSE(GetWindowController().collapseUndocked);
    EXPECT_TRUE(IsRemoteSupportMode());
    EXPECT_FLOAT_EQ(GetTimelineEditorPreferences().defaultLayerDuration, 2.5f);
}

// The viewport part of the UI tab, as the window draws it: the tile steppers and the helper
// sphere radius are held to their ranges when typed and stored as held, and hiding the floor
// stores the switch and takes the floor's controls away.
TEST_F(PreferencesWindowTest, TheViewportSectionStoresItsFieldsHeldToTheirRanges)
{
    vxtest::HelperSphereRadiusGuard radius(10);
    CurrentPreferencesTab() = PreferencesTab_UI;
    const struct
    {
        const char* item;
        const char* text;
        const char* name;
        const char* stored;
    } rows[] = {
        {"Number of tiles##preferences", "100", "TileCount", "64"},
        {"Tile size [m]##preferences", "0", "TileSize", "1"},
        {"Helper sphere radius [mm]", "-4", "HelpSphereRadius", "1"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.item);
        ASSERT_TRUE(TypeInto({row.item}, row.text));
        Idle();
        EXPECT_EQ(Stored(row.name), row.stored);
    }
    EXPECT_EQ(HelperSphereRadius(), 1);
    ASSERT_TRUE(ClickItem({"Draw floor##preferences"}));
    EXPECT_EQ(Stored("DrawFloor"), "false");
    ImVec2 at;
    EXPECT_FALSE(Find("settings_property", {"Number of tiles##preferences"}, at)) << "no tiles without a floor";
    ASSERT_TRUE(ClickItem({"Draw floor##preferences"}));
    EXPECT_EQ(Stored("DrawFloor"), "true");
}

// Each field of a default Min/Max row is held by the other: a minimum typed above the maximum
// stops at the maximum, a maximum typed below the minimum stops at the minimum, so new variables
// never start with an empty range.
TEST_F(PreferencesWindowTest, ADefaultRangeNeverHasItsMinimumAboveItsMaximum)
{
    CurrentPreferencesTab() = PreferencesTab_General;
    ASSERT_TRUE(TypeInto({"integerRange", "##min"}, "500"));
    EXPECT_EQ(Stored("DefaultIntegerRange"), "\"100;100\"");
    EXPECT_EQ(gDefaultIntegerRange[0], 100);
    EXPECT_EQ(gDefaultIntegerRange[1], 100);
    Idle();
    ASSERT_TRUE(TypeInto({"integerRange", "##max"}, "-900", true, 0.45f));
    EXPECT_EQ(Stored("DefaultIntegerRange"), "\"100;100\"");
    Idle();
    ASSERT_TRUE(TypeInto({"floatRange", "##max"}, "-250", true, 0.45f));
    EXPECT_EQ(Stored("DefaultFloatRange"), "\"-100.000;-100.000\"");
    EXPECT_FLOAT_EQ(gDefaultFloatRange[1], -100.0f);
    Idle();
    // Within the other bound a typed value is taken as it is.
    ASSERT_TRUE(TypeInto({"floatRange", "##min"}, "-300"));
    EXPECT_EQ(Stored("DefaultFloatRange"), "\"-300.000;-100.000\"");
}

// The rotation step is stored as its magnitude for any number typed, the most negative one
// too, and within the turn the start-up reads back, so the window and the next start agree.
TEST_F(PreferencesWindowTest, RotationIncrementStoresAMagnitudeTheStartUpKeeps)
{
    struct Case
    {
        const char* typed;
        const char* stored;
        int live;
    };
    const Case cases[] = {{"-15", "15", 15}, {"-2147483648", "360", 360}, {"2147483647", "360", 360}, {"0", "0", 0}};
    CurrentPreferencesTab() = PreferencesTab_General;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(TypeInto({"Rotation increment [deg]"}, c.typed));
        EXPECT_EQ(Stored("Rotating"), c.stored);
        EXPECT_EQ(GetGizmoSettings().rotationIncrement, c.live);
        Idle();
    }
}

// Rows written on release leave the file alone while their field is still being typed in.
TEST_F(PreferencesWindowTest, ReleaseRowsWriteOnlyWhenTheFieldIsLeft)
{
    CurrentPreferencesTab() = PreferencesTab_UI;
    ASSERT_TRUE(TypeInto({"Log blinking time [s]"}, "42", false));
    EXPECT_EQ(Stored("LogBlinkTime"), "");
    Key(UiKey_Enter);
    EXPECT_EQ(Stored("LogBlinkTime"), "42");

    CurrentPreferencesTab() = PreferencesTab_General;
    ASSERT_TRUE(TypeInto({"Default section duration [s]"}, "12", false));
    EXPECT_EQ(Stored("DefaultSectionDuration"), "");
    Key(UiKey_Enter);
    EXPECT_EQ(Stored("DefaultSectionDuration"), "\"12.00\"");
}

// A step button held on a row written on release steps the value on every repeat but writes it
// once, when the button is let go; the discovery port restarts a running cluster once then.
TEST_F(PreferencesWindowTest, AHeldStepButtonWritesItsRowOnceWhenLetGo)
{
    int restarts = 0;
    GetPreferencesWindowLinks().clusterEnabled = [] { return true; };
    GetPreferencesWindowLinks().restartCluster = [&] { ++restarts; };
    struct Case
    {
        PreferencesTab tab;
        const char* label;
        const char* name;
    } cases[] = {{PreferencesTab_Vornet, "Multicast port##vornet", "VornetCastPort"},
                 {PreferencesTab_UI, "Log blinking time [s]", "LogBlinkTime"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CurrentPreferencesTab() = c.tab;
        ASSERT_TRUE(TypeInto({c.label}, "100"));
        ASSERT_EQ(Stored(c.name), "100");
        restarts = 0;
        // The "+" button right of the value frame, under the stepper's own id.
        ImVec2 frame;
        ASSERT_TRUE(Find("settings_property", {c.label}, frame));
        ImGuiWindow* w = WindowNamed("settings_property");
        const ImGuiID plus = ImHashStr("+", 0, ItemId(w, {c.label}));
        ImVec2 at = frame;
        bool found = false;
        for (float x = frame.x; x < w->Pos.x + w->Size.x && !found; x += 2.0f)
        {
            Mouse(ImVec2(x, frame.y), false);
            Draw();
            found = GImGui->HoveredId == plus;
            at = ImVec2(x, frame.y);
        }
        ASSERT_TRUE(found);
        Idle();
        Mouse(at, true);
        ImGui::GetIO().DeltaTime = 0.1f;
        for (int i = 0; i < 12; ++i)
        {
            Draw();
            EXPECT_EQ(Stored(c.name), "100") << "frame " << i << " of the hold";
        }
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        EXPECT_EQ(restarts, 0);
        Mouse(at, false);
        Draw();
        Draw();
        const std::string stored = Stored(c.name);
        EXPECT_GT(std::atoi(stored.c_str()), 102) << stored;  // the repeats stepped on
        if (c.tab == PreferencesTab_Vornet)
        {
            EXPECT_EQ(restarts, 1);
        }
        Idle();
        EXPECT_EQ(Stored(c.name), stored);
    }
}

// A discovery group or port typed in is stored either way; a running cluster goes on with it
// (stopped and started again, once per edit), a stopped one is left stopped.
TEST_F(PreferencesWindowTest, DiscoveryEditsRestartOnlyARunningCluster)
{
    bool enabled = false;
    int restarts = 0;
    GetPreferencesWindowLinks().clusterEnabled = [&] { return enabled; };
    GetPreferencesWindowLinks().restartCluster = [&] { ++restarts; };
    CurrentPreferencesTab() = PreferencesTab_Vornet;
    const struct
    {
        const char* label;
        const char* name;
        const char* typed;
        const char* stored;
        bool running;
    } cases[] = {
        {"Multicast port##vornet", "VornetCastPort", "24450", "24450", false},
        {"Multicast port##vornet", "VornetCastPort", "24451", "24451", true},
        {"Multicast address##vornet", "VornetCastAddr", "233.86.79.90", "\"233.86.79.90\"", false},
        {"Multicast address##vornet", "VornetCastAddr", "233.86.79.91", "\"233.86.79.91\"", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.label) + (c.running ? ", cluster running" : ", cluster stopped"));
        enabled = c.running;
        restarts = 0;
        if (std::strstr(c.label, "port"))
        {
            // A number field is typed into after a double click, which takes its whole text.
            ASSERT_TRUE(TypeInto({c.label}, c.typed));
        }
        else
        {
            ImVec2 at;
            ASSERT_TRUE(Find("settings_property", {c.label}, at));
            Click(at);
            ClearField();
            ImGui::GetIO().AddInputCharactersUTF8(c.typed);
            Draw();
            Key(UiKey_Enter);
            Draw();
        }
        EXPECT_EQ(Stored(c.name), c.stored);
        EXPECT_EQ(restarts, c.running ? 1 : 0);
        Idle();
        EXPECT_EQ(restarts, c.running ? 1 : 0) << "once per edit";
    }
}

// The discovery port takes no 0: the lowest it steps or is typed to is port 1.
TEST_F(PreferencesWindowTest, TheDiscoveryPortTakesNoPortZero)
{
    CurrentPreferencesTab() = PreferencesTab_Vornet;
    ASSERT_TRUE(TypeInto({"Multicast port##vornet"}, "0"));
    EXPECT_EQ(Stored("VornetCastPort"), "1");
    ASSERT_TRUE(TypeInto({"Multicast port##vorsync"}, "0"));
    EXPECT_EQ(Stored("VorsyncCastPort"), "1");
}

// With remote-support mode off the two support rows are not drawn; their values stay.
TEST_F(PreferencesWindowTest, SupportRowsShowOnlyInRemoteSupportMode)
{
    CurrentPreferencesTab() = PreferencesTab_General;
    ImVec2 at;
    EXPECT_FALSE(Find("settings_property", {"HH:MM:SS:FF format"}, at));
    EXPECT_FALSE(Find("settings_property", {"Snap to frame"}, at));
    SetRemoteSupportMode(true);
    ASSERT_TRUE(ClickItem({"Snap to frame"}));
    EXPECT_EQ(Stored("SnapToFrame"), "false");
    EXPECT_FALSE(GetTimelineEditorPreferences().snapToFrame);
    ASSERT_TRUE(ClickItem({"HH:MM:SS:FF format"}));
    EXPECT_EQ(Stored("UseHMSF"), "false");
}

// The lock field starts empty, stores only a salted hash at each edit (never the text), warns
// below six characters, where it holds no default, and removes the default when cleared.
TEST_F(PreferencesWindowTest, LockPasswordIsStoredAsAHashAndNeverShown)
{
    CurrentPreferencesTab() = PreferencesTab_UI;
    ASSERT_TRUE(ClickItem({"Lock"}));  // the section starts closed
    ImVec2 field, below;
    ASSERT_TRUE(Find("settings_property", {"Default lock password##Password"}, field));
    ASSERT_TRUE(Find("settings_property", {"Ostrel logo brightness"}, below));
    const float withoutWarning = below.y - field.y;
    // Letters that are no hex digits: the record's salt and hash are hex, where "abc" turns up
    // by chance in a few runs out of a hundred.
    Click(field);
    ImGui::GetIO().AddInputCharactersUTF8("pqr");
    Draw();
    Draw();
    // Below six characters there is no default: the lock could not take it.
    EXPECT_EQ(Stored("DefaultPassword"), "");
    // The warning line pushes the rows below it down.
    ASSERT_TRUE(Find("settings_property", {"Ostrel logo brightness"}, below));
    EXPECT_GT(below.y - field.y, withoutWarning);

    ImGui::GetIO().AddInputCharactersUTF8("stu");
    Draw();
    Key(UiKey_Enter);
    const std::string stored = Stored("DefaultPassword");
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored.find("pqrstu"), std::string::npos);
    ASSERT_TRUE(GetPreferencesStore().Open());
    EXPECT_TRUE(VerifyDefaultLockPassword(GetPreferencesStore(), "pqrstu"));
    GetPreferencesStore().Close();
    ASSERT_TRUE(Find("settings_property", {"Ostrel logo brightness"}, below));
    EXPECT_NEAR(below.y - field.y, withoutWarning, 3.0f);

    Click(field);
    ClearField();
    Key(UiKey_Enter);
    EXPECT_EQ(Stored("DefaultPassword"), "");
    ASSERT_TRUE(Find("settings_property", {"Ostrel logo brightness"}, below));
    EXPECT_NEAR(below.y - field.y, withoutWarning, 3.0f);
}

// The six-character minimum counts letters, as the lock dialog does: three accented letters
// (six bytes) are warned of and stored as no default; six letters are taken.
TEST_F(PreferencesWindowTest, TheLockPasswordMinimumCountsLettersNotBytes)
{
    CurrentPreferencesTab() = PreferencesTab_UI;
    ASSERT_TRUE(ClickItem({"Lock"}));
    ImVec2 field, below;
    ASSERT_TRUE(Find("settings_property", {"Default lock password##Password"}, field));
    ASSERT_TRUE(Find("settings_property", {"Ostrel logo brightness"}, below));
    const float withoutWarning = below.y - field.y;
    struct Case
    {
        const char* typed;
        bool warned;
    };
    const Case cases[] = {
        {"\xC3\xA9\xC3\xA9\xC3\xA9", true},        // "ééé": 6 bytes, 3 letters
        {"\xC3\xA9\xC3\xA9\xC3\xA9" "pqr", false},  // 6 letters
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.typed);
        Click(field);
        ClearField();
        ImGui::GetIO().AddInputCharactersUTF8(c.typed);
        Draw();
        Key(UiKey_Enter);
        Draw();
        ASSERT_TRUE(Find("settings_property", {"Ostrel logo brightness"}, below));
        if (c.warned)
            EXPECT_GT(below.y - field.y, withoutWarning + 3.0f);
        else
            EXPECT_NEAR(below.y - field.y, withoutWarning, 3.0f);
        EXPECT_EQ(Stored("DefaultPassword").empty(), c.warned);
    }
    Click(field);
    ClearField();
    Key(UiKey_Enter);
    EXPECT_EQ(Stored("DefaultPassword"), "");
}

// The password is hashed once, when the field is left, not on each key: typing stores
// nothing, Enter stores what was typed, and what is typed when the window closes over the field
// is stored as well.
TEST_F(PreferencesWindowTest, LockPasswordIsHashedWhenTheFieldIsLeftNotOnEachKey)
{
    CurrentPreferencesTab() = PreferencesTab_UI;
    ASSERT_TRUE(ClickItem({"Lock"}));
    ImVec2 field;
    ASSERT_TRUE(Find("settings_property", {"Default lock password##Password"}, field));
    Click(field);
    for (const char* key : {"p", "q", "r", "s", "t", "u", "v"})
    {
        ImGui::GetIO().AddInputCharactersUTF8(key);
        Draw();
        EXPECT_EQ(Stored("DefaultPassword"), "") << "after " << key;
    }
    Key(UiKey_Enter);
    ASSERT_TRUE(GetPreferencesStore().Open());
    EXPECT_TRUE(VerifyDefaultLockPassword(GetPreferencesStore(), "pqrstuv"));
    GetPreferencesStore().Close();

    Click(field);
    ClearField();
    ImGui::GetIO().AddInputCharactersUTF8("xyzxyzw");
    Draw();
    const std::string before = Stored("DefaultPassword");
    // The window closes with the field still being edited: its step draws no body this frame.
    ImGui::NewFrame();
    CommitPreferencesWindowEdits();
    ImGui::Render();
    EXPECT_NE(Stored("DefaultPassword"), before);
    ASSERT_TRUE(GetPreferencesStore().Open());
    EXPECT_TRUE(VerifyDefaultLockPassword(GetPreferencesStore(), "xyzxyzw"));
    GetPreferencesStore().Close();
}

// A narrow window draws no tab column; the selected tab's content still shows.
TEST_F(PreferencesWindowTest, NarrowWindowHasNoTabColumn)
{
    CurrentPreferencesTab() = PreferencesTab_UI;
    ASSERT_TRUE(ClickItem({"Files"}, "settings_buttons"));
    EXPECT_EQ(CurrentPreferencesTab(), PreferencesTab_Files);

    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(90, 400));
    ImGui::Begin("NARROW", nullptr, ImGuiWindowFlags_NoTitleBar);
    DrawPreferencesWindowBody();
    ImGui::End();
    ImGui::Render();
    bool column = false, content = false;
    for (ImGuiWindow* w : GImGui->Windows)
        if (w->Active && std::strstr(w->Name, "NARROW/"))
        {
            column |= std::strstr(w->Name, "settings_buttons") != nullptr;
            content |= std::strstr(w->Name, "settings_property") != nullptr;
        }
    EXPECT_FALSE(column);
    EXPECT_TRUE(content);
}

// A field ends where its label begins: across a wide main window (3840 pixels) the labels stay
// as near their fields as in a window of ordinary width, rather than two thirds of the way across.
TEST_F(PreferencesWindowTest, LabelsStayNearTheirFieldsInAWideWindow)
{
    CurrentPreferencesTab() = PreferencesTab_General;
    auto fieldWidth = [&](float width) {
        windowWidth = width;
        ImGui::GetIO().DisplaySize = ImVec2(width + 40.0f, kPreferencesWindowHeight + 100.0f);
        Idle();
        ImVec2 at;
        if (!Find("settings_property", {"Default section duration [s]"}, at)) return -1.0f;
        const ImGuiID field = GImGui->HoveredId;
        float right = at.x;
        for (; right < width; right += 2.0f)
        {
            Mouse(ImVec2(right + 2.0f, at.y), false);
            Draw();
            if (GImGui->HoveredId != field) break;
        }
        return right - WindowNamed("settings_property")->Pos.x;
    };
    const float ordinary = fieldWidth(kPreferencesWindowWidth);
    ASSERT_GT(ordinary, 200.0f);
    const float wide = fieldWidth(3800.0f);
    ASSERT_GT(wide, 0.0f);
    EXPECT_LT(wide, 1.5f * ordinary) << "a field " << wide << " px wide puts its label that far from its value";
}

// A sync group outside 224.0.0.0/4 is stored as typed, warned about in the tab, and the sync
// ports are not opened on it; a multicast group reopens them once. Nothing is sent anywhere.
TEST_F(PreferencesWindowTest, VorsyncGroupOutsideMulticastIsWarnedAndNotUsed)
{
    struct Case
    {
        const char* group;
        bool multicast;
    } cases[] = {{"167.29.28.64", false}, {"239.29.28.64", true}, {"224.0.0.1", true},
                 {"240.0.0.1", false}, {"not an address", false}};
    for (const Case& c : cases) EXPECT_EQ(VorsyncGroupWarning(c.group).empty(), c.multicast) << c.group;

    int reopened = 0;
    GetPreferencesWindowLinks().reopenSyncPorts = [&] { ++reopened; };
    CurrentPreferencesTab() = PreferencesTab_Vornet;
    ImVec2 address, port;
    ASSERT_TRUE(Find("settings_property", {"Multicast address##vorsync"}, address));
    ASSERT_TRUE(Find("settings_property", {"Multicast port##vorsync"}, port));
    const float gap = port.y - address.y;

    const auto typeGroup = [&](const char* text) {
        Click(address);
        ClearField();
        ImGui::GetIO().AddInputCharactersUTF8(text);
        Draw();
        Key(UiKey_Enter);
    };
    typeGroup("167.29.28.64");
    EXPECT_EQ(Stored("VorsyncCastAddr"), "\"167.29.28.64\"");
    EXPECT_EQ(reopened, 0);
    ASSERT_TRUE(Find("settings_property", {"Multicast port##vorsync"}, port));
    EXPECT_GT(port.y - address.y, gap + 5.0f);  // the warning line stands between

    typeGroup("239.1.2.3");
    EXPECT_EQ(Stored("VorsyncCastAddr"), "\"239.1.2.3\"");
    EXPECT_EQ(reopened, 1);
    ASSERT_TRUE(Find("settings_property", {"Multicast port##vorsync"}, port));
    EXPECT_NEAR(port.y - address.y, gap, 3.0f);
}

// Combo rows: a choice in the list is stored at once; the bit depth's list holds only the other
// depth and a choice that differs from the one in use shows the restart line.
TEST_F(PreferencesWindowTest, ComboChoicesAreStoredWhenChosen)
{
    const auto choose = [&](const char* combo, const char* item) {
        ASSERT_TRUE(ClickItem({combo}));
        ImGuiWindow* popup = WindowNamed("##Combo_");
        ASSERT_NE(popup, nullptr);
        ImVec2 at;
        ASSERT_TRUE(FindId(popup, ImHashStr(item, 0, popup->ID), at)) << item;
        Click(at);
        Draw();
        EXPECT_EQ(WindowNamed("##Combo_"), nullptr);
    };
    CurrentPreferencesTab() = PreferencesTab_General;
    choose("Integer##interpolation", "Stepped");
    EXPECT_EQ(Stored("DefaultIntegerInterpolate"), "2");
    EXPECT_EQ(GetCurvePreferences().defaultIntegerInterpolate, 2);
    choose("Float##interpolation", "Catmul-Rom");
    EXPECT_EQ(Stored("DefaultFloatInterpolate"), "0");

    ImVec2 combo, below;
    ASSERT_TRUE(Find("settings_property", {"Bit depth"}, combo));
    ASSERT_TRUE(Find("settings_property", {"Remote support mode"}, below));
    const float plain = below.y - combo.y;
    choose("Bit depth", "10 bit");
    EXPECT_EQ(Stored("HdrMode"), "true");
    ASSERT_TRUE(Find("settings_property", {"Remote support mode"}, below));
    EXPECT_GT(below.y - combo.y, plain + 5.0f);  // "Change will be applied after application restart."
    choose("Bit depth", "8 bit");
    EXPECT_EQ(Stored("HdrMode"), "false");
    ASSERT_TRUE(Find("settings_property", {"Remote support mode"}, below));
    EXPECT_NEAR(below.y - combo.y, plain, 3.0f);
}

// The interface lists leave out the loopback entry the list ends with; a click on another
// interface stores it and selects it for data, a click on the selected one does nothing, and
// a running sync session locks both lists.
TEST_F(PreferencesWindowTest, InterfaceListsStoreAndSelectTheClickedInterface)
{
    PreferencesWindowLinks& links = GetPreferencesWindowLinks();
    links.networkInterfaces = [] {
        return std::vector<PreferencesNetworkInterface>{
            {"10.0.0.5", "eth0"}, {"192.168.1.9", "eth1"}, {"127.0.0.1", "localhost"}};
    };
    links.localDataAddress = [] { return std::string("10.0.0.5"); };
    std::vector<std::pair<std::string, int>> selected;
    links.selectNetworkInterface = [&](const std::string& address, int kind) {
        selected.push_back({address, kind});
        return true;
    };
    bool syncRunning = false;
    links.syncSessionRunning = [&] { return syncRunning; };
    CurrentPreferencesTab() = PreferencesTab_Vornet;

    ImVec2 at;
    EXPECT_FALSE(FindInterface('d', 2, at));
    ASSERT_TRUE(ClickInterface('d', 0));
    EXPECT_TRUE(selected.empty());
    EXPECT_EQ(Stored("NICData"), "");
    ASSERT_TRUE(ClickInterface('d', 1));
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0], (std::pair<std::string, int>{"192.168.1.9", 0}));
    EXPECT_EQ(Stored("NICData"), "\"192.168.1.9\"");

    bool stopped = false;
    links.stopSyncSession = [&] { stopped = true; };
    ASSERT_TRUE(ClickInterface('s', 1));
    EXPECT_EQ(Stored("NICSync"), "\"192.168.1.9\"");
    EXPECT_TRUE(stopped);

    syncRunning = true;
    selected.clear();
    const std::pair<char, int> items[] = {{'d', 0}, {'d', 1}, {'s', 0}};
    for (const auto& [kind, row] : items)
    {
        ASSERT_TRUE(FindInterface(kind, row, at)) << kind << row;
        EXPECT_TRUE(lastFoundDisabled) << kind << row;
        Click(at);
    }
    // The discovery group stays editable.
    ASSERT_TRUE(Find("settings_property", {"Multicast address##vornet"}, at));
    EXPECT_FALSE(lastFoundDisabled);
    EXPECT_TRUE(selected.empty());
}

// The interfaces the Vornet tab offers are the adapters the cluster takes its addresses from
// (the device sources' network list, one address per adapter): a click on one makes it this
// machine's data or sync interface, stored and said so; one the cluster refuses (an adapter
// with only an IPv6 address) is neither stored nor said to be set.
TEST_F(PreferencesWindowTest, AClickedInterfaceIsStoredAndSaidSetOnlyWhenTheClusterTakesIt)
{
    vxtest::LogCapture log;
    DeviceSourceList sources(0);
    sources.adapterSource = [] {
        std::vector<vxplatform::NetworkAdapterInfo> adapters(2);
        adapters[0].name = "show0";
        adapters[0].mac = "AA-BB-CC-DD-EE-01";
        adapters[0].up = true;
        adapters[0].ipv4 = {"10.0.0.5"};
        adapters[1].name = "v6only";
        adapters[1].mac = "AA-BB-CC-DD-EE-02";
        adapters[1].up = true;
        adapters[1].ipv6 = {"fe80::2"};
        return adapters;
    };
    sources.Refresh(DeviceFamily_Network);
    SetDeviceSources(&sources);
    VornetController controller;
    SetVornetController(&controller);
    VorexaDeviceNode& local = GetMachineList().Local();
    const std::vector<std::string> kept = {local.info.DataAddr, local.info.SyncAddr, local.info.DataMac, local.info.SyncMac};
    local.info.DataAddr = local.info.SyncAddr = "127.0.0.1";
    // The shell's and the cluster's bindings of the start-up; the frame sync's own is not here.
    StartupPreferences startup;
    BindPreferencesWindowLinks(startup);
    BindPreferencesClusterLinks();
    GetPreferencesWindowLinks().localSyncAddress = [] { return GetMachineList().Local().info.SyncAddr; };
    CurrentPreferencesTab() = PreferencesTab_Vornet;

    struct Case
    {
        char kind;
        int row;
        const char* address;
        bool taken;
    };
    const Case cases[] = {
        {'d', 0, "10.0.0.5", true},
        {'s', 0, "10.0.0.5", true},
        {'d', 1, "fe80::2", false},
        {'s', 1, "fe80::2", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(1, c.kind) + " " + c.address);
        log.Reset();
        const char* preference = c.kind == 'd' ? "NICData" : "NICSync";
        const std::string before = Stored(preference);
        ASSERT_TRUE(ClickInterface(c.kind, c.row));
        const std::string& now = c.kind == 'd' ? local.info.DataAddr : local.info.SyncAddr;
        const std::string line = std::string(c.kind == 'd' ? "DataNIC" : "SyncNIC") + " set to \"" + c.address + "\"";
        if (c.taken)
        {
            EXPECT_EQ(now, c.address);
            EXPECT_EQ(Stored(preference), std::string("\"") + c.address + "\"");
            EXPECT_TRUE(log.Contains(line)) << log.Text();
        }
        else
        {
            EXPECT_EQ(now, "10.0.0.5");
            EXPECT_EQ(Stored(preference), before);
            EXPECT_FALSE(log.Contains(line)) << log.Text();
            EXPECT_TRUE(log.Contains(std::string("not set: \"") + c.address + "\"")) << log.Text();
        }
    }
    // The loopback entry that ends the list is never offered.
    ImVec2 at;
    EXPECT_FALSE(FindInterface('d', 2, at));

    local.info.DataAddr = kept[0];
    local.info.SyncAddr = kept[1];
    local.info.DataMac = kept[2];
    local.info.SyncMac = kept[3];
    SetVornetController(nullptr);
    SetDeviceSources(nullptr);
}

// An interface's description is the machine owner's word: a "##" in it is shown whole, and two
// interfaces of one description stay two entries, each taking its own click.
TEST_F(PreferencesWindowTest, InterfaceNamesHoldingLabelMarkupAreShownWholeAndApart)
{
    PreferencesWindowLinks& links = GetPreferencesWindowLinks();
    links.networkInterfaces = [] {
        return std::vector<PreferencesNetworkInterface>{
            {"10.0.0.5", "show##net"}, {"10.0.0.6", "show##net"}, {"127.0.0.1", "localhost"}};
    };
    links.localDataAddress = [] { return std::string("10.0.0.5"); };
    std::vector<std::pair<std::string, int>> selected;
    links.selectNetworkInterface = [&](const std::string& address, int kind) {
        selected.push_back({address, kind});
        return true;
    };
    CurrentPreferencesTab() = PreferencesTab_Vornet;
    Draw();
    ImGuiWindow* content = WindowNamed("settings_property");
    ASSERT_NE(content, nullptr);
    const std::string text = LettersDrawnInWindow(content);
    EXPECT_NE(text.find("10.0.0.5(show##net)"), std::string::npos) << text;
    EXPECT_NE(text.find("10.0.0.6(show##net)"), std::string::npos) << text;
    ASSERT_TRUE(ClickInterface('d', 1));
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0], (std::pair<std::string, int>{"10.0.0.6", 0}));
}

// "Apply" asks the web services for the e-mail check; it is locked while a check runs, and the
// window itself never stores the contact texts.
TEST_F(PreferencesWindowTest, ApplyRequestsTheEmailCheckAndIsLockedWhileItRuns)
{
    WebServices services;  // no base address: it sends nothing
    SetWebServices(&services);
    Contact() = ContactDetails{"Ada", "Lovelace", "ada@example.com"};
    CurrentPreferencesTab() = PreferencesTab_General;
    ASSERT_TRUE(ClickItem({"Apply"}));
    EXPECT_EQ(services.EmailState.load(), WebJob_Requested);
    services.EmailState = WebJob_Running;
    ImVec2 at;
    ASSERT_TRUE(Find("settings_property", {"Apply"}, at));
    EXPECT_TRUE(lastFoundDisabled);
    Click(at);
    EXPECT_EQ(services.EmailState.load(), WebJob_Running);
    EXPECT_EQ(Stored("UserEmail").find("ada"), std::string::npos);
    EXPECT_EQ(Stored("FirstName").find("Ada"), std::string::npos);
    services.EmailState = WebJob_Idle;
    SetWebServices(nullptr);
}

// "Check for updates" stores the choice and asks for a release check at once, so that switching
// it on checks now; while a check runs the box is locked and a click changes nothing.
TEST_F(PreferencesWindowTest, CheckForUpdatesAsksForACheckAndIsLockedWhileOneRuns)
{
    WebServices services;  // no base address: it sends nothing
    SetWebServices(&services);
    CurrentPreferencesTab() = PreferencesTab_General;
    services.VersionState = WebJob_ClosedFinished;
    ASSERT_TRUE(ClickItem({"Check for updates"}));
    EXPECT_EQ(Stored("CheckUpdates"), "false");
    EXPECT_EQ(services.VersionState.load(), WebJob_Requested);
    Idle();
    ASSERT_TRUE(ClickItem({"Check for updates"}));
    EXPECT_EQ(Stored("CheckUpdates"), "true");

    ImVec2 box;
    ASSERT_TRUE(Find("settings_property", {"Check for updates"}, box));
    services.VersionState = WebJob_Running;
    Idle();
    Click(box);
    EXPECT_EQ(Stored("CheckUpdates"), "true") << "locked while the check runs";
    EXPECT_TRUE(*GetPreferencesWindowLinks().values.checkUpdates);
    EXPECT_EQ(services.VersionState.load(), WebJob_Running);
    services.VersionState = WebJob_Idle;
    SetWebServices(nullptr);
}

// The render nodes' pixel epsilon is the project setting itself: a typed value reaches the
// property as one committed edit (the undo step) and the preference as millionths, truncated.
// Without a project the row is not drawn.
TEST_F(PreferencesWindowTest, PixelEpsilonIsOneCommittedEditAndStoredInMillionths)
{
    CurrentPreferencesTab() = PreferencesTab_General;
    Draw();
    ImVec2 at;
    EXPECT_FALSE(Find("settings_property", {"Render node pixel epsilon"}, at)) << "no project, no row";

    std::vector<int> edits;
    VXProperty<float> epsilon(nullptr, 229, 0.0f,
                              [&edits](VXCallbackPropertyBase&, void*, int flags) { edits.push_back(flags); });
    GetPreferencesWindowLinks().pixelEpsilon = [&epsilon]() -> VXCallbackProperty<float>* { return &epsilon; };
    struct Case
    {
        const char* typed;
        float value;
        const char* stored;
    };
    const Case cases[] = {{"0.25", 0.25f, "250000"}, {"0.0015", 0.0015f, "1500"}, {"7", 1.0f, "1000000"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.typed);
        edits.clear();
        ASSERT_TRUE(TypeInto({"Render node pixel epsilon"}, c.typed));
        EXPECT_FLOAT_EQ(epsilon.Value(), c.value);
        EXPECT_EQ(Stored("PixelBleedEpsion"), c.stored);
        // Exactly one ordinary (recorded) edit reached the property when the field was left.
        EXPECT_EQ(std::count(edits.begin(), edits.end(), static_cast<int>(PropFlag_Edit)), 1);
        Idle();
    }
    GetPreferencesWindowLinks().pixelEpsilon = nullptr;
}

// Contact names longer than any fixed field are edited whole: one letter taken away keeps the
// rest, which the e-mail check would otherwise store cut.
TEST_F(PreferencesWindowTest, LongContactNamesKeepEveryLetterWhenEdited)
{
    CurrentPreferencesTab() = PreferencesTab_General;
    for (const char* field : {"First name", "Last name"})
    {
        SCOPED_TRACE(field);
        const std::string name(300, 'n');
        Contact() = ContactDetails{name, name, "ann@show.example"};
        ImVec2 at;
        ASSERT_TRUE(Find("settings_property", {field}, at, 0.3f));
        Click(at);
        Key(8);
        Key(UiKey_Enter);
        const std::string& edited = std::string(field) == "First name" ? Contact().firstName : Contact().lastName;
        EXPECT_EQ(edited, std::string(299, 'n'));
        Idle();
    }
    Contact() = ContactDetails{};
}

// A projects path longer than any fixed field keeps every letter when edited and when stored.
TEST_F(PreferencesWindowTest, ALongVornetProjectsPathKeepsEveryLetterWhenEdited)
{
    CurrentPreferencesTab() = PreferencesTab_Vornet;
    const std::string tail(700, 'p');
    PreferencesWindowOwnValues().clusterProjectsPath = "/shows/" + tail;
    ImVec2 at;
    ASSERT_TRUE(Find("settings_property", {"vornetPath", "configPath", "##filePath"}, at, 0.3f));
    Click(at);
    Key(8);
    Key(UiKey_Enter);
    Idle();
    const std::string& edited = PreferencesWindowOwnValues().clusterProjectsPath;
    ASSERT_EQ(edited.size(), 7 + tail.size() - 1);
    EXPECT_EQ(edited.substr(edited.size() - 600), tail.substr(0, 600));
    EXPECT_EQ(Stored("VornetProjectsPath"), "\"" + edited + "\"");
    PreferencesWindowOwnValues().clusterProjectsPath.clear();
}

// Text fields over a stored device path or name hold text of any length: a value longer than a
// fixed field keeps every letter when typed in, and one letter taken away keeps the rest, where
// a cut field would store (or rename to) the part that fitted.
TEST_F(PreferencesWindowTest, LongStoredTextsKeepEveryLetterWhenEdited)
{
    WorkspaceManager& manager = GetWorkspaceManager();
    const std::string longPath = "/dev/serial/by-id/" + std::string(300, 'd');
    const std::string longName(200, 'w');
    const auto storedDevice = [this] {
        const std::string text = Stored("FrontPanelDevice");
        return text.size() >= 2 ? text.substr(1, text.size() - 2) : text;
    };
    struct Case
    {
        const char* what;
        std::function<bool()> open;
        const char* window;
        std::vector<const char*> field;
        std::string typed;  // typed into the emptied field first, then confirmed
        std::function<std::string()> result;
        std::string before;  // the text before the one letter is taken away
    };
    const Case cases[] = {
        {"Front-panel device",
         [] {
             CurrentPreferencesTab() = PreferencesTab_UI;
             return true;
         },
         "settings_property", {"Front-panel device"}, longPath, storedDevice, longPath},
        {"workspace rename",
         [&] {
             return ClickShowInAWorkspaceList(longName) &&
                    ClickItem({"WorkspacesTable", "Rename##workspaces"}, "settings_property", 0.6f);
         },
         "workspace_rename", {"Name"}, "", [&] { return manager.nameBuffer; }, longName},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.open());
        ImVec2 at;
        ASSERT_TRUE(Find(c.window, c.field, at, 0.3f));
        if (!c.typed.empty())
        {
            Click(at);
            ClearField();
            for (int i = 0; i < 64; ++i) Key(8);  // what an earlier edit left before the click
            ImGui::GetIO().AddInputCharactersUTF8(c.typed.c_str());
            Draw();
            Key(UiKey_Enter);
            Draw();
            EXPECT_EQ(c.result(), c.typed);
            Idle();
            ASSERT_TRUE(Find(c.window, c.field, at, 0.3f));
        }
        Click(at);
        Key(8);
        Key(UiKey_Enter);
        Draw();
        const std::string edited = c.result();
        EXPECT_EQ(edited.size(), c.before.size() - 1);
        EXPECT_EQ(edited, c.before.substr(0, c.before.size() - 1));
        Idle();
    }
    GetWorkspacesEditState() = WorkspacesEditState{};
}

// The workspace rename dialog checks the name with the workspace manager's rules and posts the
// rename, which the manager carries out in its frame step.
TEST_F(PreferencesWindowTest, WorkspaceRenameIsCheckedAndPosted)
{
    WorkspaceManager& manager = GetWorkspaceManager();
    ASSERT_TRUE(ClickShowInAWorkspaceList());
    ImVec2 at;
    EXPECT_EQ(GetWorkspacesEditState().selectedPath, manager.folder / "Show.xml");

    struct Case
    {
        const char* name;
        const char* error;
    } cases[] = {{"a/b", "Name contains invalid characters."},
                 {"Other", "Workspace with this name already exists."},
                 {"", "Name is empty."},
                 {"Premiere", ""}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ClickItem({"WorkspacesTable", "Rename##workspaces"}, "settings_property", 0.6f));
        ASSERT_TRUE(Find("workspace_rename", {"Name"}, at));
        Click(at);
        ClearField();
        ImGui::GetIO().AddInputCharactersUTF8(c.name);
        Draw();
        Key(UiKey_Enter);
        Draw();
        EXPECT_EQ(GetWorkspacesEditState().nameError, c.error);
        if (*c.error)
        {
            EXPECT_EQ(manager.pendingAction, WorkspaceAction_None);
            ImVec2 save;
            ASSERT_TRUE(Find("active_dialog", {"Save"}, save));
            EXPECT_TRUE(lastFoundDisabled) << "Save is drawn disabled while the name is refused";
            Key(UiKey_Escape);
            Draw();
        }
    }
    EXPECT_EQ(WindowNamed("workspace_rename"), nullptr);
    EXPECT_EQ(manager.pendingAction, WorkspaceAction_Rename);
    manager.FrameStep();
    EXPECT_TRUE(fs::exists(manager.folder / "Premiere.xml"));
    EXPECT_FALSE(fs::exists(manager.folder / "Show.xml"));
    GetWorkspacesEditState() = WorkspacesEditState{};
}

// "Save" in the rename dialog with the name it opened with renames nothing: the workspace is
// not moved to its own name followed by the time, as a rename onto a taken name would be.
TEST_F(PreferencesWindowTest, WorkspaceRenameSavedUnchangedRenamesNothing)
{
    WorkspaceManager& manager = GetWorkspaceManager();
    ASSERT_TRUE(ClickShowInAWorkspaceList());
    ImVec2 at;
    ASSERT_TRUE(ClickItem({"WorkspacesTable", "Rename##workspaces"}, "settings_property", 0.6f));
    ASSERT_NE(WindowNamed("workspace_rename"), nullptr);
    Key(UiKey_Enter);
    Draw();
    EXPECT_EQ(WindowNamed("workspace_rename"), nullptr);
    EXPECT_EQ(manager.pendingAction, WorkspaceAction_None);
    manager.FrameStep();
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(manager.folder)) files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"Other.xml", "Show.xml"}));
    GetWorkspacesEditState() = WorkspacesEditState{};
}

// The files tab's template dialogs: a duplicate or a renamed template goes into the user
// folder the loader reads, and the list changes only when the copy or move succeeded.
class TemplatesTabTest : public PreferencesWindowTest
{
protected:
    void SetUp() override
    {
        PreferencesWindowTest::SetUp();
        user = folders.DataDir() / "templates" / "user";
        fs::create_directories(user);
        GetLayerTemplateHooks().userFolder = [this] { return user; };
        for (const char* name : {"Intro", "Outro"})
        {
            std::ofstream(user / (std::string(name) + ".lay")) << "{\"Name\": \"" << name << "\"}";
            auto info = std::make_unique<LayerTemplateInfo>();
            info->name = name;
            info->path = user / (std::string(name) + ".lay");
            info->keywords = "kw";
            GetLayerTemplates().push_back(std::move(info));
        }
        CurrentPreferencesTab() = PreferencesTab_Files;
    }
    // Clicks the list entry, then the button, then types the name into the dialog's field
    // (after clearing it) and confirms with Enter.
    void RunDialog(const char* entry, const char* button, const char* dialog, const char* name)
    {
        // The list box is a child window named after its id; its entries are under their
        // index in the template list.
        ImVec2 at;
        Draw();
        ImGuiWindow* content = WindowNamed("settings_property");
        ASSERT_NE(content, nullptr);
        char listName[16];
        std::snprintf(listName, sizeof listName, "%08X", ItemId(content, {"LayerTemplatesTable", "##LayerTemplatesList"}));
        ImGuiWindow* listBox = WindowNamed(listName);
        ASSERT_NE(listBox, nullptr);
        int index = 0;
        while (GetLayerTemplates()[index]->name != entry) ++index;
        const ImGuiID row = ImHashStr("##template", 0, ImHashData(&index, sizeof index, listBox->ID));
        ASSERT_TRUE(FindId(listBox, row, at));
        Click(at);
        ASSERT_TRUE(ClickItem({"LayerTemplatesTable", button}, "settings_property", 0.6f));
        ASSERT_NE(WindowNamed(dialog), nullptr);
        ASSERT_TRUE(Find(dialog, {"Name"}, at));
        Click(at);
        ClearField();
        ImGui::GetIO().AddInputCharactersUTF8(name);
        Draw();
        Key(UiKey_Enter);
        Draw();
    }
    // Whether the open dialog's Save button is drawn disabled.
    bool SaveDisabled()
    {
        ImVec2 at;
        if (!Find("active_dialog", {"Save"}, at)) ADD_FAILURE() << "no Save button";
        return lastFoundDisabled;
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& t : GetLayerTemplates()) names.push_back(t->name);
        return names;
    }
    fs::path user;
};

TEST_F(TemplatesTabTest, DuplicateGoesIntoTheUserFolderAndIsListed)
{
    RunDialog("Intro", "Duplicate##templates", "template_duplicate", "Intro 2");
    EXPECT_TRUE(fs::exists(user / "Intro 2.lay"));
    EXPECT_TRUE(fs::exists(user / "Intro.lay"));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Intro", "Outro", "Intro 2"}));
    EXPECT_EQ(GetLayerTemplates().back()->path, user / "Intro 2.lay");
    EXPECT_EQ(GetLayerTemplates().back()->keywords, "kw");
    EXPECT_EQ(GetTemplatesEditState().selectedPath, user / "Intro 2.lay");
    EXPECT_EQ(WindowNamed("template_duplicate"), nullptr);
}

TEST_F(TemplatesTabTest, FailedDuplicateLeavesTheListAsItWas)
{
    // A file of that name that the list does not hold: the copy never overwrites it.
    std::ofstream(user / "Intro 2.lay") << "{\"kept\": true}";
    RunDialog("Intro", "Duplicate##templates", "template_duplicate", "Intro 2");
    EXPECT_EQ(Names(), (std::vector<std::string>{"Intro", "Outro"}));
    EXPECT_EQ(GetTemplatesEditState().selectedPath, user / "Intro.lay");
    std::ifstream in(user / "Intro 2.lay");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "{\"kept\": true}");
}

TEST_F(TemplatesTabTest, RenameMovesTheFileWithinTheUserFolder)
{
    RunDialog("Intro", "Rename##templates", "template_rename", "Opening");
    EXPECT_FALSE(fs::exists(user / "Intro.lay"));
    EXPECT_TRUE(fs::exists(user / "Opening.lay"));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Opening", "Outro"}));
    EXPECT_EQ(GetLayerTemplates().front()->path, user / "Opening.lay");
}

TEST_F(TemplatesTabTest, FailedRenameKeepsNameAndPath)
{
    std::ofstream(user / "Opening.lay") << "{}";
    RunDialog("Intro", "Rename##templates", "template_rename", "Opening");
    EXPECT_TRUE(fs::exists(user / "Intro.lay"));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Intro", "Outro"}));
    EXPECT_EQ(GetLayerTemplates().front()->path, user / "Intro.lay");
}

// The duplicate dialog opens on the source's own name, taken, so its Save starts disabled;
// the rename dialog's own name is no clash, so its Save starts enabled.
TEST_F(TemplatesTabTest, SaveStartsAsThePrefilledNameAllows)
{
    const struct
    {
        const char* button;
        const char* dialog;
        bool disabled;
    } cases[] = {{"Duplicate##templates", "template_duplicate", true}, {"Rename##templates", "template_rename", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.dialog);
        ImVec2 at;
        Draw();
        ImGuiWindow* content = WindowNamed("settings_property");
        ASSERT_NE(content, nullptr);
        char listName[16];
        std::snprintf(listName, sizeof listName, "%08X", ItemId(content, {"LayerTemplatesTable", "##LayerTemplatesList"}));
        ImGuiWindow* listBox = WindowNamed(listName);
        ASSERT_NE(listBox, nullptr);
        const int index = 0;
        ASSERT_EQ(GetLayerTemplates()[index]->name, "Intro");
        ASSERT_TRUE(FindId(listBox, ImHashStr("##template", 0, ImHashData(&index, sizeof index, listBox->ID)), at));
        Click(at);
        ASSERT_TRUE(ClickItem({"LayerTemplatesTable", c.button}, "settings_property", 0.6f));
        ASSERT_NE(WindowNamed(c.dialog), nullptr);
        EXPECT_EQ(SaveDisabled(), c.disabled);
        Key(UiKey_Escape);
        Draw();
        EXPECT_EQ(WindowNamed(c.dialog), nullptr);
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"Intro", "Outro"}));
}

// Names are checked as workspace names are; a taken name keeps the dialog open and saves
// nothing.
TEST_F(TemplatesTabTest, RefusedNamesSaveNothing)
{
    struct Case
    {
        const char* button;
        const char* dialog;
        const char* name;
        const char* error;
    } cases[] = {
        {"Duplicate##templates", "template_duplicate", "Outro", "Template with this name already exists"},
        {"Duplicate##templates", "template_duplicate", "Intro", "Template with this name already exists"},
        {"Rename##templates", "template_rename", "Outro", "Template with this name already exists"},
        {"Duplicate##templates", "template_duplicate", "../escape", "Name contains invalid characters."},
        {"Rename##templates", "template_rename", "", "Name is empty."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.dialog) + " " + c.name);
        RunDialog("Intro", c.button, c.dialog, c.name);
        EXPECT_EQ(GetTemplatesEditState().nameError, c.error);
        EXPECT_NE(WindowNamed(c.dialog), nullptr);
        EXPECT_TRUE(SaveDisabled()) << "Save is drawn disabled while the name is refused";
        EXPECT_EQ(Names(), (std::vector<std::string>{"Intro", "Outro"}));
        Key(UiKey_Escape);
        Draw();
        EXPECT_EQ(WindowNamed(c.dialog), nullptr);
    }
    EXPECT_FALSE(fs::exists(folders.DataDir() / "templates" / "escape.lay"));
    // Renaming to its own name is allowed.
    std::string message;
    EXPECT_TRUE(ValidateTemplateName("Intro", true, message)) << message;
}

// A letter another template uses opens "Shortcut taken" and changes nothing; a free letter is
// given to the selected template and written into its file; "f" cannot be chosen.
TEST_F(TemplatesTabTest, ShortcutLettersAreUniqueAndWrittenBack)
{
    GetLayerTemplates()[1]->shortcut = 1;  // Outro has "b"
    std::vector<std::string> written;
    GetPreferencesWindowLinks().writeTemplate = [&](const LayerTemplateInfo& t) {
        written.push_back(t.name + "=" + std::to_string(t.shortcut));
        return true;
    };
    ImVec2 at;
    Draw();
    ImGuiWindow* content = WindowNamed("settings_property");
    char listName[16];
    std::snprintf(listName, sizeof listName, "%08X", ItemId(content, {"LayerTemplatesTable", "##LayerTemplatesList"}));
    ImGuiWindow* listBox = WindowNamed(listName);
    ASSERT_NE(listBox, nullptr);
    int index = 0;
    ASSERT_TRUE(FindId(listBox, ImHashStr("##template", 0, ImHashData(&index, sizeof index, listBox->ID)), at));
    Click(at);

    const auto choose = [&](const char* letter, bool expectDisabled) {
        ASSERT_TRUE(ClickItem({"LayerTemplatesTable", "Shortcut##tepmpates"}, "settings_property", 0.6f));
        ImGuiWindow* popup = WindowNamed("##Combo_");
        ASSERT_NE(popup, nullptr);
        ASSERT_TRUE(FindId(popup, ImHashStr(letter, 0, popup->ID), at)) << letter;
        EXPECT_EQ(lastFoundDisabled, expectDisabled) << letter;
        Click(at);
        Draw();
    };
    choose("b", false);
    EXPECT_NE(WindowNamed("Shortcut taken##templates"), nullptr);
    EXPECT_EQ(GetLayerTemplates()[0]->shortcut, -1);
    EXPECT_EQ(GetLayerTemplates()[1]->shortcut, 1);
    EXPECT_TRUE(written.empty());
    Key(UiKey_Escape);
    Draw();
    EXPECT_EQ(WindowNamed("Shortcut taken##templates"), nullptr);

    choose("c", false);
    EXPECT_EQ(GetLayerTemplates()[0]->shortcut, 2);
    EXPECT_EQ(written, (std::vector<std::string>{"Intro=2"}));
    if (WindowNamed("##Combo_")) Key(UiKey_Escape);
    choose("f", true);
    EXPECT_EQ(GetLayerTemplates()[0]->shortcut, 2);
    EXPECT_EQ(written.size(), 1u);
}

// The files tab over the bindings the program's start-up makes: the project manager's cache
// clearing and template loader, the template writer, the workspace manager's requests and the
// desktop's opener, on real folders under the program-data folder.
class FilesTabTest : public PreferencesWindowTest
{
protected:
    void SetUp() override
    {
        PreferencesWindowTest::SetUp();
        pm = std::make_unique<ProjectManager>();
        SetProjectManager(pm.get());
        BindPreferencesWindowLinks(startup);
        BindLayerTemplateHooks();
        fs::create_directories(StockTemplatesFolder());
        fs::create_directories(UserTemplatesFolder());
        for (const char* name : {"Intro", "Outro"})
            std::ofstream(UserTemplatesFolder() / (std::string(name) + ".lay"))
                << "{\"Layers\": [], \"Category\": \"Titles\", \"Keywords\": \"old\"}";
        pm->LoadLayerTemplates();
        CurrentPreferencesTab() = PreferencesTab_Files;
        Idle();
    }
    // The desktop opener becomes a script that writes the path it is handed into the file
    // returned, in place of opening it.
    fs::path UseRecordingOpener(const vxtest::TempFolder& scratch)
    {
        const fs::path written = scratch / "opened.txt";
        const fs::path opener = scratch / "opener.sh";
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << written.string() << "'\n";
        fs::permissions(opener, fs::perms::owner_all);
        SetShellOpenProgram(opener.string());
        return written;
    }
    void TearDown() override
    {
        SetShellOpenProgram("xdg-open");
        ReapShellOpenChildren();
        GetTemplatesEditState() = TemplatesEditState{};
        GetWorkspacesEditState() = WorkspacesEditState{};
        UnbindPreferencesWindowLinks();
        SetProjectManager(nullptr);
        pm.reset();
        PreferencesWindowTest::TearDown();
    }
    // Clicks the template's entry in the list box.
    void SelectTemplate(const char* name)
    {
        Draw();
        ImGuiWindow* content = WindowNamed("settings_property");
        ASSERT_NE(content, nullptr);
        char listName[16];
        std::snprintf(listName, sizeof listName, "%08X", ItemId(content, {"LayerTemplatesTable", "##LayerTemplatesList"}));
        ImGuiWindow* listBox = WindowNamed(listName);
        ASSERT_NE(listBox, nullptr);
        int index = 0;
        while (index < static_cast<int>(GetLayerTemplates().size()) && GetLayerTemplates()[index]->name != name) ++index;
        ASSERT_LT(index, static_cast<int>(GetLayerTemplates().size())) << name;
        ImVec2 at;
        ASSERT_TRUE(FindId(listBox, ImHashStr("##template", 0, ImHashData(&index, sizeof index, listBox->ID)), at)) << name;
        Click(at);
    }
    // Clicks a button of the open dialog's button row.
    bool ClickDialogButton(const char* label)
    {
        Draw();
        ImGuiWindow* row = WindowNamed("active_dialog");
        ImVec2 at;
        if (!row || (!FindId(row, ImHashStr(label, 0, row->ID), at, 0.1f) &&
                     !FindId(row, ImHashStr(label, 0, row->ID), at, 0.6f)))
            return false;
        Click(at);
        Draw();
        return true;
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& t : GetLayerTemplates()) names.push_back(t->name);
        std::sort(names.begin(), names.end());
        return names;
    }
    // Whether the item at path in the content region is drawn disabled.
    bool Disabled(const std::vector<const char*>& path)
    {
        ImVec2 at;
        EXPECT_TRUE(Find("settings_property", path, at, 0.6f));
        return lastFoundDisabled;
    }

    StartupPreferences startup;
    std::unique_ptr<ProjectManager> pm;
};

// "Delete" asks first: No keeps the file and the list; Yes deletes the file, drops the
// selection (the three buttons go disabled) and lists what is left on disk.
TEST_F(FilesTabTest, TemplateDeleteRemovesTheFileOnlyAfterYes)
{
    EXPECT_TRUE(Disabled({"LayerTemplatesTable", "Delete##templates"})) << "nothing selected yet";
    ASSERT_NO_FATAL_FAILURE(SelectTemplate("Intro"));
    EXPECT_FALSE(Disabled({"LayerTemplatesTable", "Delete##templates"}));
    for (const char* answer : {"No", "Yes"})
    {
        SCOPED_TRACE(answer);
        ASSERT_TRUE(ClickItem({"LayerTemplatesTable", "Delete##templates"}, "settings_property", 0.6f));
        ASSERT_NE(WindowNamed("template_delete##templates"), nullptr);
        ASSERT_TRUE(ClickDialogButton(answer));
        EXPECT_EQ(WindowNamed("template_delete##templates"), nullptr);
        if (std::string(answer) == "No")
        {
            EXPECT_TRUE(fs::exists(UserTemplatesFolder() / "Intro.lay"));
            EXPECT_EQ(Names(), (std::vector<std::string>{"Intro", "Outro"}));
            EXPECT_EQ(GetTemplatesEditState().selectedPath, UserTemplatesFolder() / "Intro.lay");
        }
    }
    EXPECT_FALSE(fs::exists(UserTemplatesFolder() / "Intro.lay"));
    EXPECT_TRUE(fs::exists(UserTemplatesFolder() / "Outro.lay"));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Outro"}));
    EXPECT_TRUE(GetTemplatesEditState().selectedPath.empty());
    EXPECT_EQ(GetTemplatesEditState().shortcut, -1);
    for (const char* button : {"Duplicate##templates", "Rename##templates", "Delete##templates"})
        EXPECT_TRUE(Disabled({"LayerTemplatesTable", button})) << button;
}

// A delete the file system refuses (here the file became a folder that holds a file; on the
// show machine, a file another program holds open) is reported as the failure it is, never as
// a removed template.
TEST_F(FilesTabTest, ARefusedTemplateDeleteIsNotReportedAsRemoved)
{
    vxtest::LogCapture log;
    ASSERT_NO_FATAL_FAILURE(SelectTemplate("Intro"));
    const fs::path file = UserTemplatesFolder() / "Intro.lay";
    fs::remove(file);
    fs::create_directories(file);
    std::ofstream(file / "kept.txt") << "kept";
    ASSERT_TRUE(ClickItem({"LayerTemplatesTable", "Delete##templates"}, "settings_property", 0.6f));
    ASSERT_TRUE(ClickDialogButton("Yes"));
    EXPECT_TRUE(fs::exists(file / "kept.txt"));
    EXPECT_TRUE(log.Contains("Failed to delete file")) << log.Text();
    EXPECT_FALSE(log.Contains("Template removed")) << log.Text();
}

// Keywords typed for the selected template are written into its file when the field is left,
// and only into its file; with no template selected nothing is written.
TEST_F(FilesTabTest, KeywordsAreWrittenIntoTheSelectedTemplateFileWhenTheFieldIsLeft)
{
    const auto keywordsOnDisk = [](const char* name) {
        rapidjson::Document doc;
        doc.Parse(vxtest::ReadFile(UserTemplatesFolder() / (std::string(name) + ".lay")).c_str());
        return doc.IsObject() && doc.HasMember("Keywords") && doc["Keywords"].IsString() ? std::string(doc["Keywords"].GetString())
                                                                                         : std::string("(none)");
    };
    const auto typeKeywords = [&](const char* text) {
        ImVec2 at;
        ASSERT_TRUE(Find("settings_property", {"LayerTemplatesTable", "Keywords"}, at, 0.6f));
        Click(at);
        ClearField();
        ImGui::GetIO().AddInputCharactersUTF8(text);
        Draw();
        Key(UiKey_Enter);
        Draw();
    };
    ASSERT_NO_FATAL_FAILURE(typeKeywords("stray"));
    EXPECT_EQ(keywordsOnDisk("Intro"), "old");
    EXPECT_EQ(keywordsOnDisk("Outro"), "old");

    ASSERT_NO_FATAL_FAILURE(SelectTemplate("Intro"));
    ASSERT_NO_FATAL_FAILURE(typeKeywords("opener, titles"));
    EXPECT_EQ(keywordsOnDisk("Intro"), "opener, titles");
    EXPECT_EQ(keywordsOnDisk("Outro"), "old");
    for (const auto& t : GetLayerTemplates())
        EXPECT_EQ(t->keywords, t->name == "Intro" ? "opener, titles" : "old") << t->name;
    // The rest of the file is kept.
    rapidjson::Document doc;
    doc.Parse(vxtest::ReadFile(UserTemplatesFolder() / "Intro.lay").c_str());
    ASSERT_TRUE(doc.IsObject());
    EXPECT_TRUE(doc.HasMember("Layers"));
    EXPECT_STREQ(doc["Category"].GetString(), "Titles");
    // Read again from disk, the template keeps them.
    pm->LoadLayerTemplates();
    for (const auto& t : GetLayerTemplates())
        if (t->name == "Intro")
        {
            EXPECT_EQ(t->keywords, "opener, titles");
        }
}

// Keywords longer than any fixed field are edited whole: a letter typed into them, or one
// taken away, keeps every other keyword the file had.
TEST_F(FilesTabTest, LongKeywordsKeepEveryLetterWhenEdited)
{
    const std::string longKeywords(400, 'k');
    const auto keywordsOnDisk = [] {
        rapidjson::Document doc;
        doc.Parse(vxtest::ReadFile(UserTemplatesFolder() / "Intro.lay").c_str());
        return doc.IsObject() && doc.HasMember("Keywords") && doc["Keywords"].IsString() ? std::string(doc["Keywords"].GetString())
                                                                                         : std::string("(none)");
    };
    struct Case
    {
        const char* what;
        const char* typed;  // nullptr: one Backspace
        size_t length;
        size_t letters;
    };
    const Case cases[] = {{"one letter typed", "!", 401, 400}, {"one letter taken away", nullptr, 399, 399}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::ofstream(UserTemplatesFolder() / "Intro.lay")
            << "{\"Layers\": [], \"Category\": \"Titles\", \"Keywords\": \"" << longKeywords << "\"}";
        pm->LoadLayerTemplates();
        ASSERT_NO_FATAL_FAILURE(SelectTemplate("Intro"));
        ASSERT_EQ(GetTemplatesEditState().keywords, longKeywords);
        ImVec2 at;
        ASSERT_TRUE(Find("settings_property", {"LayerTemplatesTable", "Keywords"}, at, 0.6f));
        Click(at);
        if (c.typed)
            ImGui::GetIO().AddInputCharactersUTF8(c.typed);
        else
            Key(8);
        Draw();
        Key(UiKey_Enter);
        Draw();
        const std::string stored = keywordsOnDisk();
        EXPECT_EQ(stored.size(), c.length);
        EXPECT_EQ(static_cast<size_t>(std::count(stored.begin(), stored.end(), 'k')), c.letters);
        Idle();
    }
}

// Template names are listed whole, whatever they hold: "##" in a name (a file copied in by
// hand) neither cuts its row short nor makes two rows read the same. Each row's drawn text is
// measured where the row lies (the n-th row of the list).
TEST_F(FilesTabTest, OddNamesAreListedWhole)
{
    for (const char* name : {"Cue##2", "Cue##3", "50%d"})
        std::ofstream(UserTemplatesFolder() / (std::string(name) + ".lay")) << "{\"Layers\": []}";
    pm->LoadLayerTemplates();
    Mouse(ImVec2(-100.0f, -100.0f), false);
    Idle();
    ImGuiWindow* content = WindowNamed("settings_property");
    ASSERT_NE(content, nullptr);
    // The right end of what is drawn in the band of the row'th line of a list box.
    const auto drawnWidth = [&](const char* table, const char* list, int line) {
        char listName[16];
        std::snprintf(listName, sizeof listName, "%08X", ItemId(content, {table, list}));
        ImGuiWindow* box = WindowNamed(listName);
        EXPECT_NE(box, nullptr) << list;
        if (!box) return 0.0f;
        const float rowHeight = ImGui::GetTextLineHeightWithSpacing();
        const float top = box->DC.CursorStartPos.y + rowHeight * static_cast<float>(line);
        float right = box->DC.CursorStartPos.x;
        for (const ImDrawVert& v : box->DrawList->VtxBuffer)
            if (v.pos.y > top + 1.0f && v.pos.y < top + ImGui::GetFontSize() - 1.0f) right = std::max(right, v.pos.x);
        return right - box->DC.CursorStartPos.x;
    };
    std::vector<std::string> templates;
    for (const auto& t : GetLayerTemplates())
        if (!t->stock) templates.push_back(t->name);
    for (size_t i = 0; i < templates.size(); ++i)
    {
        SCOPED_TRACE(templates[i]);
        const float whole = ImGui::CalcTextSize(templates[i].c_str(), nullptr, false).x;
        // Line 0 is the heading "User".
        EXPECT_NEAR(drawnWidth("LayerTemplatesTable", "##LayerTemplatesList", static_cast<int>(i) + 1), whole, 2.0f);
    }
    EXPECT_EQ(templates.size(), 5u);
}

// Duplicate and Rename open their dialogs on the selected file's name without extension, cut
// to the 63 bytes the name field holds; a percent sign in it is taken as it is.
TEST_F(FilesTabTest, TheNameFieldOpensOnTheFilesNameCutTo63Bytes)
{
    const std::string name = "50%d cue " + std::string(61, 'x');  // 70 bytes
    std::ofstream(UserTemplatesFolder() / (name + ".lay")) << "{\"Layers\": []}";
    pm->LoadLayerTemplates();
    const struct
    {
        const char* button;
        const char* dialog;
    } cases[] = {{"Duplicate##templates", "template_duplicate##templates"}, {"Rename##templates", "template_rename##templates"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.button);
        ASSERT_NO_FATAL_FAILURE(SelectTemplate(name.c_str()));
        ASSERT_TRUE(ClickItem({"LayerTemplatesTable", c.button}, "settings_property", 0.6f));
        ASSERT_NE(WindowNamed(c.dialog), nullptr);
        EXPECT_EQ(std::string(GetTemplatesEditState().name), name.substr(0, 63));
        Key(UiKey_Escape);
        Draw();
        EXPECT_EQ(WindowNamed(c.dialog), nullptr);
    }
    EXPECT_TRUE(fs::exists(UserTemplatesFolder() / (name + ".lay")));
}

// "Empty cache" empties the program-data cache folder at once and keeps the folder.
TEST_F(FilesTabTest, EmptyCacheEmptiesTheCacheFolder)
{
    const fs::path cache = ProjectManager::CacheFolder();
    fs::create_directories(cache / "links");
    vxtest::WriteFile(cache / "links.data", "cached");
    vxtest::WriteFile(cache / "links" / "page.html", "cached");
    ASSERT_TRUE(ClickItem({"cacheheader", "Empty cache"}));
    EXPECT_TRUE(fs::is_directory(cache));
    EXPECT_EQ(vxtest::CountEntriesIn(cache), 0);
}

// Duplicate posts the request for the selected workspace, which the manager carries out as a
// copy of its file; Delete asks first and posts the removal only on Yes.
TEST_F(FilesTabTest, WorkspaceDuplicateAndDeleteArePostedAndCarriedOut)
{
    WorkspaceManager& manager = GetWorkspaceManager();
    ASSERT_TRUE(ClickShowInAWorkspaceList());
    ASSERT_EQ(GetWorkspacesEditState().selectedPath, manager.folder / "Show.xml");
    std::ofstream(manager.folder / "Show.xml") << "<layout/>";

    ASSERT_TRUE(ClickItem({"WorkspacesTable", "Duplicate##workspaces"}, "settings_property", 0.6f));
    EXPECT_EQ(manager.pendingAction, WorkspaceAction_Duplicate);
    ASSERT_NE(manager.pendingTarget, nullptr);
    EXPECT_EQ(manager.pendingTarget->filePath, manager.folder / "Show.xml");
    manager.FrameStep();
    EXPECT_EQ(vxtest::ReadFile(manager.folder / "Show_1.xml"), "<layout/>");

    ASSERT_TRUE(ClickItem({"WorkspacesTable", "Delete##workspaces"}, "settings_property", 0.6f));
    ASSERT_NE(WindowNamed("workspace_delete##templates"), nullptr);
    ASSERT_TRUE(ClickDialogButton("No"));
    EXPECT_EQ(WindowNamed("workspace_delete##templates"), nullptr);
    EXPECT_EQ(manager.pendingAction, WorkspaceAction_None);

    ASSERT_TRUE(ClickItem({"WorkspacesTable", "Delete##workspaces"}, "settings_property", 0.6f));
    ASSERT_TRUE(ClickDialogButton("Yes"));
    EXPECT_EQ(manager.pendingAction, WorkspaceAction_Remove);
    ASSERT_NE(manager.pendingTarget, nullptr);
    EXPECT_EQ(manager.pendingTarget->filePath, manager.folder / "Show.xml");
    manager.FrameStep();
    EXPECT_FALSE(fs::exists(manager.folder / "Show.xml"));
    EXPECT_TRUE(fs::exists(manager.folder / "Show_1.xml"));
    EXPECT_TRUE(fs::exists(manager.folder / "Other.xml"));
}

// Each open button hands its folder or file to the desktop's opener.
TEST_F(FilesTabTest, OpenButtonsHandTheirPathToTheDesktopOpener)
{
    vxtest::TempFolder scratch;
    const fs::path written = UseRecordingOpener(scratch);
    vxtest::ScopedDisplay display(":99");
    fs::create_directories(ProjectManager::CacheFolder());
    fs::create_directories(GetProgramDataPath() / "workspaces");
    // The program writes its default options file beside itself at start-up; this test
    // program may not have been started that way yet.
    const fs::path options = GetExecutableFolder() / "options.ini";
    if (!fs::exists(options)) std::ofstream(options) << "{}";

    const struct
    {
        std::vector<const char*> path;
        fs::path opened;
    } cases[] = {
        {{"cacheheader", "Open cache folder"}, ProjectManager::CacheFolder()},
        {{"explorer.templates", "Show in Explorer"}, GetProgramDataPath() / "templates"},
        {{"explorer.workspaces", "Show in Explorer"}, GetProgramDataPath() / "workspaces"},
        {{"Edit##options.ini.file"}, options},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.opened.string());
        fs::remove(written);
        ASSERT_TRUE(ClickItem(c.path, "settings_property", c.path.size() > 1 && std::string(c.path[0]) == "cacheheader" ? 0.6f : 0.0f));
        for (int i = 0; i < 400 && ReapShellOpenChildren() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(vxtest::ReadFile(written), fs::absolute(c.opened).string());
    }
}

// Without an options file beside the program, "Edit" opens nothing and says in the log, as an
// error of the options file, that the file was not found.
TEST_F(FilesTabTest, EditWithoutAnOptionsFileOpensNothingAndLogsItMissing)
{
    vxtest::TempFolder scratch;
    const fs::path written = UseRecordingOpener(scratch);
    vxtest::ScopedDisplay display(":99");
    // The file the program writes beside itself is put aside for the test and back after it.
    const fs::path options = GetExecutableFolder() / "options.ini";
    const fs::path aside = scratch / "options.ini";
    const bool had = fs::exists(options);
    if (had)
    {
        fs::copy_file(options, aside);
        fs::remove(options);
    }
    vxtest::LogCapture log;
    const bool clicked = ClickItem({"Edit##options.ini.file"}, "settings_property", 0.0f);
    for (int i = 0; i < 400 && ReapShellOpenChildren() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::string text = log.Text();
    if (had) fs::copy_file(aside, options);
    ASSERT_TRUE(clicked);
    EXPECT_FALSE(fs::exists(written)) << "the opener was started";
    EXPECT_NE(text.find("[error][options.ini] options.ini file not found"), std::string::npos) << text;
}
}  // namespace

// The UI tab's front-panel rows drawn offscreen and saved
// (tests/screenshots/preferences-front-panel.png) to be looked at.
TEST_F(PreferencesWindowTest, ScreenshotOfTheFrontPanelRows)
{
    vxapp::EglHeadlessContext gl;
    ASSERT_TRUE(gl.Create(vxapp::RendererOptions{}));
    CurrentPreferencesTab() = PreferencesTab_UI;
    ImVec2 row;
    ASSERT_TRUE(Find("settings_property", {"Front-panel device"}, row));
    Mouse(ImVec2(row.x + 40.0f, row.y), false);  // its tooltip shows once the pointer rests
    ImGui::GetIO().DeltaTime = 1.0f;
    Draw();
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    const int w = int(kPreferencesWindowWidth) + 100, h = int(kPreferencesWindowHeight) + 100;
    vxtest::ImGuiOffscreen target(w, h);
    ASSERT_TRUE(target.Ready());
    target.NewFrame();
    Draw();
    vxapp::WindowImage image = target.Draw();
    // The part of the window around the row.
    const int top = std::max(0, int(row.y) - 260), height = std::min(420, h - top);
    vxapp::WindowImage part;
    part.width = w;
    part.height = height;
    part.rgba.assign(image.rgba.begin() + std::ptrdiff_t(top) * w * 4,
                     image.rgba.begin() + std::ptrdiff_t(top + height) * w * 4);
    char self[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    const fs::path folder = (n > 0 ? fs::path(std::string(self, std::size_t(n))).parent_path() : fs::current_path()) /
                            "screenshots";
    fs::create_directories(folder);
    ASSERT_TRUE(vxapp::WriteWindowImagePng(folder / "preferences-front-panel.png", part));
}

// The UE tab holds one path row per supported installation, in their order: a path typed into
// the fourth ("Unreal Engine 5.3 path:") and confirmed is that installation's editor, stored
// under its own "<name>_path"; the other installations keep none.
TEST_F(PreferencesWindowTest, AnEditorPathTypedIntoTheUeTabIsStoredUnderItsInstallation)
{
    ImVec2 field;
    ASSERT_TRUE(FocusUePathField(4, field));
    ImGui::GetIO().AddInputCharactersUTF8("/opt/UE_5.3/UnrealEditor.exe");
    Draw();
    Key(UiKey_Enter);
    ASSERT_EQ(UnrealEngineVersionList.size(), 6u);
    ExpectEditorPathOnlyFor(3, "/opt/UE_5.3/UnrealEditor.exe");
    EXPECT_EQ(UnrealEngineVersionList[3]->PreferenceName(), "Unreal Engine 5.3_path");
}

// The browse button of an installation's row asks for an "exe" file; the first path the dialog
// gives is that installation's editor, stored under its "<name>_path" through the writer the
// start-up binds with the window's links; the other installations keep none.
TEST_F(PreferencesWindowTest, AnEditorPathChosenWithTheBrowseButtonIsStoredUnderItsInstallation)
{
    StartupPreferences startup;
    BindPreferencesWindowLinks(startup);
    ScriptedFileDialogService service;
    SetFileDialogService(&service);
    service.PushAnswer({"/opt/UE_5.3/UnrealEditor.exe", "/opt/other/UnrealEditor.exe"});
    ImVec2 field;
    ASSERT_TRUE(FocusUePathField(4, field));
    Key(UiKey_Escape);
    // The browse button stands right of the field, which takes seven tenths of the row.
    ImGuiWindow* w = WindowNamed("settings_property");
    ASSERT_NE(w, nullptr);
    const ImRect row = w->ContentRegionRect;
    Idle();
    Click(ImVec2(row.Min.x + 0.7f * row.GetWidth() + 12.0f * UiScale, field.y));
    vxtest::CollectFileDialogAnswer();
    SetFileDialogService(nullptr);
    ASSERT_EQ(service.Calls().size(), 1u);
    EXPECT_EQ(service.Calls()[0].kind, FileDialog_OpenFile);
    EXPECT_EQ(service.Calls()[0].filters, std::vector<std::string>{"exe"});
    ExpectEditorPathOnlyFor(3, "/opt/UE_5.3/UnrealEditor.exe");
    UnbindPreferencesWindowLinks();
}
