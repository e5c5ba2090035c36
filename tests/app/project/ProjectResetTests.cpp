// The project reset's steps that the project manager carries out itself: a fresh log, the
// program's clipboard, the fixture models, and the asset selection as one set of the editor-wide deselection.
#include "ProjectTestKit.h"
#include "assets/AssetsRegistration.h"
#include "assets/library/AssetManager.h"
#include "assets/VBatchAsset.h"
#include "assets/library/PropsLibrary.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "stage/SceneRoot.h"
#include "core/util/FrontPanelDisplay.h"
#include "core/util/Logger.h"
#include "core/util/LogMessage.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/util/Paths.h"
#include "core/util/VXConsole.h"
#include "core/util/SteadyClock.h"
#include "dmx/FixtureLibrary.h"

namespace fs = std::filesystem;

namespace
{
// A front panel that only remembers its LED states.
class LedRecorder : public FrontPanelDisplay
{
public:
    void SetLed(int code) override { leds.push_back(code); }
    bool HasLogScreen() const override { return false; }
    void ShowLogLine(const std::string&, int, const std::string&) override {}
    void SetColour(float, float, float) override {}
    std::vector<int> leds;
};
}  // namespace

TEST_F(ProjectTest, ResetStartsAFreshProgramLogAndKeepsTheProjectOne)
{
    SteppedClock clock;
    Logger logger(&clock);
    SetLogger(&logger);
    LedRecorder panel;
    SetFrontPanelDisplay(&panel);
    const fs::path project = folder / "Show" / "show.vx";
    fs::create_directories(project.parent_path());
    WriteFile(project, "{}");
    SetCurrentProjectPath(project);
    logger.OpenLogFile();  // the project's own log, in its "Logs" folder
    const fs::path projectLog = logger.FilePath();
    ASSERT_EQ(projectLog.parent_path(), project.parent_path() / "Logs");
    LogMessage("Test", LogLevel_Error, "before the reset");
    ASSERT_NE(logger.StatusColour(), 1);
    ASSERT_GT(logger.LineCount(), 0);

    EXPECT_EQ(panel.leds, std::vector<int>{5});

    pm->ClearProject();
    EXPECT_EQ(logger.WindowText().find("before the reset"), std::string::npos);
    EXPECT_EQ(logger.StatusColour(), 1);
    // The front panel's LED goes back to normal with the status colour.
    EXPECT_EQ(panel.leds.size() >= 2 ? panel.leds[1] : -1, 3);
    SetFrontPanelDisplay(nullptr);
    EXPECT_EQ(logger.FilePath().parent_path(), GetProgramDataPath() / "logs");
    EXPECT_NE(logger.FilePath(), projectLog);
    logger.FlushToFile();
    EXPECT_NE(ReadFile(projectLog).find("before the reset"), std::string::npos);
    EXPECT_EQ(ReadFile(logger.FilePath()).find("before the reset"), std::string::npos);
    SetLogger(nullptr);
}

TEST_F(ProjectTest, ResetEmptiesTheClipboardText)
{
    SetClipboardText("{\"Copied\": true}");
    pm->ClearProject();
    EXPECT_TRUE(GetClipboardText().empty());
}

TEST_F(ProjectTest, ResetReleasesTheFixtureModels)
{
    GetFixtureTemplates().push_back(std::make_unique<FixtureModel>());
    GetFixtureTemplates().back()->templateName = "Old project's panel";
    pm->ClearProject();
    EXPECT_TRUE(GetFixtureTemplates().empty());
}

TEST_F(ProjectTest, TheAssetSelectionIsOneSetOfTheDeselection)
{
    struct Case
    {
        uint32_t bits;
        bool cleared;
    } cases[] = {{0, false}, {SelectionSet_Objects | SelectionSet_CanvasMaps, false}, {SelectionSet_Assets, true}, {0x3F, true}};
    // The assets plugged in as the start-up plugs them: their controller and their reset steps.
    SceneRoot scene;
    SetSceneRoot(&scene);
    Registrar registrar;
    registrar.Register(Subsystem_Assets, RegisterAssets, UnregisterAssets);
    registrar.Run(ControllerRow::ProjectManager);
    pm->AdoptRegistrations(registrar);
    AssetManager* assets = GetAssetManager();
    ASSERT_NE(assets, nullptr);
    for (const Case& c : cases)
    {
        assets->selectedAssets.assign(2, nullptr);
        assets->selectedCollections.assign(1, nullptr);
        ClearSelections(c.bits);
        EXPECT_EQ(assets->selectedAssets.empty(), c.cleared) << c.bits;
        EXPECT_EQ(assets->selectedCollections.empty(), c.cleared) << c.bits;
    }
    assets->selectedAssets.assign(1, nullptr);
    pm->ClearProject();
    EXPECT_TRUE(assets->selectedAssets.empty());
    SetSceneRoot(nullptr);
}

TEST_F(ProjectTest, ThePropsLibraryOutlivesTheReset)
{
    // A library of many models: every prop, with the version and file record it draws from,
    // lives for the program, however far its ids run past the first ones.
    SceneRoot scene;
    SetSceneRoot(&scene);
    Registrar registrar;
    registrar.Register(Subsystem_Assets, RegisterAssets, UnregisterAssets);
    registrar.Run(ControllerRow::ProjectManager);
    pm->AdoptRegistrations(registrar);
    const fs::path props = folder / "props";
    fs::create_directories(props);
    constexpr int kProps = 103;
    for (int i = 0; i < kProps; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof name, "prop%03d.obj", i);
        WriteFile(props / name, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    }
    ASSERT_EQ(LoadPropsLibrary(props), kProps);
    ASSERT_EQ(scene.PropModels.size(), static_cast<size_t>(kProps));
    const std::vector<VBatchAsset*> models = scene.PropModels;

    for (int reset = 0; reset < 2; ++reset)
    {
        pm->ClearProject();
        ASSERT_EQ(scene.PropModels, models);
        for (size_t i = 0; i < models.size(); ++i)
        {
            SCOPED_TRACE(i);
            VBatchAsset* prop = models[i];
            ASSERT_TRUE(IsObjectListed(prop));
            ASSERT_FALSE(prop->Versions.Items().empty());
            for (VXAssetVersion* version : prop->Versions.Items())
            {
                ASSERT_TRUE(IsObjectListed(version));
                for (VXObject* file : version->ProxyList.Items()) ASSERT_TRUE(IsObjectListed(file));
            }
            EXPECT_EQ(prop->GetPath().filename().string().substr(0, 4), "prop");
        }
    }
    SetSceneRoot(nullptr);
}

namespace
{
// An object that tells when it is destroyed.
class ResetWatched : public VXObject
{
public:
    ResetWatched(uint32_t id, bool* destroyed) : VXObject(id, VXType_Asset), mDestroyed(destroyed) {}
    ~ResetWatched() override { *mDestroyed = true; }
    void WriteJson(JsonWriter&) override {}

private:
    bool* mDestroyed;
};
}  // namespace

// The reset's prune destroys the old project's objects without a console line each: a large
// show would otherwise flood the console with them. A removal outside the reset keeps its line.
TEST_F(ProjectTest, TheResetsPruneLeavesNoRemovalLines)
{
    VXConsole console;
    console.SetPath(folder / "Console.log");
    ASSERT_TRUE(console.Start());
    constexpr int kObjects = 40;
    bool destroyed[kObjects] = {};
    for (int i = 0; i < kObjects; ++i)
        CreateObject<ResetWatched>(static_cast<uint32_t>(i < kObjects / 2 ? 500 + i : 1000000200 + i), &destroyed[i]);
    bool keptGone = false;
    ResetWatched* kept = CreateObject<ResetWatched>(15000000u, &keptGone);
    pm->ClearProject();
    for (int i = 0; i < kObjects; ++i) EXPECT_TRUE(destroyed[i]) << i;
    EXPECT_FALSE(keptGone);
    EXPECT_EQ(FindObjectById(15000000u), static_cast<VXObject*>(kept));
    RemoveObject(kept);
    EXPECT_TRUE(keptGone);
    console.Stop();
    const std::string text = ReadFile(folder / "Console.log");
    size_t removals = 0;
    for (size_t at = text.find("Removed}"); at != std::string::npos; at = text.find("Removed}", at + 1)) ++removals;
    EXPECT_EQ(removals, 1u) << text;
    EXPECT_NE(text.find("RemoveObject {Asset (15000000) Removed}"), std::string::npos) << text;
}
