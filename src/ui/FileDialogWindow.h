// The program's own file dialog: a modal window over the main window that shows the request
// waiting in the in-app dialog service (open a file, save a file, choose a folder, open several
// files), lets the user walk the folders and posts the answer. It never waits for the worker.
#pragma once

#include "core/util/InAppFileDialogService.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class FileDialogWindow
{
public:
    // Once per main-window frame, over the other windows and dialogs: opens the window when a
    // request waits (once no other popup is open), draws it and answers on OK or Cancel. The
    // window closes when its request goes away (a cancel at shut-down).
    void Draw(InAppFileDialogService& service);

    // What the window shows: the request's serial (0: none), its folder and listing.
    uint64_t Serial() const { return mSerial; }
    const std::filesystem::path& Folder() const { return mFolder; }
    const std::vector<std::string>& Folders() const { return mFolders; }
    const std::vector<std::string>& Files() const { return mFiles; }

    // The widget id of every folder and file row, under an id of the row's place in its list.
    static constexpr const char* kEntryRowId = "##entry";
    // The question a save onto an existing file asks first.
    static constexpr const char* kReplacePopupId = "Replace file?###VorexaReplaceFile";

private:
    void Start(const InAppFileDialogService::Request& request);
    void Enter(const std::filesystem::path& folder);
    // 1 OK, -1 Cancel, 0 neither this frame.
    int DrawBody();
    // One row of a list, its text drawn as it is; true when clicked.
    static bool EntryRow(int index, const std::string& name, bool selected);
    void DrawFolderList();
    // true: the file was double-clicked (chosen at once).
    bool DrawFileList();
    void SelectFile(size_t index, bool toggle);
    FileDialogPaths Chosen() const;
    // The question over the dialog while mReplace waits for its answer; true: replace it.
    int DrawReplaceQuestion();

    uint64_t mSerial = 0;
    uint64_t mAnswered = 0;  // the last serial answered: its request may wait a moment longer
    int mKind = FileDialog_None;
    std::vector<std::string> mFilters;
    std::filesystem::path mFolder;
    std::filesystem::path mLastFolder;  // where the last dialog ended; the next one starts there
    std::vector<std::string> mFolders;  // sub-folder names, sorted
    std::vector<std::string> mFiles;    // names of the files the filters let through, sorted
    std::vector<bool> mSelected;        // per file
    bool mAllFiles = false;             // the filters set aside: every file is listed
    std::string mReadError;
    char mName[512] = {};
    bool mFocusName = false;
    std::filesystem::path mReplace;  // a save's existing target, until the user says whether to replace it
};

// The window the main window draws.
FileDialogWindow& GetFileDialogWindow();

// The save dialog's answer for a name typed in a folder: the folder joined with the name (an
// absolute name stands alone), with the first filter's extension added when the name ends in
// none of the filters' extensions. Empty for an empty name.
std::filesystem::path SaveDialogTarget(const std::filesystem::path& folder, const std::string& name,
                                       const std::vector<std::string>& filters);
// Whether a file name ends in "." and one of the extensions (any case); true without filters.
bool PassesFileFilters(const std::string& name, const std::vector<std::string>& filters);
