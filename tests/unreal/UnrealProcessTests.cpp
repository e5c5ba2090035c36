// The Unreal launch command, the start of the tests' engine program through it (its recorded
// argument vector), the stop that leaves no process behind, and the end of a leftover
// instance, which never touches a process that is not an Unreal program.
#include "unreal/UnrealProcess.h"

#include "platform/ProcessLauncher.h"
#include "support/StepUntil.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <sstream>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// Reads in binary mode to the end. A path that cannot be opened gives an empty string and no
// error, which the process checks below rely on: a process can vanish between the listing of /proc
// and the read of its stat.
std::string FileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Splits at line feeds. A line feed at the very end adds no empty entry, so "a\nb\n" gives {"a",
// "b"}.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    std::stringstream s(text);
    for (std::string line; std::getline(s, line);) out.push_back(line);
    return out;
}

// The config of one node on this machine, whose name has a blank.
void WriteOneNodeConfig(const std::filesystem::path& path, const std::string& host)
{
    // The stream is a temporary, so the file is flushed and closed when the statement ends and a
    // reader can open it right after. The host goes into the JSON as it is and must hold no quote
    // or backslash.
    std::ofstream(path) << R"({"nDisplay": {"cluster": {"nodes": {"Render 1": {"host": ")" << host
                        << R"(", "sound": true}, "Other": {"host": "10.9.9.9"}}}}})";
}

// True while some process of the group is alive (zombies, which hold nothing, do not count).
bool GroupHasLiveProcess(pid_t group)
{
    // Looks at each process in /proc and compares its group number, the third value after the
    // program name in stat.
    for (const auto& entry : std::filesystem::directory_iterator("/proc"))
    {
        const std::string name = entry.path().filename().string();
        // Process folders have names made of digits alone; entries such as "self" or "meminfo" are
        // passed over.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = FileText(entry.path() / "stat");
        // The program name stands in parentheses and may itself hold blanks and parentheses, so
        // the fields are counted from the last ")". In "12 (a) b) S 1 12" the text after it is "S
        // 1 12": state, parent, group.
        const size_t close = stat.rfind(')');
        // The empty text of a process that ended since the listing is dropped here.
        if (close == std::string::npos) continue;
        std::istringstream fields(stat.substr(close + 2));
        char state = 0;
        long ppid = 0, pgrp = 0;
        fields >> state >> ppid >> pgrp;
        if (pgrp == group && state != 'Z' && state != 'X') return true;
    }
    return false;
}

// Reads just the state letter, two characters after the last ")". A process that is gone has an
// empty stat and counts as not alive, as does a zombie that its parent has yet to collect.
bool ProcessAlive(pid_t pid)
{
    const std::string stat = FileText("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return close != std::string::npos && stat.size() > close + 2 && stat[close + 2] != 'Z';
}

// A folder with the engine program under the given name, a project file and a config.
struct LaunchStage
{
    vxtest::TempFolder folder;
    UnrealLaunchInputs in;
    std::vector<std::string> log;
    // Holds a pointer to this stage, so the function must not be called after the stage is gone.
    // The level is dropped and only the text is kept.
    UnrealLogFn logFn = [this](int, const std::string& t) { log.push_back(t); };

    explicit LaunchStage(const std::string& programName = "UnrealEditor")
    {
        const std::filesystem::path program = folder / "engine" / programName;
        std::filesystem::create_directories(program.parent_path());
        // A real copy and not a symbolic link: /proc/<pid>/exe then shows this file name, which
        // the leftover test compares with "UnrealEditor".
        std::filesystem::copy_file(VX_TEST_UNREAL_ENGINE, program);
        std::ofstream(folder / "Show.uproject") << "{}";
        // The host equals machineAddress below, and that is what makes "Render 1" this machine's
        // node. With another host the command cannot be generated, as the "elsewhere" case shows.
        WriteOneNodeConfig(folder / "show.ndisplay", "127.0.0.1");
        in.engine = 3;
        in.editorPath = program.string();
        in.assetPath = (folder / "Show.uproject").string();
        in.assetName = "Show";
        in.machineName = "Render 1";
        in.machineAddress = "127.0.0.1";
        in.configPath = (folder / "show.ndisplay").string();
    }
    // Matches a whole line exactly; neither its place nor its count matters.
    bool Logged(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }
};

// Sets a variable for the length of a scope, so it must be made before the process that is to
// inherit it is started. The end removes the variable and does not bring back a value it had
// before.
struct ScopedEnv
{
    std::string name;
    ScopedEnv(const char* n, const std::string& value) : name(n) { setenv(n, value.c_str(), 1); }
    ~ScopedEnv() { unsetenv(name.c_str()); }
};
}  // namespace

// The text is compared whole, so order, blanks, quotes and the spelling of each switch all count.
// It begins with a blank because it is put behind the quoted paths.
TEST(UnrealLaunchCommand, EverySwitchOfEachEngineInItsOrder)
{
    UnrealLaunchInputs in;
    in.machineName = "Render 1";
    in.configPath = "C:/show/a.ndisplay";
    in.useAllCores = in.noTextureStreaming = in.renderOffscreen = in.outputLogs = in.enableMGpu = true;
    // The node carries two names. The one with a blank matches the machine name, while the one
    // with an underscore is what appears, without quotes, in -dc_node, Log and
    // -CONCERTDISPLAYNAME.
    NDisplayClusterNode node{"Render 1", "Render_1", "127.0.0.1", true};

    in.engine = 0;
    EXPECT_EQ(AppendLaunchArguments(in, node),
              " -game -nosplash -notexturestreaming -useallavailablecores -vornetMachine=\"Render 1\""
              " -renderoffscreen -maxgpucount=2 -dc_cluster -dc_cfg=\"C:/show/a.ndisplay\" -dx12 -dc_dev_mono"
              " -dc_node=Render_1 Log=Render_1.log -UDPMESSAGING_TRANSPORT_MULTICAST=\"230.0.0.1:6666\""
              " -CONCERTRETRYAUTOCONNECTONERROR -CONCERTAUTOCONNECT -CONCERTDISPLAYNAME=Render_1 -CONCERTISHEADLESS");

    // The switches set above stay on, yet this engine's line has no -notexturestreaming or
    // -useallavailablecores, and it writes -MaxGPUCount in another case and place.
    in.engine = 2;
    in.arguments = "-abc";
    in.consoleCommands = "stat fps";
    in.renderApi = 1;
    in.communicationType = 2;
    in.udpAddress = "10.0.0.7";
    in.udpPort = 7777;
    EXPECT_EQ(AppendLaunchArguments(in, node),
              " -game -messaging -dc_cluster -nosplash -fixedseed -NoVerifyGC -noxrstereo -xrtrackingonly"
              " -RemoteControlIsHeadless -abc -vornetMachine=\"Render 1\" -MaxGPUCount=2"
              " -dc_cfg=\"C:/show/a.ndisplay\" -renderoffscreen -dx11 -dc_dev_mono -dc_node=Render_1"
              " Log=Render_1.log"
              " -ini:Engine:[/Script/Engine.Engine]:GameEngine=/Script/DisplayCluster.DisplayClusterGameEngine,"
              "[/Script/Engine.RendererSettings]:nDisplay.render.texturesharing=1,"
              "[/Script/Engine.Engine]:GameViewportClientClassName=/Script/DisplayCluster.DisplayClusterViewportClient,"
              "[/Script/Engine.UserInterfaceSettings]:bAllowHighDPIInGameMode=True -unattended -handleensurepercent=0"
              " -UDPMESSAGING_TRANSPORT_STATIC=\"10.0.0.7:7777\" -ExecCmds=\"stat fps\" -fullscreen"
              " -CONCERTRETRYAUTOCONNECTONERROR -CONCERTAUTOCONNECT -CONCERTSERVER=\"nDisplaySample_MU_Server\""
              " -CONCERTSESSION=\"MU_Session\" -CONCERTDISPLAYNAME=Render_1"
              " -CONCERTISHEADLESS -DPCVars=\"p.Chaos.Solver.Deterministic=1\"");
}

TEST(UnrealLaunchCommand, EditorAndPackagedCommandsForThisMachinesNode)
{
    LaunchStage stage;
    std::string command;
    ASSERT_TRUE(GenerateLaunchCommand(stage.in, command, stage.logFn));
    // rfind with position 0 tries only the start of the text, so a result of 0 means "begins
    // with". The order is editor, project, then the arguments.
    EXPECT_EQ(command.rfind("\"" + stage.in.editorPath + "\" \"" + stage.in.assetPath + "\" -game", 0), 0u);
    EXPECT_NE(command.find(" -dc_node=Render_1"), std::string::npos);
    EXPECT_TRUE(stage.Logged("Launch command generated"));

    // A packaged game is started as it is, whatever the editor path says.
    std::filesystem::copy_file(VX_TEST_UNREAL_ENGINE, stage.folder / "Game.exe");
    stage.in.assetPath = (stage.folder / "Game.exe").string();
    stage.in.editorPath = "/nowhere/notepad";
    ASSERT_TRUE(GenerateLaunchCommand(stage.in, command, stage.logFn));
    EXPECT_EQ(command.rfind("\"" + stage.in.assetPath + "\" -game", 0), 0u);
}

TEST(UnrealLaunchCommand, EachFailureIsOneLine)
{
    LaunchStage stage;
    // The capitals matter: "Game.exe" is started as a packaged game in the test above, while this
    // name is refused although the file exists.
    std::filesystem::copy_file(VX_TEST_UNREAL_ENGINE, stage.folder / "Game.EXE");
    // The file exists but its JSON is cut off, so it gets past the existence check and fails in
    // the parser.
    std::ofstream(stage.folder / "bad.ndisplay") << "{";
    WriteOneNodeConfig(stage.folder / "elsewhere.ndisplay", "10.1.1.1");
    const std::string folder = stage.folder.Path().string();
    const struct
    {
        // Changes a single input of a stage that otherwise works, so the failure can come from
        // that input alone.
        std::function<void(UnrealLaunchInputs&)> change;
        // The lines expected in this order. A wrong editor name gives two, the reason and then the
        // result.
        std::vector<std::string> lines;
    } cases[] = {
        {[&](UnrealLaunchInputs& i) { i.configPath = folder + "/none.ndisplay"; }, {"Config file does not exist"}},
        {[&](UnrealLaunchInputs& i) { i.assetPath.clear(); }, {"UE project not set"}},
        {[&](UnrealLaunchInputs& i) { i.assetPath = folder + "/Gone.uproject"; },
         {"Project \"" + folder + "/Gone.uproject\" does not exist"}},
        {[&](UnrealLaunchInputs& i) { i.configPath = folder + "/bad.ndisplay"; }, {"Could not parse config file"}},
        {[&](UnrealLaunchInputs& i) { i.configPath = folder + "/elsewhere.ndisplay"; },
         {"Could not find root node inside config file"}},
        {[&](UnrealLaunchInputs& i) { i.assetPath = folder + "/Game.EXE"; }, {"Failed to generate launch command"}},
        {[&](UnrealLaunchInputs& i) { i.editorPath = folder + "/engine/Editor"; },
         {"Invalid Unreal Editor path", "Failed to generate launch command"}},
    };
    for (const auto& c : cases)
    {
        UnrealLaunchInputs in = stage.in;
        c.change(in);
        std::vector<std::string> lines;
        std::string command = "kept";
        EXPECT_FALSE(GenerateLaunchCommand(in, command, [&](int, const std::string& t) { lines.push_back(t); }));
        EXPECT_EQ(lines, c.lines);
    }
    // UE4's editor name is taken for any engine choice.
    UnrealLaunchInputs in = stage.in;
    std::filesystem::copy_file(VX_TEST_UNREAL_ENGINE, stage.folder / "engine" / "UE4Editor.exe");
    in.editorPath = (stage.folder / "engine" / "UE4Editor.exe").string();
    std::string command;
    // A null log function is accepted.
    EXPECT_TRUE(GenerateLaunchCommand(in, command, nullptr));
}

TEST(UnrealLaunchCommand, SplittingTheCommand)
{
    std::string exe, line;
    // The first quoted text becomes the program without its quotes. The line keeps the whole
    // command, with just the leading blank cut, so that the program is also the first argument.
    ASSERT_TRUE(SplitLaunchCommand(" \"/a b/UnrealEditor\" \"/p/x.uproject\" -dc_cfg=\"/c d/e\" -x", exe, line));
    EXPECT_EQ(exe, "/a b/UnrealEditor");
    EXPECT_EQ(line, "\"/a b/UnrealEditor\" \"/p/x.uproject\" -dc_cfg=\"/c d/e\" -x");
    // Quotes are taken away but hold their blanks together, even in the middle of a word:
    // -dc_cfg="/c d/e" is one argument.
    EXPECT_EQ(SplitCommandLine(line),
              (std::vector<std::string>{"/a b/UnrealEditor", "/p/x.uproject", "-dc_cfg=/c d/e", "-x"}));
    // The text is a  "" \"q\" with blanks at its end. Several blanks separate like one, an empty
    // pair of quotes is an empty argument, a backslash keeps a quote as a character, and the
    // blanks at the end add nothing.
    EXPECT_EQ(SplitCommandLine("a  \"\" \\\"q\\\"  "), (std::vector<std::string>{"a", "", "\"q\""}));
    EXPECT_FALSE(SplitLaunchCommand(" \"/only/one/quote", exe, line));
    EXPECT_FALSE(SplitLaunchCommand(" no quotes", exe, line));

    // The same refusal seen through StartProcess: it is logged after the opening line and leaves
    // no job.
    UnrealProcess process;
    std::vector<std::string> lines;
    EXPECT_FALSE(process.StartProcess(" \"/no/second/quote", [&](int, const std::string& t) { lines.push_back(t); }));
    EXPECT_EQ(lines, (std::vector<std::string>{"Creating process...", "Error parsing command.Canceling..."}));
    EXPECT_FALSE(process.HasJob());
}

TEST(UnrealLaunch, TheEngineGetsTheCommandAndAStopLeavesNoProcess)
{
    LaunchStage stage;
    const std::filesystem::path record = stage.folder / "argv.txt";
    ScopedEnv recordEnv("VX_TEST_ENGINE_RECORD", record.string());
    ScopedEnv childEnv("VX_TEST_ENGINE_CHILD", "1");
    // The blank inside quotes has to survive both the building of the command and its splitting
    // into arguments.
    stage.in.arguments = "-custom=\"two words\"";
    std::string command;
    ASSERT_TRUE(GenerateLaunchCommand(stage.in, command, stage.logFn));

    UnrealProcess process;
    ASSERT_TRUE(LaunchUnreal(process, stage.in, command, stage.logFn));
    ASSERT_TRUE(process.HasJob());
    // Kept because the stop drops the job. It also serves as the number of the engine's process
    // group in the checks below.
    const pid_t pid = process.Pid();
    // The launch returns without waiting for the engine to write its record, so the test polls for
    // the file.
    ASSERT_TRUE(vxtest::StepUntil([&] { return std::filesystem::exists(record); }, [] { usleep(2000); }));

    // The launch adds one last switch to the command. The expectation is built with
    // SplitCommandLine itself, so the checks of the first, the custom and the last argument
    // compare with fixed values as well.
    std::vector<std::string> expected = SplitCommandLine(command + " -launchedwithvorexa");
    EXPECT_EQ(Lines(FileText(record)), expected);
    EXPECT_EQ(expected.front(), stage.in.editorPath);
    EXPECT_NE(std::find(expected.begin(), expected.end(), "-custom=two words"), expected.end());
    EXPECT_EQ(expected.back(), "-launchedwithvorexa");
    EXPECT_TRUE(stage.Logged("Launching \"Show\""));
    EXPECT_TRUE(stage.Logged("Application launched"));

    // The engine's own child runs in the same group and goes with it.
    ASSERT_TRUE(vxtest::StepUntil(
        [&] {
            // Counts the live members of the engine's group: two are the engine and its child.
            // Without this wait the stop could come before the child exists, and the group check
            // after it would prove nothing about children.
            int members = 0;
            for (const auto& e : std::filesystem::directory_iterator("/proc"))
            {
                const std::string stat = FileText(e.path() / "stat");
                const size_t close = stat.rfind(')');
                // There is no filter for digits here; entries without a readable stat end at this
                // line.
                if (close == std::string::npos) continue;
                std::istringstream f(stat.substr(close + 2));
                char state = 0;
                long ppid = 0, pgrp = 0;
                f >> state >> ppid >> pgrp;
                members += pgrp == pid && state != 'Z' ? 1 : 0;
            }
            return members >= 2;
        },
        [] { usleep(2000); }));

    // Cleared so that the exact comparison below sees only the lines of the stop.
    stage.log.clear();
    process.KillProcess("Show", stage.logFn);
    EXPECT_FALSE(process.HasJob());
    EXPECT_EQ(stage.log, (std::vector<std::string>{"Stopping \"Show\"", "Killing process ...", "Process killed"}));
    // Polled, since a child that was signalled may need a moment to end.
    EXPECT_TRUE(vxtest::StepUntil([&] { return !GroupHasLiveProcess(pid); }, [] { usleep(2000); }));
    // A second stop has nothing to do.
    stage.log.clear();
    process.KillProcess("Show", stage.logFn);
    // Without a job not even the "Stopping" line is written.
    EXPECT_TRUE(stage.log.empty());
}

TEST(UnrealLaunch, LaunchRefusalsStartNothing)
{
    LaunchStage stage;
    const struct
    {
        // May change the inputs or the command, as the last case does by emptying the command.
        std::function<void(UnrealLaunchInputs&, std::string&)> change;
        std::string line;
    } cases[] = {
        {[](UnrealLaunchInputs& i, std::string&) { i.configPath += ".gone"; },
         "Launch canceled. Config file could not be found."},
        {[](UnrealLaunchInputs& i, std::string&) { i.assetPath.clear(); }, "Launch canceled. UE project not set."},
        {[](UnrealLaunchInputs& i, std::string&) { i.assetPath += ".gone"; },
         "Launch canceled. \"" + stage.in.assetPath + ".gone\" could not be found."},
        {[](UnrealLaunchInputs&, std::string& c) { c.clear(); }, "Launch canceled. Launch command empty."},
    };
    for (const auto& c : cases)
    {
        UnrealLaunchInputs in = stage.in;
        // A command that could be started, so that only the changed item can be the cause of the
        // refusal.
        std::string command = " \"" + stage.in.editorPath + "\"";
        c.change(in, command);
        UnrealProcess process;
        std::vector<std::string> lines;
        EXPECT_FALSE(LaunchUnreal(process, in, command, [&](int, const std::string& t) { lines.push_back(t); }));
        // One line alone also shows that the refusal comes before "Creating process..." is logged.
        EXPECT_EQ(lines, std::vector<std::string>{c.line});
        EXPECT_FALSE(process.HasJob());
    }
    // No node for this machine: nothing starts, and that is no failure.
    UnrealLaunchInputs in = stage.in;
    in.machineAddress = "10.4.4.4";
    UnrealProcess process;
    // True does not mean that an engine runs; a caller has to ask HasJob for that.
    EXPECT_TRUE(LaunchUnreal(process, in, "\"" + in.editorPath + "\"", nullptr));
    EXPECT_FALSE(process.HasJob());
}

TEST(UnrealLaunch, ALeftoverIsEndedOnlyWhenItIsAnUnrealProgram)
{
    LaunchStage stage;
    // A foreign program reported by whoever wrote the block: left running.
    const pid_t foreign = vxplatform::ProcessLauncher::StartOwned("/bin/sleep", {"sleep", "60"});
    ASSERT_GT(foreign, 0);
    // The tests' engine under an editor's name, and under another name that the preferences list.
    const pid_t editor = vxplatform::ProcessLauncher::StartOwned(stage.in.editorPath, {stage.in.editorPath});
    const std::filesystem::path listed = stage.folder / "engine" / "MyGame";
    std::filesystem::copy_file(VX_TEST_UNREAL_ENGINE, listed);
    const pid_t game = vxplatform::ProcessLauncher::StartOwned(listed.string(), {listed.string()});
    ASSERT_GT(editor, 0);
    ASSERT_GT(game, 0);
    // Both must have exec'd before their executable can be checked.
    ASSERT_TRUE(vxtest::StepUntil(
        [&] {
            // With the error code a link that cannot be read gives an empty path and so another
            // try, where the other overload would throw.
            std::error_code ec;
            return std::filesystem::read_symlink("/proc/" + std::to_string(game) + "/exe", ec) == listed &&
                   std::filesystem::read_symlink("/proc/" + std::to_string(editor) + "/exe", ec).filename() ==
                       "UnrealEditor";
        },
        [] { usleep(2000); }));

    // Only "MyGame" is listed. The editor is not, so its end rests on its own program name.
    const std::vector<std::filesystem::path> engines = {listed};
    const struct
    {
        // The texts cover a process that is no Unreal program, the test itself, pid 1, a negative
        // number, trailing letters, a leading blank and a number too large for a pid. The one with
        // the blank comes before the plain editor pid, while the editor still runs, so its refusal
        // is due to the blank.
        std::string pidText;
        bool ended;
    } cases[] = {{std::to_string(foreign), false},
                 {std::to_string(getpid()), false},
                 {"1", false},
                 {"-1", false},
                 {"12ab", false},
                 {" " + std::to_string(editor), false},
                 {"99999999999999", false},
                 {std::to_string(editor), true},
                 {std::to_string(game), true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pidText);
        EXPECT_EQ(EndLeftoverUnreal(c.pidText, engines, nullptr), c.ended);
    }
    // A zombie counts as ended here, so this does not depend on whether the two have been
    // collected yet.
    EXPECT_TRUE(vxtest::StepUntil([&] { return !ProcessAlive(editor) && !ProcessAlive(game); }, [] { usleep(2000); }));
    EXPECT_TRUE(ProcessAlive(foreign));
    EXPECT_TRUE(ProcessAlive(getpid()));
    // The sleep is still running and has to be stopped here; the other two are children of this
    // process as well and go through the same call.
    for (pid_t pid : {foreign, editor, game}) vxplatform::ProcessLauncher::StopOwned(pid, std::chrono::seconds(5));
}

TEST(UnrealLaunch, OverlongCommandsAreRefusedWhole)
{
    const struct
    {
        // The length sits in a different place each time: a program path of 1101 characters, then
        // 2100 characters of arguments behind a short program that exists.
        std::string command;
    } cases[] = {{" \"/" + std::string(1100, 'e') + "\" -x"}, {" \"/bin/true\" " + std::string(2100, 'a')}};
    for (const auto& c : cases)
    {
        UnrealProcess process;
        std::vector<std::string> lines;
        EXPECT_FALSE(process.StartProcess(c.command, [&](int, const std::string& t) { lines.push_back(t); }));
        EXPECT_FALSE(process.HasJob());
        // Must hold before back() is called, which is undefined on an empty vector.
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "Failed to launch application: the command is too long");
    }
    // A missing program is a failure line too, and leaves no job.
    UnrealProcess process;
    std::vector<std::string> lines;
    EXPECT_FALSE(process.StartProcess(" \"/no/such/engine\" -game", [&](int, const std::string& t) { lines.push_back(t); }));
    EXPECT_FALSE(process.HasJob());
    ASSERT_FALSE(lines.empty());
    // Only the beginning is compared, because the rest is the reason for the failure.
    EXPECT_EQ(lines.back().rfind("Failed to launch application: ", 0), 0u);
}

TEST(UnrealLaunch, ASecondLaunchStopsTheFirstEngine)
{
    LaunchStage stage;
    std::string command;
    ASSERT_TRUE(GenerateLaunchCommand(stage.in, command, nullptr));
    UnrealProcess process;
    ASSERT_TRUE(LaunchUnreal(process, stage.in, command, nullptr));
    const pid_t first = process.Pid();
    stage.log.clear();
    ASSERT_TRUE(LaunchUnreal(process, stage.in, command, stage.logFn));
    EXPECT_NE(process.Pid(), first);
    // Checked once and without polling: the first engine must be gone by the time the second
    // launch returns.
    EXPECT_FALSE(GroupHasLiveProcess(first));
    // The stop of the first comes before the start of the second.
    const auto stopped = std::find(stage.log.begin(), stage.log.end(), "Process killed");
    const auto started = std::find(stage.log.begin(), stage.log.end(), "Application launched");
    // A missing "Process killed" puts the first iterator at the end, and this check fails. A
    // missing "Application launched" would pass it, which is why the end is tested separately
    // below.
    EXPECT_LT(stopped, started);
    EXPECT_NE(started, stage.log.end());
    // Ends the second engine, which would otherwise still be running after the test.
    process.KillProcess("", nullptr);
    EXPECT_FALSE(process.HasJob());
}

// An engine that ignores the polite signal still ends with a stop, and the stop collects it:
// no process, and no zombie holding its pid, is left behind.
TEST(UnrealLaunch, AStopCollectsAnEngineThatIgnoresTermination)
{
    std::vector<std::string> log;
    const UnrealLogFn logFn = [&](int, const std::string& t) { log.push_back(t); };
    UnrealProcess process;
    vxtest::TempFolder folder;
    const std::filesystem::path ready = folder / "ignoring";
    // The double quotes make the script one argument. In it the empty trap ignores the three
    // signals, and only then is the marker file made, so its existence proves the trap is set. The
    // path stands in the script without quotes and must hold no blanks.
    ASSERT_TRUE(process.StartProcess(" \"/bin/sh\" -c \"trap '' TERM HUP INT; : > " + ready.string() +
                                         "; while :; do sleep 1; done\"",
                                     logFn));
    const pid_t pid = process.Pid();
    ASSERT_GT(pid, 0);
    // Its trap is set before the stop comes.
    ASSERT_TRUE(vxtest::StepUntil([&] { return std::filesystem::exists(ready); }, [] { usleep(2000); }));
    ::kill(pid, SIGTERM);
    // Gives the signal time to take effect; still being alive after it means that it was ignored.
    usleep(20000);
    ASSERT_TRUE(ProcessAlive(pid)) << "the engine's stand-in did not ignore SIGTERM";
    log.clear();
    process.KillProcess("Show", logFn);
    EXPECT_FALSE(process.HasJob());
    // The forced end logs the same three lines as a stop that the engine obeys.
    EXPECT_EQ(log, (std::vector<std::string>{"Stopping \"Show\"", "Killing process ...", "Process killed"}));
    int status = 0;
    errno = 0;
    // With WNOHANG, 0 would mean that the engine still runs and its pid that this call had to
    // collect it. Only -1 with ECHILD says that it is no longer a child to wait for; errno is
    // cleared first so that an old value cannot pass.
    EXPECT_EQ(::waitpid(pid, &status, WNOHANG), -1) << "the stopped engine was left to be collected";
    EXPECT_EQ(errno, ECHILD);
    EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(pid))) << "a zombie holds the engine's pid";
}

// An engine whose stop is not over within the second stays held: it is collected once it has
// ended, by the next stop or start, and leaves no zombie behind. Here a debugger holds the
// engine: an engine it traces that was ended is the debugger's to collect first, so the stop's
// wait runs out until the debugger lets go of it.
static pid_t HoldUnderTracer(pid_t engine)
{
    // The pipe carries one byte from the tracer, telling whether it got hold of the engine, so the
    // function returns a pid only once the trace is in place.
    int ready[2] = {-1, -1};
    if (::pipe(ready) != 0) return -1;
    const pid_t tracer = ::fork();
    if (tracer == 0)
    {
        // PTRACE_SEIZE attaches without stopping the engine. The system may refuse it, as the
        // engine is no descendant of the tracer; the byte is then 0 and the caller gets -1.
        const char seized = ::ptrace(PTRACE_SEIZE, engine, nullptr, nullptr) == 0 ? 1 : 0;
        (void)!::write(ready[1], &seized, 1);
        // The forked copy must never return into the test, or the rest of it would run twice. It
        // stays here until it is killed.
        for (;;) ::pause();
    }
    ::close(ready[1]);
    // The parent has closed its own write end, so a tracer that dies early makes the read return 0
    // and not block forever.
    char seized = 0;
    const bool held = tracer > 0 && ::read(ready[0], &seized, 1) == 1 && seized == 1;
    ::close(ready[0]);
    // A failed fork leaves tracer at -1 and must not get here, since kill with -1 signals every
    // process it may reach.
    if (tracer > 0 && !held)
    {
        ::kill(tracer, SIGKILL);
        ::waitpid(tracer, nullptr, 0);
    }
    // The caller has to kill the tracer and wait for it.
    return held ? tracer : -1;
}

TEST(UnrealLaunch, AnEngineThatOutlivesItsStopIsCollectedLater)
{
    std::vector<std::string> log;
    const UnrealLogFn logFn = [&](int, const std::string& t) { log.push_back(t); };
    struct Case
    {
        const char* name;
        bool startAgain;  // the later call is a start (else a second stop)
    };
    for (const Case& c : {Case{"a second stop", false}, Case{"a start", true}})
    {
        SCOPED_TRACE(c.name);
        UnrealProcess process;
        ASSERT_TRUE(process.StartProcess(" \"/bin/sleep\" 60", logFn));
        const pid_t pid = process.Pid();
        ASSERT_GT(pid, 0);
        const pid_t tracer = HoldUnderTracer(pid);
        ASSERT_GT(tracer, 0) << "the engine could not be traced";
        log.clear();
        process.KillProcess("Show", logFn);
        // The wait of the stop runs out because the engine's end goes to the tracer first, so the
        // last line reports a failure.
        EXPECT_EQ(log, (std::vector<std::string>{"Stopping \"Show\"", "Killing process ...", "Failed to kill process"}));
        EXPECT_TRUE(std::filesystem::exists("/proc/" + std::to_string(pid))) << "the engine did not outlive its stop";
        // The debugger lets go; wait for the engine's end to reach its parent without collecting it.
        ::kill(tracer, SIGKILL);
        // Once the tracer has ended, the engine is no longer traced and its end can be reported to
        // this process.
        ASSERT_EQ(::waitpid(tracer, nullptr, 0), tracer);
        siginfo_t info{};
        // WNOWAIT leaves the engine as a zombie, so the collecting is left to the call below.
        // Without this wait that call could come before there is anything to collect.
        ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
        if (c.startAgain)
            ASSERT_TRUE(process.StartProcess(" \"/bin/sleep\" 60", logFn));
        else
            process.KillProcess("Show", logFn);
        EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(pid))) << "a zombie holds the engine's pid";
        // Ends the new engine of the start case; a further stop does no harm in the other.
        process.KillProcess("", nullptr);
        EXPECT_FALSE(process.HasJob());
    }
}
