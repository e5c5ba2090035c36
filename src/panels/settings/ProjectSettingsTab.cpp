#include "panels/settings/ProjectSettingsTab.h"

int ProjectSettingsTab = ProjectSettingsTab_General;
