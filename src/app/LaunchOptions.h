// Command-line options and the options.ini file beside the executable: one parser for both,
// filling the launch record the start-up and later steps read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// What the launch options set. The application keeps one of these; the start-up reads it.
struct LaunchOptions
{
    // Members of the application object.
    int windowX = -32768;
    int windowY = -32768;
    int windowWidth = -32768;
    int windowHeight = -32768;
    std::string macroFile;
    std::string testRunFile;
    std::string projectFile;
    std::string networkInterfaceName;
    int networkInterfaceIndex = -1;
    bool secondary = false;
    bool cluster = false;

    // Process-wide switches.
    bool remoteSupport = false;
    bool earlyAccess = false;
    bool okulDebug = false;
    bool qaMenu = false;
    bool legacyMode = false;
    bool asioAudio = false;
    bool notchPreload = true;
    bool crashReporter = true;
    bool clearCacheRequest = false;
    bool mostRecentRequest = false;
    bool transferFolderRequest = false;
    uint32_t omittedDeviceFamilies = 0;
    float uiScale = 1.0f;  // set from the "DPIScale" preference before the parser runs
    int frontPanelModel = 1;

    // Linux build only: offscreen run, run-loop end after N frames, last frames as PNG.
    bool headless = false;
    int frameLimit = -1;  // -1: no limit
    std::string screenshotFolder;
    // The frame budget written to the log once a second ("-LogFrameBudget", meant for the
    // launch arguments of options.ini).
    bool logFrameBudget = false;
    // "-LogOutputPictures": each output window logs, per frame it shows, the frame its picture
    // was rendered in and a row of sample colours read back from it.
    bool logOutputPictures = false;
    // "-FrameMark <file>": each main-window frame rewrites the file with its number, clock and
    // the input taken in, for tools that drive the program.
    std::string frameMarkFile;

    // Plain argument pairs for node programs ("Get launch argument"); appended by every parse.
    std::vector<std::pair<std::string, std::string>> launchParameters;
};

// Applies every option of the list in order. False, doing nothing, for an empty list.
bool ParseLaunchArguments(LaunchOptions& options, const std::vector<std::string>& arguments);

// argv[1] .. argv[argc - 1] as texts, for ParseLaunchArguments.
std::vector<std::string> CommandLineArguments(int argc, const char* const* argv);

// Hands the switches that other libraries keep to them (remote-support mode for LogDebug).
void ApplyProcessSwitches(const LaunchOptions& options);

// Splits at every single blank (two blanks in a row give an empty part).
std::vector<std::string> SplitAtBlanks(const std::string& text);

// Value of the first launch parameter whose key matches exactly, or an empty text.
std::string FindLaunchParameter(const LaunchOptions& options, const std::string& key);

// Writes the default options.ini (two empty members). Failures are logged under "Filesystem".
bool WriteDefaultOptionsFile(const std::filesystem::path& path);

// Reads folder/options.ini: its "launch arguments" go through ParseLaunchArguments after the
// command line's; returns the ids of its "project flags". A missing, empty or malformed file
// gives defaults and a log line; a malformed file that held data is kept as options.ini.bak
// (.bak2 ... when older copies exist) before the default is written.
std::vector<int32_t> ReadOptionsFile(LaunchOptions& options, const std::filesystem::path& folder);
