// What the real start-up binds, used as the running program uses it: the toolbar's "People"
// click, Preferences' "Select UE version", the node canvases' desktop cursor, the built-in
// tooltip texts and the icon buttons' own tooltips, the start-up's "Admin" lines and the undo
// kind of the timeline offset entries; the viewport's add-object state, the DMX index check of
// assets read, the asset conversions' texture and sound, the notice of an open that started
// nothing, an asset outside the repository in the viewport's warnings, and the workspace a
// project keeps.
#include "app/MainMenuBar.h"
#include "app/qa/QARecorder.h"
#include "core/util/ObjectHousekeeping.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/TimecodePins.h"
#include "graph/pins/ValuePins.h"
#include "graph/wires/VConnection.h"
#include "timeline/editor/TimelineEditorPreferences.h"
#include "timeline/editor/TimelineManager.h"
#include "variables/V1Curve.h"
#include "app/Vorexa4App.h"
#include "assets/AssetHooks.h"
#include "assets/VAudioAsset.h"
#include "assets/VXGraphicsAsset.h"
#include "assets/library/AssetSections.h"
#include "core/util/DragDropState.h"
#include "graph/pins/AssetPins.h"
#include "graph/pins/TexturePins.h"
#include "stage/StageViewport.h"
#include "ui/workspace/BuiltinLayouts.h"
#include "ui/workspace/WorkspaceManager.h"
#include "app/project/ProjectManager.h"
#include "app/ProjectOpenRun.h"
#include "app/project/ProjectSettings.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoApplier.h"
#include "core/object/UndoController.h"
#include "core/object/VXObject.h"
#include "core/object/vocabulary/ProjectArgumentTables.h"
#include "core/object/vocabulary/TooltipTexts.h"
#include "core/util/AppHooks.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/WebLinks.h"
#include "core/util/Logger.h"
#include "variables/VGenericVariable.h"
#include "core/util/Preferences.h"
#include "stage/outputs/VideoOutputController.h"
#include "platform_app/AppWindow.h"
#include "stage/SceneRoot.h"
#include "stage/StageQueries.h"
#include "stage/ViewportCameras.h"
#include "stage/ViewportActor.h"
#include "support/ScopedDisplay.h"
#include "support/TestFolders.h"
#include "ui/Buttons.h"
#include "ui/Tooltips.h"
#include "ui/WindowRegistry.h"
#include "panels/ViewportToolbar.h"
#include "panels/settings/PreferencesWindow.h"
#include "panels/settings/ProjectSettingsTab.h"
#include "dmx/DmxOutWindow.h"
#include "ui/windows/VScrollableNodesWindow.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <map>
#include <functional>
#include <cstdio>
#include <fstream>
#include <optional>
#include <imgui.h>
#include <imgui_internal.h>
#include <rapidjson/document.h>

#include <unistd.h>

namespace
{
// Frames of a Dear ImGui context of its own, on the program's fonts, with a hover clock the
// test moves: what a control draws while the program's tables are installed.
class TooltipProbe
{
public:
    explicit TooltipProbe(ImFontAtlas* fonts) : mWas(ImGui::GetCurrentContext()), mContext(ImGui::CreateContext(fonts))
    {
        ImGui::SetCurrentContext(mContext);
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1280, 720);
        io.DeltaTime = 1.0f / 60.0f;
        io.IniFilename = nullptr;
        SetTooltipClock([this] { return mNow; });
    }
    ~TooltipProbe()
    {
        SetTooltipClock(nullptr);
        ImGui::DestroyContext(mContext);
        ImGui::SetCurrentContext(mWas);
    }
    // Hovers the control `draw` makes for two frames a second and a half apart; the width of
    // the tooltip then shown, 0 when none is.
    float TooltipWidth(const std::function<void()>& draw)
    {
        ImGui::GetIO().MousePos = ImVec2(20, 20);
        float width = 0.0f;
        for (int frame = 0; frame < 6; ++frame)
        {
            mNow += 1500000000;
            ImGui::NewFrame();
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 200));
            ImGui::Begin("Probe", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
            draw();
            ImGui::End();
            ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
            width = tip && tip->Active ? tip->ContentSize.x : 0.0f;
            ImGui::Render();
        }
        return width;
    }
    static float TextWidth(const char* text) { return ImGui::CalcTextSize(text).x; }

private:
    ImGuiContext* mWas;
    ImGuiContext* mContext;
    int64_t mNow = 1000;
};

class BindingsProbe : public Vorexa4App
{
public:
    void update() override
    {
        // For one frame an asset kept outside the repository: the frame's steps list it in the
        // viewport's warnings.
        std::optional<VXGraphicsAsset> outside;
        SceneRoot* scene = GetSceneRoot();
        if (updates == 1 && scene)
        {
            outside.emplace(64006u, "outside.mp4");
            outside->Name.SetText("outside");
            scene->DispersedAssets.items.push_back(&*outside);
        }
        Vorexa4App::update();
        if (outside)
        {
            for (const ViewportWarningLine& line : ViewportWarningLines(StageWarnings())) warningLines.push_back(line.text);
            std::erase(scene->DispersedAssets.items, &*outside);
        }
        if (++updates != 2) return;
        // "People": the chosen person stands on the floor where the toolbar asked.
        if (const auto& addPerson = GetViewportToolbarHooks().addPerson)
        {
            const std::size_t before = Props();
            addPerson(0, {1.5f, 0.0f, -2.0f});
            if (SceneRoot* root = GetSceneRoot(); root && Props() == before + 1)
                for (ViewportActor* actor : root->ActorCollection.items)
                    if (actor && actor->Type == ViewportActorType_Prop) personAt = actor->Position.current;
        }
        // "Select UE version": the Project settings window, open on its Unreal Engine tab.
        ProjectSettingsTab = ProjectSettingsTab_General;
        if (const auto& open = GetPreferencesWindowLinks().openProjectSettingsUeTab) open();
        const WindowRegistryEntry* settings = RegistryEntry(Window_ProjectSettings);
        ueTab = ProjectSettingsTab == ProjectSettingsTab_UE && settings && settings->window && settings->window->open;
        // The "DMX out" window's "Open project preferences": the same window, on its DMX tab.
        if (settings && settings->window) settings->window->open = false;
        ProjectSettingsTab = ProjectSettingsTab_General;
        if (const auto& open = vxdmx::GetDmxOutWindowLinks().openProjectSettingsDmxTab) open();
        dmxTab = ProjectSettingsTab == ProjectSettingsTab_Dmx && settings && settings->window && settings->window->open;
        // The desktop cursor: the window system's, the corner while the window is minimised.
        if (DesktopCursorReader && getWindow())
        {
            getWindow()->Minimise();
            const glm::vec2 minimised = DesktopCursorReader();
            getWindow()->BringToFront();
            cursorCornerWhenMinimised = minimised == glm::vec2(0.0f);
        }
        // Variables stamp their curve and DMX input with the application's frame.
        variableFrame = CurrentVariableFrame();
        applicationFrame = static_cast<int32_t>(ApplicationFrameNumber());
        // An output window on the main window's display, and one far off every display.
        if (VideoOutputController* outputs = GetVideoOutputController(); outputs && getWindow())
            if (const auto& sameDisplay = outputs->Environment.onMainWindowDisplay)
            {
                vxapp::AppWindow& main = *getWindow();
                onMainDisplay = sameDisplay(main.GetPosX(), main.GetPosY(), main.GetWidth(), main.GetHeight());
                offEveryDisplay = !sameDisplay(-100000, -100000, 640, 480);
                displays = getDisplays().size();
            }
        // Tooltips through the tables the start-up installed.
        {
            TooltipProbe probe(ImGui::GetIO().Fonts);
            // Text 41 runs past a hundred characters: it is shown whole, not cut short.
            longTipWidth = probe.TooltipWidth([] {
                ImGui::Button("ULink", ImVec2(60, 30));
                DelayedTooltipById("ULink", 41);
            });
            longTextWidth = TooltipProbe::TextWidth(TooltipTexts[41]);
            const ActionInfo* restore = FindActionInfo(85);
            iconTipWidth = probe.TooltipWidth([] {
                IconButtonWithTooltip("##restore", nullptr, ImVec2(30, 30), ImVec2(2, 2), 85, ImVec4(1, 1, 1, 1), nullptr,
                                      nullptr);
            });
            iconTextWidth = restore ? TooltipProbe::TextWidth(restore->description.c_str()) : 1e9f;
            // Icons the table names, with and without a text, and one it does not name.
            for (int icon : {25, 15, 4})
                iconTips.push_back(probe.TooltipWidth([icon] {
                    IconButtonWithTooltip("##icon", nullptr, ImVec2(30, 30), ImVec2(2, 2), icon, ImVec4(1, 1, 1, 1),
                                          nullptr, nullptr);
                }));
            iconTipTexts = {TooltipProbe::TextWidth("Creates a new canvas object"), TooltipProbe::TextWidth("Delete")};
        }
        // A timeline offset entry (kind 39) is brought back and taken away by undo records.
        for (int32_t kind : {39})
        {
            const uint32_t id = 61000u + uint32_t(kind);
            rapidjson::Document record;
            record.Parse(("{\"VXId\": " + std::to_string(id) + ", \"VXType\": " + std::to_string(kind) + "}").c_str());
            const bool back = ApplyObjectUndoEvent(UndoEvent_Destroy, record, true) && FindObjectById(id);
            const bool gone = ApplyObjectUndoEvent(UndoEvent_Destroy, record, false) && !FindObjectById(id);
            if (back && gone) undoKinds.push_back(kind);
        }
        // The viewport's add-object state: a toolbar kind or an outside item being dragged.
        if (StageViewport* viewport = GetStageViewport(); viewport && viewport->links.addStateHoldsItem)
        {
            DragDropRecord& drag = DragDropState();
            const bool idle = viewport->links.addStateHoldsItem();
            drag.newObjectType = ViewportActorType_Prop;
            const bool kind = viewport->links.addStateHoldsItem();
            drag.newObjectType = -1;
            VXGraphicsAsset carried(64001u, "carried.png");
            drag.payload = &carried;
            const bool item = viewport->links.addStateHoldsItem();
            drag.payload = nullptr;
            addStateAnswers = {idle, kind, item};
        }
        ProbeAssets();
        // An open whose opener cannot start: the operator finds it in the notification box.
        {
            vxtest::ScopedDisplay display(":99");
            SetShellOpenProgram("/nonexistent/vorexa-opener");
            openedNothing = !ShellOpenPathOrNotify("/");
            SetShellOpenProgram("xdg-open");
            // A HELP link while the web services are off (their address is empty by default):
            // the link has no address, and the notification box says why nothing opened.
            OpenUrlAsync(BuildWebLink("userguides"));
            if (ProjectManager* pm = GetProjectManager())
                for (const Notification& n : pm->Notifications()) notices.push_back(n.text);
        }
        if (Logger* logger = GetLogger()) log = logger->WindowText();
    }
    // A video asset in the project's list holds DMX index 5; a sound file and a picture with
    // a thumbnail are handed on by the asset conversions.
    void ProbeAssets()
    {
        SceneRoot* root = GetSceneRoot();
        if (!root) return;
        VXGraphicsAsset video(64002u, "clip.mp4");
        video.DMXIndex.SetSilently(5);
        VXGraphicsAsset reading(64003u, "other.mp4");
        root->DispersedAssets.items.push_back(&video);
        if (const auto& holds = GetAssetHooks().videoAssetHoldsDmxIndex)
            dmxAnswers = {holds(&reading, 5), holds(&reading, 6), holds(&video, 5)};
        root->DispersedAssets.items.pop_back();

        video.thumbnail = GlFbo::Create(4, 2, GlFbo::Format{});
        if (const auto& texture = GetAssetPinLinks().assetTexture; texture && video.thumbnail)
        {
            const NodeTextureRef first = texture(&video);
            const NodeTextureRef second = texture(&video);
            thumbnailShared = first && first == second && first->GetId() == video.thumbnail->GetColourTexture() &&
                              first->GetWidth() == 4 && first->GetHeight() == 2;
            VAudioAsset sound(64004u, "tone.wav");
            noTextureOfSound = texture(&sound) == nullptr;
        }
        video.thumbnail.reset();
        if (const auto& audio = GetAssetPinLinks().assetAudio)
        {
            VAudioAsset sound(64005u, "tone.wav");
            sound.buffer = std::make_shared<AudioBuffer>(3, 2);
            for (std::size_t f = 0; f < 3; ++f)
            {
                sound.buffer->Channel(0)[f] = float(f);
                sound.buffer->Channel(1)[f] = 10.0f + float(f);
            }
            const AudioSampleBufferRef first = audio(&sound);
            if (first && first == audio(&sound))
            {
                soundFrames = first->frames;
                soundChannels = first->channels;
                soundSamples = first->samples;
            }
            noSoundOfVideo = audio(&video) == nullptr;
        }
    }
    static std::size_t Props()
    {
        std::size_t n = 0;
        if (SceneRoot* root = GetSceneRoot())
            for (ViewportActor* actor : root->ActorCollection.items) n += actor && actor->Type == ViewportActorType_Prop;
        return n;
    }
    int updates = 0;
    std::vector<std::string> warningLines;
    glm::vec3 personAt{-100.0f};
    bool ueTab = false;
    bool dmxTab = false;
    bool cursorCornerWhenMinimised = false;
    bool onMainDisplay = false, offEveryDisplay = false;
    int32_t variableFrame = -1, applicationFrame = -2;
    std::size_t displays = 0;
    float longTipWidth = 0.0f, longTextWidth = 0.0f;
    float iconTipWidth = 0.0f, iconTextWidth = 0.0f;
    std::vector<float> iconTips, iconTipTexts;
    std::vector<int32_t> undoKinds;
    std::vector<bool> addStateAnswers, dmxAnswers;
    bool thumbnailShared = false, noTextureOfSound = false, noSoundOfVideo = false;
    int soundFrames = 0, soundChannels = 0;
    std::vector<float> soundSamples;
    bool openedNothing = false;
    std::vector<std::string> notices;
    std::string log;
};

void RunProbe(BindingsProbe& app, const vxtest::ScopedAppFolders& folders, const char* block)
{
    ASSERT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program", block + std::to_string(getpid()), 3), 0);
}
}  // namespace

TEST(StartupBindings, TheRunningProgramAnswersItsControls)
{
    vxtest::ScopedAppFolders folders;
    // The web links are the process's: a start with the web services off (the default) has
    // none, whatever other tests of this program registered.
    ClearWebLinks();
    BindingsProbe app;
    ASSERT_NO_FATAL_FAILURE(RunProbe(app, folders, "VXRunShDataStartupBindings_"));
    EXPECT_EQ(app.personAt, glm::vec3(1.5f, 0.0f, -2.0f));
    EXPECT_TRUE(app.ueTab);
    EXPECT_TRUE(app.dmxTab);
    EXPECT_TRUE(app.cursorCornerWhenMinimised);
    EXPECT_EQ(app.onMainDisplay, app.displays > 0);
    EXPECT_TRUE(app.offEveryDisplay);
    EXPECT_EQ(app.variableFrame, app.applicationFrame);
    EXPECT_GT(app.variableFrame, 0);
    // The tooltips show their whole texts, not only their titles.
    EXPECT_GE(app.longTipWidth, app.longTextWidth);
    EXPECT_GE(app.iconTipWidth, app.iconTextWidth);
    ASSERT_EQ(app.iconTips.size(), 3u);
    ASSERT_EQ(app.iconTipTexts.size(), 2u);
    EXPECT_GE(app.iconTips[0], app.iconTipTexts[0]);  // "Add canvas" with its text
    EXPECT_GE(app.iconTips[1], app.iconTipTexts[1]);  // "Delete", a title only
    EXPECT_LT(app.iconTips[1], app.iconTipTexts[0]);
    EXPECT_EQ(app.iconTips[2], 0.0f);                 // icon 4: no tooltip
    EXPECT_EQ(app.undoKinds, (std::vector<int32_t>{39}));
    // The viewport's add-object state holds a toolbar kind and an outside item, not nothing.
    EXPECT_EQ(app.addStateAnswers, (std::vector<bool>{false, true, true}));
    // Another video asset's DMX index is taken; the asset being read does not take its own.
    EXPECT_EQ(app.dmxAnswers, (std::vector<bool>{true, false, false}));
    // Asset to Texture: a picture's thumbnail, one texture object while it stays; nothing of
    // a sound file. Asset to Audio: the decoded sound interleaved, one buffer; nothing of a picture.
    EXPECT_TRUE(app.thumbnailShared);
    EXPECT_TRUE(app.noTextureOfSound);
    EXPECT_EQ(app.soundFrames, 3);
    EXPECT_EQ(app.soundChannels, 2);
    EXPECT_EQ(app.soundSamples, (std::vector<float>{0, 10, 1, 11, 2, 12}));
    EXPECT_TRUE(app.noSoundOfVideo);
    EXPECT_TRUE(app.openedNothing);
    const std::string notice = DesktopOpenNotice(DesktopOpenFailure::OpenerNotStarted);
    EXPECT_NE(std::find(app.notices.begin(), app.notices.end(), notice), app.notices.end()) << notice;
    EXPECT_NE(std::find(app.notices.begin(), app.notices.end(), std::string(kWebServicesOffNotice)), app.notices.end())
        << testing::PrintToString(app.notices);
    // No "Admin" line while neither QA setting is on.
    EXPECT_EQ(app.log.find("no_vornet_entry"), std::string::npos) << app.log;
    // The viewport's warnings panel lists the asset under "Assets:".
    const std::vector<std::string>& lines = app.warningLines;
    const auto heading = std::find(lines.begin(), lines.end(), "Assets:");
    ASSERT_NE(heading, lines.end()) << testing::PrintToString(lines);
    ASSERT_NE(heading + 1, lines.end());
    EXPECT_EQ(heading[1], "\"outside\" is outside asset repository");
}

// The QA menu's two machine settings, stored by an earlier run, are on again and said so.
TEST(StartupBindings, StoredQaSettingsAreOnAndLoggedUnderAdmin)
{
    vxtest::ScopedAppFolders folders;
    ASSERT_TRUE(SetPreferenceBool("NVNE", true));
    ASSERT_TRUE(SetPreferenceBool("NAE", true));
    BindingsProbe app;
    ASSERT_NO_FATAL_FAILURE(RunProbe(app, folders, "VXRunShDataStartupAdmin_"));
    for (const char* line : {"no_vornet_entry: ON", "no_asset_repository: ON"})
        EXPECT_NE(app.log.find(line), std::string::npos) << line << "\n" << app.log;
    SetNoVornetEntry(false);
    SetNoAssetRepository(false);
}

namespace
{
// Once the project is open and its asked workspace shown: the workspace's name is kept, the
// operator makes a new workspace (when one is named), which then shows, and the program saves
// the project and quits.
class WorkspaceRoundTrip : public Vorexa4App
{
public:
    void update() override
    {
        Vorexa4App::update();
        if (done || !vxtest::ProjectOpenEnded(loading)) return;
        ++frames;
        WorkspaceManager& workspaces = GetWorkspaceManager();
        if (frames == 3)
        {
            shown = workspaces.GetWorkspaceName(workspaces.currentIndex);
            if (!newWorkspace.empty()) workspaces.RequestNewWorkspace(newWorkspace);
        }
        if (frames == 6)
        {
            if (ProjectManager* pm = GetProjectManager()) saved = pm->SaveProject(false);
            done = true;
            quit();
        }
    }
    std::string newWorkspace;
    bool done = false, saved = false;
    std::string shown;

private:
    bool loading = false;
    int frames = 0;
};

// The "Workspace" member of a saved project file, or "none".
std::string SavedWorkspace(const std::filesystem::path& file)
{
    rapidjson::Document doc;
    doc.Parse(vxtest::ReadFile(file).c_str());
    if (!doc.IsObject() || !doc.HasMember("ProjectSettings")) return "no settings";
    const auto& settings = doc["ProjectSettings"];
    if (!settings.IsObject() || !settings.HasMember("Workspace") || !settings["Workspace"].IsInt()) return "none";
    return std::to_string(settings["Workspace"].GetInt());
}
}  // namespace

// A project saved with the operator's own workspace "Audience" (number 0: the first of its
// folder's workspaces by name) opens on it, although the operator went on to "Basic" meanwhile,
// and saving it writes the same "Workspace" again: the number is the one the workspace has in
// the list of the project's own workspaces folder, which the read has scanned.
TEST(StartupBindings, AProjectOpensOnTheWorkspaceItWasSavedWithAndSavesItAlike)
{
    vxtest::ScopedAppFolders folders;
    const std::filesystem::path file = folders.Folder() / "show" / "Show.vx";
    vxtest::WriteFile(file.parent_path() / "Workspaces" / "Basic.xml", BuiltinLayoutBasic());
    vxtest::WriteFile(file.parent_path() / "Workspaces" / "Audience.xml", BuiltinLayoutPlayback());
    std::ofstream(file) << R"({"Version": "4.0.0-dev", "ProjectSettings": {"Workspace": 0}, "Viewport": {"Objects": []}})";
    ASSERT_TRUE(SetPreferenceString("Workspace", "Basic"));

    WorkspaceRoundTrip run;
    ASSERT_EQ(vxtest::RunHeadlessOnProject(run, folders.Folder() / "program", file, "VXRunShDataWorkspace"), 0);
    ASSERT_TRUE(run.done && run.saved) << "the run never saved";
    EXPECT_EQ(run.shown, "Audience");
    EXPECT_EQ(SavedWorkspace(file), "0");
}

namespace
{
// What the editors that keep copies of preferences hold in the first frame of a start.
class StoredPreferencesProbe : public Vorexa4App
{
public:
    void update() override
    {
        if (++updates == 1)
        {
            auto number = [](const char* format, double value) {
                char text[64];
                std::snprintf(text, sizeof text, format, value);
                return std::string(text);
            };
            const TimelineEditorPreferences& timeline = GetTimelineEditorPreferences();
            seen["Snapping"] = std::to_string(timeline.snappingPixels) + " " + std::to_string(TimeSnappingPixels());
            seen["SnapToFrame"] = timeline.snapToFrame ? "on" : "off";
            seen["DefaultLayerDuration"] = number("%.2f", timeline.defaultLayerDuration);
            seen["NodeConnectionCurvature"] = number("%.3f", NodeConnectionCurvature());
            seen["DefaultIntegerRange"] = std::to_string(gDefaultIntegerRange[0]) + ";" + std::to_string(gDefaultIntegerRange[1]);
            seen["DefaultFloatRange"] = number("%.3f", gDefaultFloatRange[0]) + ";" + number("%.3f", gDefaultFloatRange[1]);
            seen["DefaultResolutionRange"] =
                std::to_string(gDefaultResolutionRange[0]) + ";" + std::to_string(gDefaultResolutionRange[1]);
            seen["UseHMSF"] = gTimecodePinsUseHmsf ? "on" : "off";
            seen["VisiblePlayhead"] = TimelineScrollDuringPlay() ? "on" : "off";
            seen["LockPlayhead"] = TimelinePlayheadLock() ? "on" : "off";
            const CurvePreferences& curves = GetCurvePreferences();
            seen["DefaultFloatInterpolate"] = std::to_string(curves.defaultFloatInterpolate);
            seen["DefaultIntegerInterpolate"] = std::to_string(curves.defaultIntegerInterpolate);
            seen["Segments"] = std::to_string(curves.segments);
            seen["VertexSnap"] = GetVertexSnap() ? "on" : "off";
            if (const ProjectSettings* settings = GetProjectSettings())
            {
                seen["Incremental"] = settings->snapshots.Value() ? "on" : "off";
                seen["PixelBleedEpsion"] = number("%.6f", settings->pixelEpsilon.Value());
            }
            if (const QARecorder* recorder = GetQARecorder()) seen["FirstName"] = recorder->author;
        }
        Vorexa4App::update();
    }
    int updates = 0;
    std::map<std::string, std::string> seen;
};
}  // namespace

// A restart keeps what the user chose: every stored preference below reaches the editor or
// setting that uses it in the first frame, in place of the default it had before the read.
TEST(StartupBindings, StoredPreferencesReachTheEditorsThatUseThemFromTheFirstFrame)
{
    struct Case
    {
        const char* key;
        std::function<bool()> store;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"Snapping", [] { return SetPreferenceInt("Snapping", 30); }, "30 30"},
        {"SnapToFrame", [] { return SetPreferenceBool("SnapToFrame", false); }, "off"},
        {"DefaultLayerDuration", [] { return SetPreferenceString("DefaultLayerDuration", "45.00"); }, "45.00"},
        {"NodeConnectionCurvature", [] { return SetPreferenceInt("NodeConnectionCurvature", 500); }, "0.500"},
        {"DefaultIntegerRange", [] { return SetPreferenceString("DefaultIntegerRange", "-5;5"); }, "-5;5"},
        {"DefaultFloatRange", [] { return SetPreferenceString("DefaultFloatRange", "-2.500;2.500"); }, "-2.500;2.500"},
        {"DefaultResolutionRange", [] { return SetPreferenceString("DefaultResolutionRange", "-640;640"); }, "-640;640"},
        {"UseHMSF", [] { return SetPreferenceBool("UseHMSF", false); }, "off"},
        {"VisiblePlayhead", [] { return SetPreferenceBool("VisiblePlayhead", false); }, "off"},
        {"LockPlayhead", [] { return SetPreferenceBool("LockPlayhead", true); }, "on"},
        {"DefaultFloatInterpolate", [] { return SetPreferenceInt("DefaultFloatInterpolate", 0); }, "0"},
        {"DefaultIntegerInterpolate", [] { return SetPreferenceInt("DefaultIntegerInterpolate", 2); }, "2"},
        {"Segments", [] { return SetPreferenceInt("Segments", 32); }, "32"},
        {"VertexSnap", [] { return SetPreferenceBool("VertexSnap", true); }, "on"},
        {"Incremental", [] { return SetPreferenceBool("Incremental", true); }, "on"},
        {"PixelBleedEpsion", [] { return SetPreferenceInt("PixelBleedEpsion", 2500); }, "0.002500"},
        {"FirstName", [] { return SetPreferenceString("FirstName", "Ada") && SetPreferenceString("LastName", "Lovelace"); },
         "Ada Lovelace"},
    };
    std::map<std::string, std::string> seen;
    {
        vxtest::ScopedAppFolders folders;
        for (const Case& c : cases) ASSERT_TRUE(c.store()) << c.key;
        StoredPreferencesProbe app;
        ASSERT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program",
                                      "VXRunShDataStoredPreferences_" + std::to_string(getpid()), 2), 0);
        seen = app.seen;
        // Vertex snapping is the process's own switch: it goes back to off for the tests after.
        SetVertexSnap(false);
    }
    for (const Case& c : cases) EXPECT_EQ(seen[c.key], c.expected) << c.key;
}
