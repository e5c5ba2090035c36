// The transfer's bindings. Built into the application library: it reaches the project manager
// and its settings, which the cluster library sits below.
#include "app/cluster/TransferRegistration.h"

#include "app/project/ProjectManager.h"
#include "app/project/ProjectSettings.h"
#include "cluster/VornetController.h"
#include "cluster/VornetTransfer.h"
#include "core/wiring/Registrar.h"
#include "panels/AssetsWindow.h"

namespace
{
void BindTransferToProjectManager()
{
    ProjectManager* pm = GetProjectManager();
    if (!pm) return;
    // The folder other machines copy projects into is this machine's Vornet projects folder.
    pm->hooks.transferFolder = [] {
        VornetController* controller = GetVornetController();
        return controller ? std::filesystem::path(controller->ProjectsPath()) : std::filesystem::path();
    };
    // The Primary's write test ("Test") leaves its files in that folder; they go again.
    pm->hooks.clusterFileAccessTest = [] { RemoveAccessCheckFiles(""); };
}

// The assets window's buttons copy assets only, never the project files.
void TransferAssetsOnly(VornetController& controller)
{
    controller.transferFlagA = false;
    controller.transferFlagB = true;
}
}  // namespace

void RegisterTransfer(Registrar& registrar)
{
    BindTransferToProjectManager();
    // At start-up the project manager is made by its row's first body; this one follows it.
    registrar.Controller(ControllerRow::ProjectManager, [] { BindTransferToProjectManager(); });
    // Made once the preferences name this machine's projects folder: the write tests that
    // Primaries left in it since the last run go.
    registrar.Controller(ControllerRow::VornetController, [] { RemoveAccessCheckFiles(""); });
    // With the old project's objects (their ids are counted afresh after it): a new asset of a
    // reused id would show the outcome of another asset's transfer.
    registrar.Reset(28, [] {
        if (VornetController* controller = GetVornetController()) controller->ForgetAssetTransfers();
    });

    TransferHooks& hooks = GetTransferHooks();
    hooks.saveProject = [] {
        ProjectManager* pm = GetProjectManager();
        return pm && pm->SaveProject(false);
    };
    hooks.notify = [](int level, const std::string& text) {
        if (ProjectManager* pm = GetProjectManager()) pm->AddNotification(level, "%s", text.c_str());
    };
    hooks.restartTransfer = [] {
        const ProjectSettings* settings = GetProjectSettings();
        return settings && settings->restartTransfer.Value();
    };

    AssetsClusterHooks& assets = GetAssetsClusterHooks();
    assets.transferAllAssets = [] {
        VornetController* controller = GetVornetController();
        if (!controller) return 0;
        TransferAssetsOnly(*controller);
        return controller->StartTransfer({});
    };
    assets.transferAsset = [](VAsset& asset) {
        VornetController* controller = GetVornetController();
        if (!controller) return 0;
        controller->ClearTransferLog();
        TransferAssetsOnly(*controller);
        return controller->LocalizeAssetPaths(asset, {}, false);
    };
    assets.transfersQueued = [] {
        VornetController* controller = GetVornetController();
        return controller && controller->TransfersQueued();
    };
    assets.transferState = [](const VAsset& asset) {
        VornetController* controller = GetVornetController();
        return controller ? controller->AssetTransferState(asset.VXId()) : 0;
    };
    assets.transferProgress = [](const VAsset& asset, float& meanPercent) {
        VornetController* controller = GetVornetController();
        return controller && controller->AssetTransferProgress(asset.VXId(), meanPercent);
    };
    assets.settleTransfer = [](VAsset& asset) {
        if (VornetController* controller = GetVornetController()) controller->SettleAssetTransfer(asset.VXId());
    };
}

void UnregisterTransfer()
{
    if (ProjectManager* pm = GetProjectManager())
    {
        pm->hooks.transferFolder = nullptr;
        pm->hooks.clusterFileAccessTest = nullptr;
    }
    GetTransferHooks() = TransferHooks{};
    AssetsClusterHooks& assets = GetAssetsClusterHooks();
    assets.transferAllAssets = nullptr;
    assets.transferAsset = nullptr;
    assets.transfersQueued = nullptr;
    assets.transferState = nullptr;
    assets.transferProgress = nullptr;
    assets.settleTransfer = nullptr;
}
