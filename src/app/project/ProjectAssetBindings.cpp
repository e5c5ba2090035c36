#include "app/project/ProjectAssetBindings.h"

#include "app/project/ProjectManager.h"
#include "app/project/ProjectSettings.h"
#include "app/project/TemplateFolders.h"
#include "assets/AssetHooks.h"

#include <cstring>

namespace
{
// The manager the hooks are bound to (they are process-wide, the manager is one).
ProjectManager* gBound = nullptr;

// The project settings the asset code asks for by their file keys.
VXProperty<bool>* SettingProperty(const char* name)
{
    ProjectSettings* s = GetProjectSettings();
    if (!s || !name) return nullptr;
    const std::pair<const char*, VXProperty<bool>*> settings[] = {
        {"GetDataAutomatically", &s->getDataAutomatically},
        {"AssetsRemoteRepository", &s->remoteRepository},
        {"AutomaticallyLoadTheLatestVersion", &s->loadLatestVersion},
        {"EnableFileWatcher", &s->enableFileWatcher},
        {"AlwaysTransferAllAsssets", &s->transferAllAssets},
        {"Snapshots", &s->snapshots},
    };
    for (const auto& [key, property] : settings)
        if (std::strcmp(key, name) == 0) return property;
    return nullptr;
}

bool SettingBool(const char* name)
{
    const VXProperty<bool>* property = SettingProperty(name);
    return property && property->Value();
}

std::string SettingString(const char* name)
{
    const ProjectSettings* s = GetProjectSettings();
    if (!s || !name || std::strcmp(name, "RemoteRepositoryPath") != 0) return {};
    return s->remoteRepositoryPath.Value();
}
}

void BindAssetsToProject(ProjectManager& manager)
{
    gBound = &manager;
    AssetHooks& hooks = GetAssetHooks();
    hooks.projectSettingBool = SettingBool;
    hooks.setProjectSettingBool = [](const char* name, bool value) {
        if (VXProperty<bool>* property = SettingProperty(name)) property->Set(value);
    };
    hooks.projectSettingString = SettingString;
    hooks.projectFrameRate = [] {
        const ProjectSettings* s = GetProjectSettings();
        return s ? std::make_pair(s->frameRateNum.Value(), s->frameRateDen.Value()) : std::make_pair(30, 1);
    };
    hooks.notify = [&manager](int level, const std::string& text) { manager.AddNotification(level, "%s", text.c_str()); };
    hooks.pushBusyMessage = [&manager](const std::string& text) { manager.PushBusyMessage("%s", text.c_str()); };
    hooks.popBusyMessage = [&manager] { manager.PopBusyMessage(); };
    // Opened by the start-up project step of the same frame, like one named on the command line.
    hooks.openProjectFile = [&manager](const std::filesystem::path& path) { manager.startupProjectPath = path; };
    hooks.copyLayerTemplates = [&manager](const std::vector<std::filesystem::path>& files) {
        CopyTemplatesToUserFolder(files, &manager);
    };
}

void UnbindAssetsFromProject(ProjectManager& manager)
{
    if (gBound != &manager) return;
    gBound = nullptr;
    AssetHooks& hooks = GetAssetHooks();
    hooks.projectSettingBool = nullptr;
    hooks.setProjectSettingBool = nullptr;
    hooks.projectSettingString = nullptr;
    hooks.projectFrameRate = nullptr;
    hooks.notify = nullptr;
    hooks.pushBusyMessage = nullptr;
    hooks.popBusyMessage = nullptr;
    hooks.openProjectFile = nullptr;
    hooks.copyLayerTemplates = nullptr;
}
