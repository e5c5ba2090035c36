// Workspace folder, list, switching, start-up choice and list edits.
#include "ui/workspace/WorkspaceManager.h"

#include "core/util/FileSystemHelpers.h"
#include "core/util/LogMessage.h"
#include "core/util/Paths.h"
#include "core/util/Preferences.h"
#include "core/util/StringHelpers.h"
#include "core/util/TextFileWriter.h"
#include "core/util/ViewZoom.h"
#include "platform/OutsideXml.h"
#include "ui/ScopedFlags.h"
#include "ui/VWindowBase.h"

#include <imgui.h>
#include "ui/WindowRegistry.h"
#include "ui/workspace/BuiltinLayouts.h"

#include <rapidxml/rapidxml.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace {
// The workspace files of a folder in the order of their names, so that a workspace keeps its
// index from one scan of the same files to the next, whatever order the file system yields.
std::vector<fs::path> WorkspaceFilesByName(const fs::path& folder)
{
    // A folder that cannot be opened gives an empty list, not an exception, and an error met while
    // stepping ends the loop with the files found so far.
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".xml")
            files.push_back(it->path());
    // Names compare as plain strings, so "Workspace_10" comes before "Workspace_2" and "Zoo"
    // before "alpha". ScannedIndexOf inserts a name by the same comparison; changing only one of
    // the two would make its predicted numbers differ from those of a scan.
    std::sort(files.begin(), files.end(),
              [](const fs::path& a, const fs::path& b) { return a.stem().string() < b.stem().string(); });
    return files;
}

constexpr const char* kManagerCategory = "Workspaces";
// The preference holds the workspace's name, not its number, because the numbers shift as files
// come and go.
constexpr const char* kWorkspacePreference = "Workspace";

bool FileExists(const fs::path& path)
{
    // With the error code nothing is thrown; a path that cannot be queried counts as missing.
    std::error_code ec;
    return fs::exists(path, ec);
}

// <setup>/<settings>/<twoScreens> reading exactly "True"; false for anything unreadable.
bool ReadTwoScreensFlag(const fs::path& path)
{
    // The parsed nodes point into this buffer, so it has to outlive the document declared below.
    std::string text;
    if (!ReadTextFile(path, text))
        return false;
    rapidxml::xml_document<char> doc;
    if (!vxplatform::ParseOutsideXml(doc, text.data(), kManagerCategory, path.string()))
        return false;
    auto* setup = doc.first_node("setup");
    // Each step tolerates a missing parent, so a file lacking any of the three nodes simply reads
    // as one screen.
    auto* settings = setup ? setup->first_node("settings") : nullptr;
    auto* flag = settings ? settings->first_node("twoScreens") : nullptr;
    return flag && std::strcmp(flag->value(), "True") == 0;
}

// Any name other than the two tested maps to Basic, in step with LoadWorkspace, which also takes
// the Basic text when a name has no layout of its own.
int BuiltinIndexForName(const std::string& name)
{
    if (name == "Playback")
        return kBuiltinPlaybackIndex;
    if (name == "Mapping")
        return kBuiltinMappingIndex;
    return kBuiltinBasicIndex;
}

// A listed workspace's number (0 and up) gives an empty name, which tells LoadWorkspace not to
// restore. FrameStep relies on this: switching to entry 2 whose file has vanished fails and takes
// the entry off the list, while -2 gets the Playback layout back.
std::string RestoreNameForIndex(int index)
{
    switch (index)
    {
    case kBuiltinBasicIndex: return "Basic";
    case kBuiltinPlaybackIndex: return "Playback";
    case kBuiltinMappingIndex: return "Mapping";
    default: return {};
    }
}

// Stops at the first match; an unreadable folder counts as having none.
bool HasXmlFile(const fs::path& folder)
{
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".xml")
            return true;
    return false;
}

// The registry windows follow the workspace's open list; without a registry only the state
// records it.
bool ApplyToRegistry(const std::string& text, WorkspaceUiState& state)
{
    // A rejected text returns before any window is touched, so the caller can still choose another
    // layout.
    if (!ApplyWorkspaceXml(text, state))
        return false;
    // A slot may be absent or hold no window; both are passed over, here and in the other loops
    // over the slots.
    for (int i = 0; i < kWindowCount; ++i)
        if (VWindowBase** slot = WindowStateSlot(i); slot && *slot)
            (*slot)->open = state.open[i];
    return true;
}

// The reverse of ApplyToRegistry: it reads the live windows into the state before a save. Without
// a registry the state keeps what was last loaded, and an index without a window keeps its earlier
// values.
void CaptureFromRegistry(WorkspaceUiState& state)
{
    if (!WindowRegistry)
        return;
    for (int i = 0; i < kWindowCount; ++i)
        if (VWindowBase** slot = WindowStateSlot(i); slot && *slot)
        {
            state.open[i] = (*slot)->open;
            state.resizeDrag[i] = (*slot)->resizeDragState;
        }
}

}  // namespace

// Only the folder is set here. The list stays empty until RestoreAtStartup or LoadWorkspaceList
// scans it.
WorkspaceManager::WorkspaceManager() { SetFolderToProgramData(); }

void WorkspaceManager::SetFolderToProgramData() { folder = ProgramDataWorkspacesFolder(); }

fs::path WorkspaceManager::ProgramDataWorkspacesFolder() const { return GetProgramDataPath() / "workspaces"; }

// The path follows the folder in use at the moment of the call, so one worked out before a project
// change points into the previous folder. The name is not checked here.
fs::path WorkspaceManager::WorkspaceFilePath(const std::string& name) const { return folder / (name + ".xml"); }

// Listed entries come first, then the built-in numbers. Any unknown number yields "Basic", so the
// result is never empty: with entries 0 to 2 listed, 7 gives "Basic".
std::string WorkspaceManager::GetWorkspaceName(int index) const
{
    if (const WorkspaceEntry* e = FindEntryByIndex(index))
        return e->name;
    if (index == kBuiltinPlaybackIndex)
        return "Playback";
    if (index == kBuiltinMappingIndex)
        return "Mapping";
    return "Basic";
}

// Dots and slashes are refused, so a name cannot carry an extension or lead out of the folder once
// ".xml" is added. The test runs byte by byte, so each letter outside ASCII fails as well.
bool ValidateFileNameText(const std::string& name, std::string& message)
{
    if (name.empty())
    {
        message = "Name is empty.";
        return false;
    }
    for (char c : name)
    {
        const bool ok = c == ' ' || c == '-' || c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                        (c >= 'A' && c <= 'Z');
        if (!ok)
        {
            message = "Name contains invalid characters.";
            return false;
        }
    }
    return true;
}

// The duplicate test looks at the list only and respects case. A file that appeared after the last
// scan is not noticed here, which is why CreatePendingWorkspace also asks the disk.
bool WorkspaceManager::ValidateWorkspaceName(const std::string& name, std::string& message) const
{
    if (!ValidateFileNameText(name, message)) return false;
    if (FindEntryByName(name))
    {
        message = "Workspace with this name already exists.";
        return false;
    }
    return true;
}

// The list keeps ownership. The pointer stays valid while the list grows, since each entry is
// allocated separately, but not once the entry is erased or the folder is scanned again.
WorkspaceEntry* WorkspaceManager::FindEntryByIndex(int index) const
{
    for (const auto& e : list)
        if (e->index == index)
            return e.get();
    return nullptr;
}

WorkspaceEntry* WorkspaceManager::FindEntryByName(const std::string& name) const
{
    for (const auto& e : list)
        if (e->name == name)
            return e.get();
    return nullptr;
}

bool WorkspaceManager::CurrentTwoScreens() const
{
    const WorkspaceEntry* e = FindEntryByIndex(currentIndex);
    return e && e->twoScreens;
}

void WorkspaceManager::ScanWorkspaceFolder()
{
    // The pending target points into the list about to be cleared, so the request goes with it. A
    // pending switch or new name holds no pointer and survives.
    if (pendingTarget)
    {
        pendingTarget = nullptr;
        pendingAction = WorkspaceAction_None;
    }
    list.clear();
    std::error_code ec;
    bool folderUsable = fs::is_directory(folder, ec);
    if (!folderUsable)
        folderUsable = CreateDirectoriesLogged(folder);
    if (folderUsable)
    {
        for (const fs::path& p : WorkspaceFilesByName(folder))
        {
            const std::string name = p.stem().string();
            std::string message;
            // A refused name is skipped without using up a number: of "A.xml", "b!.xml" and
            // "C.xml", A becomes 0 and C becomes 1.
            if (!ValidateWorkspaceName(name, message))
                continue;
            auto entry = std::make_unique<WorkspaceEntry>();
            entry->name = name;
            entry->index = int(list.size());
            entry->filePath = p;
            entry->twoScreens = ReadTwoScreensFlag(p);
            list.push_back(std::move(entry));
        }
    }
    // An empty or unusable folder still offers the three built-ins.
    if (list.empty())
    {
        // These entries carry negative numbers and an empty file path. Renumber, RemoveEntry and
        // RestoreAtStartup recognise them by the empty path, Duplicate by the negative number.
        const int indices[3] = {kBuiltinBasicIndex, kBuiltinPlaybackIndex, kBuiltinMappingIndex};
        for (int i = 0; i < 3; ++i)
        {
            auto entry = std::make_unique<WorkspaceEntry>();
            entry->name = builtinNames[i];
            entry->index = indices[i];
            const fs::path p = WorkspaceFilePath(builtinNames[i]);
            if (folderUsable && FileExists(p))
                entry->twoScreens = ReadTwoScreensFlag(p);
            list.push_back(std::move(entry));
        }
    }
}

bool WorkspaceManager::LoadWorkspace(const fs::path& path, const std::string& restoreName)
{
    const std::string fileName = path.filename().string();
    LogMessage(kManagerCategory, LogLevel_Info, "Loading \"%s\" workspace layout.", fileName.c_str());
    // Cleared first so that the flag of the workspace shown before does not carry over.
    // SwitchWorkspace and RestoreAtStartup set it again from the list entry after the load.
    uiState.twoScreens.reset();
    std::string text;
    // A workspace without its file yet (a first start, a built-in never used) is routine and
    // takes the fallback below without an error line; other read failures are logged.
    if (FileExists(path) && ReadTextFile(path, text))
    {
        if (ApplyToRegistry(text, uiState))
            return true;
        // The rejected file is kept beside its replacement so that nothing the user made is lost.
        fs::path backup = path;
        // "Live.xml" is kept as "Live.xml.bak"; its extension is then ".bak", so a scan does not
        // list it.
        backup += ".bak";
        // Without its copy the rejected file stays where it is: the Basic layout is shown but
        // not written over the only copy of what the user made.
        const bool kept = WriteTextFile(backup, text);
        // The backup has to be written before this line, because the rejected content is held in
        // the same variable.
        text = BuiltinLayoutBasic();
        currentIndex = IndexOfWorkspaceFile(path, kBuiltinBasicIndex);
        if (kept)
            WriteTextFile(path, text);
        // Showing Basic in place of a rejected file counts as loaded, so SwitchWorkspace does not
        // take the workspace off the list for it.
        return ApplyToRegistry(text, uiState);
    }
    // Without a restore name nothing is written and no window or current number changes; the
    // caller decides what a missing file means.
    if (restoreName.empty())
        return false;
    text = BuiltinLayoutForName(restoreName);
    if (text.empty())
        text = BuiltinLayoutBasic();
    const int builtin = BuiltinIndexForName(restoreName);
    // The listed number wins over the built-in one: with "Basic.xml" listed as entry 1 the current
    // index becomes 1, otherwise -1.
    currentIndex = IndexOfWorkspaceFile(path, builtin);
    LogMessage(kManagerCategory, LogLevel_Info, "Restoring \"%s\" workspace layout.", GetWorkspaceName(builtin).c_str());
    if (!FileExists(path) && path.has_parent_path())
        CreateDirectoriesLogged(path.parent_path());
    // The layout is applied from memory, so showing it does not depend on reading this file back.
    WriteTextFile(path, text);
    return ApplyToRegistry(text, uiState);
}

int WorkspaceManager::IndexOfWorkspaceFile(const fs::path& path, int fallback) const
{
    // A file of the same name in another folder does not match; the parent folder has to be the
    // current one.
    const WorkspaceEntry* listed = path.parent_path() == folder ? FindEntryByName(path.stem().string()) : nullptr;
    return listed ? listed->index : fallback;
}

void WorkspaceManager::SwitchWorkspace(int index, const std::string& restoreName)
{
    LogMessage(kManagerCategory, LogLevel_Info, "Switching to \"%s\" workspace layout", GetWorkspaceName(index).c_str());
    // A workspace that cannot be loaded leaves the one shown as it was: with its windows closed,
    // the next save of it would write it back without them.
    std::array<bool, kWindowCount> wasOpen{};
    for (int i = 0; i < kWindowCount; ++i)
        if (VWindowBase** slot = WindowStateSlot(i); slot && *slot)
            wasOpen[i] = (*slot)->open;
    CloseAllWindows();
    const std::string name = GetWorkspaceName(index);
    const fs::path path = WorkspaceFilePath(name);
    bool loaded = false;
    {
        // Loading a built-in workspace is routine; its loading and restoring lines stay out of the log.
        const bool mute = index < 0 && !IsLogMuted();
        if (mute)
            MuteLogging();
        // Runs at the end of this block however it is left, so the lines logged after the load
        // appear again.
        ScopeExit unmute([mute] {
            if (mute)
                UnmuteLogging();
        });
        loaded = LoadWorkspace(path, restoreName);
    }
    if (loaded)
    {
        SetPreferenceString(kWorkspacePreference, name);
        // A built-in's number whose file is a listed workspace's (the operator's own "Basic")
        // makes that workspace current, with its two-screen flag and under its listed number.
        currentIndex = IndexOfWorkspaceFile(path, index);
        if (const WorkspaceEntry* e = FindEntryByIndex(currentIndex))
            uiState.twoScreens = e->twoScreens;
        else
            uiState.twoScreens.reset();
        return;
    }
    for (int i = 0; i < kWindowCount; ++i)
        if (VWindowBase** slot = WindowStateSlot(i); slot && *slot)
            (*slot)->open = wasOpen[i];
    // The removal is only queued. When the switch runs inside a frame step, the pending action of
    // that frame has already been taken, so the entry goes in the next one.
    if (WorkspaceEntry* e = FindEntryByIndex(index))
        RequestAction(e, WorkspaceAction_Drop);
}

// Tries the stored name, then a listed "Basic", then the built-in one. With "Alpha" and "Beta"
// listed and "Gone" stored, it settles on "Basic", finds no file for it, and falls through to
// Alpha as entry 0, which is also stored as the new preference.
bool WorkspaceManager::RestoreAtStartup()
{
    ScanWorkspaceFolder();
    std::string name = "Basic";
    GetPreferenceString(kWorkspacePreference, name, true);
    if (const WorkspaceEntry* e = FindEntryByName(name))
        currentIndex = e->index;
    else if (const WorkspaceEntry* basic = FindEntryByName("Basic"))
    {
        currentIndex = basic->index;
        name = "Basic";
    }
    else
    {
        name = "Basic";
        currentIndex = kBuiltinBasicIndex;
        SetPreferenceString(kWorkspacePreference, name);
    }
    // The empty restore name makes a missing file report failure, so a listed workspace can be
    // tried before a built-in layout is written.
    if (!LoadWorkspace(folder / (name + ".xml"), {}))
    {
        LogMessage(kManagerCategory, LogLevel_Info, "%s\" workspace not found", name.c_str());
        // A first entry with a file path means the list came from files; the built-ins listed in
        // an empty folder have none.
        if (!list.empty() && !list.front()->filePath.empty())
        {
            currentIndex = list.front()->index;
            name = list.front()->name;
            LoadWorkspace(folder / (name + ".xml"), "Basic");
            SetPreferenceString(kWorkspacePreference, name);
        }
        else
        {
            currentIndex = kBuiltinBasicIndex;
            LoadWorkspace(folder / "Basic.xml", "Basic");
        }
    }
    if (const WorkspaceEntry* e = FindEntryByIndex(currentIndex))
        uiState.twoScreens = e->twoScreens;
    return true;
}

void WorkspaceManager::LoadWorkspaceList()
{
    const fs::path programData = ProgramDataWorkspacesFolder();
    // Has to be read before the folder changes below. It limits the copying to a move from program
    // data into a project; going from one project to another copies nothing.
    const bool wasProgramData = folder == programData;
    fs::path projectFolder;
    if (GetProjectSubfolder(projectFolder, "Workspaces", true))
        folder = projectFolder;
    else
        SetFolderToProgramData();
    // A project folder that already holds a workspace file is left as it is, so the program-data
    // workspaces are not mixed into it.
    if (wasProgramData && folder != programData && !HasXmlFile(folder))
    {
        std::error_code ec;
        for (fs::directory_iterator it(programData, ec), end; !ec && it != end; it.increment(ec))
        {
            const fs::path& source = it->path();
            if (source.extension() != ".xml")
                continue;
            const std::string fileName = source.filename().string();
            const fs::path destination = folder / source.filename();
            if (FileExists(destination))
                continue;
            if (CopyFileLogged(destination, source, false))
                LogMessage(kManagerCategory, LogLevel_Success, "\"%s\" workspace copied from ProgramData into Project folder",
                           fileName.c_str());
            else
                LogMessage(kManagerCategory, LogLevel_Warning, "Failed to copy \"%s\" workspace from ProgramData to Project folder",
                           fileName.c_str());
        }
    }
    // The new scan throws away the old entries, so no entry pointer may be kept across this call.
    RestoreAtStartup();
}

void WorkspaceManager::FrameStep()
{
    ProcessPendingAction();
    CreatePendingWorkspace();
    if (pendingSwitchIndex != kNoPendingSwitch)
    {
        const int index = pendingSwitchIndex;
        // The slot is emptied before the switch runs, so a request made during it is not wiped out
        // afterwards.
        pendingSwitchIndex = kNoPendingSwitch;
        SwitchWorkspace(index, RestoreNameForIndex(index));
    }
}

// Works out the number from the files on disk, without touching the list. With "Alpha.xml" and
// "Mapping.xml" in the folder, "Basic" takes place 1 between them, the number the next scan gives
// it once its file is written.
int WorkspaceManager::ScannedIndexOf(const std::string& name) const
{
    std::string message;
    if (!ValidateFileNameText(name, message))
        return -1;
    std::vector<std::string> names;
    for (const fs::path& p : WorkspaceFilesByName(folder))
    {
        const std::string listed = p.stem().string();
        // The same filter as in ScanWorkspaceFolder, so refused files do not count here either.
        // The message only serves as scratch space.
        if (ValidateFileNameText(listed, message) && std::find(names.begin(), names.end(), listed) == names.end())
            names.push_back(listed);
    }
    if (std::find(names.begin(), names.end(), name) == names.end())
        names.insert(std::upper_bound(names.begin(), names.end(), name), name);
    return static_cast<int>(std::find(names.begin(), names.end(), name) - names.begin());
}

int WorkspaceManager::SavedWorkspaceIndex() const
{
    // The name and the checks below all follow this number, so a pending switch is judged by its
    // target and not by the workspace still on screen.
    const int index = pendingSwitchIndex != kNoPendingSwitch ? pendingSwitchIndex : currentIndex;
    const std::string name = GetWorkspaceName(index);
    // A workspace shown from its file while the list still holds the built-ins (a folder
    // that had none when it was scanned) is listed under its file's number at the next scan.
    if (!FindEntryByIndex(index) && !FileExists(WorkspaceFilePath(name)))
        return -1;
    return ScannedIndexOf(name);
}

// With "Basic" listed as entry 1, a saved -1 resolves to 1. If nothing matches, the number is
// returned unchanged, so a built-in's number can still be restored by the switch.
int WorkspaceManager::ResolveSavedIndex(int index) const
{
    if (FindEntryByIndex(index))
        return index;
    // A built-in's number from a folder that had no workspace files yet: the file the save
    // wrote under its name is listed now.
    if (index < 0)
        if (const WorkspaceEntry* e = FindEntryByName(GetWorkspaceName(index)))
            return e->index;
    return index;
}

bool WorkspaceManager::SaveCurrentWorkspace()
{
    // Only a listed workspace has a two-screen flag; a flag left from the workspace shown
    // before is not written into another one's file.
    if (const WorkspaceEntry* e = FindEntryByIndex(currentIndex))
        uiState.twoScreens = e->twoScreens;
    else
        uiState.twoScreens.reset();
    // The windows may have been opened or closed since the last load, so the state is refreshed
    // just before it is written.
    CaptureFromRegistry(uiState);
    return SaveWorkspaceFile(WorkspaceFilePath(GetWorkspaceName(currentIndex)), uiState);
}

// A framed window at 100,50 of 800 by 600 gives "100,50;800,600". A frameless one reaching past
// the desktop bounds keeps its position, as in "1920,0;SHOWMAXIMIZED"; one that lies within them,
// edges included, gives "DESKTOP".
std::string WorkspaceManager::SaveMainWindowGeometry(const MainWindowGeometry& g)
{
    std::string value;
    if (g.framed)
        value = std::to_string(g.x) + "," + std::to_string(g.y) + ";" + std::to_string(g.w) + "," + std::to_string(g.h);
    else if (!(g.x >= g.desktopLeft && g.x + g.w <= g.desktopRight && g.y >= g.desktopTop && g.y + g.h <= g.desktopBottom))
        value = std::to_string(g.x) + "," + std::to_string(g.y) + ";SHOWMAXIMIZED";
    else
        value = "DESKTOP";
    SetPreferenceString("WorkspaceWindow", value);
    return value;
}

// ---- List editing ----

void WorkspaceManager::RequestAction(WorkspaceEntry* target, WorkspaceAction action)
{
    pendingTarget = target;
    pendingAction = action;
}

void WorkspaceManager::LeaveForWorkspace(int index)
{
    SaveCurrentWorkspace();
    RequestSwitch(index);
}

void WorkspaceManager::RequestRename(WorkspaceEntry* target, const std::string& newName)
{
    // The name waits in this buffer until ProcessPendingAction reads it, so it must not be
    // overwritten in between.
    nameBuffer = newName;
    RequestAction(target, WorkspaceAction_Rename);
}

void WorkspaceManager::Renumber()
{
    int next = 0;
    // The new number is held apart so that each comparison in the loop is made against the old
    // one. Entries 0, 2, 3 with 2 current become 0, 1, 2 with 1 current.
    int newCurrent = currentIndex;
    for (auto& e : list)
    {
        // Built-ins without a file keep their negative numbers. A first file added behind the
        // three of them therefore becomes entry 0, not 3.
        if (e->filePath.empty())
            continue;
        if (e->index == currentIndex)
            newCurrent = next;
        e->index = next++;
    }
    currentIndex = newCurrent;
}

void WorkspaceManager::RemoveEntry(WorkspaceEntry* target, bool deleteFile)
{
    // The pointer is looked up before it is used; one that is no longer in the list is ignored.
    auto it = std::find_if(list.begin(), list.end(), [target](const auto& e) { return e.get() == target; });
    if (it == list.end())
        return;
    // Copied now because erasing the entry destroys the target.
    const int index = target->index;
    if (deleteFile)
    {
        LogMessage(kManagerCategory, LogLevel_Info, "\"%s\" removed", target->name.c_str());
        DeleteFileLogged(target->filePath.empty() ? WorkspaceFilePath(target->name) : target->filePath);
    }
    else
    {
        LogMessage(kManagerCategory, LogLevel_Warning, "\"%s\" could not be loaded and was taken off the list; its file is kept",
                   target->name.c_str());
    }
    list.erase(it);
    // Done after the erase, so the removed entry can no longer be found, and before Renumber,
    // which corrects the number chosen here. With Alpha 0, Basic 1 and Live 2, removing the
    // current Alpha selects 1, and renumbering turns that into 0.
    if (index == currentIndex)
        SwitchWorkspace(kBuiltinBasicIndex, "Basic");
    Renumber();
}

void WorkspaceManager::ProcessPendingAction()
{
    if (pendingAction == WorkspaceAction_None || !pendingTarget)
        return;
    WorkspaceEntry* target = pendingTarget;
    const WorkspaceAction action = pendingAction;
    // The slot is cleared before the action runs: a failing SwitchWorkspace inside it may queue a
    // removal, which clearing later would lose.
    pendingTarget = nullptr;
    pendingAction = WorkspaceAction_None;
    switch (action)
    {
    case WorkspaceAction_Duplicate:
    {
        std::string base = target->name;
        // The part after the last underscore is replaced, so a copy of "Show_3" becomes "Show_1"
        // if that file is free, not "Show_3_1". "Main_Stage" likewise becomes "Main_1".
        const size_t cut = base.rfind('_');
        if (cut != std::string::npos)
            base = base.substr(0, cut);
        fs::path path;
        for (int k = 1;; ++k)
        {
            nameBuffer = base + "_" + std::to_string(k);
            path = folder / (nameBuffer + ".xml");
            if (!FileExists(path))
                break;
        }
        // A negative number means the entry has no file to copy, so the built-in text is written
        // instead.
        if (target->index < 0)
            WriteTextFile(path, BuiltinLayoutForIndex(target->index));
        else
            CopyFileLogged(path, target->filePath, false);
        auto entry = std::make_unique<WorkspaceEntry>();
        entry->name = nameBuffer;
        entry->filePath = path;
        entry->index = int(list.size());
        const WorkspaceEntry* current = FindEntryByIndex(currentIndex);
        entry->twoScreens = current && current->twoScreens;
        list.push_back(std::move(entry));
        LogMessage(kManagerCategory, LogLevel_Info, "\"%s\" created", nameBuffer.c_str());
        Renumber();
        break;
    }
    case WorkspaceAction_Remove: RemoveEntry(target, true); break;
    case WorkspaceAction_Drop: RemoveEntry(target, false); break;
    case WorkspaceAction_Rename:
    {
        const std::string oldName = target->name;
        fs::path path = folder / (nameBuffer + ".xml");
        if (FileExists(path))
        {
            // This fallback name already includes ".xml". The entry's name is taken from the
            // path's stem below, which removes it again.
            nameBuffer = oldName + FormatLocalTime("%Y%m%d%H%M%S") + ".xml";
            path = folder / nameBuffer;
        }
        const fs::path source = target->filePath.empty() ? WorkspaceFilePath(oldName) : target->filePath;
        // The entry follows its file: when the file stays where it was (the move's own line
        // says why), so do its name and path. A move onto a file that is already there would
        // replace another workspace's file (the time-stamped name taken within the same second).
        if (FileExists(path) || !MoveFileLogged(path, source))
        {
            LogMessage(kManagerCategory, LogLevel_Warning, "\"%s\" could not be renamed to \"%s\"", oldName.c_str(),
                       path.stem().string().c_str());
            break;
        }
        // Only the name and path change. The entry keeps its number and place, so the current
        // index stays right; sorting by the new name waits for the next scan.
        target->filePath = path;
        target->name = path.stem().string();
        LogMessage(kManagerCategory, LogLevel_Info, "\"%s\" renamed to \"%s\"", oldName.c_str(), target->name.c_str());
        break;
    }
    case WorkspaceAction_ResetToBuiltin:
    {
        const std::string name = GetWorkspaceName(currentIndex);
        // Any other name gets an empty file, which loading replaces by the Basic layout.
        WriteTextFile(WorkspaceFilePath(name), BuiltinLayoutForName(name));
        SwitchWorkspace(currentIndex, "Basic");
        break;
    }
    case WorkspaceAction_None: break;
    }
}

std::string WorkspaceManager::ProposeNewWorkspaceName() const
{
    for (int k = 1;; ++k)
    {
        const std::string name = "Workspace_" + std::to_string(k);
        // Both places are asked: with "Workspace_1" listed and "Workspace_2.xml" on disk but not
        // yet listed, the proposal is "Workspace_3".
        if (!FindEntryByName(name) && !FileExists(WorkspaceFilePath(name)))
            return name;
    }
}

void WorkspaceManager::CreatePendingWorkspace()
{
    if (pendingNewName.empty())
        return;
    // Taking the name empties the request at once, so a refused name is reported once and not in
    // each frame.
    const std::string name = std::exchange(pendingNewName, std::string());
    std::string message;
    // The list may have changed since the popup accepted the name.
    if (!ValidateWorkspaceName(name, message))
    {
        LogMessage(kManagerCategory, LogLevel_Warning, "%s", message.c_str());
        return;
    }
    const fs::path path = WorkspaceFilePath(name);
    if (FileExists(path))
    {
        LogMessage(kManagerCategory, LogLevel_Warning, "Workspace with this name already exists.");
        return;
    }
    // The workspace left keeps the layout as it stands; the new one starts from the same.
    const WorkspaceEntry* current = FindEntryByIndex(currentIndex);
    const bool twoScreens = current && current->twoScreens;
    SaveCurrentWorkspace();
    // SaveCurrentWorkspace empties the flag when the current workspace is not listed, so a
    // definite value is set again for the new file.
    uiState.twoScreens = twoScreens;
    CaptureFromRegistry(uiState);
    // The entry is added only after its file is written; on failure the list, the current index
    // and the preference stay as they were.
    if (!SaveWorkspaceFile(path, uiState))
    {
        LogMessage(kManagerCategory, LogLevel_Warning, "\"%s\" could not be created", name.c_str());
        return;
    }
    auto entry = std::make_unique<WorkspaceEntry>();
    // Kept because the owning pointer is moved into the list below, while the final number is
    // known only after Renumber. Nothing has to be loaded, as the windows already show this
    // layout.
    WorkspaceEntry* created = entry.get();
    entry->name = name;
    entry->filePath = path;
    entry->index = int(list.size());
    entry->twoScreens = twoScreens;
    list.push_back(std::move(entry));
    Renumber();
    currentIndex = created->index;
    SetPreferenceString(kWorkspacePreference, name);
    LogMessage(kManagerCategory, LogLevel_Info, "\"%s\" created", name.c_str());
}

void WorkspaceManager::CopyToProgramData(const std::string& name)
{
    // Here source and destination would be the same file, so saving the live layout is all there
    // is to do.
    if (folder == ProgramDataWorkspacesFolder())
    {
        SaveCurrentWorkspace();
        return;
    }
    // In a project, the file as last saved is copied; the live layout is not written first.
    const fs::path source = WorkspaceFilePath(name);
    if (!FileExists(source))
        return;
    const fs::path destination = ProgramDataWorkspacesFolder() / (name + ".xml");
    bool copied = false;
    if (FileExists(destination))
    {
        // The copy is made whole beside the program-data workspace and takes its place in one
        // step: deleting that one first lost it, with nothing in its place, whenever the copy
        // then failed (a full disk).
        std::string reason;
        copied = CopyFileWhole(destination, source, true, reason);
        if (!copied)
            LogMessage("Filesystem", LogLevel_Error, "Failed to copy file \"%s\" to \"%s\". Error: \"%s\".",
                       source.string().c_str(), destination.string().c_str(), reason.c_str());
    }
    else
        copied = CopyFileLogged(destination, source, false);
    if (copied)
        LogMessage(kManagerCategory, LogLevel_Success, "\"%s\" workspace copied to ProgramData", name.c_str());
    else
        LogMessage(kManagerCategory, LogLevel_Warning, "Failed to copy \"%s\" workspace to ProgramData", name.c_str());
}

void WorkspaceManager::ResetWorkspaceLayout(bool newStamp)
{
    LayoutResetStamp = newStamp ? FormatLocalTime("%Y%m%d%H%M%S") : std::string();
    // The file is written now and the switch left to the next FrameStep, which then loads this
    // fresh Basic layout. The request replaces a switch already pending.
    WriteDefaultLayoutFile();
    pendingSwitchIndex = kBuiltinBasicIndex;
}

void WorkspaceManager::WriteDefaultLayoutFile()
{
    // The number of Basic always gives the name "Basic" here, so this overwrites "Basic.xml" in
    // the current folder, whichever workspace is shown.
    const fs::path path = WorkspaceFilePath(GetWorkspaceName(kBuiltinBasicIndex));
    if (!FileExists(path) && path.has_parent_path())
        CreateDirectoriesLogged(path.parent_path());
    WriteTextFile(path, BuiltinLayoutBasic());
}

WorkspaceManager& GetWorkspaceManager()
{
    static WorkspaceManager* manager = new WorkspaceManager();  // lives until the process ends
    return *manager;
}

void CentreNextWindow()
{
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const bool twoScreens = GetWorkspaceManager().CurrentTwoScreens();
    const glm::ivec2 centre =
        GetMainWindowCenter(glm::ivec2(static_cast<int>(viewport->Size.x), static_cast<int>(viewport->Size.y)), twoScreens);
    // The pivot is the fraction of the dialog that lands on the point: 0.5 would centre it there.
    // It has to come from the same two-screen flag as the point itself.
    const glm::vec2 pivot = GetMainWindowCenterPivot(twoScreens);
    // The centre is relative to the viewport, so its position is added: a viewport at 100,50 with
    // centre 400,300 gives 500,350. The call affects the next window begun, so it has to come
    // before that window's Begin.
    ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x + static_cast<float>(centre.x), viewport->Pos.y + static_cast<float>(centre.y)),
                            ImGuiCond_Always, ImVec2(pivot.x, pivot.y));
}
