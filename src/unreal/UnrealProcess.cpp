// The Unreal launch command, the owned engine process and the end of a leftover one.
#include "unreal/UnrealProcess.h"

#include "core/util/SmallDataHelpers.h"
#include "platform/ProcessLauncher.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace
{
// The buffers the engine's process creation works with elsewhere; longer texts are refused
// rather than cut, since a cut command names the wrong file or switch.
constexpr std::size_t kMaxExecutablePath = 1023;
constexpr std::size_t kMaxCommandLine = 2047;
// The longest time that a stop or the destructor lets its caller wait for an engine to end.
constexpr auto kStopWait = std::chrono::milliseconds(1000);

// Engines whose stop did not end them within the wait. They are still this program's children:
// each is sent the kill again and collected once it has ended, by the next start or stop, so
// none stays a zombie and none is forgotten while it still runs. Process-wide, since the holder
// of an engine may go before its engine does.
std::mutex gUncollectedMutex;
// Read and changed only under gUncollectedMutex, by the two functions below.
std::vector<pid_t> gUncollected;

// Called after StopOwned has failed. The caller gives up its own hold on the pid, so an engine is
// entered here once.
void KeepUncollected(pid_t pid)
{
    std::lock_guard<std::mutex> lock(gUncollectedMutex);
    gUncollected.push_back(pid);
}

// Tries each kept engine again with a wait of zero, so a start or stop is not held up by old ones.
// An engine that StopOwned reports as ended leaves the list; the others stay for the next call.
void CollectEndedEngines()
{
    std::lock_guard<std::mutex> lock(gUncollectedMutex);
    gUncollected.erase(std::remove_if(gUncollected.begin(), gUncollected.end(),
                                      [](pid_t pid) {
                                          return vxplatform::ProcessLauncher::StopOwned(pid, std::chrono::milliseconds(0));
                                      }),
                       gUncollected.end());
}

// An empty log function is allowed and simply drops the text.
void Log(const UnrealLogFn& log, int level, const std::string& text)
{
    if (log) log(level, text);
}

// The quotes keep a path with blanks in one piece when SplitCommandLine later cuts the command
// into arguments.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The error_code overload keeps a path that cannot be examined from throwing; it counts as
// missing, as an empty path does.
bool FileExists(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && std::filesystem::exists(path, ec);
}

std::string UdpMessaging(const UnrealLaunchInputs& in)
{
    static const char* const switches[3] = {" -UDPMESSAGING_TRANSPORT_MULTICAST=", " -UDPMESSAGING_TRANSPORT_UNICAST=",
                                            " -UDPMESSAGING_TRANSPORT_STATIC="};
    const int type = in.communicationType >= 0 && in.communicationType <= 2 ? in.communicationType : 0;
    return switches[type] + Quoted(in.udpAddress + ":" + std::to_string(in.udpPort));
}

// The literals join without blanks up to -unattended, so all the -ini overrides form a single
// argument. A blank added at one of the joints would cut it in two.
const char* const kUE5EngineSettings =
    " -ini:Engine:[/Script/Engine.Engine]:GameEngine=/Script/DisplayCluster.DisplayClusterGameEngine,"
    "[/Script/Engine.RendererSettings]:nDisplay.render.texturesharing=1,"
    "[/Script/Engine.Engine]:GameViewportClientClassName=/Script/DisplayCluster.DisplayClusterViewportClient,"
    "[/Script/Engine.UserInterfaceSettings]:bAllowHighDPIInGameMode=True -unattended -handleensurepercent=0";

// Returns the extension with its dot and in its original case, as GenerateLaunchCommand compares
// it: "Game.uproject" gives ".uproject".
std::string ExtensionOf(const std::string& path) { return std::filesystem::path(path).extension().string(); }
}  // namespace

// Each piece starts with its own blank, so the result can be put directly behind a quoted path and
// an option that is off leaves no gap. Engine 0 has a complete list of its own and returns early;
// every other value takes the second list.
std::string AppendLaunchArguments(const UnrealLaunchInputs& in, const NDisplayClusterNode& node)
{
    const std::string& id = node.commandLineId;
    // Any value other than 1 selects -dx12.
    const std::string dx = in.renderApi == 1 ? " -dx11" : " -dx12";
    std::string s;
    if (in.engine == 0)
    {
        s += " -game";
        s += " -nosplash";
        if (in.noTextureStreaming) s += " -notexturestreaming";
        if (in.useAllCores) s += " -useallavailablecores";
        // Typed arguments go in unquoted, so that several switches stay separate arguments. The
        // console commands further down are quoted, because they are the value of one switch.
        if (!in.arguments.empty()) s += " " + in.arguments;
        s += " -vornetMachine=" + Quoted(in.machineName);
        if (in.renderOffscreen) s += " -renderoffscreen";
        if (in.enableMGpu) s += " -maxgpucount=2";
        s += " -dc_cluster";
        s += " -dc_cfg=" + Quoted(in.configPath);
        s += dx;
        s += " -dc_dev_mono";
        s += " -dc_node=" + id;
        if (in.outputLogs) s += " Log=" + id + ".log";
        s += UdpMessaging(in);
        if (!in.consoleCommands.empty()) s += " -ExecCmds=" + Quoted(in.consoleCommands);
        s += " -CONCERTRETRYAUTOCONNECTONERROR";
        s += " -CONCERTAUTOCONNECT";
        s += " -CONCERTDISPLAYNAME=" + id;
        s += " -CONCERTISHEADLESS";
        return s;
    }
    // This list does not read noTextureStreaming or useAllCores; those two settings affect engine
    // 0 only.
    s += " -game";
    s += " -messaging -dc_cluster -nosplash -fixedseed";
    s += " -NoVerifyGC -noxrstereo -xrtrackingonly -RemoteControlIsHeadless";
    if (!in.arguments.empty()) s += " " + in.arguments;
    s += " -vornetMachine=" + Quoted(in.machineName);
    if (in.enableMGpu) s += " -MaxGPUCount=2";
    s += " -dc_cfg=" + Quoted(in.configPath);
    if (in.renderOffscreen) s += " -renderoffscreen";
    s += dx;
    s += " -dc_dev_mono";
    s += " -dc_node=" + id;
    if (in.outputLogs) s += " Log=" + id + ".log";
    s += kUE5EngineSettings;
    s += UdpMessaging(in);
    if (!in.consoleCommands.empty()) s += " -ExecCmds=" + Quoted(in.consoleCommands);
    s += " -fullscreen";
    s += " -CONCERTRETRYAUTOCONNECTONERROR -CONCERTAUTOCONNECT -CONCERTSERVER=" + Quoted("nDisplaySample_MU_Server") +
         " -CONCERTSESSION=" + Quoted("MU_Session");
    s += " -CONCERTDISPLAYNAME=" + id;
    s += " -CONCERTISHEADLESS -DPCVars=" + Quoted("p.Chaos.Solver.Deterministic=1");
    return s;
}

// The checks run from the inputs to the config's contents, and each of them returns before command
// is touched, so an earlier command survives such a failure. Once a node is found the command is
// cleared, and a wrong asset type or editor path then leaves it empty.
bool GenerateLaunchCommand(const UnrealLaunchInputs& in, std::string& command, const UnrealLogFn& log)
{
    if (!FileExists(in.configPath))
    {
        Log(log, 2, "Config file does not exist");
        return false;
    }
    if (in.assetPath.empty())
    {
        Log(log, 2, "UE project not set");
        return false;
    }
    if (!FileExists(in.assetPath))
    {
        Log(log, 2, "Project \"" + in.assetPath + "\" does not exist");
        return false;
    }
    std::vector<NDisplayClusterNode> nodes;
    if (!ReadNDisplayClusterNodes(in.configPath, nodes))
    {
        Log(log, 2, "Could not parse config file");
        return false;
    }
    // Points into nodes, which must therefore stay unchanged until the command is built. The first
    // node with this machine's address wins when several share it.
    const NDisplayClusterNode* root = nullptr;
    for (const NDisplayClusterNode& node : nodes)
        if (node.host == in.machineAddress)
        {
            root = &node;
            break;
        }
    if (!root)
    {
        Log(log, 2, "Could not find root node inside config file");
        return false;
    }
    command.clear();
    bool built = false;
    const std::string extension = ExtensionOf(in.assetPath);
    // A packaged game is started directly, so its own path comes first. A .uproject is opened by
    // the editor, so the editor's path comes first and the project follows as its first argument.
    if (extension == ".exe")
    {
        command = Quoted(in.assetPath) + AppendLaunchArguments(in, *root);
        built = true;
    }
    else if (extension == ".uproject")
    {
        // A bad editor path logs its own reason and then also the general failure line below.
        if (!IsUnrealEditorExecutable(in.editorPath))
        {
            Log(log, 2, "Invalid Unreal Editor path");
        }
        else
        {
            command = Quoted(in.editorPath) + " " + Quoted(in.assetPath) + AppendLaunchArguments(in, *root);
            built = true;
        }
    }
    Log(log, built ? 0 : 2, built ? "Launch command generated" : "Failed to generate launch command");
    return built;
}

// The search starts at the second character because the command is expected to begin with a blank.
// For ' "/a/UE" -game' the quotes are found at 1 and 7, which gives /a/UE as the executable and
// '"/a/UE" -game' as the command line. Without the blank, the opening quote at 0 would be passed
// over and the closing one taken for the first.
bool SplitLaunchCommand(const std::string& command, std::string& executable, std::string& commandLine)
{
    if (command.size() < 2) return false;
    const std::size_t first = command.find('"', 1);
    if (first == std::string::npos) return false;
    const std::size_t second = command.find('"', first + 1);
    if (second == std::string::npos) return false;
    executable = command.substr(first + 1, second - first - 1);
    // Keeps the quoted executable at the front, so it becomes the first entry of the argument
    // vector.
    commandLine = command.substr(first);
    return true;
}

std::vector<std::string> SplitCommandLine(const std::string& commandLine)
{
    std::vector<std::string> argv;
    std::string current;
    // Tells an empty quoted argument from no argument at all: '-a "" -b' gives three arguments
    // with an empty one in the middle, while a run of blanks adds none.
    bool inArgument = false;
    bool quoted = false;
    for (std::size_t i = 0; i < commandLine.size(); ++i)
    {
        const char c = commandLine[i];
        // Only a backslash directly before a quote is special. Any other is kept as an ordinary
        // character, so C:\x stays as it is.
        if (c == '\\' && i + 1 < commandLine.size() && commandLine[i + 1] == '"')
        {
            current += '"';
            inArgument = true;
            ++i;
        }
        else if (c == '"')
        {
            quoted = !quoted;
            inArgument = true;
        }
        else if ((c == ' ' || c == '\t') && !quoted)
        {
            if (inArgument) argv.push_back(std::move(current));
            // Clearing gives the string a known state again after the move.
            current.clear();
            inArgument = false;
        }
        else
        {
            current += c;
            inArgument = true;
        }
    }
    // Stores the last argument, which no blank has ended. If a closing quote is missing, the rest
    // of the line, blanks included, ends up in it.
    if (inArgument) argv.push_back(std::move(current));
    return argv;
}

UnrealProcess::~UnrealProcess()
{
    // The engine ends with the system; a process group left running would hold the GPU and
    // the shared blocks.
    if (mPid > 0 && !vxplatform::ProcessLauncher::StopOwned(mPid, kStopWait)) KeepUncollected(mPid);
}

bool UnrealProcess::ExecuteProcessCommand(const std::string& text, const std::string& assetName, const UnrealLogFn& log)
{
    // Cuts off only the five letters of "start"; the blank after them stays, and
    // SplitLaunchCommand needs it.
    if (text.rfind("start", 0) == 0) return StartProcess(text.substr(5), log);
    // Reports true even when no process was held, since the text was still recognized as a
    // command.
    if (text.rfind("kill", 0) == 0)
    {
        KillProcess(assetName, log);
        return true;
    }
    return false;
}

// A command that cannot be split or is too long is refused before the held process is touched, so
// a running engine survives it. If the system fails to start the new one, however, the old one has
// already been stopped and none is held.
bool UnrealProcess::StartProcess(const std::string& command, const UnrealLogFn& log)
{
    CollectEndedEngines();
    Log(log, 0, "Creating process...");
    std::string executable, commandLine;
    if (!SplitLaunchCommand(command, executable, commandLine))
    {
        Log(log, 2, "Error parsing command.Canceling...");
        return false;
    }
    if (executable.size() > kMaxExecutablePath || commandLine.size() > kMaxCommandLine)
    {
        Log(log, 2, "Failed to launch application: the command is too long");
        return false;
    }
    Log(log, 0, "Starting \"" + command + "\".");
    std::vector<std::string> argv = SplitCommandLine(commandLine);
    if (argv.empty()) argv.push_back(executable);
    // One process at a time: a second start would otherwise leave a group nobody can stop.
    if (mPid > 0) KillProcess(std::string(), log);
    std::string error;
    const pid_t pid = vxplatform::ProcessLauncher::StartOwned(executable, argv, &error);
    if (pid <= 0)
    {
        Log(log, 2, "Failed to launch application: " + error);
        return false;
    }
    // The pid and the argument vector are replaced only after a successful start, so LastArgv does
    // not show a failed attempt.
    mPid = pid;
    mArgv = std::move(argv);
    Log(log, 0, "Application launched");
    return true;
}

void UnrealProcess::KillProcess(const std::string& assetName, const UnrealLogFn& log)
{
    CollectEndedEngines();
    if (mPid <= 0) return;
    // StartProcess passes an empty name when it replaces a running process, which leaves out this
    // line.
    if (!assetName.empty()) Log(log, 0, "Stopping \"" + assetName + "\"");
    Log(log, 0, "Killing process ...");
    if (vxplatform::ProcessLauncher::StopOwned(mPid, kStopWait))
        Log(log, 0, "Process killed");
    else
    {
        Log(log, 2, "Failed to kill process");
        KeepUncollected(mPid);
    }
    // Reset in both cases: the engine has either ended or moved to the uncollected list. Keeping
    // the number could later direct a stop at an unrelated process that was given the same pid.
    mPid = -1;
}

// Repeats the file checks made during generation, because the files may have gone since and the
// command may have been typed by hand.
bool LaunchUnreal(UnrealProcess& process, const UnrealLaunchInputs& in, const std::string& launchCommand,
                  const UnrealLogFn& log)
{
    if (!FileExists(in.configPath))
    {
        Log(log, 2, "Launch canceled. Config file could not be found.");
        return false;
    }
    if (in.assetPath.empty())
    {
        Log(log, 2, "Launch canceled. UE project not set.");
        return false;
    }
    if (!FileExists(in.assetPath))
    {
        Log(log, 2, "Launch canceled. \"" + in.assetPath + "\" could not be found.");
        return false;
    }
    if (launchCommand.empty())
    {
        Log(log, 2, "Launch canceled. Launch command empty.");
        return false;
    }
    Log(log, 0, "Launching \"" + in.assetName + "\"");
    // Stops the held engine before the nodes are read, so it ends even when no node of the config
    // belongs to this machine.
    process.KillProcess(in.assetName, log);
    std::vector<NDisplayClusterNode> nodes;
    // The result is not tested: with no nodes in the list, the loop starts nothing and the
    // function still returns true.
    ReadNDisplayClusterNodes(in.configPath, nodes);
    // Several nodes on this machine would each start the same command; the process keeps one
    // group, so one start serves them all.
    for (const NDisplayClusterNode& node : nodes)
        if (node.host == in.machineAddress)
        {
            // The single blank after "start" is the leading blank that the split relies on. The
            // extra switch comes last and so becomes the final argument. A failed start shows only
            // in the log, not in the return value.
            process.ExecuteProcessCommand("start " + launchCommand + " -launchedwithvorexa", in.assetName, log);
            break;
        }
    return true;
}

bool EndLeftoverUnreal(const std::string& pidText, const std::vector<std::filesystem::path>& engineFiles,
                       const UnrealLogFn& log)
{
    // An empty text or -1 means that no process was reported, so this is the one refusal without a
    // log line.
    if (pidText.empty() || pidText == "-1") return false;
    // Nine digits are at most 999999999, which fits a 32-bit pid, so the conversion below cannot
    // overflow.
    if (pidText.size() > 9)
    {
        Log(log, 2, "Leftover Unreal process id \"" + pidText + "\" ignored");
        return false;
    }
    // Allowing only digits refuses signs and blanks, and also keeps slashes out of the /proc path
    // built from the same text.
    for (char c : pidText)
        if (!std::isdigit(static_cast<unsigned char>(c)))
        {
            Log(log, 2, "Leftover Unreal process id \"" + pidText + "\" ignored");
            return false;
        }
    const pid_t pid = static_cast<pid_t>(std::stol(pidText));
    // For kill, 0 would mean this program's whole process group; 1 is the system's init process.
    if (pid <= 1 || pid == ::getpid())
    {
        Log(log, 2, "Leftover Unreal process id \"" + pidText + "\" ignored");
        return false;
    }
    std::error_code ec;
    // The link names the file the process really runs, whatever its arguments claim. It cannot be
    // read once the process has ended, which is logged as no leftover.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/" + pidText + "/exe", ec);
    if (ec)
    {
        Log(log, 0, "No leftover Unreal process " + pidText);
        return false;
    }
    // The name test comes first; the listed files are compared only while nothing has matched.
    bool engine = IsUnrealEditorExecutable(exe);
    for (const std::filesystem::path& file : engineFiles)
    {
        if (engine || file.empty()) continue;
        // Resolves links and dot segments, since the /proc link holds a resolved path. With
        // /opt/ue pointing to /data/ue, a file listed under /opt/ue still matches a process
        // running from /data/ue.
        const std::filesystem::path canonical = std::filesystem::weakly_canonical(file, ec);
        engine = !ec && canonical == exe;
    }
    if (!engine)
    {
        Log(log, 2, "Process " + pidText + " (" + exe.string() + ") is not an Unreal program; left running");
        return false;
    }
    // Signals this one process, not its group, and does not wait for it: true means that the
    // signal was sent.
    if (::kill(pid, SIGKILL) != 0)
    {
        Log(log, 2, "Failed to end leftover Unreal process " + pidText);
        return false;
    }
    Log(log, 0, "Ended leftover Unreal process " + pidText);
    return true;
}
