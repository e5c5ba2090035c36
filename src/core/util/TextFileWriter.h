// The one writer of the system's text files (projects, templates, workspaces, exports and the
// rest) with the system's failure reporting: every failure reaches the log ("Filesystem") and
// the access-problem record that the "Access permission issue" dialog shows. Any thread.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

// Codes of the failed operation.
enum FileAccessProblem : int
{
    FileAccess_None = 0,
    FileAccess_CreateFolder = 1,
    FileAccess_CreateFile = 2,
    FileAccess_OpenFile = 3,
    FileAccess_WriteFile = 4,
};

struct FileAccessProblemRecord
{
    int kind = FileAccess_None;
    std::filesystem::path path;
    std::string reason;
};

// Stores the last problem (a later report overwrites an earlier one) and tells the
// access-permission dialog's hook. Any thread: the record is guarded by a lock.
void ReportFileAccessProblem(int kind, const std::filesystem::path& path, const std::string& reason);
// The current record; kind 0 when there is none.
FileAccessProblemRecord PeekFileAccessProblem();
// Takes the record and resets it to kind 0 (the dialog does this when it shows it).
FileAccessProblemRecord TakeFileAccessProblem();
// "creating a folder." ... "writing to file."; empty for 0 and unknown codes.
const char* FileAccessProblemText(int kind);

// Writes text as the whole content of path. Missing parent folders are created (a bare file
// name skips that step). The text goes to a temporary file in the same folder, is flushed to
// disk and then renamed over the old file, so that a failure (or a crash) at any point leaves
// the old file as it was. True only when the new file is in place; every failure is logged
// once and reported once with its code.
bool WriteTextFile(const std::filesystem::path& path, std::string_view text);

// Opens a caller-owned output stream (truncating); true when it is open.
bool OpenOutputFile(const std::filesystem::path& path, std::ofstream& stream);
