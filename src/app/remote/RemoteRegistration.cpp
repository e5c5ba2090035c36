#include "app/remote/RemoteRegistration.h"

#include "app/FrontPanelFacts.h"
#include "app/project/ProjectManager.h"
#include "app/project/ProjectSettings.h"
#include "core/util/LcdStatusPages.h"
#include "core/wiring/Registrar.h"
#include "remote/lcd/FrontPanelLcd.h"
#include "app/pjlink/PJLinkRegistration.h"
#include "remote_services/WebServicesRegistration.h"
#include "remote/web/RestController.h"
#include "remote_services/WebServices.h"
#include "unreal/UnrealEngineBridge.h"
#include "core/util/WebLinks.h"
#include "ui/UndoDebugWindow.h"
#include "panels/settings/PreferencesWindow.h"

#include <memory>

namespace
{
std::unique_ptr<RestController> gController;

// A start that failed, or a server that ended by itself, puts the setting back off, so that the
// WebUI is not retried every frame and switching it on again starts it anew. It is the
// program's own correction, not the operator's edit: it leaves no undo step.
void SwitchSettingOff()
{
    if (ProjectSettings* settings = GetProjectSettings()) settings->webUI.SetSilently(false);
}
void RegisterFrontPanel(Registrar& r)
{
    // First of the shut-down: the display shows its normal state and is closed; its page
    // sources, which read the application's records, are let go with it.
    r.Shutdown(ShutdownRow::FrontPanelDisplay, [] {
        ShutFrontPanelDisplay();
        GetLcdPageSources() = LcdPageSources{};
    });
    // The reset's first step: a program on its way out closes the display; otherwise the
    // display goes back to its normal state.
    r.Reset(1, [] {
        const ProjectManager* pm = GetProjectManager();
        if (pm && pm->exitRequested) ShutFrontPanelDisplay();
        if (auto display = GetFrontPanelLcd().Display()) display->SetStatus(3);
    });
    // The old project's rows leave the display's pages.
    r.Reset(38, [] {
        if (auto display = GetFrontPanelLcd().Display()) display->ResetPages();
    });
    GetPreferencesWindowLinks().setLogoBrightness = [](float value) {
        if (auto display = GetFrontPanelLcd().Display()) display->SetBrightness(value);
    };
    GetUndoDebugLcdLinks().attached = [] { return GetFrontPanelLcd().Display() != nullptr; };
    GetUndoDebugLcdLinks().send = [](const std::string& text) { SendLcdCommand(GetFrontPanelLcd(), text); };
    GetRemoteAppSeams().frontPanelHousekeeping = [] {
        if (GetFrontPanelLcd().Display()) PublishFrontPanelFactsIfWanted();
    };
}
}  // namespace

RemoteAppSeams& GetRemoteAppSeams()
{
    static RemoteAppSeams seams;
    return seams;
}

void RegisterRemote(Registrar& r)
{
    gController = std::make_unique<RestController>();
    SetRestController(gController.get());

    r.Update(UpdateRow::WebUiSwitch, [] {
        const ProjectSettings* settings = GetProjectSettings();
        if (!gController || !settings) return;
        if (!gController->FollowSetting(settings->webUI.current)) SwitchSettingOff();
    });
    r.Update(UpdateRow::WebUiStoppedServer, [] {
        if (gController && !gController->CollectFinishedServer()) SwitchSettingOff();
    });
    // Before the output windows close: a client's last command still reaches live outputs.
    r.Shutdown(ShutdownRow::WebUiStop, [] {
        if (gController) gController->StopWebUi();
    });
    GetRemoteAppSeams().webUiHousekeeping = [] {
        if (gController) gController->ServeRequests();
    };

    // The WebUI's "Latest.Version" and "Download.URL": what the release check last heard.
    gController->latestVersion = [] {
        const WebServices* services = GetWebServices();
        const std::array<int, 3> v = services ? services->LatestVersions().webUi : std::array<int, 3>{0, 0, 0};
        return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]);
    };
    gController->downloadLink = [] { return BuildWebLink("webUIDownload"); };

    RegisterWebServices(r);
    // After the web services' own step: the Unreal plugin's update notice compares with the
    // plugin version the release check heard of.
    r.Update(UpdateRow::WebServices, [] {
        const WebServices* services = GetWebServices();
        UnrealEngineBridge* bridge = GetUnrealEngineBridge();
        if (services && bridge) bridge->publishedPluginVersion = services->LatestVersions().uePlugin;
    });
    RegisterPJLink(r);
    RegisterFrontPanel(r);
}

void UnregisterRemote()
{
    GetRemoteAppSeams().webUiHousekeeping = nullptr;
    GetRemoteAppSeams().frontPanelHousekeeping = nullptr;
    GetPreferencesWindowLinks().setLogoBrightness = nullptr;
    GetUndoDebugLcdLinks() = UndoDebugLcdLinks{};
    if (gController) gController->StopWebUi();
    SetRestController(nullptr);
    gController.reset();
    UnregisterWebServices();
    UnregisterPJLink();
}
