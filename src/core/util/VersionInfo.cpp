#include "core/util/VersionInfo.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#ifndef VX_BUILD_VERSION
#define VX_BUILD_VERSION "4.5.2-0-g0000000"
#endif

namespace
{
std::vector<std::string> SplitAtDashes(std::string_view text)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true)
    {
        const std::size_t dash = text.find('-', start);
        if (dash == std::string_view::npos)
        {
            pieces.emplace_back(text.substr(start));
            return pieces;
        }
        pieces.emplace_back(text.substr(start, dash - start));
        start = dash + 1;
    }
}

// A decimal number at text[at...] (blanks and a sign before it allowed), held at the int range
// rather than wrapped round: a version text can come from the network. False when there is
// no number there; at moves past it.
bool SaturatingNumber(const std::string& text, std::size_t& at, int& value)
{
    const char* begin = text.c_str() + at;
    char* end = nullptr;
    errno = 0;
    const long long number = std::strtoll(begin, &end, 10);
    if (end == begin) return false;
    at += static_cast<std::size_t>(end - begin);
    if (errno == ERANGE || number > std::numeric_limits<int>::max()) value = number < 0 ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
    else if (number < std::numeric_limits<int>::min()) value = std::numeric_limits<int>::min();
    else value = static_cast<int>(number);
    return true;
}

// "%d.%d.%d": the numbers that match are read, the rest keep their value.
void ReadThreeNumbers(const std::string& text, int& major, int& minor, int& patch)
{
    std::size_t at = 0;
    if (!SaturatingNumber(text, at, major)) return;
    if (at >= text.size() || text[at] != '.' || !SaturatingNumber(text, ++at, minor)) return;
    if (at >= text.size() || text[at] != '.') return;
    SaturatingNumber(text, ++at, patch);
}

// The number at the start of an early-access piece after its two letters ("EA3" gives 3).
int EarlyAccessNumberOf(const std::string& piece)
{
    if (piece.size() <= 2) return 0;
    std::size_t at = 2;
    int number = 0;
    SaturatingNumber(piece, at, number);
    return number;
}

VersionInfo& ProgramRecord()
{
    static VersionInfo record = ParseVersionInfo(VX_BUILD_VERSION);
    return record;
}
}

void VersionInfo::Parse(std::string_view build)
{
    Build.append(build);
    const std::vector<std::string> pieces = SplitAtDashes(build);
    ReadThreeNumbers(pieces[0], Major, Minor, Patch);
    VersionText.append(pieces[0]);
    const bool early = build.find("EA") != std::string_view::npos;
    auto takeEarlyAccess = [this](const std::string& piece) {
        EarlyAccessNumber = EarlyAccessNumberOf(piece);
        if (EarlyAccessNumber < 0) EarlyAccessNumber = 0;
        EarlyAccessLabel.append("Early Access " + std::to_string(EarlyAccessNumber));
        IsEarlyAccess = true;
        VersionText.append("-" + piece);
    };
    if (pieces.size() < 3)
    {
        if (early && pieces.size() > 1) takeEarlyAccess(pieces[1]);
    }
    else
    {
        Commit.append(pieces[1]);
        if (!early)
        {
            BuildSuffix.append(pieces[1] + "-" + pieces[2]);
        }
        else
        {
            takeEarlyAccess(pieces[1]);
            BuildSuffix.append(pieces[2] + "-" + (pieces.size() > 3 ? pieces[3] : std::string()));
        }
    }
    if (Major < 0) Major = 0;
    if (Minor < 0) Minor = 0;
    if (Patch < 0) Patch = 0;
}

VersionInfo ParseVersionInfo(std::string_view build)
{
    VersionInfo version;
    version.Parse(build);
    return version;
}

bool IsSameRelease(const VersionInfo& l, const VersionInfo& o)
{
    return l.Major == o.Major && l.Minor == o.Minor && l.Patch == o.Patch && l.EarlyAccessNumber == o.EarlyAccessNumber;
}

bool IsNewerRelease(const VersionInfo& l, const VersionInfo& o)
{
    if (l.Major != o.Major) return l.Major > o.Major;
    if (l.Minor != o.Minor) return l.Minor > o.Minor;
    if (l.Patch != o.Patch) return l.Patch > o.Patch;
    if (!l.IsEarlyAccess || o.IsEarlyAccess) return l.EarlyAccessNumber > o.EarlyAccessNumber;
    return false;
}

std::string BuildTagText(const VersionInfo& version)
{
    const std::size_t dash = version.Build.find('-');
    return dash == std::string::npos ? std::string() : version.Build.substr(dash + 1);
}

const char* ProgramBuildText() { return VX_BUILD_VERSION; }
const VersionInfo& ProgramVersion() { return ProgramRecord(); }
void SetProgramVersion(std::string_view build) { ProgramRecord() = ParseVersionInfo(build); }
