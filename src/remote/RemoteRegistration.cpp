#include "remote/RemoteRegistration.h"

#include "app/project/ProjectSettings.h"
#include "core/wiring/Registrar.h"
#include "remote/pjlink/PJLinkRegistration.h"
#include "remote/services/WebServicesRegistration.h"
#include "remote/web/RestController.h"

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

    RegisterWebServices(r);
    RegisterPJLink(r);
    r.Awaiting(ShutdownRow::FrontPanelDisplay, "front-panel display");
}

void UnregisterRemote()
{
    GetRemoteAppSeams().webUiHousekeeping = nullptr;
    if (gController) gController->StopWebUi();
    SetRestController(nullptr);
    gController.reset();
    UnregisterWebServices();
    UnregisterPJLink();
}
