// What the machine is made of (processor, graphics, RAM, drives), gathered once from /proc,
// /sys, the GL renderer and a bounded run of lsblk, and the command runner used for it.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

// Runs argv (no shell) and captures its standard output. True when the program started and
// ended by itself; a program still running after timeout is killed and gives false, what it
// printed so far still in output.
bool CaptureCommandOutput(std::string& output, const std::vector<std::string>& argv,
                          std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
// The same with standard error appended to the output, but false also for a program killed
// at its time limit (what it printed so far is still in output).
bool CaptureCommandOutputBounded(std::string& output, const std::vector<std::string>& argv,
                                 std::chrono::milliseconds timeout = std::chrono::milliseconds(1000));

enum SystemSummaryList : int
{
    SystemSummary_Processors = 0,
    SystemSummary_Gpus = 1,
    SystemSummary_Ram = 2,
    SystemSummary_DriveSizes = 3,
    SystemSummary_DriveNames = 4,
};

// Five lists of lines, by SystemSummaryList; drive sizes and names run in parallel.
using SystemSummaryLists = std::vector<std::vector<std::string>>;

struct SystemSummarySources
{
    std::filesystem::path procFolder = "/proc";
    std::filesystem::path sysFolder = "/sys";  // drives from sysFolder/block when the command gives none
    std::string glRenderer;  // GL_RENDERER of the main context, given by the start-up
    // Physical drives: "NAME MODEL SIZE" lines with the size in bytes (the device name keeps
    // a drive without a model readable). Bounded: a hung child is killed after driveTimeout
    // and the drives are read from sysFolder, whatever the child had printed.
    std::vector<std::string> driveCommand = {"lsblk", "-d", "-n", "-b", "-e", "7", "-o", "NAME,MODEL,SIZE"};
    std::chrono::milliseconds driveTimeout = std::chrono::milliseconds(2000);
};

// Gathers a fresh summary (no cache).
SystemSummaryLists BuildSystemSummary(const SystemSummarySources& sources);

// Sources for the first GetSystemSummary; the start-up calls it once the GL context exists.
// Ignored once the cache is filled.
void SetSystemSummarySources(const SystemSummarySources& sources);

// A copy of the process-wide summary, filled by the first call (any thread).
SystemSummaryLists GetSystemSummary();

struct SystemSummary;
// The same figures in the log header's form (the systemSummary hook of AppHooks).
SystemSummary ToLogHeaderSummary(const SystemSummaryLists& lists);

// Parsers of the individual sources, exposed for tests.
std::string RamSummaryLine(uint64_t totalBytes);  // whole GiB, truncated, + 1
void ParseDriveTable(const std::string& output, SystemSummaryLists& summary);
std::string ProcessorLine(const std::string& cpuinfoText, unsigned logicalProcessors);
// Physical drives under sysFolder/block (entries with a device link; loop, ram, zram and
// device-mapper entries skipped), sorted by name.
void ReadDrivesFromSys(const std::filesystem::path& sysFolder, SystemSummaryLists& summary);

// A string of the current GL context (GL_VENDOR, GL_RENDERER, GL_VERSION); empty without one.
std::string GlString(unsigned int name);
