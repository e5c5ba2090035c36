// The selected tab of the Project settings window, a process-wide value: panels that open the
// window on a tab set it first (the Preferences window's "Select UE version" sets UE).
#pragma once

enum ProjectSettingsTabId : int
{
    ProjectSettingsTab_General = 0,
    ProjectSettingsTab_Dmx = 1,
    ProjectSettingsTab_Vornet = 2,
    ProjectSettingsTab_UE = 3,
};

extern int ProjectSettingsTab;
