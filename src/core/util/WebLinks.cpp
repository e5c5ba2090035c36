#include "core/util/WebLinks.h"

#include "core/util/AppHooks.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/LogMessage.h"
#include "core/util/VersionInfo.h"

#include <curl/curl.h>

#include <map>
#include <mutex>

namespace
{
// Read by the web-service worker while the main thread registers downloaded links: every
// lookup and registration holds the one mutex, and lookups return copies.
struct LinkRegistry
{
    std::mutex mutex;
    std::map<std::string, std::string> links;
    std::string defaultBase;
};

LinkRegistry& Links()
{
    static LinkRegistry registry;
    return registry;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
    {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// The address with query appended: after "?" when it has no query yet, after "&" when it has
// one (nothing more when it ends in "?" or "&"), and before its fragment, which stays last.
// Downloaded link lists may hold addresses that already carry a query.
std::string WithQuery(const std::string& url, const std::string& query)
{
    if (query.empty()) return url;
    const size_t hash = url.find('#');
    std::string head = url.substr(0, hash);
    const std::string fragment = hash == std::string::npos ? std::string() : url.substr(hash);
    if (head.find('?') == std::string::npos)
        head += '?';
    else if (head.back() != '?' && head.back() != '&')
        head += '&';
    return head + query + fragment;
}
}

bool RegisterWebLink(const std::string& name, const std::string& url)
{
    LinkRegistry& r = Links();
    std::lock_guard lock(r.mutex);
    r.links[name] = url;
    return true;
}

std::string BuildWebLink(const std::string& name, const std::string& extraQuery)
{
    std::string url;
    {
        LinkRegistry& r = Links();
        std::lock_guard lock(r.mutex);
        auto it = r.links.find(name);
        url = it != r.links.end() ? it->second : r.defaultBase;
    }
    std::string query = BuildSoftwareQuery();
    if (!extraQuery.empty()) query += "&" + extraQuery;
    return WithQuery(url, query);
}

std::string GetWebLink(const std::string& name, const std::string& query)
{
    LinkRegistry& r = Links();
    std::lock_guard lock(r.mutex);
    auto it = r.links.find(name);
    if (it == r.links.end()) return std::string();
    return WithQuery(it->second, query);
}

std::string BuildSoftwareQuery()
{
    const VersionInfo& v = ProgramVersion();
    return "software=Vorexa" + std::to_string(v.Major < 0 ? 0 : v.Major) + "&version=" + EscapeQueryValue(v.VersionText) +
           "&commit=" + EscapeQueryValue(v.Commit) + "&buildConfig=shipping";
}

void SetWebLinkDefaultBase(const std::string& base)
{
    LinkRegistry& r = Links();
    std::lock_guard lock(r.mutex);
    r.defaultBase = base;
}

std::string WebLinkDefaultBase()
{
    LinkRegistry& r = Links();
    std::lock_guard lock(r.mutex);
    return r.defaultBase;
}

void ClearWebLinks()
{
    LinkRegistry& r = Links();
    std::lock_guard lock(r.mutex);
    r.links.clear();
    r.defaultBase.clear();
}

std::string EscapeQueryValue(std::string_view value)
{
    if (value.empty()) return std::string();
    // libcurl's escaping needs no handle; its result is released with curl_free.
    char* escaped = curl_easy_escape(nullptr, value.data(), static_cast<int>(value.size()));
    if (!escaped) return std::string();
    std::string out(escaped);
    curl_free(escaped);
    return out;
}

bool IsWebAddress(std::string_view url) { return StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://"); }

void OpenUrlAsync(const std::string& url)
{
    if (!IsWebAddress(url))
    {
        LogMessage("Filesystem", LogLevel_Warning, "Refused to open \"%s\": not a web address.", url.c_str());
        // A link built with no address at all (nothing registered it and there is no default
        // base) is a page of the web services, which are off until their address is set.
        const bool noAddress = url.empty() || url[0] == '?';
        NotifyOperator(LogLevel_Warning, noAddress ? kWebServicesOffNotice : kNotAWebAddressNotice);
        return;
    }
    DesktopOpenFailure failure = DesktopOpenFailure::None;
    if (!StartDesktopOpener(url, "Filesystem", &failure)) NotifyOperator(LogLevel_Warning, DesktopOpenNotice(failure));
}
