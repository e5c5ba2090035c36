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
// Whether the record is the failure of a write of file: its path is the file's, or, for a
// folder that could not be made, one of the folders above it.
bool FileAccessProblemConcerns(const FileAccessProblemRecord& record, const std::filesystem::path& file);
// "creating a folder." ... "writing to file."; empty for 0 and unknown codes.
const char* FileAccessProblemText(int kind);

// Writes text as the whole content of path. Missing parent folders are created (a bare file
// name skips that step). The text goes to a temporary file in the same folder, is flushed to
// disk and then renamed over the old file, so that a failure (or a crash) at any point leaves
// the old file as it was. True only when the new file is in place; every failure is logged
// once and reported once with its code. A failure removes its temporary file; those that
// writers of this machine killed on their way left (their process is gone) go when the file is
// next written; those of other machines saving into the same folder stay.
bool WriteTextFile(const std::filesystem::path& path, std::string_view text);

// Writes text as the whole content of path the way WriteTextFile writes (a temporary file of
// this writer's own beside it, flushed and renamed into place, so another writer of the same
// file, in this process or another, never writes into it), for files nobody is told about
// (caches): nothing is logged or reported. Missing parent folders are created. True only when
// the new file is in place; on false the old file is as it was, no temporary is left and
// reason holds the system's text. Where the folder takes no new file but the file there may be
// written, it is written in place, as WriteTextFile does. Any thread.
bool ReplaceFileWhole(const std::filesystem::path& path, std::string_view text, std::string& reason);

// Copies source as the whole content of destination the way WriteTextFile writes: into a
// temporary file in the destination's folder, flushed to disk and renamed into place, so that
// a failure or a crash at any point leaves the destination as it was (absent, or its old
// content) and a failure leaves no temporary file behind. The copy takes the source's
// permissions. With replace false an existing destination is kept and the copy fails ("File
// exists"), even against another copy made at the same moment. True only when the copy is in
// place; on false, reason holds the system's text. Nothing is logged or reported: the callers
// word their own lines. Replacing a file that may be written in a folder that takes no new file,
// the copy goes over it in place (the file keeping its permissions), as WriteTextFile does.
// Any thread.
bool CopyFileWhole(const std::filesystem::path& destination, const std::filesystem::path& source, bool replace,
                   std::string& reason);

// The eight hexadecimal digits that end the names of this machine's temporaries: the file's
// name, ".tmp", the process id, "-", a counter, "-" and this mark.
const std::string& TemporaryMachineMark();

// Opens a caller-owned output stream (truncating); true when it is open.
bool OpenOutputFile(const std::filesystem::path& path, std::ofstream& stream);
