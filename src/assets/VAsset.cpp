#include "assets/VAsset.h"

#include "assets/AssetFileLocation.h"
#include "assets/AssetFileNames.h"
#include "assets/AssetHooks.h"
#include "assets/library/AssetManager.h"
#include "assets/library/AssetReload.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/AppHooks.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineSelection.h"
#include "core/util/PreferenceTable.h"
#include "core/util/Preferences.h"
#include "core/util/ProjectPath.h"
#include "core/util/TextConversion.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <system_error>

namespace
{
// Machine roles of the cluster.
// Drag kind of assets (asset collections are 6): what drop targets tell them apart by.
constexpr int32_t kAssetDragKind = 1;
constexpr int32_t kRolePrimary = 0;
constexpr int32_t kRoleSecondary = 1;
constexpr int32_t kRoleEditor = 3;

std::string LocalMachineName()
{
    MachineEntry* local = GetLocalMachine();
    return local ? local->MachineName() : std::string();
}

int32_t LocalRole()
{
    if (IsLocalRole(kRoleEditor)) return kRoleEditor;
    if (IsLocalRole(kRoleSecondary)) return kRoleSecondary;
    return kRolePrimary;
}

void QueueReload(VAsset& asset, int kind) { QueueAssetReload(&asset, kind); }

bool ProjectSettingBool(const char* name)
{
    return GetAssetHooks().projectSettingBool && GetAssetHooks().projectSettingBool(name);
}

// Where the project's asset folders start: the repository root while the remote repository is
// on, else the project's "Assets" folder; false when neither is set.
bool AssetRootFolder(std::filesystem::path& base)
{
    if (ProjectSettingBool("AssetsRemoteRepository"))
    {
        std::string repo = GetAssetHooks().projectSettingString ? GetAssetHooks().projectSettingString("RemoteRepositoryPath")
                                                                : std::string();
        if (repo.empty()) return false;
        base = Utf8ToPath(repo);
        return true;
    }
    if (CurrentProjectPath().empty()) return false;
    base = CurrentProjectPath().parent_path() / "Assets";
    return true;
}
}

VAsset::VAsset(uint32_t id, const std::filesystem::path& path)
    : VXObject(id, VXType_Asset), VDragDropItem(kAssetDragKind),
      Name(this, 71, "", RecordPropertyChange),
      WorkOn(this, 128, RecordPropertyChange),
      AutoWorkMode(this, 83, AutoWorkMode_Automatic, RecordPropertyChange),
      Parent(this, 60, nullptr, RecordPropertyChange),
      DMXIndex(this, 8, -1, RecordPropertyChange),
      Versions(this, 41, RecordPropertyChange),
      VIndex(this, 42, 0, RecordPropertyChange),
      reloadCounter(this, 252, 0, RecordPropertyChange, QueueLiveEditCallback)
{
    AddProperty(&Name);
    AddProperty(&WorkOn);
    AddProperty(&AutoWorkMode);
    AddProperty(&Parent);
    AddProperty(&DMXIndex);
    AddProperty(&Versions);
    AddProperty(&VIndex);
    AddProperty(&reloadCounter);
    if (path.empty()) return;  // the JSON reader fills it

    assetnames::FileNameMarkers markers = assetnames::ParseVersionAndProxy(path);
    baseName = markers.baseName;
    Name.SetText(markers.baseName);

    VXProxyFile* proxy = nullptr;
    VXAssetVersion* version = nullptr;
    if (id < kStockModelFirstId)
    {
        proxy = CreateProxyFileWithNewId(path);
        version = CreateAssetVersionWithNewId(std::filesystem::path());
        version->Path.SetSilently(path);
        version->Version.SetSilently(markers.version);
    }
    else
    {
        proxy = CreateObject<VXProxyFile>(2 * id - 999999799u, path);
        version = CreateObject<VXAssetVersion>(2 * id - 999999800u, std::filesystem::path());
    }
    version->ProxyList.Items().push_back(proxy);
    Versions.Items().push_back(version);

    GetCurrentVersion(true);
    DrawFileInfo();
    // The kind's part is not built yet: only the base's text and media steps run.
    fileFound = ResolveAssetPath(this, currentPath);
    if (fileFound) VAsset::UpdateInfoText();
}

VAsset::~VAsset()
{
    // However the asset goes, nothing the assets controller keeps for later reaches it.
    if (AssetManager* manager = GetAssetManager()) manager->ForgetAsset(this);
    DetachFromParent();
    std::vector<VXAssetVersion*> versions = Versions.Items();
    Versions.Items().clear();
    for (VXAssetVersion* version : versions)
        if (version && IsObjectListed(version)) RemoveObject(version);
}

void VAsset::UpdateInfoText()
{
    infoText.clear();
    warningText.clear();
}

float VAsset::GetDuration()
{
    // Read as the start-up reads the preference: a text that is no finite number (or none a
    // float holds) is unset, and a number is held to the range the Preferences window stores,
    // so that a hand-edited value gives a dropped asset's layer neither no length nor an
    // endless or backward one.
    std::string text;
    double seconds = 30.0;
    if (GetPreferenceString("DefaultLayerDuration", text, false) && !text.empty())
    {
        char* end = nullptr;
        const double read = std::strtod(text.c_str(), &end);
        if (end != text.c_str() && std::isfinite(read) && std::fabs(read) <= std::numeric_limits<float>::max())
            seconds = read;
    }
    return std::clamp(static_cast<float>(seconds), kMinDefaultDuration, kMaxDefaultDuration);
}

bool VAsset::Load(int) { return true; }

VXAssetVersion* VAsset::CurrentVersion() const
{
    int index = VIndex.Value();
    if (index < 0 || static_cast<size_t>(index) >= Versions.Size()) return nullptr;
    return Versions.Items()[static_cast<size_t>(index)];
}

void VAsset::GetCurrentVersion(bool force)
{
    const bool pending = refreshPending;
    refreshPending = false;
    bool source = true;
    bool secondaryDrop = false;
    if (Type == AssetKind_Video)
    {
        // "WorkOn" holds machine names, the automatic list data addresses: each is compared
        // with the local entry's own kind of text.
        if (const MachineEntry* local = GetLocalMachine())
            source = MatchesNamedWorkOn(*local, autoWorkOn, WorkOn.Items(), AutoWorkMode.Value(), 0);
        else
            source = MatchesWorkOn(LocalMachineName(), autoWorkOn, WorkOn.Items(), AutoWorkMode.Value(), 0);
        const int32_t role = LocalRole();
        if (source && role == kRoleEditor) source = false;
        if (!source && role == kRoleSecondary)
        {
            currentScale = 1;
            currentPath.clear();
            secondaryDrop = true;
        }
    }
    if (!pending && !force && !secondaryDrop && source == useSource) return;
    useSource = source;
    if (secondaryDrop) return;
    if (VIndex.Value() < 0 || static_cast<size_t>(VIndex.Value()) >= Versions.Size())
    {
        VIndex.SetSilently(0);
        LogMessage("Assets", LogLevel_Warning, "Missing asset version. Fallback to first.");
    }
    if (Versions.Empty()) return;
    if (ChooseVersionFile(*Versions.Items()[static_cast<size_t>(VIndex.Value())], useSource, currentPath, currentScale) &&
        fileFound == 0)
        fileFound = 1;
}

bool VAsset::ChooseVersionFile(VXAssetVersion& version, bool useSourceFile, std::filesystem::path& outPath,
                               int& outScale)
{
    outPath = version.Path.Value();
    outScale = 1;
    VXProxyFile* chosen = nullptr;
    for (VXProxyFile* proxy : version.ProxyList)
    {
        if (!proxy) continue;
        const int scale = proxy->Scale.Value();
        if (useSourceFile)
        {
            if (scale < 32 && (!chosen || scale < chosen->Scale.Value())) chosen = proxy;
            if (chosen && chosen->Scale.Value() == 1) break;
        }
        else if (scale > 0 && (!chosen || scale > chosen->Scale.Value()))
        {
            chosen = proxy;
        }
    }
    if (chosen)
    {
        outPath = chosen->Path.Value();
        outScale = chosen->Scale.Value();
    }
    std::filesystem::path found;
    if (FindInAssetFolder(outPath, found)) outPath = found;
    return !outPath.empty() && assetnames::PathExists(outPath);
}

bool VAsset::FindInAssetFolder(const std::filesystem::path& path, std::filesystem::path& outPath)
{
    std::filesystem::path base;
    if (!AssetRootFolder(base)) return false;
    if (Parent.Value()) base /= GetAssetRelativeFolder(this).relative_path();
    // Known by its name alone, also when the machine that saved it wrote backslashes. A path
    // that names no file would find the folder itself.
    if (StoredPathNamesNoFile(path)) return false;
    const std::filesystem::path name = StoredFileName(path);
    std::filesystem::path candidate = base / name;
    if (assetnames::PathExists(candidate))
    {
        outPath = candidate;
        return true;
    }
    if (IsImageSequence())
    {
        outPath = base / name.stem() / name;
        return assetnames::PathExists(outPath);
    }
    return false;
}

void VAsset::DrawFileInfo()
{
    sizeText = "No data";
    if (!assetnames::PathExists(currentPath)) return;
    std::error_code ec;
    uintmax_t size = std::filesystem::file_size(currentPath, ec);
    if (!ec)
    {
        const char* unit = "bytes";
        uintmax_t value = size;
        if (size >= 2048)
        {
            if (size < 2097152u)
            {
                value = size / 1024;
                unit = "kb";
            }
            else
            {
                value = size / 1048576u;
                unit = "mb";
            }
        }
        sizeText = FormatString("Size: %d%s", static_cast<int>(value), unit);
    }
    std::string versions;
    for (size_t i = 0; i < Versions.Size(); ++i)
    {
        if (i) versions += ", ";
        if (Versions.Items()[i]) versions += Versions.Items()[i]->Version.Value();
    }
    fileText = "Filename: " + PathToUtf8(currentPath.filename()) + "\n" + "Path: " + PathToUtf8(currentPath.parent_path()) +
               "\n" + "Versions: " + versions + "\n";
}

void VAsset::UpdateProxiesText()
{
    proxiesText.clear();
    VXAssetVersion* version = CurrentVersion();
    if (!version || version->ProxyList.Empty()) return;
    std::vector<int> scales;
    for (VXProxyFile* proxy : version->ProxyList)
        if (proxy) scales.push_back(proxy->Scale.Value());
    std::sort(scales.begin(), scales.end());
    proxiesText = "Proxies: ";
    for (size_t i = 0; i < scales.size(); ++i)
    {
        if (i) proxiesText += ", ";
        proxiesText += scales[i] == 1 ? std::string("Source") : "P" + std::to_string(scales[i]);
    }
    proxiesText += "\n";
}

void VAsset::ResolveAndRefreshMedia(bool)
{
    fileFound = ResolveAssetPath(this, currentPath);
    if (fileFound) UpdateInfoText();
    else ReleaseMedia();
}

void VAsset::RefreshFileInfo()
{
    titleText = fileText = infoText = proxiesText = "No data";
    warningText.clear();
    DrawFileInfo();
    UpdateInfoText();
    GetCurrentVersion(true);
    DrawFileInfo();
    ResolveAndRefreshMedia(false);
    if (fileFound)
    {
        std::error_code ec;
        auto t = std::filesystem::last_write_time(currentPath, ec);
        if (!ec) lastWriteTime = static_cast<int64_t>(t.time_since_epoch().count());
    }
    UpdateProxiesText();
}

bool VAsset::RefreshPresence()
{
    GetCurrentVersion(true);
    DrawFileInfo();
    ResolveAndRefreshMedia(false);
    return fileFound != 0;
}

bool VAsset::Reload(int kind)
{
    if (Repo)
    {
        for (VXAssetVersion* version : Versions)
        {
            if (!version) continue;
            std::filesystem::path found;
            if (FindInAssetFolder(version->Path.Value(), found)) version->Path.SetSilently(found);
            for (VXProxyFile* proxy : version->ProxyList)
                if (proxy && FindInAssetFolder(proxy->Path.Value(), found)) proxy->Path.SetSilently(found);
        }
    }
    GetCurrentVersion(true);
    DrawFileInfo();
    fileFound = ResolveAssetPath(this, currentPath);
    if (fileFound)
    {
        UpdateInfoText();
        return Load(kind);
    }
    ReleaseMedia();
    state = AssetState_NoFile;
    return false;
}

void VAsset::SelectVersion(int index)
{
    if (!Versions.Empty() && (index < 0 || static_cast<size_t>(index) >= Versions.Size())) return;
    VIndex.Set(index, 0);
    GetCurrentVersion(true);
    DrawFileInfo();
    ResolveAndRefreshMedia(false);
    QueueReload(*this, 3);
}

bool VAsset::AddFile(const std::filesystem::path& path)
{
    assetnames::FileNameMarkers markers = assetnames::ParseVersionAndProxy(path);
    baseName = markers.baseName;
    bool added = false;
    VXAssetVersion* match = nullptr;
    for (VXAssetVersion* version : Versions)
        if (version && version->Version.Value() == markers.version)
        {
            match = version;
            break;
        }
    if (match)
    {
        added = match->AddProxyFromPath(path);
        if (added)
        {
            UpdateProxiesText();
            refreshPending = true;
        }
    }
    else
    {
        VXAssetVersion* created = CreateAssetVersionWithNewId(path);
        if (InTransaction() && GetUndoController()) GetUndoController()->RecordObjectCreated(*created);
        VXAssetVersion* current = CurrentVersion();
        Versions.BeginChange();
        std::vector<VXAssetVersion*> all = Versions.Items();
        all.push_back(created);
        std::stable_sort(all.begin(), all.end(), CompareAssetVersions);
        Versions.Items() = all;
        Versions.EndChange();
        int newIndex = 0;
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i] == current) newIndex = static_cast<int>(i);
        if (ProjectSettingBool("AutomaticallyLoadTheLatestVersion") && newIndex > 0) SelectVersion(0);
        else VIndex.Set(newIndex, 0);
        refreshPending = true;
        UpdateProxiesText();
        added = true;
    }
    if (fileFound == 0)
    {
        GetCurrentVersion(true);
        DrawFileInfo();
        ResolveAndRefreshMedia(false);
    }
    return added;
}

void VAsset::OnPropertyChanged(int propertyId)
{
    if (propertyId == 41 || propertyId == 42) SelectVersion(VIndex.Value());
    else if (propertyId == 252) QueueReload(*this, 3);
    else if (propertyId == 8) RefreshFileInfo();
    else if (propertyId == 83)
    {
        if (GetAssetHooks().deferClusterAssignmentRefresh) GetAssetHooks().deferClusterAssignmentRefresh(2);
    }
    OnOwnPropertyChanged(propertyId);
}

bool VAsset::RunsOnMissingMachine(const MissingMachineEntry& entry) const
{
    // A report keeps the machine's data address; a manual list holds machine names, so the
    // machine is compared by the kind of text each list holds.
    const MachineEntry* machine = FindMachineByDataAddress(entry.machineName);
    return machine ? MatchesNamedWorkOn(*machine, autoWorkOn, WorkOn.Items(), AutoWorkMode.Value(), 0)
                   : MatchesWorkOn(entry.machineName, autoWorkOn, WorkOn.Items(), AutoWorkMode.Value(), 0);
}

void VAsset::UpdateWorkOnState()
{
    ClusterPresence = 3;
    for (const MissingMachineEntry& entry : missingMachines)
        if (RunsOnMissingMachine(entry)) ClusterPresence = 14;
}

void VAsset::ClearMissingMachines()
{
    missingMachines.clear();
    ClusterPresence = 3;
}

void VAsset::DetachFromParent()
{
    VXAssetCollection* parent = Parent.Value();
    // At shut-down every object is released at once, newer ones first: a collection no longer
    // listed has gone already, and its list of children with it.
    if (!parent || !IsObjectListed(parent)) return;
    const bool transaction = InTransaction();
    auto& children = parent->Children.Items();
    for (size_t i = 0; i < children.size(); ++i)
    {
        if (children[i] != this) continue;
        if (transaction) parent->Children.Erase(i);
        else children.erase(children.begin() + static_cast<std::ptrdiff_t>(i));
        break;
    }
    if (transaction) Parent.Set(nullptr);
    else Parent.SetSilently(nullptr);
    // The folder's count in the assets window follows: every way an asset goes passes here.
    parent->UpdateLabel();
}

bool CompareVersionTexts(const std::string& a, const std::string& b)
{
    size_t i = 0, j = 0;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    while (i < a.size() && j < b.size())
    {
        if (digit(a[i]) && digit(b[j]))
        {
            // Digit runs are compared as numbers of any length (leading zeros aside), so that a
            // long date-and-time stamp never wraps into a small number.
            size_t ai = i, bj = j;
            while (i < a.size() && digit(a[i])) ++i;
            while (j < b.size() && digit(b[j])) ++j;
            while (ai + 1 < i && a[ai] == '0') ++ai;
            while (bj + 1 < j && b[bj] == '0') ++bj;
            const std::string_view na(a.data() + ai, i - ai), nb(b.data() + bj, j - bj);
            if (na.size() != nb.size()) return na.size() > nb.size();
            if (na != nb) return na > nb;
            continue;
        }
        if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    return (a.size() - i) < (b.size() - j);
}

bool ShowAssetFileFolder(const VAsset& asset)
{
    const std::filesystem::path& file = asset.GetPath();
    if (file.empty())
    {
        LogMessage("Assets", LogLevel_Warning, "\"%s\" has no file on this machine.", asset.Name.Text());
        NotifyOperator(LogLevel_Warning, DesktopOpenNotice(DesktopOpenFailure::Missing));
        return false;
    }
    const std::filesystem::path folder = file.parent_path();
    return ShellOpenPathOrNotify(folder.empty() ? file.root_path() : folder);
}

bool CompareAssetVersions(const VXAssetVersion* a, const VXAssetVersion* b)
{
    return CompareVersionTexts(a->Version.Value(), b->Version.Value());
}

bool GetAssetCollectionFolder(VXAssetCollection* collection, std::filesystem::path& outFolder)
{
    std::filesystem::path base;
    if (!AssetRootFolder(base)) return false;
    std::filesystem::path relative;
    AppendCollectionFolderPath(collection, relative);
    outFolder = base / relative.relative_path();
    return true;
}

bool IsInPropsFolder(const std::filesystem::path& relativePath)
{
    std::filesystem::path parent = relativePath.parent_path();
    if (parent.empty()) parent = relativePath;
    auto it = parent.begin();
    return it != parent.end() && *it == "Props";
}
