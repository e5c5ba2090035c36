// Project and asset transfer to the machines' project folders: the jobs for the project files
// and for each asset, the two queues run one job at a time on the main thread, the write tests
// of the machines' shared projects folders, and the watch over the machines' object counts.
#include "cluster/VornetTransfer.h"

#include "assets/AssetFileLocation.h"
#include "assets/AssetHooks.h"
#include "assets/VAsset.h"
#include "assets/VBatchAsset.h"
#include "assets/library/AssetLists.h"
#include "assets/library/AssetManager.h"
#include "cluster/MachineEntry.h"
#include "cluster/MachineList.h"
#include "cluster/VornetController.h"
#include "cluster/VornetPayloads.h"
#include "cluster/VorsyncController.h"
#include "core/object/MasterObjectList.h"
#include "core/object/vocabulary/VornetCommandNames.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineSelection.h"
#include "core/util/Paths.h"
#include "core/util/Preferences.h"
#include "core/util/ProjectPath.h"
#include "platform_share/NetworkShare.h"
#include "stage/SceneRoot.h"
#include "stage/objects/VBatch.h"
#include "timeline/editor/TimelineManager.h"

#include <algorithm>
#include <fstream>
#include <utility>

namespace fs = std::filesystem;

namespace
{
constexpr const char* kCategory = "Vornet";

// The period of the consistency check, and how many differing checks in a row are reported.
constexpr int64_t kConsistencyPeriodMs = 3333;
constexpr int32_t kConsistencyChecks = 3;

void Notify(int level, const std::string& text)
{
    if (const auto& notify = GetTransferHooks().notify) notify(level, text);
    else if (const auto& assets = GetAssetHooks().notify) assets(level, text);
}

bool Restartable()
{
    const auto& restart = GetTransferHooks().restartTransfer;
    return restart && restart();
}

// The name a project has in every machine's projects folder.
std::string ProjectStem() { return CurrentProjectPath().stem().string(); }

bool ConnectedGroupMember(const MachineList& list, const VorexaDeviceNode& entry)
{
    return !entry.IsLocal() && entry.NodeRole() != MachineRole_Primary &&
           entry.DataConnectionState() == kDataConnectionConnected && list.InLocalGroup(entry);
}

bool IsPlainFolderName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of("\\/\":*?<>|") == std::string::npos &&
           std::none_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// The source text of the log line: a folder's name, or a file's name.
std::string SourceText(const TransferJob& job) { return job.source.filename().string(); }

// The destination text of the log line: the host of the network path and the name of the
// machine behind it; a local folder as it is.
std::string DestinationText(const TransferJob& job)
{
    const std::string path = job.destination.string();
    std::string host;
    if (path.rfind("\\\\", 0) != 0) return path;
    const size_t end = path.find('\\', 2);
    host = path.substr(2, end == std::string::npos ? std::string::npos : end - 2);
    if (VorexaDeviceNode* machine = GetMachineList().FindByDataAddr(host)) host += " (" + machine->MachineName() + ")";
    return host;
}

// A 3D model that a model object of the stage shows is needed everywhere: the stage is drawn
// on every machine.
bool ModelUsedOnStage(const VAsset& asset)
{
    SceneRoot* root = GetSceneRoot();
    if (!root || asset.Type != AssetKind_Batch) return false;
    for (ViewportActor* actor : root->ActorCollection.Items())
        if (auto* model = dynamic_cast<VBatch*>(actor))
            if (static_cast<const VAsset*>(model->Asset.Value()) == &asset) return true;
    return false;
}

VAsset* FindAssetById(uint32_t id)
{
    AssetLists* lists = GetAssetLists();
    if (!lists) return nullptr;
    for (auto* list : {&lists->DispersedAssets, &lists->RepositoryAssets})
        for (VAsset* asset : list->Items())
            if (asset && asset->VXId() == id) return asset;
    return nullptr;
}

// The files of a version that a machine of this role gets: an Editor the largest proxy, a
// Secondary the full-size files, a Primary or a Backup all of them.
std::vector<const VXProxyFile*> ProxiesFor(const VXAssetVersion& version, int32_t role)
{
    std::vector<const VXProxyFile*> out;
    const VXProxyFile* largest = nullptr;
    for (const VXProxyFile* proxy : version.ProxyList.Items())
    {
        if (!proxy) continue;
        const int scale = proxy->Scale.Value();
        if (role == MachineRole_Editor)
        {
            if (scale > 0 && (!largest || scale > largest->Scale.Value())) largest = proxy;
        }
        else if (role == MachineRole_Secondary)
        {
            if (scale == 1) out.push_back(proxy);
        }
        else
            out.push_back(proxy);
    }
    if (largest) out.push_back(largest);
    return out;
}

// A machine is served an asset when the asset's selection names it, or names a machine it
// covers as an automatic Backup.
bool SelectionNames(const VAsset& asset, const MachineEntry& machine)
{
    return MatchesNamedWorkOn(machine, asset.autoWorkOn, asset.WorkOn.Items(), asset.AutoWorkMode.Value(), 0);
}

bool BackupCovers(const VAsset& asset, VorexaDeviceNode& machine)
{
    if (machine.NodeRole() != MachineRole_Backup || !machine.AutoFailover()) return false;
    for (const std::string& candidate : machine.FailoverCandidates())
        if (VorexaDeviceNode* covered = GetMachineList().FindByDataAddr(candidate))
            if (SelectionNames(asset, *covered)) return true;
    return false;
}
}  // namespace

TransferHooks& GetTransferHooks()
{
    static TransferHooks hooks;
    return hooks;
}

// The first "\\host\" whose host is digits and dots names the machine. The path is scanned, not
// matched with std::regex: its matcher recurses once per character, and a projects folder a
// peer announces with a host part of a hundred thousand digits overran the stack.
bool ExtractUncHost(const std::string& path, std::string& host)
{
    const auto hostChar = [](char c) { return (c >= '0' && c <= '9') || c == '.'; };
    for (size_t i = 0; i + 1 < path.size(); ++i)
    {
        if (path[i] != '\\' || path[i + 1] != '\\') continue;
        size_t end = i + 2;
        while (end < path.size() && hostChar(path[end])) ++end;
        if (end == i + 2 || end == path.size() || path[end] != '\\') continue;
        host = path.substr(i + 2, end - i - 2);
        return true;
    }
    return false;
}

std::string AccessCheckFileName(const std::string& address)
{
    std::string digits = address;
    std::erase(digits, '.');
    return "_accessCheck_" + digits + ".test";
}

fs::path AccessCheckFolder() { return GetProgramDataPath() / "cache"; }

namespace
{
// Only the names AccessCheckFileName makes: an operator's own ".test" file in the projects
// folder is not ours to delete.
bool IsAccessCheckFileName(const std::string& name)
{
    static constexpr std::string_view kHead = "_accessCheck_";
    static constexpr std::string_view kTail = ".test";
    if (name.size() <= kHead.size() + kTail.size() || !name.starts_with(kHead) || !name.ends_with(kTail)) return false;
    const std::string_view digits(name.data() + kHead.size(), name.size() - kHead.size() - kTail.size());
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}
}  // namespace

void RemoveAccessCheckFiles(const std::string& path)
{
    if (!path.empty())
    {
        std::string host;
        if (ExtractUncHost(path, host)) DeleteFileLogged(AccessCheckFolder() / AccessCheckFileName(host));
        return;
    }
    // Early in the start-up the controller's copy of the preference is not read yet: the
    // stored preference names the folder then.
    std::string projects;
    if (VornetController* controller = GetVornetController()) projects = controller->ProjectsPath();
    if (projects.empty()) GetPreferenceString("VornetProjectsPath", projects, false);
    if (projects.empty()) return;
    const fs::path folder = projects;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return;
    std::vector<fs::path> tests;
    fs::directory_iterator it(folder, ec);
    if (ec)
    {
        LogMessage(kCategory, LogLevel_Warning, "Cannot list \"%s\": %s", folder.string().c_str(), ec.message().c_str());
        return;
    }
    for (; it != fs::directory_iterator(); it.increment(ec))
    {
        if (ec) break;
        std::error_code e;
        if (it->is_regular_file(e) && IsAccessCheckFileName(it->path().filename().string())) tests.push_back(it->path());
    }
    for (const fs::path& test : tests) DeleteFileLogged(test);
}

fs::path AssetTransferFolder(const fs::path& folder, const VAsset& asset)
{
    if (asset.Repo && asset.fileFound != 2)
        if (const VXAssetCollection* parent = asset.Parent.Value()) return parent->RepositoryPath;
    return folder;
}

bool MachineProjectsShare(const VorexaDeviceNode& machine, std::string& share)
{
    const std::string& vnpp = machine.info.VNPP;
    const std::string& address = machine.DataAddr();
    const std::string head = "\\\\" + address + "\\";
    std::string name;
    bool own = IsDottedIPv4(address) && vnpp.size() > head.size() + 1 && vnpp.rfind(head, 0) == 0 && vnpp.back() == '\\';
    if (own)
    {
        name = vnpp.substr(head.size(), vnpp.size() - head.size() - 1);
        own = IsPlainFolderName(name);
    }
    if (!own)
    {
        LogMessage(kCategory, LogLevel_Error, "\"%s\": Vornet projects path \"%s\" is not a folder of \\\\%s\\",
                   machine.Name().c_str(), vnpp.c_str(), address.c_str());
        return false;
    }
    share = vnpp;
    return true;
}

int VornetController::StartTransfer(const std::vector<VorexaDeviceNode*>& machines)
{
    // A transfer started while one still runs joins it: what failed so far stays in its log.
    if (transferQueue.empty()) ClearTransferLog();
    transferLog.AppendLine("Collecting files...\n");
    int made = 0;
    if (transferFlagA)
    {
        // A project whose save failed would reach the machines as it was before.
        const auto& save = GetTransferHooks().saveProject;
        if (save && !save()) LogMessage(kCategory, LogLevel_Error, "Project not saved");
        else made += CollectTransferFiles(machines);
    }
    if (transferFlagB)
        if (AssetLists* lists = GetAssetLists())
            for (auto* list : {&lists->DispersedAssets, &lists->RepositoryAssets})
            {
                // A copy: the list may change under the jobs' announcements later, not here.
                const std::vector<VAsset*> assets = list->Items();
                for (VAsset* asset : assets)
                    if (asset && asset->fileFound != 0) made += LocalizeAssetPaths(*asset, machines, false);
            }
    // Read when the queue is through, not the selection then: a later request for assets alone
    // would otherwise keep the machines from opening the project copied to them.
    if (transferFlagA && made > 0) projectFilesQueued = true;
    return made;
}

void VornetController::QueueTransferJob(std::unique_ptr<TransferJob> job)
{
    // A job that enters an empty queue begins a new transfer; one that joins a running transfer
    // keeps what failed so far, so that the end of the queue does not report a success.
    if (transferQueue.empty())
    {
        transferResult = 0;
        transferFailure.clear();
    }
    transferQueue.push_back(std::move(job));
}

int VornetController::StartProjectTransfer(const std::vector<VorexaDeviceNode*>& machines)
{
    transferFlagA = true;
    transferFlagB = false;
    return StartTransfer(machines);
}

int VornetController::CollectTransferFiles(std::vector<VorexaDeviceNode*> machines)
{
    MachineList& list = GetMachineList();
    if (machines.empty())
        for (const auto& entry : list.Entries())
            if (ConnectedGroupMember(list, *entry)) machines.push_back(entry.get());

    const fs::path project = CurrentProjectPath();
    std::error_code ec;
    if (project.empty() || !fs::is_regular_file(project, ec))
    {
        LogMessage(kCategory, LogLevel_Error, "Project not saved");
        return 0;
    }
    fs::path unreal;
    if (const auto& config = GetTransferHooks().unrealConfigFile) unreal = config();

    const bool restart = Restartable();
    int made = 0;
    auto queue = [&](const fs::path& source, const std::string& destination) {
        QueueTransferJob(std::make_unique<TransferJob>(source, destination, restart));
        ++made;
    };
    for (VorexaDeviceNode* machine : machines)
    {
        std::string share;
        if (!machine || machine->IsLocal() || !MachineProjectsShare(*machine, share)) continue;
        const std::string folder = share + ProjectStem();
        queue(project, folder);
        if (std::find(projectFileTargets.begin(), projectFileTargets.end(), machine->DataAddr()) == projectFileTargets.end())
            projectFileTargets.push_back(machine->DataAddr());
        transferLog.AppendLine("Adding Project file ...\n");
        if (!unreal.empty() && fs::is_regular_file(unreal, ec))
        {
            queue(unreal, folder);
            transferLog.AppendLine("Adding UE Config file ...\n");
        }
        // The files of the layers that machine runs: a layer assigned to another machine, or
        // mapped to its outputs only, needs its LUTs, pixel maps and scripts there, not here.
        std::vector<std::string> files;
        if (TimelineManager* timelines = GetTimelineManager()) timelines->CollectReferencedFiles(files, machine);
        for (const std::string& file : files)
            if (fs::is_regular_file(file, ec)) queue(file, folder);
        if (!files.empty()) transferLog.AppendLine("Adding %d other files ...\n", static_cast<int>(files.size()));
    }
    return made;
}

int VornetController::LocalizeAssetPaths(VAsset& asset, std::vector<VorexaDeviceNode*> machines, bool announce)
{
    if (asset.fileFound == 0) return 0;
    // A file the repository still sees growing (a copy into the folder under way) is not sent
    // half written: the peers would keep the torn copy. It goes with the next transfer.
    if (asset.state == AssetState_Repository)
    {
        LogMessage(kCategory, LogLevel_Warning, "\"%s\" is still being written: left out of the transfer",
                   asset.Name.Text());
        return 0;
    }
    AssetTransfer& record = assetTransfers[asset.VXId()];
    record.state = 2;

    MachineList& list = GetMachineList();
    VorexaDeviceNode& local = list.Local();
    std::vector<VorexaDeviceNode*> targets;
    if (machines.empty())
    {
        for (const auto& entry : list.Entries())
            if (entry->IsLocal() || ConnectedGroupMember(list, *entry)) targets.push_back(entry.get());
    }
    else
    {
        targets.push_back(&local);
        for (VorexaDeviceNode* machine : machines)
            if (machine && machine != &local) targets.push_back(machine);
    }

    const bool usedOnStage = ModelUsedOnStage(asset);
    const bool everywhere = AssetProjectSetting("AlwaysTransferAllAsssets");
    const bool wholeFolder = asset.Type == AssetKind_Unreal || asset.IsImageSequence();
    const bool restart = Restartable();
    const std::string fileName = asset.GetPath().empty() ? std::string(asset.Name.Text()) : asset.GetPath().filename().string();
    int made = 0;
    for (VorexaDeviceNode* machine : targets)
    {
        const int32_t role = machine->NodeRole();
        const bool served = usedOnStage || role == MachineRole_Editor || everywhere || SelectionNames(asset, *machine) ||
                            BackupCovers(asset, *machine);
        if (!served) continue;
        const bool self = machine->IsLocal();
        fs::path root;
        if (self)
        {
            // Only a file that lies elsewhere (a network place) is brought into the project.
            if (asset.fileFound != 2 || CurrentProjectPath().empty()) continue;
            root = CurrentProjectPath().parent_path() / "Assets";
        }
        else
        {
            std::string share;
            if (!MachineProjectsShare(*machine, share)) continue;
            root = share + ProjectStem() + "\\Assets";
        }
        transferLog.AppendLine("%s %s\n", self ? "Localizing " : "Adding ", fileName.c_str());

        for (const VXAssetVersion* version : asset.Versions.Items())
        {
            if (!version) continue;
            for (const VXProxyFile* proxy : ProxiesFor(*version, role))
            {
                const fs::path listed = proxy->Path.Value();
                fs::path resolved = listed;
                if (ResolveAssetPath(&asset, resolved) == 0 || resolved.empty()) continue;
                const fs::path source = wholeFolder ? resolved.parent_path() : resolved;
                fs::path destination = AssetTransferFolder(listed.parent_path(), asset);
                if (!MapPathUnderRoot(root, destination))
                {
                    LogMessage(kCategory, LogLevel_Warning, "Error extracting path for \"%s\"", asset.Name.Text());
                    continue;
                }
                auto job = std::make_unique<TransferJob>(source, destination, restart);
                job->announce = announce;
                record.jobs.push_back(job.get());
                QueueTransferJob(std::move(job));
                ++made;
            }
        }
    }
    return made;
}

int32_t VornetController::AssetTransferState(uint32_t assetId) const
{
    auto it = assetTransfers.find(assetId);
    return it == assetTransfers.end() ? 0 : it->second.state;
}

bool VornetController::AssetTransferProgress(uint32_t assetId, float& meanPercent) const
{
    auto it = assetTransfers.find(assetId);
    if (it == assetTransfers.end() || it->second.jobs.empty()) return false;
    float sum = 0.0f;
    for (const TransferJob* job : it->second.jobs) sum += static_cast<float>(std::clamp(job->Progress(), 0, 100));
    meanPercent = sum / static_cast<float>(it->second.jobs.size());
    return true;
}

void VornetController::SettleAssetTransfer(uint32_t assetId)
{
    auto it = assetTransfers.find(assetId);
    if (it != assetTransfers.end() && it->second.jobs.empty()) it->second.state = 2;
}

void VornetController::ForgetAssetTransfers()
{
    // A copy still under way goes on and is logged, but its record goes too: kept by the id, it
    // showed its state on the next show's asset of that id and, once through, announced that
    // asset to the peers. The copy finishes without one.
    assetTransfers.clear();
}

void VornetController::ClearTransferLog()
{
    if (transferLog.Running) transferLog.Clear();
}

void VornetController::StopMachineTransfers()
{
    const auto forMachine = [](const TransferJob& job) { return vxplatform::IsNetworkPathText(job.destination.string()); };
    bool stopped = false;
    for (auto it = transferQueue.begin(); it != transferQueue.end();)
    {
        TransferJob& job = **it;
        if (!forMachine(job))
        {
            ++it;
            continue;
        }
        for (auto& [id, record] : assetTransfers)
        {
            auto at = std::find(record.jobs.begin(), record.jobs.end(), &job);
            if (at == record.jobs.end()) continue;
            record.jobs.erase(at);
            record.state = TransferResult_Failed;
        }
        if (job.State() != TransferJob_New) transferLog.AppendLine("Stopped!\n");
        // Going, the job stops its copy, which removes the part file it was writing.
        it = transferQueue.erase(it);
        stopped = true;
    }
    for (auto it = accessTestQueue.begin(); it != accessTestQueue.end();)
    {
        if (!forMachine(**it))
        {
            ++it;
            continue;
        }
        const std::string destination = (*it)->destination.string();
        it = accessTestQueue.erase(it);
        RemoveAccessCheckFiles(destination);
    }
    if (!stopped) return;
    LogMessage(kCategory, LogLevel_Warning, "Transfers to the machines stopped: the cluster was switched off");
    transferResult = 2;
    if (transferFailure.empty()) transferFailure = "the cluster was switched off";
    // No machine is told to open a project or reload an asset it may hold only in part.
    projectFilesQueued = false;
    projectFileTargets.clear();
    assetsToAnnounce.clear();
    if (transferQueue.empty()) AllTransfersDone();
}

void VornetController::TransferProjects()
{
    // Switched off (the cluster window's switch does not stop Vornet), the cluster serves no
    // machine: its copies into their shares end rather than run on for a cluster that is off.
    if (transfersUnderCluster && !enabled) StopMachineTransfers();
    transfersUnderCluster = enabled;
    if (transferQueue.empty())
    {
        if (!assetsToAnnounce.empty())
        {
            const uint32_t id = assetsToAnnounce.front();
            assetsToAnnounce.erase(assetsToAnnounce.begin());
            SendCommand(VornetCommand_AssetReload, WriteAssetIdPayload(id));
        }
    }
    else
    {
        TransferJob& job = *transferQueue.front();
        switch (job.State())
        {
        case TransferJob_New:
            transferLog.AppendLine("Transfering \"%s\" to \"%s\" ... ", SourceText(job).c_str(), DestinationText(job).c_str());
            // A job that cannot start finishes as failed: the next frame reports it and the
            // queue goes on.
            if (!job.Start()) job.MarkRefused(job.command.empty() ? "No command" : "Not started");
            break;
        case TransferJob_Finished:
        {
            if (job.Result() == TransferResult_Failed)
            {
                LogMessage(kCategory, LogLevel_Error, "Failed to transfer \"%s\" (%s)", job.source.string().c_str(),
                           job.Status().c_str());
                LogMessage(kCategory, LogLevel_Error, "Command: \"%s\"", job.command.c_str());
                // Why, first, as the log window shows the start of a long line.
                if (!job.Reason().empty())
                    LogMessage(kCategory, LogLevel_Error, "Transfer failed: %s (\"%s\" to \"%s\")",
                               job.Reason().c_str(), job.source.filename().string().c_str(),
                               job.destination.string().c_str());
                transferLog.AppendLine("Failed!\n");
                transferResult = 2;
                if (transferFailure.empty()) transferFailure = job.Reason();
            }
            else
            {
                LogMessage(kCategory, LogLevel_Info, "Transfer of \"%s\" completed (%s)", job.source.string().c_str(),
                           job.Status().c_str());
                LogMessage(kCategory, LogLevel_Info, "Command: \"%s\"", job.command.c_str());
                transferLog.AppendLine("Completed!\n");
            }
            for (auto& [id, record] : assetTransfers)
            {
                auto it = std::find(record.jobs.begin(), record.jobs.end(), &job);
                if (it == record.jobs.end()) continue;
                if (job.announce && FindAssetById(id) &&
                    std::find(assetsToAnnounce.begin(), assetsToAnnounce.end(), id) == assetsToAnnounce.end())
                    assetsToAnnounce.push_back(id);
                record.jobs.erase(it);
                if (record.state == 2 || record.state == TransferResult_NothingCopied) record.state = job.Result();
                if (job.Result() == TransferResult_Failed) record.state = TransferResult_Failed;
                break;
            }
            transferQueue.erase(transferQueue.begin());
            if (transferQueue.empty()) AllTransfersDone();
            break;
        }
        default:
            break;
        }
    }

    if (accessTestQueue.empty()) return;
    TransferJob& test = *accessTestQueue.front();
    if (test.State() == TransferJob_New)
    {
        if (!test.Start()) test.MarkRefused(test.command.empty() ? "No command" : "Not started");
        return;
    }
    if (test.State() != TransferJob_Finished) return;
    const std::string destination = test.destination.string();
    if (test.Result() == TransferResult_Failed)
    {
        LogMessage(kCategory, LogLevel_Error, "Write access to \"%s\" failed", destination.c_str());
        Notify(2, "Write access to \"" + destination + "\" failed");
    }
    else
        LogMessage(kCategory, LogLevel_Success, "Access file to \"%s\" successful", destination.c_str());
    RemoveAccessCheckFiles(destination);
    std::string host;
    if (test.Result() != TransferResult_Failed && ExtractUncHost(destination, host))
        if (VorexaDeviceNode* machine = GetMachineList().FindByDataAddr(host))
        {
            machine->accessGranted = true;
            machine->SendMessage("Test|");
        }
    accessTestQueue.erase(accessTestQueue.begin());
}

void VornetController::AllTransfersDone()
{
    if (AssetLists* lists = GetAssetLists())
    {
        const std::vector<VAsset*> assets = lists->DispersedAssets.Items();
        for (VAsset* asset : assets)
        {
            if (!asset || asset->fileFound == 0) continue;
            asset->GetCurrentVersion(true);
            asset->RefreshFileInfo();
            fs::path path = asset->GetPath();
            asset->fileFound = ResolveAssetPath(asset, path);
            if (asset->fileFound != 0) asset->UpdateInfoText();
            else asset->ReleaseMedia();
        }
    }
    if (transferResult == 2)
    {
        // The reason (a full share, a refused write) is what the operator can act on.
        Notify(2, transferFailure.empty() ? std::string("Error during files transfer.")
                                          : "Error during files transfer: " + transferFailure);
        transferLog.AppendLine("Transfers completed with error\n");
    }
    else
    {
        Notify(0, "Files transfer completed.");
        transferLog.AppendLine("Transfers completed\n");
    }
    const bool openProjects = projectFilesQueued;
    projectFilesQueued = false;
    const std::vector<std::string> targets = std::exchange(projectFileTargets, {});
    if (!openProjects)
    {
        SendSimpleCommand(VornetCommand_AssetPresence);
        return;
    }
    // Only the machines the project was copied to open it: a transfer to one machine (an
    // Editor's request, a row's "Transfer project") must not reload the show on the others, take
    // them out of the Vorsync session or count their next loss as the reopening.
    MachineList& list = GetMachineList();
    const auto copiedTo = [&](const VorexaDeviceNode& entry) {
        return !entry.IsLocal() && std::find(targets.begin(), targets.end(), entry.DataAddr()) != targets.end();
    };
    if (VorsyncController* vorsync = GetVorsyncController())
        if (vorsync->Session())
            for (const auto& entry : list.Entries())
                if (copiedTo(*entry) && entry->syncConnection) vorsync->RemoveMember(entry->syncConnection.get());
    transferLog.AppendLine("Opening projects ...\n");
    for (const auto& entry : list.Entries())
        if (copiedTo(*entry) && list.InLocalGroup(*entry) && entry->DataConnectionState() == kDataConnectionConnected)
        {
            entry->disconnectMemo = 5;
            entry->consistencyCheckPending = true;
            SendSimpleCommand(VornetCommand_OpenProject, entry.get());
        }
}

void VornetController::CheckProjectsDirectoryAccess(VorexaDeviceNode& machine)
{
    // Access is what this test finds: a grant from an earlier test of a folder the machine may
    // no longer name stays no grant when this test cannot even be made.
    machine.accessGranted = false;
    if (machine.info.VNPP.empty())
    {
        LogMessage(kCategory, LogLevel_Error, "\"%s\": Vornet projects directory not set", machine.Name().c_str());
        return;
    }
    LogMessage(kCategory, LogLevel_Info, "Testing write access to \"%s\"", machine.info.VNPP.c_str());
    std::string share;
    if (!MachineProjectsShare(machine, share)) return;
    // A test of that folder still queued or running answers this one too: a second one would
    // rewrite the test file under the running copy, or find it gone once the first cleaned up
    // and report a writable folder as denied.
    const fs::path target = share.substr(0, share.size() - 1);
    if (std::any_of(accessTestQueue.begin(), accessTestQueue.end(),
                    [&](const std::unique_ptr<TransferJob>& queued) { return queued->destination == target; }))
    {
        LogMessage(kCategory, LogLevel_Info, "Write access to \"%s\" is being tested already", target.string().c_str());
        return;
    }
    const std::string name = AccessCheckFileName(machine.DataAddr());
    const fs::path file = AccessCheckFolder() / name;
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << name;
        out.close();
        if (!out)
        {
            LogMessage(kCategory, LogLevel_Error, "Failed to create file \"%s\"", file.string().c_str());
            return;
        }
    }
    auto job = std::make_unique<TransferJob>(file, target, Restartable());
    job->accessTest = true;
    accessTestQueue.push_back(std::move(job));
}

void VornetController::MonitorProjectConsistency()
{
    if (!enabled) return;
    if (!consistencyStopwatch.IsRunning()) consistencyStopwatch.Start();
    if (!consistencyStopwatch.HasElapsed(kConsistencyPeriodMs)) return;

    const uint32_t localCount = static_cast<uint32_t>(ProjectObjectCount());
    MachineList& list = GetMachineList();
    bool inconsistent = false;
    if (list.Local().NodeRole() != MachineRole_Primary)
    {
        MachineEntry* peer = FindGroupPeer();
        inconsistent = peer && peer->DataConnectionState() == kDataConnectionConnected && peer->ObjectCountDiffers(localCount);
    }
    else
        for (const auto& entry : list.Entries())
            if (!entry->IsLocal() && list.InLocalGroup(*entry) &&
                entry->DataConnectionState() == kDataConnectionConnected && entry->ObjectCountDiffers(localCount))
                inconsistent = true;

    if (inconsistent)
    {
        if (consistencyCountdown > 0) --consistencyCountdown;
        else
        {
            LogMessage(kCategory, LogLevel_Warning,
                       "Inconsistent project files in the cluster. Transfer again in Project transfer window.");
            Notify(1, "Inconsistent projects");
            projectsConsistent = false;
            consistencyCountdown = kConsistencyChecks;
        }
    }
    else
    {
        projectsConsistent = true;
        consistencyCountdown = kConsistencyChecks;
    }
    consistencyStopwatch.Start();
}
