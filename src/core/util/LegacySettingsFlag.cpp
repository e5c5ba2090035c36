#include "core/util/LegacySettingsFlag.h"

#include <atomic>

namespace
{
std::atomic<bool> gLegacySettings{false};
}

void RaiseLegacySettingsFlag() { gLegacySettings = true; }
void ClearLegacySettingsFlag() { gLegacySettings = false; }
bool LegacySettingsFlagRaised() { return gLegacySettings.load(); }
