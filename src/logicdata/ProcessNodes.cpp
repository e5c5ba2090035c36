#include "logicdata/ProcessNodes.h"

#include "assets/AssetFileLocation.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/ClusterLink.h"
#include "core/util/FileDialogService.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineEntry.h"
#include "core/util/ProjectPath.h"
#include "graph/GraphLinks.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/ValuePins.h"
#include "logic/LogicNodeSupport.h"
#include "logicdata/LogicAppLinks.h"
#include "logicdata/NDisplayBridge.h"
#include "stage/outputs/VideoOutputController.h"
#include "platform/ProcessLauncher.h"
#include "ui/Buttons.h"
#include "ui/WindowRegistry.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <imgui.h>
#include "platform/OutsideJson.h"

#include <rapidjson/document.h>
#include <system_error>

namespace
{
constexpr int64_t kScriptPeriodNs = 1'000'000'000;
constexpr int64_t kNDisplayPeriodNs = 5'000'000'000;
constexpr int kUnrealLinkWindow = 16;

bool Elapsed(int64_t markNs, int64_t periodNs) { return LogicNowNs() - markNs > periodNs; }

std::string PinText(const VStringInput* pin) { return pin ? pin->GetValue() : std::string(); }

// A warning under the node's own name; category as given.
void NodeWarning(VLayerNode& node, const char* category, const std::string& message)
{
    ::LogMessage(category, LogLevel_Warning, "%s", node.LogLineText(message).c_str());
}
} // namespace

// ---- script paths -------------------------------------------------------------------------

namespace
{
vxplatform::ProcessLauncher& ScriptLauncher()
{
    // Lives as long as the process: the scripts it started are the show's, not the node's.
    static vxplatform::ProcessLauncher& launcher = *new vxplatform::ProcessLauncher();
    return launcher;
}
}  // namespace

std::string ScriptPathProblem(const std::string& path)
{
    if (path.empty()) return "empty path";
    for (unsigned char c : path)
    {
        if (c < 0x20 || c == 0x7f) return "control character in the path";
        switch (c)
        {
        case '"':
        case '\'':
        case '`': return "quote character in the path";
        case ';':
        case '|':
        case '$':
        case '<':
        case '>': return "shell separator character in the path";
        default: break;
        }
    }
    const std::filesystem::path p(path);
    const std::string extension = p.extension().string();
    if (extension != ".bat" && extension != ".sh") return "not a script file (.bat or .sh)";
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(p, error);
    if (error || status.type() == std::filesystem::file_type::not_found) return "no such file";
    if (status.type() != std::filesystem::file_type::regular) return "not a regular file";
    return {};
}

std::string ResolveScriptPath(const std::string& path)
{
    const std::filesystem::path given(path);
    const std::filesystem::path& project = CurrentProjectPath();
    // An absolute path that is not there (the Primary's own, or the editing machine's) is
    // looked for in the project's copy too; one that is there is kept, since a folder joined
    // with an absolute path is that path.
    if (path.empty() || project.empty()) return path;
    const std::filesystem::path folder = project.parent_path();
    for (const std::filesystem::path& candidate : {folder / given, folder / "_Other" / given.filename()})
    {
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error) && !error) return candidate.string();
    }
    // Then where the project keeps its files (its asset folders, older ones included), by the
    // path and then by the file name alone.
    for (std::filesystem::path located : {given, given.filename()})
    {
        std::error_code error;
        if (LocateProjectFile("_Other", located) != 0 && std::filesystem::is_regular_file(located, error) && !error)
            return located.string();
    }
    return path;
}

namespace
{
bool SameFileContents(const std::filesystem::path& a, const std::filesystem::path& b)
{
    // Files only: opening a named pipe waits for a writer, which may never come.
    std::error_code error;
    if (!std::filesystem::is_regular_file(a, error) || !std::filesystem::is_regular_file(b, error)) return false;
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    if (!x || !y) return false;
    return std::equal(std::istreambuf_iterator<char>(x), std::istreambuf_iterator<char>(),
                      std::istreambuf_iterator<char>(y), std::istreambuf_iterator<char>());
}
}  // namespace

std::string TakeScriptIntoProject(const std::filesystem::path& chosen)
{
    namespace fs = std::filesystem;
    const fs::path& project = CurrentProjectPath();
    if (project.empty() || chosen.empty()) return chosen.string();
    std::error_code error;
    const fs::path folder = fs::weakly_canonical(project.parent_path(), error);
    const fs::path file = fs::weakly_canonical(chosen, error);
    if (error) return chosen.string();
    // Already in the project's folder: kept where it is, by its place in the folder.
    const fs::path inside = file.lexically_relative(folder);
    if (!inside.empty() && *inside.begin() != "..") return inside.generic_string();

    const fs::path others = folder / "_Other";
    fs::path target = others / file.filename();
    for (int n = 1; fs::exists(target, error) && !SameFileContents(target, file); ++n)
        target = others / (file.stem().string() + " (" + std::to_string(n) + ")" + file.extension().string());
    if (!fs::exists(target, error) && !CopyFileLogged(target, file, true)) return chosen.string();
    return (fs::path("_Other") / target.filename()).generic_string();
}

void ReapEndedScripts() { ScriptLauncher().ReapDetached(); }

// ---- Run .bat file ------------------------------------------------------------------------

VRunBatFileNode::VRunBatFileNode(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kRunBatFileNodeType, position), dialogRequester(std::make_shared<FileDialogRequester>())
{
    nodeFlags |= NodeFlag_PerformanceHeavy;
    CreateInLife();
    CreateOutLife();
    filePath = dynamic_cast<VStringInput*>(AddInput(PinDataType_String, "File path"));
    callMarkNs = LogicNowNs();
    dialogRequester->Connect([this](const FileDialogPaths& paths) { OnBatFileChosen(paths); });
}

VRunBatFileNode::~VRunBatFileNode()
{
    // A launch under way ends by itself at once; the script it started runs on.
    if (launchThread && launchThread->joinable()) launchThread->join();
}

void VRunBatFileNode::Update(VLayerNode*)
{
    if (!Elapsed(callMarkNs, kScriptPeriodNs) || launchThread) return;
    const std::string path = ResolveScriptPath(PinText(filePath));
    if (path.empty()) return;
    if (const std::string problem = ScriptPathProblem(path); !problem.empty())
    {
        // Said once per path: a lifeline firing every frame does not flood the log.
        if (path != mLastRefusedPath)
        {
            mLastRefusedPath = path;
            NodeWarning(*this, "RunBatFile", "Refused script \"" + path + "\": " + problem);
        }
        callMarkNs = LogicNowNs();
        return;
    }
    mLastRefusedPath.clear();
    batFilePath = path;
    launchRunning.store(1);
    launchThread = std::make_unique<std::thread>([this] { RunBatFileThread(); });
    callMarkNs = LogicNowNs();
}

void VRunBatFileNode::RunBatFileThread()
{
    // The file is the shell's one argument, never part of a command line. The script is
    // started and left to itself, in a process group of its own: a show script may start a
    // program that runs for the rest of the show, and the node may fire it again meanwhile.
    // "--" ends the shell's options, so a name that starts with "-" or "+" is still the file.
    if (!ScriptLauncher().LaunchDetached({"/bin/sh", "--", batFilePath}))
        ::LogMessage("RunBatFile", LogLevel_Warning, "Couldn't create process (%u)", VXId());
    launchRunning.store(0);
}

void VRunBatFileNode::RefreshStatus()
{
    // Scripts that have ended are collected, so that none is left behind as a zombie (the
    // logic nodes' frame step collects them too once no node is left).
    ReapEndedScripts();
    if (launchThread && launchRunning.load() == 0)
    {
        if (launchThread->joinable()) launchThread->join();
        launchThread.reset();
    }
    ClearStatusBits(statusBits);
}

void VRunBatFileNode::DrawSettings()
{
    const bool connected = filePath && !filePath->connections.empty();
    ImGui::BeginDisabled(connected);
    if (ImGui::Button("Browse##batfile", ImVec2(ImGui::GetContentRegionAvail().x, 0.0f)))
        ShowFileDialogAsync(FileDialog_OpenFile, dialogRequester, {"bat", "sh"}, {});
    ImGui::EndDisabled();
    ImGui::TextUnformatted("Timespan between calls: 1000ms");
    if (statusBits == 0 && ImGui::Button("Show in Explorer"))
        ShellOpenPathOrNotify(std::filesystem::path(ResolveScriptPath(PinText(filePath))).parent_path());
}

std::vector<std::string> VRunBatFileNode::GetReferencedFiles()
{
    const std::string path = ResolveScriptPath(PinText(filePath));
    std::error_code error;
    if (path.empty() || !std::filesystem::exists(path, error) || error) return {};
    return {path};
}

void VRunBatFileNode::OnBatFileChosen(const std::vector<std::filesystem::path>& paths)
{
    if (paths.empty() || !filePath) return;
    filePath->value.Set(TakeScriptIntoProject(paths.front()));
}

// ---- the cluster rule ---------------------------------------------------------------------

NDisplayClusterState CurrentNDisplayClusterState()
{
    NDisplayClusterState state;
    state.clustered = GetClusterLink().IsEnabled();
    const std::vector<MachineEntry*>& machines = MachineEntryList();
    state.primary = machines.empty() || !machines.front() || machines.front()->NodeRole() == MachineRole_Primary;
    return state;
}

bool RelayedCommandAccepted(const MachineEntry* sender)
{
    const NDisplayClusterState state = CurrentNDisplayClusterState();
    if (!state.clustered || state.primary || !sender) return false;
    const std::vector<MachineEntry*>& machines = MachineEntryList();
    if (!machines.empty() && sender == machines.front()) return false;
    return sender->NodeRole() == MachineRole_Primary;
}

namespace
{
const MachineEntry* CurrentEventSender()
{
    const LogicAppLinks& links = GetLogicAppLinks();
    return links.objectEventSender ? links.objectEventSender() : nullptr;
}
} // namespace

// ---- Kill NDisplay ------------------------------------------------------------------------

VKillNDisplayNode::VKillNDisplayNode(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kKillNDisplayNodeType, position)
{
    nodeFlags |= NodeFlag_PerformanceHeavy;
    CreateInLife();
    CreateOutLife();
    callMarkNs = LogicNowNs();
}

void VKillNDisplayNode::Update(VLayerNode*)
{
    if (!Elapsed(callMarkNs, kNDisplayPeriodNs)) return;
    const NDisplayClusterState state = CurrentNDisplayClusterState();
    if (state.clustered && !state.primary) return;
    GetNDisplayBridge().RequestKill();
    if (state.clustered) SendObjectEvent(VXId(), -1, "Kill");
    callMarkNs = LogicNowNs();
}

void VKillNDisplayNode::HandleCommand(std::string command) { HandleCommandFrom(command, CurrentEventSender()); }

void VKillNDisplayNode::HandleCommandFrom(const std::string& command, const MachineEntry* sender)
{
    if (command != "Kill" || !RelayedCommandAccepted(sender)) return;
    GetNDisplayBridge().RequestKill();
    callMarkNs = LogicNowNs();
}

void VKillNDisplayNode::DrawSettings() { ImGui::TextUnformatted("Timespan between calls: 5000ms"); }

// ---- Launch NDisplay ----------------------------------------------------------------------

VLaunchNDisplayNode::VLaunchNDisplayNode(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kLaunchNDisplayNodeType, position)
{
    nodeFlags |= NodeFlag_PerformanceHeavy;
    CreateInLife();
    CreateOutLife();
    lineArgs = dynamic_cast<VStringInput*>(AddInput(PinDataType_String, "Line args"));
    if (lineArgs) lineArgs->SetValue("-myCustomArgument");
    consoleCommands = dynamic_cast<VStringInput*>(AddInput(PinDataType_String, "Console cmds"));
    if (consoleCommands) consoleCommands->SetValue("stat unit");
    callMarkNs = LogicNowNs();
}

void VLaunchNDisplayNode::Update(VLayerNode*)
{
    if (!Elapsed(callMarkNs, kNDisplayPeriodNs)) return;
    const NDisplayClusterState state = CurrentNDisplayClusterState();
    if (state.clustered && !state.primary) return;
    const std::string args = PinText(lineArgs);
    const std::string commands = PinText(consoleCommands);
    lastLaunchOk = GetNDisplayBridge().LaunchWithArguments(args, commands);
    if (lastLaunchOk && state.clustered)
    {
        std::string message;
        JsonWriter w(message);
        w.StartObject();
        w.Key("lineArgs");
        w.String(args);
        w.Key("consCmds");
        w.String(commands);
        w.EndObject();
        SendObjectEvent(VXId(), -1, message);
    }
    callMarkNs = LogicNowNs();
}

void VLaunchNDisplayNode::HandleCommand(std::string command) { HandleCommandFrom(command, CurrentEventSender()); }

void VLaunchNDisplayNode::HandleCommandFrom(const std::string& command, const MachineEntry* sender)
{
    if (!RelayedCommandAccepted(sender)) return;
    rapidjson::Document document;
    if (!vxplatform::ParseOutsideJson(document, command) || !document.IsObject()) return;
    if (!document.HasMember("lineArgs") || !document.HasMember("consCmds")) return;
    // The receiving machine launches with its own pin values: each machine's instance takes
    // the arguments set for it.
    lastLaunchOk = GetNDisplayBridge().LaunchWithArguments(PinText(lineArgs), PinText(consoleCommands));
    callMarkNs = LogicNowNs();
}

void VLaunchNDisplayNode::DrawSettings() { ImGui::TextUnformatted("Timespan between calls: 5000ms"); }

void VLaunchNDisplayNode::DrawNodeUi()
{
    if (lastLaunchOk) return;
    ImGui::TextColored(ImVec4(1.0f, 0.3f, 0.3f, 1.0f), "Failed to launch");
    if (NodeButton("Check logs"))
    {
        if (WindowRegistryEntry* entry = RegistryEntry(kUnrealLinkWindow); entry && entry->window)
        {
            entry->window->open = true;
            RequestWindowFocus(entry->title);
        }
    }
}

void VLaunchNDisplayNode::ReadData(const JsonValue&) { lastLaunchOk = true; }

// ---- Set video output state ---------------------------------------------------------------

VSetVideoOutputStateNode::VSetVideoOutputStateNode(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kSetVideoOutputStateNodeType, position), TargetVideoOutput(this, 180, nullptr, RecordPropertyChange)
{
    AddProperty(&TargetVideoOutput);
    nodeFlags |= NodeFlag_PerformanceHeavy;
    CreateInLife();
    CreateOutLife();
    AddInput(PinDataType_Boolean, "Enabled");
}

void VSetVideoOutputStateNode::Update(VLayerNode*)
{
    VideoOutput* output = TargetVideoOutput.Value();
    if (!output) return;
    output->RequestSwitch(!inputs.empty() && ReadBooleanInput(inputs[0]));
}

void VSetVideoOutputStateNode::RefreshStatus()
{
    if (pendingVideoOutputId == -1 && pendingVideoOutputKey.empty()) return;
    VXObject* found = nullptr;
    if (pendingVideoOutputId >= 0) found = FindObjectById(static_cast<uint32_t>(pendingVideoOutputId));
    else if (pendingVideoOutputKey.size() == 16) found = FindObjectByKey(pendingVideoOutputKey.c_str());
    TargetVideoOutput.SetSilently(dynamic_cast<VideoOutput*>(found));
    pendingVideoOutputId = -1;
    pendingVideoOutputKey.clear();
}

void VSetVideoOutputStateNode::DrawSettings()
{
    VideoOutput* current = TargetVideoOutput.Value();
    // Names are drawn as whole text: a "##" in one is no label markup.
    if (!BeginNameCombo("Video output##tlList", current ? current->Name.Text() : "None")) return;
    if (ImGui::Selectable("None", current == nullptr)) TargetVideoOutput.Set(nullptr);
    if (VideoOutputController* controller = GetVideoOutputController())
    {
        for (VideoOutput* output : controller->Outputs)
        {
            if (!output) continue;
            ImGui::PushID(output);
            if (NameSelectable(output->Name.Text(), 0, output == current)) TargetVideoOutput.Set(output);
            ImGui::PopID();
        }
    }
    ImGui::EndCombo();
}

void VSetVideoOutputStateNode::DrawNodeUi()
{
    VideoOutput* current = TargetVideoOutput.Value();
    ImGui::Text("Output: %s", current ? current->Name.Text() : "None");
}

bool VSetVideoOutputStateNode::OnObjectRemoved(RemovalPayload payload)
{
    auto* removed = std::any_cast<VXObject*>(&payload);
    VideoOutput* current = TargetVideoOutput.Value();
    if (!removed || !*removed || !current || *removed != static_cast<VXObject*>(current)) return false;
    TargetVideoOutput.Set(nullptr);
    return true;
}

void VSetVideoOutputStateNode::WriteData(JsonWriter& writer)
{
    writer.StartObject();
    writer.Key("Parent");
    if (VideoOutput* output = TargetVideoOutput.Value())
        writer.Uint(output->VXId());
    else
        writer.Int(-1);
    writer.EndObject();
}

void VSetVideoOutputStateNode::ReadData(const JsonValue& value)
{
    if (!value.IsObject()) return;
    const JsonValue* parent = FindJsonMember("Parent", value);
    if (!parent) return;
    const ObjectRef ref = ReadObjectRefValue(*parent);
    if (!ref.valid) return;
    if (ref.byId)
    {
        if (ref.id >= 0 && ref.id != static_cast<int64_t>(kNullObjectRef)) pendingVideoOutputId = ref.id;
    }
    else if (ref.key)
    {
        pendingVideoOutputKey.assign(ref.key, 16);
    }
}

// ---- makers -------------------------------------------------------------------------------

VLayerNode* MakeSetVideoOutputStateNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return CreateObject<VSetVideoOutputStateNode>(requestedId, position);
}
VLayerNode* MakeRunBatFileNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return CreateObject<VRunBatFileNode>(requestedId, position);
}
VLayerNode* MakeKillNDisplayNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return CreateObject<VKillNDisplayNode>(requestedId, position);
}
VLayerNode* MakeLaunchNDisplayNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return CreateObject<VLaunchNDisplayNode>(requestedId, position);
}
