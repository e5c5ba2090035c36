// The copy of the open project that is kept when the program has to close with unsaved changes
// and nobody is there to answer "Save changes?" (a stop signal to a run without a screen).
//
// Copies go into the program-data "recovery" folder, beside "logs", each under a name of its
// own: never over the project's own file or an earlier copy, and never into the autosave
// folder, which the shut-down empties. Nothing in the program clears the recovery folder.
#pragma once

#include <ctime>
#include <filesystem>
#include <string>

class ProjectManager;

// The program-data folder's "recovery" folder (not created here).
std::filesystem::path RecoveryFolder();

// Where a copy of the project shown as displayName ("show.vx", "Untitled") taken at when goes:
// folder / "show_<yymmdd-HHMMSS>.vx", with "-2", "-3" ... before the extension while that name
// is taken or names avoid (the open project's own file).
std::filesystem::path RecoveryCopyPath(const std::filesystem::path& folder, const std::string& displayName,
                                       std::time_t when, const std::filesystem::path& avoid);

// Writes the open project's text (as a save would) to a new file in folder through the atomic
// writer, logs where it went and returns that path. The project itself stays as it is: its
// path, name and saved state do not change. Empty, with an error line, when nothing was written.
std::filesystem::path WriteRecoveryCopy(ProjectManager& manager, const std::filesystem::path& folder);
