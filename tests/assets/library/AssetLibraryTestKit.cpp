/*
 * Gives each asset test its own globals and drives the asset manager by hand. Setup points the
 * process-wide links at members of the fixture, lets the registrar bring up the assets subsystem,
 * then answers its hooks from fields that a test can change or inspect. The frame, reset and
 * section helpers work on that registrar and manager, so they need a completed setup.
 */
#include "AssetLibraryTestKit.h"

#include "core/util/JsonWriter.h"
#include "core/wiring/Subsystems.h"
#include "ui/KeyboardState.h"

void AssetLibraryTest::SetUp()
{
    ReleaseAllObjects();
    SetClusterLink(&cluster);
    MachineEntryList().clear();
    SetCurrentProjectPath({});
    GetAssetHooks() = AssetHooks{};
    GetAssetContentHooks() = AssetContentHooks{};
    undo = std::make_unique<UndoController>();
    SetUndoController(undo.get());
    CreateGlobalObject();
    scene = std::make_unique<SceneRoot>();
    SetSceneRoot(scene.get());
    registrar = std::make_unique<Registrar>();
    registrar->Register(Subsystem_Assets, RegisterAssets, UnregisterAssets);
    registrar->Run(ControllerRow::ProjectManager);
    am = GetAssetManager();
    // A fatal failure here skips the test body, but TearDown still runs.
    ASSERT_NE(am, nullptr);

    AssetHooks& hooks = GetAssetHooks();
    // Looks up with find so that asking for an unknown setting yields false without adding it to
    // the map.
    hooks.projectSettingBool = [this](const char* name) {
        auto it = settingBools.find(name);
        return it != settingBools.end() && it->second;
    };
    hooks.projectSettingString = [this](const char* name) {
        return std::string(name) == "RemoteRepositoryPath" ? remoteRepositoryPath : std::string();
    };
    hooks.projectFrameRate = [this] { return frameRate; };
    hooks.notify = [this](int, const std::string& text) { notifications.push_back(text); };
    hooks.pushBusyMessage = [this](const std::string& text) {
        busyMessageText = text;
        ++busyCount;
    };
    hooks.popBusyMessage = [this] { --busyCount; };
    hooks.openProjectFile = [this](const std::filesystem::path& path) { openedProjects.push_back(path); };
    hooks.copyLayerTemplates = [this](const std::vector<std::filesystem::path>& files) {
        copiedTemplates.insert(copiedTemplates.end(), files.begin(), files.end());
    };
}

void AssetLibraryTest::TearDown()
{
    // Goes first, while the scene, undo controller and hooks are still in place for unregistering.
    registrar.reset();
    am = nullptr;
    SetSceneRoot(nullptr);
    scene.reset();
    ReleaseAllObjects();
    SetUndoController(nullptr);
    undo.reset();
    MachineEntryList().clear();
    SetClusterLink(nullptr);
    SetCurrentProjectPath({});
    // The hooks capture this fixture, so leaving them set would let later calls reach a destroyed
    // test.
    GetAssetHooks() = AssetHooks{};
    GetAssetContentHooks() = AssetContentHooks{};
}

void AssetLibraryTest::RunAssetFrame()
{
    const std::vector<VAsset*> gone = am->CheckAssetVersions();
    if (!gone.empty())
    {
        undo->BeginTransaction("");
        am->RemoveCollectionsAndAssets({}, gone);
        undo->EndTransaction(true);
    }
    am->StepAssetRepository();
    am->WorkImportQueue(IsShiftDown);
    // Thumbnails wait for a frame that finds the queue already empty: with one loaded asset
    // queued, the first frame returns Emptied and skips them, the second returns Empty and steps
    // them.
    if (am->StepLoadQueue() == AssetManager::LoadQueue_Empty) am->StepThumbnails();
    am->PollAssets();
    am->StepImportDialogs();
}

void AssetLibraryTest::RunResets()
{
    for (const Registrar::ResetEntry& reset : registrar->Resets()) reset.work();
}

std::string AssetLibraryTest::WriteSections()
{
    std::string text;
    JsonWriter w(text, JsonWriter::Style{});
    w.StartObject();
    for (const Registrar::SectionEntry& section : registrar->Sections())
    {
        w.Key(section.key);
        section.writer(w, false);
    }
    w.EndObject();
    return text;
}
