#include "remote_services/ReleaseCheck.h"

#include "core/util/LogMessage.h"
#include "core/util/WebLinks.h"
#include "platform/OutsideJson.h"

#include <rapidjson/document.h>

#include <cerrno>
#include <cstdlib>
#include <limits>

namespace
{
constexpr const char* kCategory = "Version";

// The number at the start of a piece of the service's text, as a version number: held at the
// int range (a number of any length is read without wrapping round), never negative, 0 for
// text that is no number.
int VersionNumber(const std::string& piece)
{
    errno = 0;
    const long long value = std::strtoll(piece.c_str(), nullptr, 10);
    if (value <= 0) return 0;
    if (errno == ERANGE || value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    return static_cast<int>(value);
}

// "1.2" fills the first two numbers and keeps the third.
void ReadDottedNumbers(const std::string& text, std::array<int, 3>& numbers)
{
    std::size_t start = 0;
    for (int i = 0; i < 3; ++i)
    {
        const std::size_t dot = text.find('.', start);
        numbers[i] = VersionNumber(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) return;
        start = dot + 1;
    }
}

void RegisterIfText(const rapidjson::Value& doc, const char* member, const char* link)
{
    auto it = doc.FindMember(member);
    if (it != doc.MemberEnd() && it->value.IsString()) RegisterWebLink(link, it->value.GetString());
}
}

void ApplyVersionAnswer(const std::string& answer, const VersionInfo& own, ReleaseCheckResults& r)
{
    rapidjson::Document doc;
    if (!vxplatform::ParseOutsideJson(doc, answer, kCategory, "The release check's answer") || !doc.IsObject()) return;
    auto latest = doc.FindMember("latestVersion");
    if (latest == doc.MemberEnd()) return;
    if (!latest->value.IsString())
    {
        LogMessage(kCategory, LogLevel_Error, "Couldn't parse Updates data.");
        return;
    }
    r.LatestReleaseText = latest->value.GetString();
    if (r.LatestReleaseText == r.SkippedRelease)
    {
        LogMessage(kCategory, LogLevel_Info, "This release (%s) has been marked to be skipped.", r.LatestReleaseText.c_str());
    }
    else
    {
        const VersionInfo l = ParseVersionInfo(r.LatestReleaseText);
        RegisterIfText(doc, "fileURL", "downloadURL");
        RegisterIfText(doc, "releaseNotes", "releaseNotes");
        auto summary = doc.FindMember("releaseSummary");
        if (summary != doc.MemberEnd() && summary->value.IsArray())
        {
            r.ReleaseSummary.clear();
            for (const auto& line : summary->value.GetArray())
                if (line.IsString()) r.ReleaseSummary.emplace_back(line.GetString());
        }
        auto match = doc.FindMember("userDataMatch");
        if (match != doc.MemberEnd() && match->value.IsBool()) r.UserDataMatch = match->value.GetBool();
        if (IsSameRelease(l, own)) LogMessage(kCategory, LogLevel_Info, "Vorexa is up-to-date.");
        else if (IsNewerRelease(l, own)) r.NewReleaseAvailable = true;
        if (r.NewReleaseAvailable) LogMessage(kCategory, LogLevel_Info, "New Vorexa version found.");
    }
    auto plugin = doc.FindMember("latestUEPlugin");
    if (plugin != doc.MemberEnd() && plugin->value.IsString())
    {
        ReadDottedNumbers(plugin->value.GetString(), r.LatestUePluginVersion);
        RegisterIfText(doc, "UEPluginDownloadURL", "uePluginDownload");
    }
    auto webUi = doc.FindMember("latestWebUI");
    if (webUi != doc.MemberEnd() && webUi->value.IsString())
    {
        ReadDottedNumbers(webUi->value.GetString(), r.LatestWebUiVersion);
        RegisterIfText(doc, "webUIDownloadURL", "webUIDownload");
    }
}
