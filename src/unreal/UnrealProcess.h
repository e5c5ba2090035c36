// Starting Unreal Engine on this machine as one node of an nDisplay cluster and stopping it:
// the launch command built from the selected Unreal asset, the engine choice, the launch
// settings and this machine's node of the config file; the process started from that command
// (split into an argument vector, never through a shell) in a process group of its own, which
// a stop ends whole; and the end of an instance that a previous run left behind, done only
// when the reported process really is an Unreal program.
#pragma once

#include "unreal/NDisplayConfig.h"

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

// Everything the launch command is built from.
struct UnrealLaunchInputs
{
    int32_t engine = 0;              // 0 UE 4.27, 1..5 UE 5.1..5.5
    std::string assetPath;           // the selected .uproject or packaged game; empty: none
    std::string assetName;
    std::string editorPath;          // the engine choice's editor executable
    std::string machineName;         // this machine's name
    std::string machineAddress;      // this machine's data address
    std::string configPath;
    std::string arguments;           // typed command-line arguments
    std::string consoleCommands;     // typed console commands ("ExecCmds")
    bool useAllCores = false;
    bool noTextureStreaming = false;
    bool renderOffscreen = true;
    bool outputLogs = true;
    bool enableMGpu = false;
    int32_t renderApi = 0;           // 0 dx12, 1 dx11
    int32_t communicationType = 0;   // 0 multicast, 1 unicast, 2 static
    std::string udpAddress = "230.0.0.1";
    int32_t udpPort = 6666;
};

// The switches after the executable (and project) for one node, in the engine's order.
std::string AppendLaunchArguments(const UnrealLaunchInputs& in, const NDisplayClusterNode& node);

// The whole launch command for this machine's node of the config file. False with one log
// line when a file is missing, no asset is selected, the config does not parse or has no node
// for this machine's address, the asset is neither ".exe" nor ".uproject", or the editor path
// is not an Unreal editor.
bool GenerateLaunchCommand(const UnrealLaunchInputs& in, std::string& command, const UnrealLogFn& log);

// The executable (between the first two double quotes from the second character on) and the
// command line (from that first quote to the end). False when a quote is missing.
bool SplitLaunchCommand(const std::string& command, std::string& executable, std::string& commandLine);

// A command line cut into arguments: blanks separate them outside double quotes, the quotes
// themselves are dropped ("-dc_cfg=\"a b\"" is one argument -dc_cfg=a b), \" is a quote.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// The running Unreal process: one owned process group at a time.
class UnrealProcess
{
public:
    UnrealProcess() = default;
    ~UnrealProcess();
    UnrealProcess(const UnrealProcess&) = delete;
    UnrealProcess& operator=(const UnrealProcess&) = delete;

    // "start <command>" starts, "kill" stops; anything else does nothing (false).
    bool ExecuteProcessCommand(const std::string& text, const std::string& assetName, const UnrealLogFn& log);
    // Starts the command (a blank, then the quoted executable, then its switches). A process
    // already held is stopped first so that no group is lost.
    bool StartProcess(const std::string& command, const UnrealLogFn& log);
    // Ends the held group and waits (at most a second) for it; nothing without one. An engine
    // still there after the wait is collected later, by a following start or stop.
    void KillProcess(const std::string& assetName, const UnrealLogFn& log);

    bool HasJob() const { return mPid > 0; }
    pid_t Pid() const { return mPid; }
    // The argument vector of the last start (for the log and the tests).
    const std::vector<std::string>& LastArgv() const { return mArgv; }

private:
    pid_t mPid = -1;
    std::vector<std::string> mArgv;
};

// The steps of a launch: the config file and the asset must exist and the command must not be
// empty (each a log line and false); then the held process is stopped and one process is
// started per node of the config whose host is this machine's address. True also when no node
// matched.
bool LaunchUnreal(UnrealProcess& process, const UnrealLaunchInputs& in, const std::string& launchCommand,
                  const UnrealLogFn& log);

// The process a previous run of Unreal left: pidText as the plugin reported it. Ends it (SIGKILL)
// only when the text is a plain decimal process id of another process whose executable
// (/proc/<pid>/exe) is an Unreal editor by name or one of `engineFiles` (the configured editors,
// the selected game). Returns true when a process was ended; every refusal is a log line.
bool EndLeftoverUnreal(const std::string& pidText, const std::vector<std::filesystem::path>& engineFiles,
                       const UnrealLogFn& log);
