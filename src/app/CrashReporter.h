// The crash reporter: a fatal signal or an uncaught exception leaves a zip of the log files and
// the project file in the project's "crashDumps" folder (the program-data "crashDumps" without a
// project), where the support package picks it up. Nothing is sent anywhere.
#pragma once

#include <filesystem>
#include <string>

// Creates the reporter once (installing the fatal handlers), then, at every call, refreshes
// the user texts a report carries from the preferences "FirstName", "LastName", "UserEmail".
void InitCrashReporter();
bool CrashReporterExists();
// Points the package at the current project's "crashDumps" folder and the current log and
// project files. Main thread. While no reporter exists it is only remembered (no folder is
// made, nothing armed); the reporter's first set-up arms it.
void UpdateCrashDumpZipPath();

// "<folder>/crash_<log stamp>.zip": the stamp is the log file's creation time, %Y%m%d_%H%M%S.
std::filesystem::path CrashDumpZipPath(const std::filesystem::path& crashDumps, const std::string& logStamp);
// "First Last" when both are given, else "your name"; the e-mail address, else "your email".
std::string CrashReportUserName(const std::string& firstName, const std::string& lastName);
std::string CrashReportUserEmail(const std::string& email);
// The text file the package carries about the program and its user.
std::string CrashReportText();
