// The one version record of the program: a version read from a build text in the form that
// "git describe" gives a tag (major.minor.patch, optionally an early-access piece, then the
// commit count and hash), the comparison of two releases, and the program's own record.
#pragma once

#include <string>
#include <string_view>

struct VersionInfo
{
    int Major = 0;              // never negative
    int Minor = 0;
    int Patch = 0;
    int EarlyAccessNumber = 0;  // 0 for a release
    std::string EarlyAccessLabel;  // "Early Access N", empty for a release
    std::string Commit;         // the second "-" piece, when there are at least three
    std::string BuildSuffix;    // the two pieces after the version and early-access pieces
    std::string Build;          // the whole build text
    std::string VersionText;    // the first piece, plus "-" and the early-access piece
    bool IsEarlyAccess = false; // the build text holds "EA"

    // Fills a freshly constructed record; the texts are appended to, so a record is parsed once.
    void Parse(std::string_view build);
};

// A fresh record parsed from the build text.
VersionInfo ParseVersionInfo(std::string_view build);

// Same major, minor, patch and early-access number.
bool IsSameRelease(const VersionInfo& latest, const VersionInfo& own);
// latest is newer than own: by major, minor, patch; with those equal, by the early-access
// number, unless latest is an early-access build and own a release (a release user is never
// offered an early-access build of the same number).
bool IsNewerRelease(const VersionInfo& latest, const VersionInfo& own);

// What follows the first "-" of the build text ("dev", "12-gabc1234"); empty without one.
std::string BuildTagText(const VersionInfo& version);

// The build text compiled into this program.
const char* ProgramBuildText();
// The program's own record: parsed from ProgramBuildText until SetProgramVersion replaces it
// (start-up, and tests that play another build).
const VersionInfo& ProgramVersion();
void SetProgramVersion(std::string_view build);
