// The recovery of project files left in a project's "Autosave" folder: the start-up look into
// the folder of the most recently used project, the modal dialog that lists what it found and
// tells how to recover a file (by copying it back by hand), and the clearing of the folder.
//
// The program writes nothing into that folder itself. Clearing removes only the project files
// that a scan listed for that very folder: anything else a user keeps there, and project files
// nobody was shown, stay where they are.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct AutosaveEntry
{
    std::string name;                 // the file name with its extension, UTF-8
    int64_t modified = 0;             // last write time, seconds since 1970-01-01 UTC
    std::filesystem::path folder;     // the "Autosave" folder it was found in
};

// The process-wide autosave record. The saved time and edit count of the last written project
// are kept by the project manager itself (ProjectManager::lastSaveNanos, savedEditCounter).
class AutosaveRecord
{
public:
    // Appends an entry for every ".vx" file (exact case) directly inside the "Autosave" folder
    // beside the project file; sub-folders are neither listed nor entered. The list is not
    // emptied first. True when the list holds anything afterwards.
    bool Scan(const std::filesystem::path& projectFile);
    // Deletes the listed project files of that project's "Autosave" folder, a listed link as
    // the link itself (a file that went or became a folder is left alone); the folder stays. Deleted entries leave the
    // list, the ones that could not be deleted stay on it. Nothing without a project path.
    void Clear(const std::filesystem::path& projectFile);

    std::vector<AutosaveEntry> entries;
    bool dialogOpen = false;
    // The project whose folder the start-up looked into (the most recent one then).
    std::filesystem::path recoveryProject;
};

AutosaveRecord* GetAutosaveRecord();
void SetAutosaveRecord(AutosaveRecord* record);

// "Autosave" beside the project file; empty for an empty path.
std::filesystem::path AutosaveFolderOf(const std::filesystem::path& projectFile);
// asctime's form of a time in local time: "Wed Jun 30 21:49:08 1993\n".
std::string AsctimeText(int64_t secondsSince1970);

// The start-up's look (only on a start without a project to open): the first recent project's
// folder is scanned; with files found the dialog is raised. True when it was.
bool CheckAutosaveAtStartup(AutosaveRecord& record, const std::filesystem::path& mostRecentProject);

// Once a frame while the main window draws; nothing while the dialog flag is clear. Discard
// (or Escape) clears the folder of the project the start-up looked into, closes the dialog and
// calls afterDiscard (the welcome window comes next).
void DrawAutosaveRecoveryDialog(AutosaveRecord& record, const std::function<void()>& afterDiscard);
