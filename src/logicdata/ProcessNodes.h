// Nodes that act outside the node graph: "Run .bat file" runs a script file, "Launch NDisplay"
// and "Kill NDisplay" start and stop the Unreal Engine nDisplay instance, and "Set video output
// state" opens or closes a video output's window. The script and nDisplay nodes act at most
// once per period (1 s and 5 s); on a cluster only the Primary acts and relays the nDisplay
// commands to the other machines.
#pragma once

#include "graph/nodes/VLayerNode.h"
#include "stage/outputs/VideoOutput.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

inline constexpr int32_t kSetVideoOutputStateNodeType = 143;
inline constexpr int32_t kRunBatFileNodeType = 147;
inline constexpr int32_t kKillNDisplayNodeType = 148;
inline constexpr int32_t kLaunchNDisplayNodeType = 155;

class FileDialogRequester;
class MachineEntry;
class VStringInput;

// Why a script path is refused; empty when it may run. Only an existing regular file with a
// script extension (".bat" or ".sh") runs, and a path holding quote, control or shell
// separator characters is refused even though it never passes through a shell: the script
// itself may hand its own path on to one.
std::string ScriptPathProblem(const std::string& path);
// A relative script path is looked up beside the open project, then by its file name in the
// project's "_Other" folder; the first existing file wins, else the path stays as given.
std::string ResolveScriptPath(const std::string& path);
// A chosen script as the project keeps it: a file from outside the project's folder is copied
// into its "_Other" folder (under a free name when another file already has its name) so that
// the project folder carries it; the path then is relative to the project's folder. Without a
// saved project, or when the copy fails (logged), the chosen path stays as it is.
std::string TakeScriptIntoProject(const std::filesystem::path& chosen);
// Collects the scripts that have ended since, also when no script node is left.
void ReapEndedScripts();

// Runs the script of "File path" with /bin/sh (the file as the one argument, never a command
// line) on a launch thread of its own, one at a time, at most once a second.
class VRunBatFileNode : public VLayerNode
{
public:
    VRunBatFileNode(uint32_t id, const glm::vec2& position);
    // Joins the launch thread; a script it started runs on.
    ~VRunBatFileNode() override;

    void Update(VLayerNode* loopSource) override;
    // Joins a launch thread that has finished.
    void RefreshStatus() override;
    void DrawSettings() override;
    std::vector<std::string> GetReferencedFiles() override;
    void OnBatFileChosen(const std::vector<std::filesystem::path>& paths);

    // Whether a launch thread exists (not yet joined).
    bool LaunchPending() const { return static_cast<bool>(launchThread); }

    VStringInput* filePath = nullptr;
    std::unique_ptr<std::thread> launchThread;
    std::atomic<int> launchRunning{0};
    std::string batFilePath;
    int64_t callMarkNs = 0;
    std::shared_ptr<FileDialogRequester> dialogRequester;

private:
    void RunBatFileThread();
    std::string mLastRefusedPath;
};

// The cluster rule of the nDisplay nodes, and the check of relayed commands: they act only
// when sent by the current Primary and received on a clustered machine that is not it.
struct NDisplayClusterState
{
    bool clustered = false;
    bool primary = true;
};
NDisplayClusterState CurrentNDisplayClusterState();
bool RelayedCommandAccepted(const MachineEntry* sender);

class VKillNDisplayNode : public VLayerNode
{
public:
    VKillNDisplayNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
    void HandleCommand(std::string command) override;
    // The check of the sender is given (tests and the cluster's receiver call this).
    void HandleCommandFrom(const std::string& command, const MachineEntry* sender);
    void DrawSettings() override;

    int64_t callMarkNs = 0;
};

class VLaunchNDisplayNode : public VLayerNode
{
public:
    VLaunchNDisplayNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
    void HandleCommand(std::string command) override;
    void HandleCommandFrom(const std::string& command, const MachineEntry* sender);
    void DrawSettings() override;
    // "Failed to launch" and "Check logs" after a failed launch.
    void DrawNodeUi() override;
    // A loaded node shows no old failure.
    void ReadData(const JsonValue& value) override;

    VStringInput* lineArgs = nullptr;
    VStringInput* consoleCommands = nullptr;
    bool lastLaunchOk = true;
    int64_t callMarkNs = 0;
};

// Opens ("Enabled") a mapped output's window or closes a bound one; the output maps carry the
// request out in their frame step.
class VSetVideoOutputStateNode : public VLayerNode
{
public:
    VSetVideoOutputStateNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
    // Resolves the output read from a file.
    void RefreshStatus() override;
    void DrawSettings() override;
    void DrawNodeUi() override;
    bool OnObjectRemoved(RemovalPayload payload) override;
    void WriteData(JsonWriter& writer) override;
    void ReadData(const JsonValue& value) override;

    VXObjectRefProperty<VideoOutput> TargetVideoOutput;  // id 180
    int64_t pendingVideoOutputId = -1;
    std::string pendingVideoOutputKey;
};

VLayerNode* MakeSetVideoOutputStateNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeRunBatFileNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeKillNDisplayNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeLaunchNDisplayNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
