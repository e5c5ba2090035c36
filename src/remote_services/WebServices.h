// The client of the maker's web services: the start-up chain that downloads the links table,
// the sample and template projects and the shortcut list into the cache folder and loads them,
// the release check at its end, and the one-off requests (feedback, e-mail check, sample
// tracking). Every request is a libcurl GET under the base address of the preference
// "WebServicesBaseUrl"; with that empty the client sends nothing at all.
#pragma once

#include "remote_services/ReleaseCheck.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

typedef void CURL;

// Progress of one job; windows request a job by setting Requested and read its progress.
enum WebJobState : int
{
    WebJob_Idle = 0,
    WebJob_Requested = 1,
    WebJob_Running = 2,
    WebJob_Failed = 3,
    WebJob_Finished = 4,   // downloaded, or nothing to download
    WebJob_ClosedFailed = 5,
    WebJob_ClosedFinished = 6,
};

// What the client asks of the subsystems above it; an empty hook counts as a failed load.
struct WebServicesHooks
{
    std::function<bool()> loadTemplateProjectsCache;  // the project manager's sample lists
    std::function<bool()> loadShortcutsList;          // the quick-tips window's shortcut topics
    std::function<void()> initCrashReporter;          // takes the confirmed contact details (main thread)
    std::function<void()> loadQaLabels;               // the QA recorder's test categories
};
WebServicesHooks& GetWebServicesHooks();

// The user's contact details, edited by the preferences window and the contact dialog on the
// main thread; loaded from the preferences "FirstName", "LastName" and "UserEmail".
struct ContactDetails
{
    std::string firstName;
    std::string lastName;
    std::string email;
};
ContactDetails& Contact();

class WebServices
{
public:
    static constexpr long kTimeLimitSeconds = 10;
    static constexpr const char* kPlaceholderName = "name";
    static constexpr const char* kPlaceholderDomain = "example.com";
    static constexpr std::size_t kUserNameLength = 128, kUserDomainLength = 64, kFeedbackLength = 512;
    // The longest answer read, and the largest cache file loaded: the service's lists are a
    // few hundred kilobytes; a longer answer is cut off and counts as no answer.
    static constexpr std::size_t kMaxAnswerBytes = 16u * 1024u * 1024u;
    // Reads a cache file of the service's answers with an answer's bound: false for a missing,
    // refused (the reader logs why) or unreadable file, the last logged under "Filesystem".
    static bool ReadCachedAnswer(const std::filesystem::path& path, std::string& text);

    // Reads the base address and the user's e-mail, registers the built-in links and requests
    // the links job with the chain active (main thread).
    WebServices();
    // Waits for a running job (each request ends within the time limit).
    ~WebServices();
    WebServices(const WebServices&) = delete;
    WebServices& operator=(const WebServices&) = delete;

    // The per-frame step: advances every job's state, starts and joins the workers, loads the
    // finished caches.
    void Update();

    // False while "WebServicesBaseUrl" is empty: no request is made, and Status says why.
    bool Enabled() const { return !mBaseUrl.empty(); }
    const std::string& BaseUrl() const { return mBaseUrl; }
    std::string Status() const;

    // Performs a GET of url on handle: the HTTP status, or 0 when no HTTP answer came (then
    // response holds the reason; so for an answer past kMaxAnswerBytes). Only http and https;
    // personal data (names, e-mail, messages) only over https or to this machine. Never clears
    // response.
    long Perform(CURL* handle, const std::string& url, std::string& response, bool personal) const;

    bool LoadLinksCache();
    // Tells the service that a sample project was opened; true when it answered with a text
    // other than "Error" (blocks the caller up to the time limit).
    bool TrackSampleProject(const std::string& projectName, int id);
    // Sends the feedback form (caller's thread). True only when the service took it (a 2xx
    // status); status gets the refusal, the transport error or the service's answer.
    bool SendFeedback(const std::string& address, const std::string& message, int type, std::string& status);

    // The release check's results, copied under their lock.
    ReleaseCheckResults Release() const;
    // Only the versions the check heard of (the frame steps read these): no strings copied.
    struct PublishedVersions
    {
        std::array<int, 3> uePlugin{0, 0, 0};
        std::array<int, 3> webUi{0, 0, 0};
    };
    PublishedVersions LatestVersions() const;
    // The update notice's answer: the offer is cleared (and the release may be skipped).
    void ClearNewReleaseAvailable();
    void SetSkippedRelease(const std::string& release);

    std::filesystem::path CacheFolder() const;

    // ---- the record's fields, shared with the feedback and preferences windows -------------
    std::string UserName;      // the part of the e-mail before the "@"
    std::string UserDomain;    // the part after it
    std::string FeedbackMessage;
    int FeedbackType = 0;      // 0 "Comment", 1 "Bug", 2 "Feature request"
    std::string FeedbackStatus;
    std::atomic<bool> EmailMatched{false};
    bool ChainActive = false;
    std::atomic<int> LinksState{WebJob_Idle};
    std::atomic<int> SamplesState{WebJob_Idle};
    std::atomic<int> ShortcutsState{WebJob_Idle};
    std::atomic<int> VersionState{WebJob_Idle};
    std::atomic<int> EmailState{WebJob_Idle};
    // The QA test categories ("qaLabels.data"): not part of the start-up chain; requested by the
    // QA windows and downloaded anew on every request, whatever the cache's age.
    std::atomic<int> QaLabelsState{WebJob_Idle};

    // One download job of the start-up chain (its texts and files).
    struct Download;

private:
    enum class Job { None, Links, Samples, Shortcuts, Version, Email, QaLabels };

    void CheckCache(const Download& download, std::atomic<int>& state, Job job);
    void RunDownload(const Download& download, std::atomic<int>& state);
    // The version check's request, built on the main thread when the job starts: the user
    // query reads the preferences, which only the main thread may touch.
    std::string VersionCheckUrl() const;
    void CheckVersion(const std::string& url);
    // The worker's half of the e-mail check: only the request and its answer (EmailMatched).
    void CheckEmail(const ContactDetails& contact);
    // The main thread's half, once the worker is joined: a confirmed address stores the
    // contact the check was asked with and refreshes the crash reporter.
    void StoreConfirmedContact();
    // Joins the worker when it belongs to job.
    void JoinWorker(Job job);
    bool SlotFree() const { return !mJobThread; }
    // The state field of a job (null for none).
    std::atomic<int>* JobStateOf(Job job);
    void StartWorker(Job job, std::function<void()> body);
    // Closes a finished load job: joins, loads, logs, requests the next job of the chain.
    void CloseLoadJob(std::atomic<int>& state, Job job, bool loaded, const char* category, const char* loadedText,
                      const char* failedText, std::atomic<int>* next);

    std::string mBaseUrl;
    std::unique_ptr<std::thread> mJobThread;
    Job mJobOwner = Job::None;
    // The contact details the running e-mail check asks about (copied when it starts).
    ContactDetails mCheckedContact;
    mutable std::mutex mReleaseMutex;
    ReleaseCheckResults mRelease;
};

WebServices* GetWebServices();
void SetWebServices(WebServices* services);

// True for an https address, or an http address of this machine (127.0.0.0/8, localhost, ::1).
bool IsSafeForPersonalData(const std::string& url);
// The extra query of the release check: "FirstName=", "LastName=", "email=" from the
// preferences, each escaped and present only when not empty. Main thread (it reads the
// preferences).
std::string BuildUserQuery();
// The named link with BuildUserQuery added where IsSafeForPersonalData allows it, else the
// link alone: the user's names and address never travel in the clear to another machine.
std::string BuildWebLinkWithUser(const std::string& name);
