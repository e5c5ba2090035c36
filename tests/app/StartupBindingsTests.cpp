// What the real start-up binds, used as the running program uses it: the toolbar's "People"
// click, Preferences' "Select UE version", the node canvases' desktop cursor, the built-in
// tooltip texts and the icon buttons' own tooltips, the start-up's "Admin" lines and the undo
// kind of the timeline offset entries.
#include "app/MainMenuBar.h"
#include "app/Vorexa4App.h"
#include "assets/library/AssetSections.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoApplier.h"
#include "core/object/UndoController.h"
#include "core/object/VXObject.h"
#include "core/object/vocabulary/ProjectArgumentTables.h"
#include "core/object/vocabulary/TooltipTexts.h"
#include "core/util/AppHooks.h"
#include "core/util/Logger.h"
#include "graph/variables/VGenericVariable.h"
#include "core/util/Preferences.h"
#include "outputs/VideoOutputController.h"
#include "platform/app/AppWindow.h"
#include "stage/SceneRoot.h"
#include "stage/ViewportActor.h"
#include "support/TestFolders.h"
#include "ui/Buttons.h"
#include "ui/Tooltips.h"
#include "ui/WindowRegistry.h"
#include "ui/panels/ViewportToolbar.h"
#include "ui/panels/settings/PreferencesWindow.h"
#include "ui/panels/settings/ProjectSettingsTab.h"
#include "ui/windows/VScrollableNodesWindow.h"

#include <gtest/gtest.h>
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
        Vorexa4App::update();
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
            peopleTipWidth = probe.TooltipWidth([] {
                ImGui::Button("People", ImVec2(60, 30));
                DelayedTooltipById("People", 2);
            });
            peopleTextWidth = TooltipProbe::TextWidth(TooltipTexts[2]);
            const ActionInfo* restore = FindActionInfo(85);
            iconTipWidth = probe.TooltipWidth([] {
                IconButtonWithTooltip("##restore", nullptr, ImVec2(30, 30), ImVec2(2, 2), 85, ImVec4(1, 1, 1, 1), nullptr,
                                      nullptr);
            });
            iconTextWidth = restore ? TooltipProbe::TextWidth(restore->description.c_str()) : 1e9f;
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
        if (Logger* logger = GetLogger()) log = logger->WindowText();
    }
    static std::size_t Props()
    {
        std::size_t n = 0;
        if (SceneRoot* root = GetSceneRoot())
            for (ViewportActor* actor : root->ActorCollection.items) n += actor && actor->Type == ViewportActorType_Prop;
        return n;
    }
    int updates = 0;
    glm::vec3 personAt{-100.0f};
    bool ueTab = false;
    bool cursorCornerWhenMinimised = false;
    bool onMainDisplay = false, offEveryDisplay = false;
    int32_t variableFrame = -1, applicationFrame = -2;
    std::size_t displays = 0;
    float peopleTipWidth = 0.0f, peopleTextWidth = 0.0f;
    float iconTipWidth = 0.0f, iconTextWidth = 0.0f;
    std::vector<int32_t> undoKinds;
    std::string log;
};

void RunProbe(BindingsProbe& app, const vxtest::ScopedAppFolders& folders, const char* block)
{
    app.SetOptionsFolder(folders.Folder() / "program");
    app.SetRunDataBlockName(block + std::to_string(getpid()));
    vxapp::AppSettings settings;
    settings.arguments = {"vorexa", "-headless", "-frames", "3"};
    vxapp::ReadAppLayerOptions(settings);
    ASSERT_EQ(app.run(settings), 0);
}
}  // namespace

TEST(StartupBindings, TheRunningProgramAnswersItsControls)
{
    vxtest::ScopedAppFolders folders;
    BindingsProbe app;
    ASSERT_NO_FATAL_FAILURE(RunProbe(app, folders, "VXRunShDataStartupBindings_"));
    EXPECT_EQ(app.personAt, glm::vec3(1.5f, 0.0f, -2.0f));
    EXPECT_TRUE(app.ueTab);
    EXPECT_TRUE(app.cursorCornerWhenMinimised);
    EXPECT_EQ(app.onMainDisplay, app.displays > 0);
    EXPECT_TRUE(app.offEveryDisplay);
    EXPECT_EQ(app.variableFrame, app.applicationFrame);
    EXPECT_GT(app.variableFrame, 0);
    // The tooltips show their texts, not only their titles.
    EXPECT_GE(app.peopleTipWidth, app.peopleTextWidth);
    EXPECT_GE(app.iconTipWidth, app.iconTextWidth);
    EXPECT_EQ(app.undoKinds, (std::vector<int32_t>{39}));
    // No "Admin" line while neither QA setting is on.
    EXPECT_EQ(app.log.find("no_vornet_entry"), std::string::npos) << app.log;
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
