#include "app/DeviceAppLinks.h"

#include "app/MainMenuBar.h"
#include "app/project/ProjectManager.h"
#include "devices/DeviceController.h"
#include "devices/DeviceRunOn.h"
#include "panels/TopStatusBar.h"
#include "panels/settings/PreferencesWindow.h"

void BindDeviceAppLinks()
{
    DeviceControllerHooks& hooks = GetDeviceControllerHooks();
    hooks.noVornetEntry = NoVornetEntry;
    hooks.pushBusyMessage = [](const std::string& text) {
        if (ProjectManager* pm = GetProjectManager()) pm->PushBusyMessage("%s", text.c_str());
    };
    hooks.popBusyMessage = [] {
        if (ProjectManager* pm = GetProjectManager()) pm->PopBusyMessage();
    };
    hooks.projectCommandPending = [] {
        const ProjectManager* pm = GetProjectManager();
        return pm && pm->exitImportState != 0;
    };
    // The local machine's rate colour measures what the status bar's frame-rate button shows.
    hooks.measuredFrameRate = [] {
        const TopStatusBarLinks& bar = GetTopStatusBarLinks();
        return bar.framesPerSecond ? bar.framesPerSecond() : 0.0f;
    };
    hooks.projectFrameRate = []() -> double {
        const TopStatusBarLinks& bar = GetTopStatusBarLinks();
        return bar.projectFrameRate ? bar.projectFrameRate() : 60.0;
    };
    PreferencesWindowLinks& prefs = GetPreferencesWindowLinks();
    prefs.requestDeviceRefresh = [] {
        if (DeviceSourceList* sources = GetDeviceSources())
            sources->RequestRefresh(DeviceFamily_All, DeviceSourceList::Reason::Asked);
    };
}

void UnbindDeviceAppLinks()
{
    GetDeviceControllerHooks() = DeviceControllerHooks();
    PreferencesWindowLinks& prefs = GetPreferencesWindowLinks();
    prefs.requestDeviceRefresh = nullptr;
}
