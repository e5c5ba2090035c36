// The crash package: what a fatal signal leaves behind, a zip of the log and the project made
// by the 7-Zip program in a child process. Everything the signal handler needs (the archiver's
// path, its arguments, a descriptor for its output) is made beforehand, outside the handler;
// the handler itself only forks, execs and waits.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct CrashPackagePlan
{
    std::filesystem::path archiver;                // the archiver's full path ("7z")
    std::filesystem::path archive;                 // the zip to write
    std::vector<std::filesystem::path> files;      // what goes in (names only, no folders)
};

// Makes plan the package the next fatal signal writes, replacing the one before, and installs
// the fatal-signal handlers. An empty archiver, archive or file list disarms instead.
void ArmCrashPackage(const CrashPackagePlan& plan);
void DisarmCrashPackage();
bool CrashPackageArmed();
// The armed archive ("" when disarmed); for the log and for tests.
std::filesystem::path ArmedCrashArchive();
// The files the armed package takes (none when disarmed), as absolute paths.
std::vector<std::filesystem::path> ArmedCrashFiles();

// Async-signal-safe: runs the armed archiver in a child process and waits for it (bounded),
// at most once per process. Called by the fatal-signal handler before the signal is raised
// again.
void WriteCrashPackageFromSignal();

// The handlers of SIGSEGV, SIGABRT, SIGBUS, SIGFPE and SIGILL: the console's crash line, the
// crash package, then the signal's default action. Installed once; safe to call again.
void InstallFatalSignalHandlers();
