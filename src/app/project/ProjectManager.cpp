#include "app/project/ProjectManager.h"
#include "core/util/JsonWriter.h"

#include "app/Vorexa4App.h"
#include "app/project/FixtureTemplates.h"
#include "app/project/ProjectAssetBindings.h"
#include "core/util/TextFileWriter.h"
#include "app/project/ProjectSettings.h"
#include "app/project/ProjectTimelines.h"
#include "app/project/ProjectStage.h"
#include "calibration/autoblend/BlendController.h"
#include "app/project/SceneObjectList.h"
#include "app/project/ProjectUtilities.h"
#include "core/object/ObjectModelHooks.h"
#include "core/object/MasterObjectList.h"
#include "core/object/vocabulary/VornetCommandNames.h"
#include "core/object/UndoApplier.h"
#include "core/object/UndoController.h"
#include "core/object/UndoRecordSender.h"
#include "core/object/VXDummyObject.h"
#include "core/util/ClusterLink.h"
#include "core/util/ConsolePrint.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/FileWatcher.h"
#include "core/util/LegacySettingsFlag.h"
#include "core/util/LogMessage.h"
#include "core/util/TextConversion.h"
#include "core/util/FrontPanelDisplay.h"
#include "core/util/Logger.h"
#include "core/util/MachineSelection.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/util/Paths.h"
#include "core/util/Preferences.h"
#include "core/util/ProjectFileProbe.h"
#include "core/util/ProjectPath.h"
#include "core/util/StageQueries.h"
#include "core/wiring/Registrar.h"
#include "stage/SceneRoot.h"
#include "core/wiring/Subsystems.h"
#include "platform/AppFolders.h"
#include "app/project/SupportPackage.h"
#include "assets/AssetsRegistration.h"
#include "assets/VAsset.h"
#include "assets/AssetVersion.h"
#include "assets/VBatchAsset.h"
#include "assets/library/AssetContentHooks.h"
#include "assets/library/AssetLists.h"
#include "assets/library/AssetManager.h"
#include "devices/DeviceController.h"
#include "devices/DeviceRunOn.h"
#include "devices/DeviceTypes.h"
#include "devices/VDeviceNode.h"
#include "devices/window/VDevicesWindow.h"
#include "layers/RunOnAssignment.h"
#include "stage/outputs/OutputsRegistration.h"
#include "layers/VLayer.h"
#include "timeline/VXTimeline.h"
#include "timeline/editor/TimelineManager.h"
#include "ui/KeyboardState.h"
#include "ui/TreeContextMenus.h"
#include "ui/workspace/WorkspaceManager.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <imgui.h>
#include <map>
#include <rapidjson/document.h>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace fs = std::filesystem;

namespace
{
ProjectManager* gManager = nullptr;

// The payload of a Save: the file's name, then ";" and the snapshot's name. A name holding ";"
// always ends in the field separator, so that the peers find the snapshot field after the last
// ";" and never read a piece of the name as it.
std::string SavePayload(const std::string& name, const std::string& snapshot)
{
    if (snapshot.empty() && name.find(';') == std::string::npos) return name;
    return name + ";" + snapshot;
}

// How long Quit, a new project or an open waits for the depth cameras to report stopped.
constexpr int64_t kCameraStopWaitNs = 5000000000LL;

struct StageInfo
{
    const char* text;
    std::vector<std::string> sections;
};

// The staged load: one section per stage, read in this order.
const StageInfo kStages[ProjectManager::kStageCount + 1] = {
    {nullptr, {}},
    {"Loading project settings...", {"ProjectSettings"}},
    {"Loading devices...", {"Devices"}},
    {"Loading DMX...", {"DMX"}},
    {"Loading assets...", {}},  // whole document ("Assets", "DAssets", "Collections", "RAssets")
    {"Loading UnrealLink...", {"UnrealLink"}},
    {"Loading Vornet...", {"Vornet"}},
    {"Loading Vorsync...", {"Vorsync"}},
    {"Loading Viewport...", {"Viewport"}},
    {"Loading Renderer...", {"Renderer"}},
    {"Loading canvases...", {"Canvases"}},
    {"Loading global variables...", {"Global.Variables"}},
    {"Loading timeline...", {}},  // whole document ("SequenceList", "TimelineBase")
    {nullptr, {}},                // legacy video settings from "ProjectSettings"
    {"Loading layer connections...", {"LayerConnections"}},
    {"Loading video output...", {"Video.Output"}},
    {nullptr, {"OSC"}},
    {nullptr, {"MIDIIn"}},
    {"Loading autoblend...", {"Autoblend"}},
    {"Loading okul...", {"Okul", "OKULV2"}},
    {"Loading XR...", {"XR"}},
    {"Loading projection study...", {"ProjectionStudy"}},
    {"Timeline warming up...", {}},
    {"Starting Vornet...", {}},
    {"Loading PJLink...", {"PJLink"}},
    {"Cleaning up...", {}},
    {"Cleaning up...", {}},
};

// Older keys whose content a current writer supersedes: once the successor is written by its
// owner, the old key is not written back beside it.
const std::pair<const char*, const char*> kSupersededKeys[] = {
    {"Assets", "DAssets"},
    {"Collections", "DAssets"},
    {"SequenceList", "TimelineBase"},
    // The timeline part's writer also writes "Groups" and "Focused"; the older layouts of the
    // same content are read into it.
    {"Groups", "TimelineBase"},
    {"Focused", "TimelineBase"},
    {"TimelineGroups", "TimelineBase"},
    {"Timelines", "TimelineBase"},
};

bool IsSection(const JsonValue* v) { return v && (v->IsObject() || v->IsArray()); }

const JsonValue* FindSection(const JsonValue& doc, const std::string& key)
{
    const JsonValue* v = FindJsonMember(key.c_str(), doc);
    return IsSection(v) ? v : nullptr;
}

// The sections that readers of the whole document look for themselves (the asset and
// timeline stages), beside those the stage table names.
const char* const kWholeDocumentSections[] = {"Assets", "DAssets", "Collections", "RAssets", "SequenceList",
                                              "TimelineBase", "Groups", "TimelineGroups", "Timelines"};

const char* JsonKindName(const JsonValue& v)
{
    if (v.IsNull()) return "null";
    if (v.IsBool()) return "a boolean";
    if (v.IsNumber()) return "a number";
    if (v.IsString()) return "a string";
    return v.IsArray() ? "an array" : "an object";
}

// A section stored as a number or a text is skipped by its reader like a missing one; the
// operator is told once per load which ones were.
void ReportMisshapenSections(const JsonValue& doc)
{
    auto check = [&doc](const std::string& key) {
        const JsonValue* v = FindJsonMember(key.c_str(), doc);
        if (v && !IsSection(v))
            LogMessage("Project", LogLevel_Warning, "Section \"%s\" is %s, not an object or an array: it was skipped.",
                       key.c_str(), JsonKindName(*v));
    };
    for (const StageInfo& stage : kStages)
        for (const std::string& key : stage.sections) check(key);
    for (const char* key : kWholeDocumentSections) check(key);
}

std::string FormatV(size_t limit, const char* format, va_list args)
{
    std::string text(limit, '\0');
    int n = std::vsnprintf(text.data(), limit, format, args);
    if (n < 0) return {};
    size_t kept = std::min(static_cast<size_t>(n), limit - 1);
    // A text that had to be cut is cut before a character, never inside one (UTF-8): a last
    // character whose bytes did not all fit goes whole.
    if (kept < static_cast<size_t>(n))
    {
        size_t lead = kept;
        while (lead > 0 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80) --lead;
        if (lead > 0)
        {
            const unsigned char first = static_cast<unsigned char>(text[lead - 1]);
            const size_t length = first < 0x80 ? 1 : first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
            if (lead - 1 + length > kept) kept = lead - 1;
        }
    }
    text.resize(kept);
    return text;
}

std::string FormatTime(std::time_t t, const char* format)
{
    std::tm tm{};
    localtime_r(&t, &tm);
    char buffer[80];
    size_t n = std::strftime(buffer, sizeof buffer, format, &tm);
    return std::string(buffer, n);
}

bool KeptById(uint32_t id)
{
    return (id >= 10000000u && id <= 20000000u) || id == 1000000003u ||
           (id >= 1000000100u && id <= 1000000199u) || (id >= 1000000300u && id <= 1000000499u);
}

// The props library lives for the program: each prop with the versions and file records it
// draws from. Found through the library itself, since a large library runs past the ids kept
// above and a prop whose id was taken holds an ordinary one.
std::unordered_set<const VXObject*> PropsLibraryObjects()
{
    std::unordered_set<const VXObject*> kept;
    AssetLists* lists = GetAssetLists();
    if (!lists) return kept;
    for (VBatchAsset* prop : lists->PropModels)
    {
        if (!prop || !IsObjectListed(prop)) continue;
        kept.insert(prop);
        for (VXAssetVersion* version : prop->Versions.Items())
        {
            if (!version) continue;
            kept.insert(version);
            for (VXProxyFile* file : version->ProxyList.Items())
                if (file) kept.insert(file);
        }
    }
    return kept;
}

struct FileStamp
{
    fs::file_time_type time{};
    uintmax_t size = 0;
    bool valid = false;
};

// The end of a load watches the file of every asset: a path kept relative is taken below the
// watcher's root (the project's "Assets" folder or the repository), any other as it stands.
void WatchAssetFiles()
{
    FileWatcher* watcher = GetFileWatcher();
    SceneRoot* root = GetSceneRoot();
    if (!watcher || !watcher->IsRunning() || !root) return;
    for (const VXObjectCollectionProperty<VAsset>* list : {&root->DispersedAssets, &root->RepositoryAssets})
        for (VAsset* asset : *list)
        {
            if (!asset) continue;
            const fs::path file = asset->GetPath();
            if (!file.empty()) watcher->AddWatch(file, file.is_relative());
        }
}

FileStamp StampOf(const fs::path& path)
{
    FileStamp s;
    std::error_code ec;
    s.time = fs::last_write_time(path, ec);
    if (ec) return s;
    s.size = fs::file_size(path, ec);
    s.valid = !ec;
    return s;
}
}

struct ProjectManager::Impl
{
    std::map<std::string, SectionWriter> writers;
    std::map<std::string, std::function<bool()>> presence;
    std::map<std::string, SectionReader> readers;
    std::map<int, std::vector<StageWork>> stageWork;
    std::multimap<int, ResetStep> resetSteps;

    rapidjson::Document document;     // the parsed project the stages read
    bool documentReady = false;       // already parsed by the open check of this request
    rapidjson::Document kept;         // sections read from the file, written back unless owned

    // The document parsed by the version check, reused by the open when the file is unchanged.
    rapidjson::Document prepared;
    fs::path preparedPath;
    FileStamp preparedStamp;
    bool hasPrepared = false;

    // The open or sample request as checked before its frames of stopping devices: the path it
    // was checked for, and a sample's text, so that the request's last frame need not read it
    // again.
    fs::path checkedPath;
    std::string checkedSampleText;
    // When the request began to wait for its depth cameras to stop.
    int64_t cameraWaitStart = 0;
    // The tag a layer template read found, given back when it ends during a load.
    int64_t tagBeforeTemplateRead = -1;
};

ProjectManager* GetProjectManager() { return gManager; }
void SetProjectManager(ProjectManager* manager) { gManager = manager; }

ProjectManager::ProjectManager() : mImpl(std::make_unique<Impl>())
{
    mImpl->kept.SetObject();
    const char* load = std::getenv("VOREXA_TEST_LOAD");
    quickLoad = load && std::string_view(load) == "quick";
    // Reset steps that belong to the project manager itself, at their place in the order.
    RegisterResetStep(2, [] {
        Logger* logger = GetLogger();
        if (!logger) return;
        logger->SetStatusColour(1);
        // The front panel's LED goes back to normal with the status line.
        if (FrontPanelDisplay* display = GetFrontPanelDisplay()) display->SetLed(3);
        logger->ResetLineCount();
        logger->Clear();
        // The lines so far belong to the old project's file; the next ones go to a new
        // program-data log file, as for a program without a project.
        logger->FlushToFile();
        const fs::path current = CurrentProjectPath();
        SetCurrentProjectPath(fs::path());
        logger->OpenLogFile();
        SetCurrentProjectPath(current);
    });
    RegisterResetStep(5, [] {
        if (UndoController* undo = GetUndoController())
        {
            undo->DropAllLiveEdits();
            undo->ClearHistory();
        }
    });
    RegisterResetStep(27, [] { ResetObjectIdCounter(); });
    RegisterResetStep(28, [] {
        // Owners remove what they own (an asset its versions, a version its files), so an
        // entry of the copy may be gone by the time it comes up. The old show leaves no line
        // per object in the console.
        const QuietRemovalScope quiet;
        const std::unordered_set<const VXObject*> props = PropsLibraryObjects();
        for (VXObject* object : AllObjects())
            if (IsObjectListed(object) && !KeptById(object->VXId()) && !props.count(object)) RemoveObject(object);
    });
    RegisterResetStep(31, [] {
        if (ProjectSettings* settings = GetProjectSettings()) settings->ResetToDefaults();
        if (VXDummyObject* global = GlobalObject()) global->OnPropertyChanged(16);
    });
    RegisterResetStep(32, [this] {
        projectName.clear();
        // The objects the GDTF export overview was opened for went with the project.
        gdtfSelection.Clear();
        SetCurrentProjectPath(fs::path());
        RefreshSnapshotList();
    });
    // Stage fixtures of the old project are gone by now (step 28); their models go with them.
    RegisterResetStep(34, [] { ClearFixtureTemplates(); });
    RegisterResetStep(39, [] { SetClipboardText(std::string_view()); });
    RegisterResetStep(40, [] {
        if (Vorexa4App* app = GetApp()) app->setFrameNumber(0);
    });
    RegisterResetStep(41, [] {
        if (UndoController* undo = GetUndoController()) undo->TakeObjectCountSnapshot();
    });
    RegisterResetStep(42, [this] {
        origVersion.clear();
        origDate.clear();
    });
    RegisterResetStep(43, [this] {
        if (hooks.updateCrashDumpPath) hooks.updateCrashDumpPath();
    });
}

ProjectManager::~ProjectManager()
{
    // Workers that report into this object end first; a running archiver is stopped.
    supportPackageStop.store(true);
    for (std::thread* worker : {&supportPackageWorker, &gdtfWorker, &personalityPdfWorker, &cacheWorker})
        if (worker->joinable()) worker->join();
    UnbindAssetsFromProject(*this);
    UnbindTimelinesFromProject(*this);
    UnbindStageFromProject(*this);
    mOwnRegistrar.reset();
    if (gManager == this)
    {
        gManager = nullptr;
        GetObjectModelHooks().onAssetsFolderChanged = nullptr;
        // The open project goes with its manager: a manager made after this one starts
        // without a project, and its log file does not go into this project's folder.
        SetCurrentProjectPath(fs::path());
    }
}

void ProjectManager::Startup()
{
    RegisterSectionWriter("ProjectSettings", [](JsonWriter& w, bool) {
        if (ProjectSettings* settings = GetProjectSettings()) settings->WriteSection(w);
        else w.Null();
    });
    RegisterSectionReader("ProjectSettings", [](const JsonValue& section) {
        if (ProjectSettings* settings = GetProjectSettings()) settings->ReadJson(section);
    });
    if (FileWatcher* w = GetFileWatcher())
    {
        if (!w->notify) w->notify = [this](int level, const std::string& text) { AddNotification(level, "%s", text.c_str()); };
        if (!w->watchEnabled)
            w->watchEnabled = [] {
                ProjectSettings* s = GetProjectSettings();
                return s && s->enableFileWatcher.current;
            };
    }
    RegisterResetStep(25, [] {
        if (FileWatcher* watcher = GetFileWatcher()) watcher->Stop();
    });
    // An undone, redone or mirrored change of the asset folder settings moves the watcher, as
    // the settings window and the folder dialog do for the change itself.
    GetObjectModelHooks().onAssetsFolderChanged = [] {
        if (ProjectManager* manager = GetProjectManager()) manager->RestartFileWatcher();
    };
    if (!GetProjectSettings())
    {
        mImpl->writers.erase("ProjectSettings");
        mImpl->readers.erase("ProjectSettings");
    }
    BindAssetsToProject(*this);
    BindTimelinesToProject(*this);
    BindStageToProject(*this);
    StartAssetsWithoutRegistrar();
    RunStartupSteps();
}

void ProjectManager::StartAssetsWithoutRegistrar()
{
    // A start-up that registers its subsystems has made the assets controller already; one
    // that does not gets the assets plugged in here, the same way. Without a scene root there
    // are no asset lists, and the asset sections of a file are kept as read.
    if (GetAssetManager() || !GetAssetLists()) return;
    mOwnRegistrar = std::make_unique<Registrar>();
    mOwnRegistrar->Register(Subsystem_Assets, RegisterAssets, UnregisterAssets);
    mOwnRegistrar->Run(ControllerRow::ProjectManager);
    AdoptRegistrations(*mOwnRegistrar);
}

void ProjectManager::AdoptRegistrations(const Registrar& registrar)
{
    for (const Registrar::SectionEntry& section : registrar.Sections())
    {
        if (section.writer) RegisterSectionWriter(section.key, section.writer, section.present);
        if (section.reader) RegisterSectionReader(section.key, section.reader);
    }
    for (const Registrar::StageEntry& stage : registrar.LoadStages()) RegisterStageWork(stage.stage, stage.work);
    for (const Registrar::ResetEntry& reset : registrar.Resets()) RegisterResetStep(reset.step, reset.work);
}

// ---- sections ---------------------------------------------------------------------------

void ProjectManager::RegisterSectionWriter(const std::string& key, SectionWriter writer, std::function<bool()> present)
{
    mImpl->writers[key] = std::move(writer);
    if (present) mImpl->presence[key] = std::move(present);
    else mImpl->presence.erase(key);
}

void ProjectManager::RegisterSectionReader(const std::string& key, SectionReader reader)
{
    mImpl->readers[key] = std::move(reader);
}

void ProjectManager::RegisterStageWork(int stage, StageWork work)
{
    if (stage >= 1 && stage <= kStageCount) mImpl->stageWork[stage].push_back(std::move(work));
}

void ProjectManager::RegisterResetStep(int step, ResetStep work)
{
    mImpl->resetSteps.emplace(step, std::move(work));
}

bool ProjectManager::HasResetStep(int step) const
{
    const auto found = mImpl->resetSteps.find(step);
    return found != mImpl->resetSteps.end() && static_cast<bool>(found->second);
}

const char* ProjectManager::StageText(int stage)
{
    return stage >= 1 && stage <= kStageCount ? kStages[stage].text : nullptr;
}

std::vector<std::string> ProjectManager::StageSections(int stage)
{
    return stage >= 1 && stage <= kStageCount ? kStages[stage].sections : std::vector<std::string>{};
}

void ProjectManager::KeepSections(const JsonValue& doc)
{
    rapidjson::Document& kept = mImpl->kept;
    kept.SetObject();
    if (!doc.IsObject()) return;
    for (auto it = doc.MemberBegin(); it != doc.MemberEnd(); ++it)
    {
        std::string_view key(it->name.GetString(), it->name.GetStringLength());
        if (IsProjectHeaderKey(key)) continue;
        kept.AddMember(JsonValue(it->name, kept.GetAllocator()), JsonValue(it->value, kept.GetAllocator()),
                       kept.GetAllocator());
    }
}

// ---- project file -------------------------------------------------------------------------

void ProjectManager::WriteProject(JsonWriter& w, bool option)
{
    w.StartObject();
    w.Member("Version", ProgramVersion().Build);
    w.Key("VersionTag");
    w.Uint64(kProjectVersionTag);
    w.Member("Timestamp", FormatTime(WallNow(), "%d. %b %y, %H:%M:%S"));
    if (!origVersion.empty())
    {
        w.Member("Orig.Ver", origVersion);
        w.Member("Orig.Date", origDate);
    }
    const rapidjson::Document& kept = mImpl->kept;
    for (const char* key : kProjectSectionOrder)
    {
        auto writer = mImpl->writers.find(key);
        if (writer != mImpl->writers.end())
        {
            const auto present = mImpl->presence.find(key);
            if (present != mImpl->presence.end() && !present->second()) continue;
            w.Key(key);
            writer->second(w, option);
        }
        else if (const JsonValue* v = FindJsonMember(key, kept))
        {
            w.Key(key);
            WriteJsonValue(w, *v);
        }
    }
    // Members this program does not know (a newer version's, or an older one's) go back as
    // they came, after the known ones.
    for (auto it = kept.MemberBegin(); it != kept.MemberEnd(); ++it)
    {
        std::string_view key(it->name.GetString(), it->name.GetStringLength());
        if (ProjectSectionIndex(key) >= 0) continue;
        bool superseded = false;
        for (const auto& [old, successor] : kSupersededKeys)
            if (key == old && mImpl->writers.count(successor)) superseded = true;
        if (superseded) continue;
        w.Key(key);
        WriteJsonValue(w, it->value);
    }
    w.EndObject();
}

std::string ProjectManager::BuildProjectText(bool option)
{
    std::string text;
    text.reserve(1 << 16);
    JsonWriter writer(text, ProjectFileStyle());
    WriteProject(writer, option);
    return text;
}

bool ProjectManager::WriteProjectFile(bool option)
{
    if (CurrentProjectPath().empty()) return false;
    std::string text = BuildProjectText(option);
    if (!WriteTextFile(CurrentProjectPath(), text)) return false;
    // Only a written file counts as saved.
    lastSaveNanos = Now();
    if (UndoController* undo = GetUndoController()) savedEditCounter = undo->EditCounter();
    modifiedState = 0;
    if (hooks.clearAutosave) hooks.clearAutosave(CurrentProjectPath());
    return true;
}

namespace
{
// The version part of the open check; false when the user must be asked first.
bool CheckVersion(const JsonValue& doc, ProjectManager& pm)
{
    const JsonValue* version = FindJsonMember("Version", doc);
    if (!version) return true;
    pm.projectVersion = ParseVersionInfo(version->IsString() ? version->GetString() : "");
    pm.versionNoticePending = true;
    const VersionInfo& running = ProgramVersion();
    if (IsNewerRelease(pm.projectVersion, running))
    {
        pm.versionFlags[1] = true;
        return false;
    }
    if (pm.projectVersion.Major < running.Major)
    {
        pm.versionFlags[3] = true;
        return false;
    }
    if (pm.projectVersion.Minor < running.Minor && pm.projectVersion.Major == running.Major)
    {
        pm.versionFlags[5] = true;
        return false;
    }
    pm.versionNoticePending = false;
    return true;
}
}

bool ProjectManager::CheckProjectFile(const fs::path& path)
{
    if (skipProjectCheck) return true;
    std::string text;
    if (!ReadWholeFile(path, text))
    {
        LogMessage("Project", LogLevel_Error, "Unable to open \"%s\"", path.string().c_str());
        return false;
    }
    mImpl->hasPrepared = false;
    if (!ParseJsonText(mImpl->prepared, text, path.string()))
    {
        LogMessage("Project", LogLevel_Error, "Unable to parse project \"%s\".", path.string().c_str());
        return false;
    }
    mImpl->hasPrepared = true;
    mImpl->preparedPath = path;
    mImpl->preparedStamp = StampOf(path);
    return CheckVersion(mImpl->prepared, *this);
}

bool ProjectManager::CheckProjectText(const std::string& text)
{
    if (skipProjectCheck) return true;
    rapidjson::Document doc;
    if (!ParseJsonText(doc, text, DisplayName()))
    {
        LogMessage("Project", LogLevel_Error, "Unable to open \"%s\"", DisplayName().c_str());
        return false;
    }
    return CheckVersion(doc, *this);
}

void ProjectManager::RequestOpenProjectText(std::string text)
{
    pendingOpenText = std::move(text);
    exitImportState = 1;
}

fs::path ProjectManager::BackupPathFor(const fs::path& path, bool olderMajor, const VersionInfo& v)
{
    std::string insert = olderMajor ? std::string("-backup")
                                    : "-v" + std::to_string(v.Major) + "." + std::to_string(v.Minor);
    fs::path backup = path.parent_path() / (path.stem().string() + insert + path.extension().string());
    return backup;
}

void ApplyLegacyVideoSettings(const JsonValue& section, const std::function<void(int, double)>& apply)
{
    int size = 20;
    double preload = 5.0;
    if (!ReadJsonInt("VideoBufferSize", section, size)) return;
    ReadJsonDouble("VideoPreload", section, preload);
    if (size == -1337) return;
    if (apply) apply(size, preload);
}

// ---- open, new, staged load ---------------------------------------------------------------

bool ProjectManager::RequestOpen(const fs::path& path)
{
    std::error_code ec;
    fs::file_status st = fs::status(path, ec);
    if (st.type() != fs::file_type::not_found && st.type() != fs::file_type::none)
    {
        SetPendingOpenPath(path);
        return true;
    }
    LogMessage("Project", LogLevel_Error, "Unable to open \"%s\"", path.string().c_str());
    UpdateRecentProjects();
    return false;
}

void ProjectManager::RequestOpenProject(const fs::path& path)
{
    openProjectPath = path;
    exitImportState = 1;
}

void ProjectManager::RequestOpenSample(const fs::path& path)
{
    sampleProjectPath = path;
    exitImportState = 1;
}

void ProjectManager::RequestNewProject(const fs::path& path, const std::string& name)
{
    newProjectPath = path;
    newProjectName = name;
}

void ProjectManager::RequestExit()
{
    exitRequested = true;
    exitImportState = 1;
}

bool ProjectManager::ParseProjectFile(const fs::path& path)
{
    mImpl->documentReady = false;
    // The version check of this request has parsed the file already; use that document
    // when the file has not changed since.
    if (mImpl->hasPrepared && mImpl->preparedPath == path)
    {
        FileStamp now = StampOf(path);
        if (now.valid && mImpl->preparedStamp.valid && now.time == mImpl->preparedStamp.time &&
            now.size == mImpl->preparedStamp.size && path.filename().extension() == kProjectExtension)
        {
            mImpl->hasPrepared = false;
            mImpl->document.Swap(mImpl->prepared);
            mImpl->prepared.SetNull();
            if (mImpl->document.IsObject() && mImpl->document.HasMember("Vorexa_Environment_Settings"))
            {
                LogMessage("Project", LogLevel_Error,
                           "Unable to load project files that were created with Vorexa 3.");
                return false;
            }
            mImpl->documentReady = true;
            return true;
        }
    }
    mImpl->hasPrepared = false;
    if (!CheckProjectEnvironment(path, &mImpl->document)) return false;
    mImpl->documentReady = true;
    return true;
}

void ProjectManager::OpenProjectFile()
{
    if (!mImpl->documentReady)
    {
        std::string text;
        bool ok = ReadWholeFile(openProjectPath, text);
        if (ok) ok = ParseJsonText(mImpl->document, text, openProjectPath.string());
        if (!ok)
        {
            LogMessage("Project", LogLevel_Error, "Unable to open \"%s\"", openProjectPath.string().c_str());
            AddNotification(LogLevel_Error, "Unable to open project");
            mImpl->document.SetObject();
            KeepSections(mImpl->document);
            loadFailed = true;
            JumpToFinalStage();
            return;
        }
    }
    mImpl->documentReady = false;
    KeepSections(mImpl->document);
    StartStagedLoad();
}

void ProjectManager::StartStagedLoad()
{
    // A start project or a template is read from its file but becomes an untitled project:
    // the crash package keeps the untitled project's place and never takes that file.
    if (hooks.updateCrashDumpPath && !clearPathAfterLoad) hooks.updateCrashDumpPath();
    // Both tell about this load only.
    ClearLegacySettingsFlag();
    loadFailed = false;
    // Records whose stored id is held wait for the last stage's ids (see CreateObjectFromJson).
    SetStagedProjectRead(true);
    loadStage = 1;
    stageCountdown = kFramesPerStage;
}

void ProjectManager::JumpToFinalStage()
{
    loadStage = kStageCount;
    stageCountdown = kFramesPerStage;
}

bool ProjectManager::LoadProjectStage()
{
    if (loadStage == 0) return false;
    int value = --stageCountdown;
    if (value == 3)
    {
        if (loadStage >= 25)
        {
            ResolvePendingObjectIds();
            SetStagedProjectRead(false);
            SetBusyText("Cleaning up...");
            PopBusyMessage();
        }
        else if (const char* text = StageText(loadStage))
            SetBusyText("%s", text);
        if (!quickLoad) return true;
        value = stageCountdown = 0;
    }
    if (value <= 0) RunStageWork(loadStage);
    return true;
}

void ProjectManager::BeginTemplateRead(int64_t versionTag, const std::string& versionText)
{
    // A template read in the middle of a staged load hands the project file's tag back when it
    // ends: the stages after it still read that file.
    mImpl->tagBeforeTemplateRead = projectVersionTag;
    readingTemplate = true;
    projectVersionTag = versionTag;
    templateVersionNumber = versionText.empty() ? -1 : FileVersionNumber(versionText);
}

void ProjectManager::EndTemplateRead()
{
    readingTemplate = false;
    templateVersionNumber = -1;
    projectVersionTag = IsLoading() ? mImpl->tagBeforeTemplateRead : -1;
    mImpl->tagBeforeTemplateRead = -1;
}

void ProjectManager::ReadProjectHeader(const JsonValue& doc)
{
    startupDialogState = 2;
    LogMessage("Project", LogLevel_Info, "Skipping Welcome window (opening project file)");
    if (UndoController* undo = GetUndoController()) undo->SetHistorySuspended(true);
    if (hooks.updateCrashDumpPath && !clearPathAfterLoad) hooks.updateCrashDumpPath();
    LogMessage("Project", LogLevel_Info, "Loading project file: \"%s\"", CurrentProjectPath().string().c_str());
    ReportMisshapenSections(doc);

    projectVersionTag = 0;
    ReadVersionTag(doc, projectVersionTag);
    projectVersionNumber = -1;
    std::string version;
    bool hasVersion = ReadJsonString("Version", doc, version);
    if (hasVersion) projectVersionNumber = FileVersionNumber(version);
    std::string orig;
    if (ReadJsonString("Orig.Ver", doc, orig)) origVersion = orig;
    else if (hasVersion) origVersion = version;
    std::string stamp;
    if (ReadJsonString("Timestamp", doc, stamp))
    {
        std::string origStamp;
        origDate = ReadJsonString("Orig.Date", doc, origStamp) ? origStamp : stamp;
    }
    LoadFixtureTemplates();
}

void ProjectManager::RunStageWork(int stage)
{
    const JsonValue& doc = mImpl->document;
    bool failed = false;
    try
    {
        if (stage == 1) ReadProjectHeader(doc);
        if (stage == 25)
        {
            finalizeAfterLoad = true;
            if (LegacySettingsFlagRaised()) LogMessage("Mode", LogLevel_Info, "Legacy settings detected");
            legacyCleanupPending = true;
        }
        for (const std::string& key : StageSections(stage))
        {
            const JsonValue* section = FindSection(doc, key);
            auto reader = mImpl->readers.find(key);
            if (section && reader != mImpl->readers.end()) reader->second(*section);
        }
        // The watcher follows the project's assets, the remote repository or its "Assets"
        // folder, here rather than in the settings section's reader: a file without that
        // section is read with the default settings and watched all the same. A project that
        // becomes untitled once read (the start project beside the program) has no folder of
        // its own, and the program's folder is no project's assets.
        if (stage == 1 && !clearPathAfterLoad && !CurrentProjectPath().empty()) PointFileWatcherAtAssets();
        if (stage == 13)
            if (const JsonValue* settings = FindSection(doc, "ProjectSettings"))
                ApplyLegacyVideoSettings(*settings, hooks.applyLegacyVideoSettings);
        // Stage 25 ends a whole load and so does the last stage's work too: the subsystems'
        // end-of-load look-ups run once, whether the load ends there or jumps to the last stage.
        for (int part = stage; part <= (stage == 25 ? kStageCount : stage); ++part)
        {
            auto work = mImpl->stageWork.find(part);
            if (work != mImpl->stageWork.end())
                for (const StageWork& w : work->second) w(doc);
        }
        if (stage >= 25)
        {
            FinishLoad(stage == 25);
            return;
        }
    }
    catch (const std::exception& e)
    {
        LogMessage("Project", LogLevel_Error, "Unable to open \"%s\": stage %d failed (%s)",
                   CurrentProjectPath().string().c_str(), stage, e.what());
        AddNotification(LogLevel_Error, "Unable to open project");
        failed = true;
    }
    catch (...)
    {
        LogMessage("Project", LogLevel_Error, "Unable to open \"%s\": stage %d failed",
                   CurrentProjectPath().string().c_str(), stage);
        AddNotification(LogLevel_Error, "Unable to open project");
        failed = true;
    }
    if (failed) loadFailed = true;
    if (stage >= 25 && loadStage != 0)
    {
        // The finish itself failed: end the load here so that it can never hang. What was
        // read is not the file's whole project, so it leaves the file.
        try
        {
            DetachFailedLoad();
        }
        catch (...)
        {
        }
        openProjectPath.clear();
        SetCurrentProjectPath(fs::path());
        projectName.clear();
        // The file it came from is not the project in memory: a crash no longer packs it.
        if (hooks.updateCrashDumpPath) hooks.updateCrashDumpPath();
        loadFailed = false;
        if (UndoController* undo = GetUndoController()) undo->SetHistorySuspended(false);
        PopBusyMessage();
        clearPathAfterLoad = sampleImport = false;
        loadStage = 0;
        stageCountdown = kFramesPerStage;
        return;
    }
    if (failed)
    {
        // A failed stage ends the load through its final stage, as after a failed open.
        JumpToFinalStage();
        return;
    }
    loadStage = stage + 1;
    stageCountdown = kFramesPerStage;
}

namespace
{
// A loaded project may name device sources on machines that no longer offer them ("device~
// address" entries of the run-on lists): those entries go, silently; plain addresses stay.
void PruneLoadedRunOnLists()
{
    const auto known = [](const std::string& address) { return MachineReportsInterface(address); };
    if (AssetLists* lists = GetAssetLists())
        for (auto* list : {&lists->DispersedAssets, &lists->RepositoryAssets})
            for (VAsset* asset : list->Items())
                if (asset) PruneRunOnEntries(asset->WorkOn, known);
    for (VDeviceNode* device : DevicesOfScene())
        if (device) PruneRunOnEntries(device->WorkOn.items, known);
    if (TimelineManager* timelines = GetTimelineManager())
        for (VXTimeline* timeline : timelines->AllTimelines())
            for (VLayer* layer : timeline->Layers.Items())
                if (layer) PruneRunOnEntries(layer->WorkOn, known);
}
}  // namespace

void ProjectManager::FinishLoad(bool asStage25)
{
    if (clearPathAfterLoad)
    {
        // A start project or a template becomes an unsaved project.
        if (hooks.resetViewportView) hooks.resetViewportView();
        openProjectPath.clear();
        SetCurrentProjectPath(fs::path());
        projectName.clear();
        if (hooks.updateCrashDumpPath) hooks.updateCrashDumpPath();
    }
    if (loadFailed) DetachFailedLoad();
    if (sampleImport)
    {
        if (asStage25) AddNotification(LogLevel_Info, "Sample imported");
        else AddNotification(LogLevel_Error, "Failed to import sample");
    }
    if (notifyVornetAfterLoad)
    {
        if (hooks.setClusterAfterLoad) hooks.setClusterAfterLoad();
        notifyVornetAfterLoad = false;
    }
    PushMachineColourToDisplay();
    if (asStage25) PruneLoadedRunOnLists();
    if (legacyCleanupPending)
    {
        if (hooks.convertLegacyMachineLists) hooks.convertLegacyMachineLists();
        legacyCleanupPending = false;  // once per load: the lists are converted now
    }
    UpdateRecentProjects();
    if (UndoController* undo = GetUndoController())
    {
        if (!InTransaction()) undo->TakeObjectCountSnapshot();
        undo->SetHistorySuspended(false);
    }
    PopBusyMessage();
    WatchAssetFiles();
    clearPathAfterLoad = false;
    sampleImport = false;
    loadStage = 0;
    stageCountdown = kFramesPerStage;
}

void ProjectManager::DetachFailedLoad()
{
    loadFailed = false;
    // The project in memory is what the stages read before the failure, not the file's
    // project: it becomes untitled, so that the next save asks for a new file through the
    // save-as dialog and the file it came from is never overwritten.
    const fs::path path = CurrentProjectPath();
    openProjectPath.clear();
    if (path.empty()) return;
    LogMessage("Project", LogLevel_Warning,
               "\"%s\" was not loaded completely; the project stays untitled so that the file is not overwritten",
               path.string().c_str());
    AddNotification(LogLevel_Warning, "Project loaded partly: save it under a new name");
    SetCurrentProjectPath(fs::path());
    projectName.clear();
    RefreshSnapshotList();
    ApplyProjectFolder();
}

// ---- per-frame step -------------------------------------------------------------------------

namespace
{
// A step of the frame whose owner is not built yet: it keeps its place in the order and does
// nothing until the named subsystem brings its body.
void AwaitingOwner(SubsystemId owner, const char* step)
{
    (void)owner;
    (void)step;
}
}

ProjectExportHooks& GetProjectExportHooks()
{
    static ProjectExportHooks hooks;
    return hooks;
}

void ProjectManager::Update()
{
    AssetManager* assets = GetAssetManager();
    // 1. The assets window's context-menu flag of this frame.
    if (const auto& clear = GetTreeMenuAppSeams().clearAssetsMenuActed) clear();
    // 2. Assets and objects marked for a second look.
    CheckAssetVersions();
    // 3. The staged load; while it runs, nothing else of the project is touched.
    if (LoadProjectStage()) return;
    // 4. The asset repository mirror. The pass that follows an open mirrors the folder as the
    // open found it (its base folders are made by the open itself): like the load, it is no
    // edit, and a project saved before it stays saved, without "*", "Save changes?" or a
    // recovery copy at a stop.
    if (assets)
    {
        const bool savedBefore = !HasUnsavedChanges();
        if (assets->StepAssetRepository() && savedBefore)
            if (const UndoController* undo = GetUndoController()) savedEditCounter = undo->EditCounter();
    }
    // 5. A new project.
    StepNewProject();
    // 6. This frame's asset warnings, into the viewport's list; the stage empties that list
    // earlier in each frame's update.
    CollectSceneAssetWarnings();
    // 7. New, open, sample and exit requests.
    StepRequestMachine();
    // 8. The front file of the pending imports.
    if (assets) assets->WorkImportQueue(IsShiftDown);
    // 9. Exactly one of: the asset load queue, the end-of-load finish, the thumbnails, QA.
    const AssetManager::LoadQueueStep queue = assets ? assets->StepLoadQueue() : AssetManager::LoadQueue_Empty;
    if (queue == AssetManager::LoadQueue_Emptied)
    {
        // The cluster hears of the finished asset load: this machine's AssetsRevision falls due.
        const auto& markUpdate = GetAssetContentHooks().markAssetUpdate;
        if (MachineEntry* local = GetLocalMachine(); local && markUpdate) markUpdate(*local);
        // The QA runner is told at the end of an open (StepFinishAfterLoad), not here: the
        // queue also empties after a reload or an import, and a test already setting up or
        // playing would go back to its connection check.
    }
    if (queue == AssetManager::LoadQueue_Empty)
    {
        if (finalizeAfterLoad) StepFinishAfterLoad();
        else if (!assets || !assets->StepThumbnails())
            if (hooks.qaStartLaunchTests) hooks.qaStartLaunchTests();
    }
    // 10. Every asset's version, data and load poll.
    if (assets) assets->PollAssets();
    // 11. A peer's "reload all".
    if (reloadAllAssets)
    {
        if (assets) assets->ReloadAllAssets();
        reloadAllAssets = false;
    }
    // 12. The busy message's fade.
    if (busyMessageFading && (Now() - busyMessageEndTime) / 1000000 >= 1001)
    {
        busyCount = 0;
        busyMessageFading = false;
    }
    // 13. The start-up project (the command line, a dropped or queued project file).
    StepStartupProjectPath();
    // 14. The support package.
    StepSupportPackage();
    // 15, 16. The image and 3D-model imports.
    if (assets) assets->StepImportDialogs();
    // 17, 18. The GDTF export and cache workers.
    StepFinishedWorkers();
}

void ProjectManager::CheckAssetVersions()
{
    AssetManager* assets = GetAssetManager();
    if ((!assets || assets->assetsToRecheck.empty()) && objectsToRecheck.empty()) return;
    // The objects put up for a second look that carry the removal mark go with the assets.
    std::vector<VXObject*> objects;
    if (hooks.markedForRemoval)
        for (VXObject* object : objectsToRecheck)
            if (object && IsObjectListed(object) && hooks.markedForRemoval(object) &&
                std::find(objects.begin(), objects.end(), object) == objects.end())
                objects.push_back(object);
    // One undo step for all of it: the dropped versions as well as the removed assets.
    UndoController* undo = GetUndoController();
    const bool open = undo && !InTransaction();
    if (open) undo->BeginTransaction("");
    const std::vector<VAsset*> gone = assets ? assets->CheckAssetVersions() : std::vector<VAsset*>{};
    if (assets) assets->RemoveCollectionsAndAssets({}, gone);
    for (VXObject* object : objects)
    {
        if (!IsObjectListed(object)) continue;
        NotifyObjectRemoved(RemovalPayload(object));
        if (undo && InTransaction()) undo->RecordObjectRemoved(*object);
        RemoveObject(object);
    }
    if (open) undo->EndTransaction(true);
    objectsToRecheck.clear();
}

void ProjectManager::StepFinishAfterLoad()
{
    // Every 3D model of the stage must have loaded first; the step comes again next frame.
    if (hooks.modelLoadsOutstanding && hooks.modelLoadsOutstanding()) return;
    if (hooks.resolveStageObjects) hooks.resolveStageObjects();
    if (hooks.refreshProjectionStudy) hooks.refreshProjectionStudy();
    // The blend on open. A blend that finds nothing to do yet does not hold the load: the
    // controller tries again in each of its updates.
    if (BlendController* blend = GetBlendController()) blend->FinishLoad();
    finalizeAfterLoad = false;
    if (hooks.projectOpened) hooks.projectOpened();
    // The outputs the file enabled ask for their windows now that everything they show exists.
    if (const auto& reapply = GetOutputsAppSeams().reapplyAfterLoad) reapply();
    // The setting is off after every read; whoever wants the group told its roles sets it.
    if (const ProjectSettings* settings = GetProjectSettings(); settings && settings->transferPending.current)
        if (hooks.assignClusterRoles) hooks.assignClusterRoles();
    if (hooks.qaProjectLoaded) hooks.qaProjectLoaded();
}

void ProjectManager::StepSupportPackage()
{
    if (supportPackageState.load() == 2)
    {
        // A project opened by a name relative to the working folder ("-project show.vx") has
        // no folder in its path: the folder is the working one, which the worker runs from.
        std::error_code absoluteError;
        const fs::path project = CurrentProjectPath();
        supportPackageFolder = project.empty() ? fs::path() : fs::absolute(project, absoluteError).parent_path();
        // A project closed since the dialog leaves no folder: packing "" would pack the
        // program's working folder and write the list and the archive there.
        if (supportPackageFolder.empty())
        {
            LogMessage("Package for support", LogLevel_Error, "Failed to process request");
            supportPackageState.exchange(0);
            return;
        }
        if (supportPackageWorker.joinable()) supportPackageWorker.join();
        supportPackageMade.store(false);
        supportPackageState.exchange(3);
        const fs::path folder = supportPackageFolder;
        supportPackageWorker = std::thread([this, folder] {
            supportPackageMade.store(PackageSupportFiles(folder, &supportPackageStop));
            supportPackageState.exchange(4);
        });
        AddNotification(LogLevel_Info, "Packaging for support ...");
        return;
    }
    if (supportPackageState.load() != 4) return;
    if (supportPackageWorker.joinable()) supportPackageWorker.join();
    if (!supportPackageMade.load())
    {
        // The request summary stays in "Logs" for the next try: the user's words are not lost.
        AddNotification(LogLevel_Error, "Package for support failed, see the log");
        supportPackageState.exchange(0);
        return;
    }
    // The summaries that went into the archive are those of the packed folder, which need not
    // be the current project's any more: one opened meanwhile keeps its own.
    const fs::path logs = supportPackageFolder / "Logs";
    {
        std::error_code ec;
        std::vector<fs::path> summaries;
        for (fs::directory_iterator it(logs, ec), end; !ec && it != end; it.increment(ec))
        {
            std::error_code typeError;
            if (it->is_regular_file(typeError) &&
                it->path().filename().string().find("_supportRequestSummary") != std::string::npos)
                summaries.push_back(it->path());
        }
        for (const fs::path& file : summaries) DeleteFileLogged(file);
    }
    AddNotification(LogLevel_Info, "Package ready!");
    ShellOpenPathOrNotify(supportPackageFolder);
    supportPackageState.exchange(0);
}

void ProjectManager::StepFinishedWorkers()
{
    if (gdtfWorkerState.load() >= 2)
    {
        if (gdtfWorker.joinable()) gdtfWorker.join();
        gdtfWorkerState.store(0);
        if (const auto& finished = GetProjectExportHooks().gdtfExportFinished) finished();
        else AwaitingOwner(Subsystem_Dmx, "finish the GDTF export");
    }
    // The personality sheet: 2 written, 3 failed. A failed sheet is not opened; whatever an
    // earlier export left there is not this export's result.
    if (const int32_t pdf = personalityPdfState.load(); pdf >= 2)
    {
        if (personalityPdfWorker.joinable()) personalityPdfWorker.join();
        personalityPdfState.store(0);
        if (const auto& finished = GetProjectExportHooks().personalityPdfFinished) finished(pdf == 2);
        else AwaitingOwner(Subsystem_Dmx, "open the DMX personality sheet");
    }
    if (cacheWorkerState.load() >= 2)
    {
        if (cacheWorker.joinable()) cacheWorker.join();
        cacheWorkerState.store(0);
        ShellOpenPathOrNotify(vxplatform::ProgramDataFolder() / "cache");
    }
}

void ProjectManager::StepNewProject()
{
    if (newProjectPath.empty()) return;
    if (!CurrentProjectPath().empty()) ConsolePrint("Abandoning current project");
    SetCurrentProjectPath(newProjectPath);
    projectName = newProjectName;
    ApplyProjectFolder();
    ConsolePrint("Creating project \"%s\"", projectName.c_str());
    // Saved like every save (the recent list, a first snapshot listed in the panel), but not
    // announced: the peers did not ask for it.
    if (CommitSave(false, true, std::string()))
    {
        // The crash package takes only files that exist: the project's is there from now on.
        if (hooks.updateCrashDumpPath) hooks.updateCrashDumpPath();
        RestartFileWatcher();
    }
    newProjectPath.clear();
    newProjectName.clear();
}

void ProjectManager::StepRequestMachine()
{
    switch (exitImportState)
    {
    case 1:
    {
        const char* text = exitRequested ? "Exiting..."
                           : (!openProjectPath.empty() || !sampleProjectPath.empty() || !pendingOpenText.empty())
                               ? "Importing project..."
                               : "Creating new project...";
        // Each request takes the message away once when it ends; a request made again before
        // the last one ran is still that one request.
        if (requestBusyShown) SetBusyText("%s", text);
        else PushBusyMessage("%s", text);
        requestBusyShown = true;
        LogMessage("Main", LogLevel_Info, "%s", text);
        // An open or a sample is checked before anything of the open project is touched: one
        // that is refused leaves that project as it was, its depth cameras still streaming.
        if (!CheckRequestedProject())
        {
            LogMessage("Project", LogLevel_Error, "Error loading project");
            PopBusyMessage();
            requestBusyShown = false;
            ClearRequestPaths();
            exitImportState = 0;
            return;
        }
        // The depth cameras shut their sessions down over several frames: the device
        // controller stops them first, so the reset does not stall the frame that makes it.
        if (DeviceController* devices = GetDeviceController())
        {
            std::vector<VDeviceNode*> cameras;
            devices->CollectDevicesByType(cameras, {DeviceType_DepthAiReceiver, DeviceType_SickVisionaryReceiver});
            for (VDeviceNode* camera : cameras) devices->QueueStopForProjectRequest(camera);
        }
        mImpl->cameraWaitStart = Now();
        exitImportState = 2;
        return;
    }
    case 2:
        if (const DeviceController* devices = GetDeviceController(); devices && devices->ReleasesUnderWay())
        {
            // A camera whose library never reports it stopped would hold Quit or the open for
            // good: after a few seconds the request goes on without it, and says which it was.
            if (Now() - mImpl->cameraWaitStart < kCameraStopWaitNs) return;
            for (const DeviceController::PendingRemoval& p : devices->PendingRemovals())
                if (p.stage < 2 && IsObjectListed(p.device))
                    LogMessage("Devices", LogLevel_Warning, "\"%s\" did not stop within %d s; going on without waiting for it",
                               p.device->NameText().c_str(), static_cast<int>(kCameraStopWaitNs / 1000000000LL));
        }
        exitImportState = 3;
        return;
    case 3: break;
    default: return;
    }
    exitImportState = 0;
    // From here the message is the new project's, the open's or the load's to take away.
    requestBusyShown = false;
    bool passes = false;
    bool sample = false;
    std::string sampleText;
    // The request was checked in its first frame; it is checked again only when another
    // request took its place meanwhile.
    const fs::path checked = std::exchange(mImpl->checkedPath, fs::path());
    if (!openProjectPath.empty())
        passes = (checked == openProjectPath && mImpl->documentReady) || ParseProjectFile(openProjectPath);
    else if (!sampleProjectPath.empty() || !pendingOpenText.empty())
    {
        sample = true;
        passes = true;
        if (!pendingOpenText.empty()) sampleText = std::move(pendingOpenText);
        else if (checked == sampleProjectPath) sampleText = std::move(mImpl->checkedSampleText);
        else passes = ReadSampleText(sampleProjectPath, sampleText);
        mImpl->checkedSampleText.clear();
    }
    else
    {
        if (exitRequested) exitRequest = 1;
        else
        {
            {
                ScopedUndoSuppress suppress;
                ClearProject();
                ApplyProjectFolder();
                LoadFixtureTemplates();
            }
            OpenStartProject();
            OpenWelcomeWindow();
            PopBusyMessage();
        }
        exitRequested = false;
        return;
    }
    if (!passes)
    {
        LogMessage("Project", LogLevel_Error, "Error loading project");
        PopBusyMessage();
    }
    else if (!sample)
    {
        if (!clusterOpenProjectPath.empty() && clusterOpenProjectPath == openProjectPath)
        {
            // The load about to start is the cluster's: its "Vornet" section turns the cluster
            // on, the reset in front of it keeps the role, and its end is reported.
            notifyVornetAfterLoad = true;
            if (hooks.beginClusterOpen) hooks.beginClusterOpen();
        }
        {
            ScopedUndoSuppress suppress;
            ClearProject();
            SetCurrentProjectPath(openProjectPath);
            projectName = openProjectPath.filename().string();
            ApplyProjectFolder();
            LoadFixtureTemplates();
        }
        OpenProjectFile();
    }
    else
    {
        bool fromText = sampleProjectPath.empty();
        ClearProject();
        if (!ParseJsonText(mImpl->document, sampleText, "sample project"))
        {
            LogMessage("Project", LogLevel_Error, "Unable to open sample");
            AddNotification(LogLevel_Error, "Unable to open sample");
            mImpl->document.SetObject();
            JumpToFinalStage();
        }
        else
        {
            KeepSections(mImpl->document);
            // A template held as text is opened as a new, untitled project; like a sample, the
            // end of its load says whether it came in.
            if (fromText) clearPathAfterLoad = true;
            sampleImport = true;
            StartStagedLoad();
        }
    }
    ClearRequestPaths();
}

void ProjectManager::ClearRequestPaths()
{
    // A template held as text is a request like the others: one that another request overtook
    // goes with it, so that it never stands in for the next New or Quit.
    openProjectPath.clear();
    sampleProjectPath.clear();
    pendingOpenText.clear();
    clusterOpenProjectPath.clear();
    exitRequested = false;
}

bool ProjectManager::CheckRequestedProject()
{
    mImpl->checkedPath.clear();
    mImpl->checkedSampleText.clear();
    if (!openProjectPath.empty())
    {
        if (!ParseProjectFile(openProjectPath)) return false;
        mImpl->checkedPath = openProjectPath;
        return true;
    }
    // A template held as text was checked when it was chosen.
    if (sampleProjectPath.empty() || !pendingOpenText.empty()) return true;
    if (!ReadSampleText(sampleProjectPath, mImpl->checkedSampleText)) return false;
    mImpl->checkedPath = sampleProjectPath;
    return true;
}

bool ProjectManager::ReadSampleText(const fs::path& path, std::string& text) const
{
    // A sample file passes when it parses: one that does not leaves the open project as it is,
    // before anything of it is cleared.
    rapidjson::Document probe;
    return ReadWholeFile(path, text) && ParseJsonText(probe, text, path.string());
}

void ProjectManager::StepStartupProjectPath()
{
    if (startupProjectPath.empty()) return;
    fs::path path = startupProjectPath;
    bool found = true;
    const bool fromTransferFolder = transferFolderLaunch;
    if (fromTransferFolder)
    {
        transferFolderLaunch = false;
        const fs::path transfer = hooks.transferFolder ? hooks.transferFolder() : fs::path();
        std::error_code ec;
        if (transfer.empty())
        {
            LogMessage("Launch", LogLevel_Warning, "Failed to open transfer folder project. Transfer folder is not configured.");
            found = false;
        }
        else if (!fs::is_directory(transfer, ec))
        {
            LogMessage("Launch", LogLevel_Warning,
                       "Failed to open transfer folder project. Provided transfer folder doesn't exist.");
            found = false;
        }
        else
            // Only the file's name is taken: the project stays inside the transfer folder.
            path = transfer / startupProjectPath.stem() / startupProjectPath.filename();
    }
    if (found)
    {
        std::error_code ec;
        if (fs::exists(path, ec))
        {
            if (fromTransferFolder) openedFromCommandLine = true;
            // A name relative to the folder the program was started in is made whole: the
            // recent list, the support package and the peers need a path that means the same
            // from anywhere.
            if (path.is_relative())
                if (fs::path whole = fs::absolute(path, ec); !ec) path = whole.lexically_normal();
            SetPendingOpenPath(path);
            if (openedFromCommandLine) unaskedStartupOpen = path;
            startupDialogState = 2;
        }
        else
            LogMessage("Launch", LogLevel_Warning, "Provided project file doesn't exist: \"%s\".", path.string().c_str());
    }
    // The keep-role mark is the start-up open's only: without that open it ends here.
    if (pendingOpenPath.empty()) keepRoleMark = false;
    startupProjectPath.clear();
}

void ProjectManager::OpenWelcomeWindow()
{
    if (hooks.drawWelcomeWindow) startupDialogState = 1;
}

// ---- save -----------------------------------------------------------------------------------

void ProjectManager::OpenStartProject()
{
    bool blank = false;
    ReadBoolPreference("BlankProject", blank);
    bool vornetOnStartup = false;
    if (!blank)
    {
        LogMessage("Project", LogLevel_Info, "Launching with the default start project...");
        // Beside the executable, as options.ini is (the application may have moved that folder).
        const Vorexa4App* app = GetApp();
        fs::path candidate = (app ? app->OptionsFolder() : vxplatform::ExecutableFolder()) / "startProject.vx";
        std::error_code ec;
        if (!fs::exists(candidate, ec))
            LogMessage("Project", LogLevel_Info, "Default start project not found...");
        else if (ParseProjectFile(candidate))
        {
            LogMessage("Project", LogLevel_Info, "Creating default start project...");
            openProjectPath = candidate;
            SetCurrentProjectPath(candidate);
            projectName = candidate.filename().string();
            startProjectMark = true;
            clearPathAfterLoad = true;
            OpenProjectFile();
            ReadBoolPreference("VornetOnStartup", vornetOnStartup);
            if (hooks.setClusterEnabled) hooks.setClusterEnabled(vornetOnStartup);
            return;
        }
        else
            LogMessage("Project", LogLevel_Info, "Default start project not valid...");
    }
    else
        LogMessage("Project", LogLevel_Info, "Launching with a blank project...");
    LogMessage("Project", LogLevel_Info, "Creating blank project...");
    if (hooks.openStartProjectBlank) hooks.openStartProjectBlank();
    if (hooks.addPersonProp) hooks.addPersonProp(0.0f, 0.0f, 0.0f);
    ReadBoolPreference("VornetOnStartup", vornetOnStartup);
    if (hooks.setClusterEnabled) hooks.setClusterEnabled(vornetOnStartup);
}

bool ProjectManager::SaveProject(bool sendToCluster)
{
    if (!CurrentProjectPath().empty())
    {
        bool ok = CommitSave(sendToCluster, true, std::string());
        // The layout of the tool windows lives in the UI's context; without one (no user
        // interface) there is none to keep.
        if (ok && ImGui::GetCurrentContext()) GetWorkspaceManager().SaveCurrentWorkspace();
        return ok;
    }
    // Only the Primary of a running cluster names a project: elsewhere no save starts, and a
    // quit that waited for this save must not wait for a later one.
    if ((GetClusterLink().IsEnabled() && !IsLocalPrimary()) || !hooks.showSaveAsDialog)
    {
        quitAfterSave = false;
        return false;
    }
    // Nothing is written yet: the dialog's answer saves (SaveAsChosen). A dialog that cannot
    // open (another file dialog is still up, or a project is being read) starts no save, so a
    // quit waiting for this one is let go: armed, it would end the program at a later save.
    if (!hooks.showSaveAsDialog()) quitAfterSave = false;
    return false;
}

bool ProjectManager::CommitSave(bool sendToCluster, bool takeSnapshot, const std::string& snapshotName)
{
    if (!SaveProjectFile()) return false;
    UpdateRecentProjects();
    std::string snapshot;
    if (takeSnapshot)
    {
        snapshot = TakeSnapshot(snapshotName);
        if (!snapshot.empty()) RefreshSnapshotList();
    }
    ClusterLink& cluster = GetClusterLink();
    if (cluster.IsEnabled() && sendToCluster)
    {
        cluster.SendCommand(VornetCommand_Save, SavePayload(DisplayName(), snapshot),
                            IsLocalPrimary() ? nullptr : GetLocalMachine());
    }
    return true;
}

bool ProjectManager::SaveProjectFile()
{
    // A project being read in its stages is only partly in the program: written now, that part
    // would replace the whole file (a Primary's Save reaching a machine still reading what it
    // was sent). The file stays as it is; a save after the load writes the project.
    if (IsLoading())
    {
        LogMessage("Project", LogLevel_Warning, "Not saved: \"%s\" is still being read",
                   CurrentProjectPath().string().c_str());
        return false;
    }
    LogMessage("Project", LogLevel_Info, "Saving project to \"%s\"...", CurrentProjectPath().string().c_str());
    if (WriteProjectFile(false))
    {
        projectName = CurrentProjectPath().filename().string();
        if (quitAfterSave)
        {
            LogMessage("Vorexa", LogLevel_Info, "Closing ...");
            if (Logger* logger = GetLogger()) logger->FlushToFile();
            exitRequest = 1;
        }
        LogMessage("Project", LogLevel_Info, "Project \"%s\" saved", projectName.c_str());
        AddNotification(LogLevel_Info, "Saved");
        return true;
    }
    // The file on disk is the old one, whole, and the edits stay unsaved. Why the write failed
    // is what the writer recorded for this file. A quit that waited for this save stays off: the
    // program stays open, and a later save, made for its own sake, does not end it.
    quitAfterSave = false;
    const fs::path path = CurrentProjectPath();
    const FileAccessProblemRecord problem = PeekFileAccessProblem();
    const std::string reason = FileAccessProblemConcerns(problem, path) ? problem.reason : std::string();
    std::error_code ec;
    const bool fileThere = !path.empty() && fs::exists(path, ec);
    if (reason.empty())
        LogMessage("Saving", LogLevel_Error, "Failed to save project");
    else
        LogMessage("Saving", LogLevel_Error, "Failed to save project: %s. %s (\"%s\")", reason.c_str(),
                   fileThere ? "The file on disk is as it was; the project stays unsaved."
                             : "Nothing was written; the project stays unsaved.",
                   path.string().c_str());
    // A project whose file is there keeps it, so that the next save (once the disk has room
    // again, say) writes the same file; one whose file was never written asks for a path.
    if (!fileThere)
    {
        projectName.clear();
        SetCurrentProjectPath(fs::path());
        // Untitled again: crash reports go back to the program's data, not the folder of a
        // file that was never written.
        if (hooks.updateCrashDumpPath) hooks.updateCrashDumpPath();
    }
    if (reason.empty())
        AddNotification(LogLevel_Error, "Failed to save project");
    else
        AddNotification(LogLevel_Error, "Failed to save project: %s", reason.c_str());
    return false;
}

bool ProjectManager::SaveCopyTo(const fs::path& path)
{
    if (IsLoading())
    {
        LogMessage("Project", LogLevel_Warning, "Not saved: \"%s\" is still being read",
                   CurrentProjectPath().string().c_str());
        return false;
    }
    // A copy is not a save of the open project: its own file and save stamp stay as they are.
    std::string text = BuildProjectText(false);
    if (!WriteTextFile(path, text))
    {
        const FileAccessProblemRecord problem = PeekFileAccessProblem();
        if (!FileAccessProblemConcerns(problem, path))
        {
            LogMessage("Saving", LogLevel_Error, "Failed to save project");
            AddNotification(LogLevel_Error, "Failed to save project");
            return false;
        }
        LogMessage("Saving", LogLevel_Error, "Failed to save project: %s (\"%s\")", problem.reason.c_str(),
                   path.string().c_str());
        AddNotification(LogLevel_Error, "Failed to save project: %s", problem.reason.c_str());
        return false;
    }
    // The file written is the copy: it heads the list, the open project keeps its place.
    EnterRecentProject(path, true);
    std::string name = path.filename().string();
    LogMessage("Project", LogLevel_Info, "Project \"%s\" saved", name.c_str());
    ClusterLink& cluster = GetClusterLink();
    if (cluster.IsEnabled())
        cluster.SendCommand(VornetCommand_Save, SavePayload(name, std::string()),
                            IsLocalPrimary() ? nullptr : GetLocalMachine());
    return true;
}

bool ProjectManager::WriteProjectCopy(const fs::path& target)
{
    if (IsLoading())
    {
        LogMessage("Project", LogLevel_Warning, "Project copy not exported: \"%s\" is still being read",
                   CurrentProjectPath().string().c_str());
        return false;
    }
    // A copy takes a name of its own: one that is there already stays as it is.
    std::error_code ec;
    if (fs::symlink_status(target, ec).type() != fs::file_type::not_found)
    {
        LogMessage("Project", LogLevel_Warning, "Project copy not exported: \"%s\" is there already",
                   target.string().c_str());
        return false;
    }
    // Not a save: the project's own file, path and save stamp stay as they are.
    return WriteTextFile(target, BuildProjectText(false));
}

void ProjectManager::SuggestCopyName(std::string& name)
{
    name = DisplayName();
    // Three letters off the end (a saved project's ".vx"), whole letters: a name from a file
    // without that ending may end in letters of two to four bytes.
    size_t end = name.size();
    int letters = 0;
    while (end > 0 && letters < 3)
    {
        --end;
        if ((static_cast<unsigned char>(name[end]) & 0xC0) != 0x80) ++letters;
    }
    if (letters == 3) name.resize(end);
    name += "_" + FormatTime(WallNow(), "%y%m%d-%H%M%S");
}

void ProjectManager::PrepareCopyDialog(bool saveCopy)
{
    if (saveCopy)
    {
        // The copy is written from the project as it is open (WriteProjectCopy), so it is asked
        // for after a failed save too: a named project whose file keeps failing (made read-only,
        // a folder in its place) keeps its path, and the copy is then the one way to write the
        // edits elsewhere. An untitled project waits for the save-as dialog's answer, and one
        // being read has only part of itself in the program.
        if (!SaveProject(false) && (CurrentProjectPath().empty() || IsLoading())) return;
        SuggestCopyName(copyName);
        showSaveCopy = true;
        return;
    }
    // A snapshot copies the project's file: after a failed save that file holds the last save,
    // not what is open, so no name is asked for (the failure is on screen already).
    if (!SaveProjectFile()) return;
    UpdateRecentProjects();
    SuggestCopyName(copyName);
    showTakeSnapshot = true;
}

std::string ProjectManager::TakeSnapshot(const std::string& name)
{
    ProjectSettings* settings = GetProjectSettings();
    if (!settings || !settings->snapshots.current || CurrentProjectPath().empty()) return {};
    // A given name stays inside the snapshot folder: a bare file name, nothing else.
    if (!name.empty() &&
        (!IsBareProjectFileName(fs::path(name).extension() == kProjectExtension ? name : name + kProjectExtension) ||
         !FitsSnapshotCommands(name)))
    {
        LogMessage("Project", LogLevel_Warning, "Refused snapshot name \"%s\"", name.c_str());
        return {};
    }
    fs::path folder = SnapshotFolder();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec)
    {
        ReportFileAccessProblem(FileAccess_CreateFolder, folder, ec.message());
        LogMessage("Filesystem", LogLevel_Error, "Failed to create folder \"%s\". Error message: \"%s\".",
                   folder.string().c_str(), ec.message().c_str());
        return {};
    }
    std::string file = name;
    if (file.empty())
    {
        // The snapshot commands separate their fields with ";": a project name's ";" becomes "_"
        // in the snapshot's name: like a name the user gives, none may hold one.
        std::string stem = CurrentProjectPath().stem().string();
        std::replace(stem.begin(), stem.end(), ';', '_');
        file = stem + "_" + FormatTime(WallNow(), "%y%m%d-%H%M%S") + kProjectExtension;
    }
    else if (fs::path(file).extension() != kProjectExtension)
        file += kProjectExtension;
    // The snapshot is written whole or not at all: one of the same name stays as it was when
    // the copy breaks off (a full disk, a crash).
    std::string reason;
    if (!CopyFileWhole(folder / file, CurrentProjectPath(), true, reason))
    {
        ReportFileAccessProblem(FileAccess_CreateFile, folder / file, reason);
        LogMessage("Filesystem", LogLevel_Error, "Failed to create file \"%s\". Error message: \"%s\".",
                   (folder / file).string().c_str(), reason.c_str());
        LogMessage("Saving", LogLevel_Error, "Snapshot not taken: %s (\"%s\")", reason.c_str(), file.c_str());
        AddNotification(LogLevel_Error, "Snapshot not taken: %s", reason.c_str());
        return {};
    }
    return file;
}

bool ProjectManager::RefreshSnapshotList()
{
    selectedSnapshot = -1;
    snapshotList.clear();
    std::error_code ec;
    if (CurrentProjectPath().empty() || !fs::exists(CurrentProjectPath(), ec)) return false;
    const fs::path folder = SnapshotFolder();
    if (!fs::is_directory(folder, ec)) return false;
    // Oldest first; a file that went away meanwhile (no write time) goes first, names break ties.
    std::vector<std::pair<fs::file_time_type, std::string>> found;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    {
        std::error_code entryError;
        if (!it->is_regular_file(entryError) || it->path().extension() != kProjectExtension) continue;
        fs::file_time_type written = fs::last_write_time(it->path(), entryError);
        if (entryError) written = fs::file_time_type::min();
        found.emplace_back(written, PathToUtf8(it->path().filename()));
    }
    std::sort(found.begin(), found.end());
    for (auto& entry : found) snapshotList.push_back(std::move(entry.second));
    return true;
}

// ---- reset ----------------------------------------------------------------------------------

void ProjectManager::ClearProject()
{
    for (auto& [step, work] : mImpl->resetSteps)
    {
        try
        {
            work();
        }
        catch (const std::exception& e)
        {
            LogMessage("Project", LogLevel_Error, "Project reset step %d failed: %s", step, e.what());
        }
    }
    mImpl->kept.SetObject();
    modifiedState = 0;
    // The empty project is the new saved state: the old project's edits are counted on in the
    // undo controller, and left behind they marked the next project (a new one, or one just
    // opened) as unsaved, with "*" beside its name and "Save changes?" at its close.
    if (const UndoController* undo = GetUndoController()) savedEditCounter = undo->EditCounter();
}

bool ProjectManager::HasUnsavedChanges() const
{
    if (modifiedState == 2) return true;
    const UndoController* undo = GetUndoController();
    return undo && savedEditCounter != undo->EditCounter();
}

// ---- user messages --------------------------------------------------------------------------

void ProjectManager::AddNotification(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = FormatV(64, format, args);
    va_end(args);
    for (const Notification& n : notifications)
        if (n.text == text) return;
    notifications.push_back({level, std::move(text)});
}

void ProjectManager::DismissNotification()
{
    if (!notifications.empty()) notifications.erase(notifications.begin());
}

void ProjectManager::PushBusyMessage(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    busyMessageText = FormatV(552, format, args);
    va_end(args);
    ++busyCount;
    busyMessageFading = false;
}

void ProjectManager::PopBusyMessage()
{
    // The end of a load takes its message away twice (at the clean-up's text and at its very
    // end) for the one its request put up: the count stops at none, so that a message put up
    // while that one fades is shown until its own end.
    if (busyCount > 0) --busyCount;
    if (busyCount <= 0)
    {
        // A quick test load's message has faded already: the next frame closes the popup.
        busyMessageEndTime = quickLoad ? Now() - 1001000000LL : Now();
        busyMessageFading = true;
    }
}

void ProjectManager::SetBusyText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    busyMessageText = FormatV(552, format, args);
    va_end(args);
}

void ProjectManager::ShowTimedMessage(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    busyMessageText = FormatV(552, format, args);
    va_end(args);
    // The hide delay runs from one second ahead, so the text stays about two seconds.
    busyMessageEndTime = Now() + 1000000000LL;
    busyMessageFading = true;
}

// ---- recent projects ------------------------------------------------------------------------


std::string ProjectManager::DisplayName() const
{
    return projectName.empty() ? std::string("Untitled") : projectName;
}

int64_t ProjectManager::Now() const
{
    if (hooks.steadyNanos) return hooks.steadyNanos();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::time_t ProjectManager::WallNow() const
{
    return hooks.wallClock ? hooks.wallClock() : std::time(nullptr);
}

const fs::path& ProjectManager::CurrentPath() { return CurrentProjectPath(); }
void ProjectManager::SetCurrentPath(const fs::path& path) { SetCurrentProjectPath(path); }
