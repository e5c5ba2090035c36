// Project commands that arrive from cluster peers: save (and create in the transfer folder),
// snapshot restore, rename and delete, asset reload and presence. Every name in a payload is
// outside input: only bare ".vx" file names are taken.
#include "app/project/ProjectManager.h"
#include "core/util/FileWatcher.h"
#include "core/util/TextFileWriter.h"
#include "app/project/ProjectSettings.h"
#include "assets/VAsset.h"
#include "assets/library/AssetManager.h"
#include "core/object/MasterObjectList.h"
#include "core/object/vocabulary/VornetCommandNames.h"
#include "core/util/ProjectFileProbe.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/JsonReaders.h"
#include "core/util/LogMessage.h"
#include "core/util/ProjectPath.h"
#include "core/util/TextConversion.h"
#include "platform/OutsideJson.h"

#include <rapidjson/document.h>

#include <cctype>

namespace fs = std::filesystem;

namespace
{
std::vector<std::string> SplitFields(const std::string& text)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;)
    {
        size_t at = text.find(';', start);
        fields.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return fields;
}

VornetCommandOutcome RefuseName(const std::string& name)
{
    LogMessage("Vornet", LogLevel_Warning, "Refused file name from a peer: \"%s\"", name.c_str());
    return VornetCommandOutcome::Refused;
}
}

bool ProjectManager::IsBareProjectFileName(const std::string& name)
{
    if (name.empty() || name.find_first_of("/\\") != std::string::npos) return false;
    if (name.find('\0') != std::string::npos) return false;
    // A drive ("C:x.vx") names a place on another disk; a colon further in is part of a show's
    // name ("Gala 20:30.vx") that this file system keeps in the folder.
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) return false;
    fs::path p(name);
    if (p.extension() != kProjectExtension || p.filename() != p) return false;
    // Dots inside a name ("Act 1..3.vx") keep it one file of its folder; a stem of dots alone
    // would name the folder itself or its parent where the stem becomes a folder (a
    // transferred project's own folder).
    const std::string stem = p.stem().string();
    return stem.find_first_not_of('.') != std::string::npos;
}

void ProjectManager::PointFileWatcherAtAssets()
{
    FileWatcher* watcher = GetFileWatcher();
    if (!watcher) return;
    // The remote repository folder while the project keeps its assets there, else the
    // project's own "Assets" folder.
    ProjectSettings* settings = GetProjectSettings();
    if (settings && settings->remoteRepository.current)
        watcher->SetRoot(Utf8ToPath(settings->remoteRepositoryPath.current), false);
    else
        watcher->SetRoot(CurrentProjectPath().parent_path() / "Assets", false);
}

void ProjectManager::RestartFileWatcher()
{
    if (FileWatcher* watcher = GetFileWatcher()) watcher->Stop();
    PointFileWatcherAtAssets();
}

bool ProjectManager::HandleClusterCommand(int command, const std::string& payload, bool fromPrimary)
{
    return CarryOutClusterCommand(command, payload, fromPrimary) == VornetCommandOutcome::Done;
}

VornetCommandOutcome ProjectManager::CarryOutClusterCommand(int command, const std::string& payload, bool fromPrimary)
{
    if (!fromPrimary)
    {
        LogMessage("Vornet", LogLevel_Warning, "Ignored a project command from a machine that is not the Primary");
        return VornetCommandOutcome::Refused;
    }
    std::vector<std::string> fields = SplitFields(payload);
    const fs::path& current = CurrentProjectPath();
    fs::path snapshots = current.parent_path() / "Snapshots";
    switch (command)
    {
    case VornetCommand_Test:
        if (hooks.clusterFileAccessTest) hooks.clusterFileAccessTest();
        return VornetCommandOutcome::Done;
    case VornetCommand_Save:
    {
        // The project's file name may hold ";" where a snapshot's never does: the snapshot name
        // is what follows the last ";".
        const std::size_t cut = payload.rfind(';');
        std::string file = payload.substr(0, cut);
        std::string snapshot = cut == std::string::npos ? std::string() : payload.substr(cut + 1);
        if (!file.empty() && !IsBareProjectFileName(file)) return RefuseName(file);
        if (!snapshot.empty() && !IsBareProjectFileName(snapshot)) return RefuseName(snapshot);
        const bool otherProject = current.empty() || (!file.empty() && file != current.filename().string());
        if (otherProject && hooks.leadsCluster && hooks.leadsCluster())
        {
            // Taking a project of that name from the transfer folder is how a machine follows
            // its Primary's save. The Primary follows nobody: a machine of its group may ask it
            // to save its own project, never to leave it for another.
            LogMessage("Vornet", LogLevel_Warning, "Ignored a Save of \"%s\" from a machine of the group: the open project is \"%s\"",
                       file.c_str(), current.empty() ? "Untitled" : PathToUtf8(current.filename()).c_str());
            return VornetCommandOutcome::Refused;
        }
        if (otherProject)
        {
            fs::path transfer = hooks.transferFolder ? hooks.transferFolder() : fs::path();
            std::error_code ec;
            if (transfer.empty() || !fs::is_directory(transfer, ec) || file.empty()) return VornetCommandOutcome::Failed;
            fs::path target = transfer / fs::path(file).stem() / file;
            // A file of that name (the last transfer's) is replaced by the save as a whole,
            // never deleted first: a save that fails (a full disk) leaves it as it was.
            newProjectPath = target;
            newProjectName = target.filename().string();
            return VornetCommandOutcome::Done;
        }
        if (file.empty())
        {
            if (snapshot.empty()) return VornetCommandOutcome::Done;
            if (TakeSnapshot(snapshot).empty()) return VornetCommandOutcome::Failed;
            RefreshSnapshotList();
            return VornetCommandOutcome::Done;
        }
        if (!SaveProjectFile()) return VornetCommandOutcome::Failed;
        if (!snapshot.empty() && !TakeSnapshot(snapshot).empty()) RefreshSnapshotList();
        RestartFileWatcher();
        return VornetCommandOutcome::Done;
    }
    case VornetCommand_SnapshotsRestore:
    case VornetCommand_SnapshotsRename:
    case VornetCommand_SnapshotsDelete:
    {
        if (fields.size() != 2 || current.empty()) return VornetCommandOutcome::Failed;
        if (!IsBareProjectFileName(fields[0])) return RefuseName(fields[0]);
        fs::path first = snapshots / fields[0];
        std::error_code ec;
        if (!fs::exists(first, ec)) return VornetCommandOutcome::Failed;
        if (command == VornetCommand_SnapshotsRestore)
        {
            if (!RestoreSnapshotFile(fields[0])) return VornetCommandOutcome::Failed;
            // The Primary asked for this load: the reset in front of it keeps this machine's
            // role, so that the machine listens for its Primary again and stays in its cluster.
            RequestClusterOpen(current);
            return VornetCommandOutcome::Done;
        }
        if (command == VornetCommand_SnapshotsRename)
        {
            if (!IsBareProjectFileName(fields[1])) return RefuseName(fields[1]);
            // A rename never replaces another snapshot.
            if (fields[1] != fields[0] && fs::exists(snapshots / fields[1], ec))
            {
                LogMessage("Project", LogLevel_Warning, "A project snapshot \"%s\" already exists", fields[1].c_str());
                return VornetCommandOutcome::Failed;
            }
            if (!MoveFileLogged(snapshots / fields[1], first)) return VornetCommandOutcome::Failed;
            RefreshSnapshotList();
            return VornetCommandOutcome::Done;
        }
        if (!DeleteFileLogged(first)) return VornetCommandOutcome::Failed;
        RefreshSnapshotList();
        return VornetCommandOutcome::Done;
    }
    case VornetCommand_AssetReload:
    {
        rapidjson::Document doc;
        if (!vxplatform::ParseOutsideJson(doc, payload))
        {
            LogMessage("Vornet", LogLevel_Warning, "Couldn't parse message");
            return VornetCommandOutcome::Failed;
        }
        const JsonValue* data = nullptr;
        if (!FindJsonContainerMember("Data", doc, data))
        {
            LogMessage("Vornet", LogLevel_Warning, "Couldn't find Data object");
            return VornetCommandOutcome::Failed;
        }
        unsigned id = 0;
        if (!ReadJsonUint("ID", *data, id)) return VornetCommandOutcome::Failed;
        if (id == 0)
        {
            reloadAllAssets = true;
            return VornetCommandOutcome::Done;
        }
        // One asset is looked up again at once: found, its metadata reloads; missing, its
        // media are let go. An id that names no asset is not carried out.
        VAsset* asset = ObjectCaster<VAsset>::Cast(FindObjectById(id));
        AssetManager* assets = GetAssetManager();
        if (!asset || !assets) return VornetCommandOutcome::Failed;
        assets->LookUpAgain(*asset);
        return VornetCommandOutcome::Done;
    }
    case VornetCommand_AssetPresence:
        // Only what is missing, or not present yet while data is fetched automatically, reloads.
        if (AssetManager* assets = GetAssetManager()) assets->CheckPresence();
        return VornetCommandOutcome::Done;
    default:
        return VornetCommandOutcome::Done;
    }
}
