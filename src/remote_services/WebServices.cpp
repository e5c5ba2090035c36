#include "remote_services/WebServices.h"

#include "core/util/LogMessage.h"
#include "core/util/OutsideFile.h"
#include "core/util/Paths.h"
#include "core/util/Preferences.h"
#include "core/util/StringHelpers.h"
#include "core/util/TextFileWriter.h"
#include "core/util/WebLinks.h"
#include "platform/OutsideJson.h"

#include <curl/curl.h>
#include <rapidjson/document.h>

#include <chrono>
#include <cstdio>

namespace fs = std::filesystem;

namespace
{
WebServices* gServices = nullptr;

constexpr const char* kLinksPath = "/wp-content/plugins/vorexa-cloud/services/vx4/vxc4-get-links.php";
constexpr const char* kVersionPath = "/wp-content/plugins/vorexa-cloud/services/vx4/vxc4-version-check.php";
// The QA test categories; the links table may name another address for "getjiralabels".
constexpr const char* kQaLabelsPath = "/wp-content/plugins/vorexa-cloud/services/vx4/vxc4-get-qa-labels.php";
constexpr auto kFreshFor = std::chrono::hours(24);

bool IsSuccess(long status) { return status >= 200 && status < 300; }

bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    std::size_t i = 0;
    for (; prefix[i]; ++i)
    {
        if (i >= text.size()) return false;
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// The host part of an http(s) address, without user information and port, in lower case.
std::string HostOf(const std::string& url)
{
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos) return std::string();
    const std::size_t start = scheme + 3;
    std::size_t end = url.find_first_of("/?#", start);
    if (end == std::string::npos) end = url.size();
    std::string authority = url.substr(start, end - start);
    const std::size_t at = authority.rfind('@');
    if (at != std::string::npos) authority.erase(0, at + 1);
    std::string host;
    if (!authority.empty() && authority[0] == '[')
    {
        const std::size_t close = authority.find(']');
        host = authority.substr(0, close == std::string::npos ? authority.size() : close + 1);
    }
    else
    {
        host = authority.substr(0, authority.find(':'));
    }
    for (char& c : host)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return host;
}

bool IsLoopbackHost(const std::string& host)
{
    if (host == "localhost" || host == "[::1]") return true;
    if (host.rfind("127.", 0) != 0) return false;
    int dots = 0;
    for (char c : host)
    {
        if (c == '.') ++dots;
        else if (c < '0' || c > '9') return false;
    }
    return dots == 3;
}

// The response text of one request and whether the answer went past the bound.
struct ResponseSink
{
    std::string* text = nullptr;
    bool tooLong = false;
};

// Appends every received byte to the response text; past the bound it takes nothing more,
// which makes libcurl end the transfer.
size_t AppendToResponse(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<ResponseSink*>(user);
    const size_t bytes = size * count;
    const size_t room = WebServices::kMaxAnswerBytes - std::min(sink->text->size(), WebServices::kMaxAnswerBytes);
    if (bytes > room)
    {
        sink->tooLong = true;
        return 0;
    }
    sink->text->append(data, bytes);
    return bytes;
}

// Replaces the file in one step through a temporary file of this writer's own: a failed write
// leaves the old cache as it was, and another instance writing the same cache into the shared
// program-data folder never writes into this one's file.
bool WriteCacheFile(const fs::path& path, const std::string& text, std::string& reason)
{
    return ReplaceFileWhole(path, text, reason);
}

// A cache file is read as an answer would be: regular files only, and never past the bound.
bool ReadCacheFile(const fs::path& path, std::string& text)
{
    return ReadOutsideFile(path, text, WebServices::kMaxAnswerBytes).Ok();
}

// A cache file written less than a day ago; a file whose age cannot be read is stale, and so is
// one stamped after now (written while the clock ran ahead), which would pass as fresh until
// the clock caught up with it. Only a regular file is a cache: a folder at its name would pass
// as fresh, and the job would never download while its load failed at every start.
bool IsFresh(const fs::path& path)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return false;
    const auto written = fs::last_write_time(path, ec);
    if (ec) return false;
    const auto age = fs::file_time_type::clock::now() - written;
    return age >= fs::file_time_type::duration::zero() && age < kFreshFor;
}

// Some member of the root is an object that holds at least one text member.
bool HasLinkGroup(const rapidjson::Document& doc)
{
    if (!doc.IsObject()) return false;
    for (const auto& group : doc.GetObject())
    {
        if (!group.value.IsObject()) continue;
        for (const auto& link : group.value.GetObject())
            if (link.value.IsString()) return true;
    }
    return false;
}
}

bool WebServices::ReadCachedAnswer(const fs::path& path, std::string& text)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return false;
    const OutsideFileResult read = ReadOutsideFile(path, text, kMaxAnswerBytes);
    if (read.Ok()) return true;
    if (!read.Refused())
        LogMessage("Filesystem", LogLevel_Error, "Failed to read file \"%s\". Error message: \"%s\".",
                   path.string().c_str(), read.error.c_str());
    return false;
}

// One download job of the start-up chain.
struct WebServices::Download
{
    const char* category;
    const char* linkName;
    const char* fileName;
    const char* downloading;
    const char* noAnswer;  // "%s": the transport error or the HTTP status
    int noAnswerLevel;
    const char* parseFailure;
    const char* finished;
    bool links;
};

namespace
{
const char* const kDisabledStatus = "Web services are off: the preference \"WebServicesBaseUrl\" is empty.";
}

WebServicesHooks& GetWebServicesHooks()
{
    static WebServicesHooks hooks;
    return hooks;
}

ContactDetails& Contact()
{
    static ContactDetails contact;
    return contact;
}

WebServices* GetWebServices() { return gServices; }
void SetWebServices(WebServices* services) { gServices = services; }

bool IsSafeForPersonalData(const std::string& url)
{
    if (StartsWithNoCase(url, "https://")) return !HostOf(url).empty();
    return StartsWithNoCase(url, "http://") && IsLoopbackHost(HostOf(url));
}

std::string BuildUserQuery()
{
    std::string first, last, email;
    GetPreferenceString("FirstName", first, false);
    GetPreferenceString("LastName", last, false);
    GetPreferenceString("UserEmail", email, false);
    std::string text;
    if (!first.empty()) text += "&FirstName=" + EscapeQueryValue(first);
    if (!last.empty()) text += "&LastName=" + EscapeQueryValue(last);
    if (!email.empty()) text += "&email=" + EscapeQueryValue(email);
    if (!text.empty()) text.erase(0, 1);
    return text;
}

WebServices::WebServices()
{
    FeedbackMessage.clear();
    GetPreferenceString("WebServicesBaseUrl", mBaseUrl, true);
    while (!mBaseUrl.empty() && mBaseUrl.back() == '/') mBaseUrl.pop_back();
    if (!mBaseUrl.empty() && !IsWebAddress(mBaseUrl))
    {
        LogMessage("LinkDownload", LogLevel_Warning, "Web services are off: \"%s\" is not an http or https address.",
                   mBaseUrl.c_str());
        mBaseUrl.clear();
    }
    if (Enabled())
    {
        SetWebLinkDefaultBase(mBaseUrl);
        RegisterWebLink("downloadlinks", mBaseUrl + kLinksPath);
        RegisterWebLink("versioncheck", mBaseUrl + kVersionPath);
        RegisterWebLink("getjiralabels", mBaseUrl + kQaLabelsPath);
    }
    else
    {
        LogMessage("LinkDownload", LogLevel_Info, "%s", kDisabledStatus);
    }

    std::string email;
    GetPreferenceString("UserEmail", email, true);
    const std::size_t at = email.find('@');
    if (!email.empty() && at != std::string::npos)
    {
        // Cut between letters: the feedback window stores what it holds back as the address.
        UserName = CutTextAtCharacter(std::string_view(email).substr(0, at), kUserNameLength - 1);
        UserDomain = CutTextAtCharacter(std::string_view(email).substr(at + 1), kUserDomainLength - 1);
    }
    else
    {
        UserName = kPlaceholderName;
        UserDomain = kPlaceholderDomain;
    }
    {
        std::lock_guard lock(mReleaseMutex);
        GetPreferenceString("SkipRelease", mRelease.SkippedRelease, false);
    }
    ContactDetails& contact = Contact();
    GetPreferenceString("FirstName", contact.firstName, false);
    GetPreferenceString("LastName", contact.lastName, false);
    GetPreferenceString("UserEmail", contact.email, false);

    // libcurl keeps its global state for the life of the process.
    static const CURLcode global = curl_global_init(CURL_GLOBAL_ALL);
    (void)global;
    ChainActive = true;
    LinksState = WebJob_Requested;
}

WebServices::~WebServices()
{
    if (mJobThread && mJobThread->joinable()) mJobThread->join();
}

std::string WebServices::Status() const
{
    if (!Enabled()) return kDisabledStatus;
    return "Web services at " + mBaseUrl;
}

fs::path WebServices::CacheFolder() const { return GetProgramDataPath() / "cache"; }

long WebServices::Perform(CURL* handle, const std::string& url, std::string& response, bool personal) const
{
    if (!Enabled())
    {
        response = kDisabledStatus;
        return 0;
    }
    if (!IsWebAddress(url))
    {
        response = "Not an http or https address: \"" + url + "\"";
        return 0;
    }
    if (personal && !IsSafeForPersonalData(url))
    {
        response = "Refused to send personal data without https to \"" + HostOf(url) + "\"";
        return 0;
    }
    if (!handle)
    {
        response = "No libcurl handle";
        return 0;
    }
    char error[CURL_ERROR_SIZE] = {};
    ResponseSink sink{&response};
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, AppendToResponse);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, kTimeLimitSeconds);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error);
    // Worker threads: no signals for name-lookup time-outs.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // Redirects are not followed, and no other protocol is ever spoken.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // A request to this machine never goes through a proxy of the environment.
    if (IsLoopbackHost(HostOf(url))) curl_easy_setopt(handle, CURLOPT_NOPROXY, "*");
    const CURLcode rc = curl_easy_perform(handle);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
    if (rc != CURLE_OK)
    {
        if (sink.tooLong) response = "answer longer than " + std::to_string(kMaxAnswerBytes) + " bytes";
        else response = error[0] ? error : curl_easy_strerror(rc);
        return 0;
    }
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

// ---- the start-up chain ------------------------------------------------------------------

void WebServices::StartWorker(Job job, std::function<void()> body)
{
    mJobOwner = job;
    mJobThread = std::make_unique<std::thread>(std::move(body));
}

void WebServices::JoinWorker(Job job)
{
    if (!mJobThread || mJobOwner != job) return;
    if (mJobThread->joinable()) mJobThread->join();
    mJobThread.reset();
    mJobOwner = Job::None;
}

void WebServices::CheckCache(const Download& download, std::atomic<int>& state, Job job)
{
    bool checkUpdates = true;
    ReadBoolPreference("CheckUpdates", checkUpdates);
    if (!checkUpdates || !Enabled() || IsFresh(CacheFolder() / download.fileName))
    {
        state = WebJob_Finished;
        return;
    }
    if (!SlotFree()) return;  // stays Requested until the other job's worker is joined
    state = WebJob_Running;
    StartWorker(job, [this, &download, &state] { RunDownload(download, state); });
}

void WebServices::RunDownload(const Download& d, std::atomic<int>& state)
{
    LogMessage(d.category, LogLevel_Info, "%s", d.downloading);
    std::string answer;
    CURL* handle = curl_easy_init();
    const long status = Perform(handle, BuildWebLink(d.linkName), answer, false);
    if (handle) curl_easy_cleanup(handle);
    if (status == 0)
    {
        LogMessage(d.category, d.noAnswerLevel, d.noAnswer, answer.c_str());
        state = WebJob_Failed;
        return;
    }
    // Any status is an answer: a service that serves its JSON with an error status is still
    // heard. An error page that is no JSON fails the parse below and never replaces a cache.
    if (d.links && answer.compare(0, 5, "<pre>") == 0)
    {
        answer.erase(0, 5);
        if (answer.size() >= 6) answer.erase(answer.size() - 6);
    }
    rapidjson::Document doc;
    if (!vxplatform::ParseOutsideJson(doc, answer, d.category, std::string("The answer of \"") + d.linkName + "\""))
    {
        LogMessage(d.category, LogLevel_Error, "%s", d.parseFailure);
        state = WebJob_Failed;
        return;
    }
    if (d.links && !HasLinkGroup(doc))
    {
        state = WebJob_Failed;
        return;
    }
    if (std::string reason; !WriteCacheFile(CacheFolder() / d.fileName, answer, reason))
        LogMessage(d.category, LogLevel_Warning, "Unable to write \"%s\" (%s)", (CacheFolder() / d.fileName).string().c_str(),
                   reason.c_str());
    LogMessage(d.category, LogLevel_Info, "%s", d.finished);
    state = WebJob_Finished;
}

bool WebServices::LoadLinksCache()
{
    const fs::path path = CacheFolder() / "links.data";
    std::string text;
    if (!ReadCacheFile(path, text)) return false;
    rapidjson::Document doc;
    if (!vxplatform::ParseOutsideJson(doc, text, "LinkDownload", path.string()) || !doc.IsObject()) return false;
    for (const auto& group : doc.GetObject())
    {
        if (!group.value.IsObject()) continue;
        for (const auto& link : group.value.GetObject())
            if (link.value.IsString()) RegisterWebLink(link.name.GetString(), link.value.GetString());
    }
    return true;
}

std::atomic<int>* WebServices::JobStateOf(Job job)
{
    switch (job)
    {
    case Job::Links: return &LinksState;
    case Job::Samples: return &SamplesState;
    case Job::Shortcuts: return &ShortcutsState;
    case Job::Version: return &VersionState;
    case Job::Email: return &EmailState;
    case Job::QaLabels: return &QaLabelsState;
    case Job::None: break;
    }
    return nullptr;
}

void WebServices::CloseLoadJob(std::atomic<int>& state, Job job, bool loaded, const char* category,
                               const char* loadedText, const char* failedText, std::atomic<int>* next)
{
    JoinWorker(job);
    if (loaded) LogMessage(category, LogLevel_Info, "%s", loadedText);
    else LogMessage(category, LogLevel_Warning, "%s", failedText);
    state = state == WebJob_Finished ? WebJob_ClosedFinished : WebJob_ClosedFailed;
    if (ChainActive && next) *next = WebJob_Requested;
}

namespace
{
const WebServices::Download kLinks{"LinkDownload", "downloadlinks", "links.data", "Downloading links ...",
                                   "Failed to download links [%s]", LogLevel_Error, "Failed to parse links response",
                                   "Finished downloading links", true};
const WebServices::Download kSamples{"Samples", "getintrowindow", "templateProjects.data", "Downloading samples ...",
                                     "Unable to download samples [%s]", LogLevel_Warning, "Unable to parse samples",
                                     "Finished downloading samples", false};
// The body is stored as received (once it parses); the QA recorder's loader judges its shape.
const WebServices::Download kQaLabels{"getjiralabels", "getjiralabels", "qaLabels.data", "Downloading labels ...",
                                      "Failed to download getjiralabels [%s]", LogLevel_Error,
                                      "Failed to parse getjiralabels", "Finished downloading labels", false};
const WebServices::Download kShortcuts{"Shortcuts", "getshortcutsdata", "shortcuts.data", "Downloading shortcuts ...",
                                       "Failed to download shortcuts [%s]", LogLevel_Warning, "Unable to parse shortcuts",
                                       "Finished downloading shortcuts", false};

bool Done(int state) { return state == WebJob_Failed || state == WebJob_Finished; }
}

void WebServices::Update()
{
    WebServicesHooks& hooks = GetWebServicesHooks();
    // A window may ask again for a job whose worker has ended (its state written last) before
    // this step closed it: the new request replaces the state, and the worker would hold the
    // slot for ever. Such a worker is done and is joined here; the request then runs.
    if (mJobThread && JobStateOf(mJobOwner) && *JobStateOf(mJobOwner) != WebJob_Running &&
        !Done(*JobStateOf(mJobOwner)))
        JoinWorker(mJobOwner);
    if (LinksState == WebJob_Requested) CheckCache(kLinks, LinksState, Job::Links);
    if (Done(LinksState))
    {
        JoinWorker(Job::Links);
        CloseLoadJob(LinksState, Job::Links, LoadLinksCache(), "LinkDownload", "Links loaded", "Failed to load links [1]",
                     &SamplesState);
    }
    if (SamplesState == WebJob_Requested) CheckCache(kSamples, SamplesState, Job::Samples);
    if (Done(SamplesState))
    {
        JoinWorker(Job::Samples);
        const bool loaded = hooks.loadTemplateProjectsCache && hooks.loadTemplateProjectsCache();
        CloseLoadJob(SamplesState, Job::Samples, loaded, "Samples", "Samples loaded", "Failed to load samples [1]",
                     &ShortcutsState);
    }
    if (ShortcutsState == WebJob_Requested) CheckCache(kShortcuts, ShortcutsState, Job::Shortcuts);
    if (Done(ShortcutsState))
    {
        JoinWorker(Job::Shortcuts);
        const bool loaded = hooks.loadShortcutsList && hooks.loadShortcutsList();
        CloseLoadJob(ShortcutsState, Job::Shortcuts, loaded, "Shortcuts", "Shortcuts loaded", "Failed to load shortcuts",
                     &VersionState);
    }
    if (VersionState == WebJob_Requested)
    {
        bool checkUpdates = true;
        ReadBoolPreference("CheckUpdates", checkUpdates);
        if (!checkUpdates || !Enabled())
        {
            VersionState = WebJob_Finished;
        }
        else if (SlotFree())
        {
            VersionState = WebJob_Running;
            StartWorker(Job::Version, [this, url = VersionCheckUrl()] { CheckVersion(url); });
        }
    }
    if (Done(VersionState))
    {
        JoinWorker(Job::Version);
        VersionState = VersionState == WebJob_Finished ? WebJob_ClosedFinished : WebJob_ClosedFailed;
        // The chain ends with the check it asked for itself, once the shortcuts are closed: a
        // check the preferences window asked for earlier ("Check for updates" switched while
        // the links still download) would otherwise leave the samples and shortcuts unloaded.
        if (ShortcutsState == WebJob_ClosedFinished || ShortcutsState == WebJob_ClosedFailed) ChainActive = false;
    }
    if (EmailState == WebJob_Requested && SlotFree())
    {
        EmailMatched = false;
        EmailState = WebJob_Running;
        // The windows may edit the contact texts meanwhile: the job works on its own copy,
        // and the close stores that copy.
        mCheckedContact = Contact();
        StartWorker(Job::Email, [this, contact = mCheckedContact] { CheckEmail(contact); });
    }
    if (Done(EmailState))
    {
        JoinWorker(Job::Email);
        if (EmailState == WebJob_Finished) StoreConfirmedContact();
        EmailState = EmailState == WebJob_Finished ? WebJob_ClosedFinished : WebJob_ClosedFailed;
    }
    if (QaLabelsState == WebJob_Requested)
    {
        // With the services off nothing is asked: the job fails at once and the QA window
        // shows Status().
        if (!Enabled())
        {
            LogMessage("getjiralabels", LogLevel_Warning, "%s", kDisabledStatus);
            QaLabelsState = WebJob_Failed;
        }
        else if (SlotFree())
        {
            QaLabelsState = WebJob_Running;
            StartWorker(Job::QaLabels, [this] { RunDownload(kQaLabels, QaLabelsState); });
        }
    }
    if (Done(QaLabelsState))
    {
        JoinWorker(Job::QaLabels);
        // A failed download leaves the cache file as it was; loading it again is harmless.
        if (hooks.loadQaLabels) hooks.loadQaLabels();
        QaLabelsState = QaLabelsState == WebJob_Finished ? WebJob_ClosedFinished : WebJob_ClosedFailed;
    }
}

// ---- the release check -------------------------------------------------------------------

std::string BuildWebLinkWithUser(const std::string& name)
{
    // The user's names and address go only where they travel encrypted (or stay on this
    // machine); elsewhere the link goes without them.
    const std::string url = BuildWebLink(name);
    if (!IsSafeForPersonalData(url)) return url;
    const std::string user = BuildUserQuery();
    return user.empty() ? url : BuildWebLink(name, user);
}

std::string WebServices::VersionCheckUrl() const { return BuildWebLinkWithUser("versioncheck"); }

void WebServices::CheckVersion(const std::string& url)
{
    LogMessage("Version", LogLevel_Info, "Checking version ...");
    std::string answer;
    CURL* handle = curl_easy_init();
    const long status = Perform(handle, url, answer, false);
    if (handle) curl_easy_cleanup(handle);
    if (status == 0)
    {
        LogMessage("Version", LogLevel_Warning, "Failed to fetch Updates data [%s]", answer.c_str());
    }
    else if (!IsSuccess(status))
    {
        LogMessage("Version", LogLevel_Warning, "Failed to fetch Updates data [HTTP %ld]", status);
    }
    else
    {
        std::lock_guard lock(mReleaseMutex);
        ApplyVersionAnswer(answer, ProgramVersion(), mRelease);
    }
    // No reader looks at how the check ended; the per-frame step closes it.
    VersionState = WebJob_Failed;
}

ReleaseCheckResults WebServices::Release() const
{
    std::lock_guard lock(mReleaseMutex);
    return mRelease;
}

WebServices::PublishedVersions WebServices::LatestVersions() const
{
    std::lock_guard lock(mReleaseMutex);
    return {mRelease.LatestUePluginVersion, mRelease.LatestWebUiVersion};
}

void WebServices::ClearNewReleaseAvailable()
{
    std::lock_guard lock(mReleaseMutex);
    mRelease.NewReleaseAvailable = false;
}

void WebServices::SetSkippedRelease(const std::string& release)
{
    std::lock_guard lock(mReleaseMutex);
    mRelease.SkippedRelease = release;
}

// ---- one-off requests --------------------------------------------------------------------

bool WebServices::TrackSampleProject(const std::string& projectName, int id)
{
    const std::string url =
        BuildWebLink("sampleprojecttrack", "projName=" + EscapeQueryValue(projectName) + "&ID=" + std::to_string(id));
    std::string answer;
    CURL* handle = curl_easy_init();
    const long status = Perform(handle, url, answer, false);
    if (handle) curl_easy_cleanup(handle);
    return status != 0 && !answer.empty() && answer != "Error";
}
