// The process-wide legacy-settings flag: raised by a reader that meets settings of an older
// layout while a project is read (a mapping input that refers to a projector, a projector that
// takes its content from canvases), so that the end of the load can tell the user once.
#pragma once

void RaiseLegacySettingsFlag();
void ClearLegacySettingsFlag();
bool LegacySettingsFlagRaised();
