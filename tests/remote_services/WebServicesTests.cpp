#include "remote_services/WebServices.h"

#include "core/util/LogCapture.h"
#include "core/util/PlatformLogBridge.h"
#include "core/util/Preferences.h"
#include "core/util/VersionInfo.h"
#include "core/util/WebLinks.h"
#include "remote_services/Feedback.h"
#include "platform/PlatformLog.h"
#include "remote_services/LoopbackHttpServer.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;

namespace
{
constexpr const char* kLinksPath = "/wp-content/plugins/vorexa-cloud/services/vx4/vxc4-get-links.php";
constexpr const char* kVersionPath = "/wp-content/plugins/vorexa-cloud/services/vx4/vxc4-version-check.php";

class WebServicesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClearWebLinks();
        SetProgramVersion("2.3.4-5-gabc");
        GetWebServicesHooks() = WebServicesHooks{};
        Contact() = ContactDetails{};
        GetWebServicesHooks().loadTemplateProjectsCache = [this] { return fs::exists(Cache() / "templateProjects.data"); };
        GetWebServicesHooks().loadShortcutsList = [this] { return fs::exists(Cache() / "shortcuts.data"); };
    }
    void TearDown() override
    {
        ClearWebLinks();
        GetWebServicesHooks() = WebServicesHooks{};
        SetProgramVersion(ProgramBuildText());
    }

    fs::path Cache() const { return folders.DataDir() / "cache"; }

    // The service's pages: the links table points every other service at this server.
    void ServeEverything()
    {
        const std::string base = server.BaseUrl();
        server.Route(kLinksPath, {200, "<pre>{\"services\": {\"getintrowindow\": \"" + base + "/samples\", \"getshortcutsdata\": \"" +
                                           base + "/shortcuts\", \"feedback\": \"" + base + "/feedback\", \"emailcheck\": \"" +
                                           base + "/emailcheck\", \"sampleprojecttrack\": \"" + base +
                                           "/track\"}, \"help\": {\"userguides\": \"https://docs.example/guide\"}}</pre>"});
        server.Route("/samples", {200, kSamples});
        server.Route("/shortcuts", {200, kShortcuts});
        server.Route(kVersionPath, {200, "{\"latestVersion\": \"2.4.0-1-gdef\", \"fileURL\": \"https://dl.example/v\","
                                         " \"releaseSummary\": [\"Faster\", 3, \"Smaller\"], \"userDataMatch\": true}"});
    }

    void UseServer() { SetPreferenceString("WebServicesBaseUrl", server.BaseUrl()); }

    // Runs the per-frame step until done holds; the workers each end within the time limit.
    template <typename Done>
    bool RunUntil(WebServices& ws, Done done)
    {
        for (int i = 0; i < 4000; ++i)
        {
            ws.Update();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    bool RunChain(WebServices& ws)
    {
        return RunUntil(ws, [&] { return ws.VersionState >= WebJob_ClosedFailed && !ws.ChainActive; });
    }

    static void WriteFile(const fs::path& path, const std::string& text)
    {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    static void MakeStale(const fs::path& path)
    {
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(48));
    }

    static constexpr const char* kSamples = "{\"sample_projects\": [], \"template-projects\": {}}";
    static constexpr const char* kShortcuts = "{\"Viewport\": {\"Camera\": [{\"shortcut\": \"F\", \"desc\": \"Frame\"}]}}";

    vxtest::ScopedAppFolders folders;
    vxtest::LogCapture log;
    vxtest::LoopbackHttpServer server;
};
}

TEST_F(WebServicesTest, EmptyBaseAddressSendsNothing)
{
    ServeEverything();
    WebServices ws;
    EXPECT_FALSE(ws.Enabled());
    EXPECT_EQ(ws.Status(), "Web services are off: the preference \"WebServicesBaseUrl\" is empty.");
    ASSERT_TRUE(RunChain(ws));
    EXPECT_EQ(ws.LinksState, WebJob_ClosedFinished);  // nothing to download
    EXPECT_EQ(ws.VersionState, WebJob_ClosedFinished);
    EXPECT_TRUE(log.Contains("Failed to load links [1]"));
    EXPECT_FALSE(ws.TrackSampleProject("Show", 1));
    std::string status;
    EXPECT_FALSE(ws.SendFeedback("ann@show.example", "hello", 0, status));
    EXPECT_EQ(status, ws.Status());
    Contact().email = "ann@show.example";
    ws.EmailState = WebJob_Requested;
    ASSERT_TRUE(RunUntil(ws, [&] { return ws.EmailState == WebJob_ClosedFinished; }));
    EXPECT_FALSE(ws.EmailMatched);
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_FALSE(fs::exists(Cache() / "links.data"));
}

TEST_F(WebServicesTest, TheChainFillsTheCacheFilesAndChecksTheRelease)
{
    ServeEverything();
    UseServer();
    {
        WebServices ws;
        ASSERT_TRUE(ws.Enabled());
        ASSERT_TRUE(RunChain(ws));
        EXPECT_EQ(ws.LinksState, WebJob_ClosedFinished);
        EXPECT_EQ(ws.SamplesState, WebJob_ClosedFinished);
        EXPECT_EQ(ws.ShortcutsState, WebJob_ClosedFinished);
        EXPECT_EQ(ws.VersionState, WebJob_ClosedFailed);  // the release check always ends so
        const ReleaseCheckResults release = ws.Release();
        EXPECT_EQ(release.LatestReleaseText, "2.4.0-1-gdef");
        EXPECT_TRUE(release.NewReleaseAvailable);
        EXPECT_TRUE(release.UserDataMatch);
        EXPECT_EQ(release.ReleaseSummary, (std::vector<std::string>{"Faster", "Smaller"}));
    }
    // The links reply is cached without its <pre> wrapping; the others as received.
    const std::string links = vxtest::ReadFile(Cache() / "links.data");
    EXPECT_EQ(links.rfind("{\"services\"", 0), 0u);
    EXPECT_EQ(links.back(), '}');
    EXPECT_EQ(vxtest::ReadFile(Cache() / "templateProjects.data"), kSamples);
    EXPECT_EQ(vxtest::ReadFile(Cache() / "shortcuts.data"), kShortcuts);
    EXPECT_EQ(GetWebLink("userguides"), "https://docs.example/guide");
    EXPECT_EQ(GetWebLink("downloadURL"), "https://dl.example/v");
    for (const char* line : {"Links loaded", "Samples loaded", "Shortcuts loaded", "Checking version ...",
                             "New Vorexa version found."})
        EXPECT_TRUE(log.Contains(line)) << line;
    // Every request names the build.
    ASSERT_EQ(server.Requests().size(), 4u);
    for (const std::string& request : server.Requests())
        EXPECT_NE(request.find("?software=Vorexa2&version=2.3.4&commit=5&buildConfig=shipping"), std::string::npos) << request;

    // Fresh caches: a second start asks only for the release.
    log.Reset();
    WebServices again;
    ASSERT_TRUE(RunChain(again));
    EXPECT_EQ(server.Requests().size(), 5u);
    EXPECT_EQ(server.RequestsTo(kVersionPath).size(), 2u);
    EXPECT_TRUE(log.Contains("Links loaded"));
    EXPECT_TRUE(log.Contains("Shortcuts loaded"));
}

// Two instances of the program share the program-data folder, and an older build writes its
// caches through "<file>.part": what another writer puts into its own temporary file never
// reaches this writer's cache, which holds this instance's answer whole.
TEST_F(WebServicesTest, AnotherWritersTemporaryFileNeverTearsTheCache)
{
    ServeEverything();
    UseServer();
    fs::create_directories(Cache());
    // The other writer has its temporary open and is about to write into it.
    std::ofstream other(Cache() / "links.data.part", std::ios::binary | std::ios::trunc);
    ASSERT_TRUE(other.is_open());
    {
        WebServices ws;
        ASSERT_TRUE(RunChain(ws));
        EXPECT_EQ(ws.LinksState, WebJob_ClosedFinished);
    }
    const std::string written = vxtest::ReadFile(Cache() / "links.data");
    ASSERT_EQ(written.rfind("{\"services\"", 0), 0u) << written;
    other << "{\"other\": {\"x\": \"y\"}}";
    other.close();
    EXPECT_EQ(vxtest::ReadFile(Cache() / "links.data"), written);
}

// A cache that cannot be put in place (a folder stands at its name) is said not written, and
// no temporary file of the write is left beside it.
TEST_F(WebServicesTest, ACacheThatCannotBePutInPlaceIsSaidNotWritten)
{
    ServeEverything();
    UseServer();
    fs::create_directories(Cache() / "links.data");
    WriteFile(Cache() / "links.data" / "keep", "x");
    MakeStale(Cache() / "links.data");
    WebServices ws;
    ASSERT_TRUE(RunChain(ws));
    EXPECT_TRUE(log.Contains("Unable to write \"" + (Cache() / "links.data").string() + "\"")) << log.Text();
    for (const fs::directory_entry& entry : fs::directory_iterator(Cache()))
    {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "links.data" || name == "templateProjects.data" || name == "shortcuts.data") << name;
    }
}

// A folder standing at a cache file's name, however recently it changed, is no fresh cache: the
// job downloads and says that it cannot write the answer, at every start, rather than end as
// if the cache were there and leave its load failing without a word.
TEST_F(WebServicesTest, AFreshFolderAtACacheNameIsNoFreshCache)
{
    ServeEverything();
    UseServer();
    fs::create_directories(Cache() / "links.data");
    WebServices ws;
    ASSERT_TRUE(RunChain(ws));
    EXPECT_EQ(server.RequestsTo(kLinksPath).size(), 1u);
    EXPECT_TRUE(log.Contains("Unable to write \"" + (Cache() / "links.data").string() + "\"")) << log.Text();
    EXPECT_TRUE(log.Contains("Failed to load links [1]")) << log.Text();
}

// A cache file stamped after now (written while the clock ran ahead) says nothing of its age:
// it is downloaded again, where it would otherwise pass as fresh until the clock caught up.
TEST_F(WebServicesTest, CacheFilesFromTheFutureAreDownloadedAgain)
{
    ServeEverything();
    UseServer();
    for (const char* name : {"links.data", "templateProjects.data", "shortcuts.data"})
    {
        WriteFile(Cache() / name, "{\"old\": {\"x\": \"y\"}}");
        fs::last_write_time(Cache() / name, fs::file_time_type::clock::now() + std::chrono::hours(48));
    }
    WebServices ws;
    ASSERT_TRUE(RunChain(ws));
    EXPECT_EQ(server.RequestsTo(kLinksPath).size(), 1u);
    EXPECT_EQ(server.RequestsTo("/samples").size(), 1u);
    EXPECT_EQ(server.RequestsTo("/shortcuts").size(), 1u);
    EXPECT_EQ(vxtest::ReadFile(Cache() / "shortcuts.data"), kShortcuts);
}

// A download's answer of any status is cached when it parses; the release check takes only a
// 2xx answer.
TEST_F(WebServicesTest, AnAnswerWithAnErrorStatusIsCachedWhenItParses)
{
    const std::string base = server.BaseUrl();
    const std::string oldLinks = "{\"a\": {\"getintrowindow\": \"" + base + "/samples\", \"getshortcutsdata\": \"" + base + "/shortcuts\"}}";
    WriteFile(Cache() / "links.data", oldLinks);
    WriteFile(Cache() / "templateProjects.data", "{\"old\": 1}");
    WriteFile(Cache() / "shortcuts.data", "{\"old\": 2}");
    for (const char* name : {"links.data", "templateProjects.data", "shortcuts.data"}) MakeStale(Cache() / name);
    // Links whose groups hold only numbers, JSON samples served as 404, a 500 page for shortcuts.
    server.Route(kLinksPath, {200, "{\"a\": {\"x\": 1}}"});
    server.Route("/samples", {404, "{\"sample_projects\": []}"});
    server.Route("/shortcuts", {500, "oops"});
    // The version service's 404 names a newer release: an error's description, never an offer.
    server.Route(kVersionPath, {404, "{\"latestVersion\": \"9.0.0-1-g1\", \"latestWebUI\": \"4.5.6\"}"});
    SetPreferenceBool("CheckUpdates", true);
    UseServer();
    WebServices ws;
    ASSERT_TRUE(RunChain(ws));
    EXPECT_EQ(vxtest::ReadFile(Cache() / "links.data"), oldLinks);
    EXPECT_EQ(ws.LinksState, WebJob_ClosedFailed);
    // The 404 carries valid JSON: it is an answer like any other and replaces the cache.
    EXPECT_EQ(vxtest::ReadFile(Cache() / "templateProjects.data"), "{\"sample_projects\": []}");
    EXPECT_EQ(ws.SamplesState, WebJob_ClosedFinished);
    EXPECT_TRUE(log.Contains("Finished downloading samples"));
    // The 500 page is no JSON: the old cache stays.
    EXPECT_EQ(vxtest::ReadFile(Cache() / "shortcuts.data"), "{\"old\": 2}");
    EXPECT_TRUE(log.Contains("Unable to parse shortcuts"));
    EXPECT_EQ(ws.ShortcutsState, WebJob_ClosedFailed);
    EXPECT_TRUE(log.Contains("Links loaded"));
    EXPECT_TRUE(log.Contains("Samples loaded"));
    EXPECT_TRUE(log.Contains("Shortcuts loaded"));
    EXPECT_EQ(server.RequestsTo("/samples").size(), 1u);
    EXPECT_TRUE(log.Contains("Failed to fetch Updates data [HTTP 404]"));
    const ReleaseCheckResults release = ws.Release();
    EXPECT_FALSE(release.NewReleaseAvailable);
    EXPECT_EQ(release.LatestReleaseText, "");
    EXPECT_EQ(release.LatestWebUiVersion, (std::array<int, 3>{0, 0, 0}));
}

// Answers that would nest past the bounded reader, or are longer than an answer may be, count
// as no answer: each says why, every old cache file stays as it was, the release is not taken.
TEST_F(WebServicesTest, HostileAnswersAreRefusedAndKeepTheOldCaches)
{
    ConnectPlatformLog();
    const std::string base = server.BaseUrl();
    const std::string oldLinks = "{\"a\": {\"getintrowindow\": \"" + base + "/samples\", \"getshortcutsdata\": \"" + base + "/shortcuts\"}}";
    std::string chain;
    while (chain.size() < (1u << 20)) chain += "{\"a\":";
    struct Case
    {
        const char* name;
        std::string body;
        std::string fault; // what the refusal lines say
        bool tooLong;
    } cases[] = {
        {"1 MiB of [", std::string(1u << 20, '['), ": not readable as JSON at offset 512 (nesting deeper than 512 levels)", false},
        {"a 1 MiB {\"a\": chain", chain, ": not readable as JSON at offset 2560 (nesting deeper than 512 levels)", false},
        {"cut short", std::string(kShortcuts).substr(0, 20), ": not readable as JSON at offset 20", false},
        {"past the bound", "{\"a\": \"" + std::string(WebServices::kMaxAnswerBytes, 'x') + "\"}",
         "answer longer than " + std::to_string(WebServices::kMaxAnswerBytes) + " bytes", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteFile(Cache() / "links.data", oldLinks);
        WriteFile(Cache() / "templateProjects.data", "{\"old\": 1}");
        WriteFile(Cache() / "shortcuts.data", "{\"old\": 2}");
        for (const char* name : {"links.data", "templateProjects.data", "shortcuts.data"}) MakeStale(Cache() / name);
        for (const char* path : {kLinksPath, "/samples", "/shortcuts", kVersionPath}) server.Route(path, {200, c.body});
        UseServer();
        log.Reset();
        {
            WebServices ws;
            ASSERT_TRUE(RunChain(ws));
            EXPECT_EQ(ws.LinksState, WebJob_ClosedFailed);
            EXPECT_EQ(ws.SamplesState, WebJob_ClosedFailed);
            EXPECT_EQ(ws.ShortcutsState, WebJob_ClosedFailed);
            EXPECT_EQ(ws.Release().LatestReleaseText, "");
        }
        EXPECT_EQ(vxtest::ReadFile(Cache() / "links.data"), oldLinks);
        EXPECT_EQ(vxtest::ReadFile(Cache() / "templateProjects.data"), "{\"old\": 1}");
        EXPECT_EQ(vxtest::ReadFile(Cache() / "shortcuts.data"), "{\"old\": 2}");
        const std::vector<std::string> lines =
            c.tooLong ? std::vector<std::string>{"Failed to download links [" + c.fault + "]",
                                                 "Unable to download samples [" + c.fault + "]",
                                                 "Failed to download shortcuts [" + c.fault + "]",
                                                 "Failed to fetch Updates data [" + c.fault + "]"}
                      : std::vector<std::string>{"The answer of \"downloadlinks\"" + c.fault, "Failed to parse links response",
                                                 "The answer of \"getintrowindow\"" + c.fault, "Unable to parse samples",
                                                 "The answer of \"getshortcutsdata\"" + c.fault, "Unable to parse shortcuts",
                                                 "The release check's answer" + c.fault};
        for (const std::string& line : lines) EXPECT_TRUE(log.Contains(line)) << line << "\n" << log.Text().substr(0, 3000);
        // The old caches are what is loaded.
        EXPECT_TRUE(log.Contains("Links loaded"));
    }
    vxplatform::SetPlatformLogSink(nullptr);
}

// A fresh links cache is loaded without a download; one that is no JSON document of sane
// nesting, too long, or no regular file is refused with a line and registers nothing.
TEST_F(WebServicesTest, HostileLinksCacheFilesAreRefusedWithALine)
{
    ConnectPlatformLog();
    const fs::path file = Cache() / "links.data";
    std::string chain;
    while (chain.size() < (1u << 20)) chain += "{\"a\":";
    struct Case
    {
        const char* name;
        std::string text; // empty: a FIFO
        std::string line;
    } cases[] = {
        {"1 MiB of [", std::string(1u << 20, '['), file.string() + ": not readable as JSON at offset 512 (nesting deeper than 512 levels)"},
        {"a 1 MiB {\"a\": chain", chain, file.string() + ": not readable as JSON at offset 2560"},
        {"cut short", "{\"help\": {\"userguides\": \"https://docs.exa", file.string() + ": not readable as JSON at offset"},
        {"past the bound", "{\"help\": {\"userguides\": \"https://docs.example/" + std::string(WebServices::kMaxAnswerBytes, 'x') + "\"}}",
         "larger than " + std::to_string(WebServices::kMaxAnswerBytes) + " bytes"},
        {"a FIFO", "", "it is not a regular file"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        fs::remove(file);
        fs::create_directories(Cache());
        if (c.text.empty()) ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
        else WriteFile(file, c.text);
        ClearWebLinks();
        log.Reset();
        WebServices ws;
        ASSERT_TRUE(RunChain(ws));
        EXPECT_EQ(ws.LinksState, WebJob_ClosedFinished);
        EXPECT_TRUE(log.Contains(c.line)) << log.Text().substr(0, 2000);
        EXPECT_TRUE(log.Contains("Failed to load links [1]")) << log.Text().substr(0, 2000);
        EXPECT_EQ(GetWebLink("userguides"), "");
    }
    fs::remove(file);
    vxplatform::SetPlatformLogSink(nullptr);
}

TEST_F(WebServicesTest, CheckUpdatesOffMakesNoRequest)
{
    ServeEverything();
    UseServer();
    SetPreferenceBool("CheckUpdates", false);
    WebServices ws;
    ASSERT_TRUE(RunChain(ws));
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(ws.VersionState, WebJob_ClosedFinished);
}

// The one contact query web requests carry: present parts only, each value percent-encoded.
TEST(WebServicesQuery, ContactDetailsQuery)
{
    vxtest::ScopedAppFolders apps;
    EXPECT_EQ(BuildUserQuery(), "");
    SetPreferenceString("LastName", "O'Neil Smith");
    EXPECT_EQ(BuildUserQuery(), "LastName=O%27Neil%20Smith");
    SetPreferenceString("FirstName", "Ann");
    SetPreferenceString("UserEmail", "ann@example.com");
    EXPECT_EQ(BuildUserQuery(), "FirstName=Ann&LastName=O%27Neil%20Smith&email=ann%40example.com");
}

TEST(ReleaseCheck, AnswersAgainstTheProgramsVersion)
{
    struct Case { const char* own; const char* latest; bool newer; const char* line; };
    const Case cases[] = {
        {"2.3.4-0-g1", "2.3.5-0-g1", true, "New Vorexa version found."},
        {"2.3.4-0-g1", "2.4.0-0-g1", true, "New Vorexa version found."},
        {"2.3.4-0-g1", "3.0.0-0-g1", true, "New Vorexa version found."},
        {"2.3.4-0-g1", "2.3.4-0-g1", false, "Vorexa is up-to-date."},
        {"2.3.4-0-g1", "2.3.3-0-g1", false, nullptr},
        {"2.3.4-EA2-1-g1", "2.3.4-EA3-1-g1", true, "New Vorexa version found."},
        {"2.3.4-EA2-1-g1", "2.3.4-0-g1", false, nullptr},
        {"2.3.4-0-g1", "2.3.4-EA5-1-g1", false, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.own) + " offered " + c.latest);
        vxtest::LogCapture log;
        ReleaseCheckResults r;
        ApplyVersionAnswer(std::string("{\"latestVersion\": \"") + c.latest + "\"}", ParseVersionInfo(c.own), r);
        EXPECT_EQ(r.NewReleaseAvailable, c.newer);
        EXPECT_EQ(r.LatestReleaseText, c.latest);
        if (c.line) EXPECT_TRUE(log.Contains(c.line));
        else EXPECT_EQ(log.Text().find("[Version]"), std::string::npos) << log.Text();
    }
}

TEST(ReleaseCheck, SkippedReleasesPluginAndWebUiNumbers)
{
    vxtest::LogCapture log;
    ClearWebLinks();
    const VersionInfo own = ParseVersionInfo("2.3.4-0-g1");
    ReleaseCheckResults r;
    r.SkippedRelease = "2.4.0-0-g1";
    r.LatestWebUiVersion = {7, 8, 9};
    ApplyVersionAnswer("{\"latestVersion\": \"2.4.0-0-g1\", \"fileURL\": \"https://dl.example/x\", \"releaseSummary\": [\"a\"],"
                       " \"latestWebUI\": \"1.2\", \"webUIDownloadURL\": \"https://dl.example/ui\"}",
                       own, r);
    EXPECT_TRUE(log.Contains("This release (2.4.0-0-g1) has been marked to be skipped."));
    EXPECT_FALSE(r.NewReleaseAvailable);
    EXPECT_TRUE(r.ReleaseSummary.empty());
    EXPECT_EQ(GetWebLink("downloadURL"), "");
    EXPECT_EQ(r.LatestWebUiVersion, (std::array<int, 3>{1, 2, 9}));
    EXPECT_EQ(GetWebLink("webUIDownload"), "https://dl.example/ui");

    // Two answers: the summary holds the second one's lines once.
    r.SkippedRelease.clear();
    ApplyVersionAnswer("{\"latestVersion\": \"2.5.0\", \"releaseSummary\": [\"x\", \"y\"]}", own, r);
    ApplyVersionAnswer("{\"latestVersion\": \"2.5.0\", \"releaseSummary\": [\"z\"]}", own, r);
    EXPECT_EQ(r.ReleaseSummary, std::vector<std::string>{"z"});
    EXPECT_TRUE(r.NewReleaseAvailable);

    log.Reset();
    ApplyVersionAnswer("{\"latestVersion\": 3}", own, r);
    EXPECT_TRUE(log.Contains("Couldn't parse Updates data."));
    EXPECT_EQ(r.LatestReleaseText, "2.5.0");
    ApplyVersionAnswer("not json", own, r);
    ApplyVersionAnswer("{\"other\": 1}", own, r);
    EXPECT_EQ(r.LatestReleaseText, "2.5.0");
    ClearWebLinks();
}

// The plug-in and WebUI numbers come from the network: a number too large for an int stays at
// the largest one, a negative one reads as 0 (versions are never negative), and text that is
// no number reads as 0, so the WebUI's "Latest.Version" always shows three plain numbers.
TEST(ReleaseCheck, PluginAndWebUiNumbersStayWithinTheirRange)
{
    vxtest::LogCapture log;
    const VersionInfo own = ParseVersionInfo("2.3.4-0-g1");
    struct Case
    {
        const char* text;
        std::array<int, 3> numbers;
    } cases[] = {
        {"99999999999999999999.2.3", {2147483647, 2, 3}},
        {"4294967297.1.1", {2147483647, 1, 1}},
        {"-1.-2147483649.5", {0, 0, 5}},
        {"x.7y.+3", {0, 7, 3}},
        {"1.2.3", {1, 2, 3}},
    };
    for (const Case& c : cases)
    {
        ReleaseCheckResults r;
        ApplyVersionAnswer(std::string("{\"latestVersion\": \"2.3.4\", \"latestWebUI\": \"") + c.text + "\", \"latestUEPlugin\": \"" + c.text + "\"}", own,
                           r);
        EXPECT_EQ(r.LatestWebUiVersion, c.numbers) << c.text;
        EXPECT_EQ(r.LatestUePluginVersion, c.numbers) << c.text;
    }
    ClearWebLinks();
}

TEST(Feedback, AddressCheck)
{
    struct Case { const char* address; bool good; };
    const Case cases[] = {
        {"ann@show.example", true},
        {"a@b.c", true},
        {"ann.lee@show.example", true},
        {"x@y@show.example", true},       // judged by the last "@"
        {"ann@show@example", false},      // the last "." before the last "@"
        {"1ann@show.example", false},     // begins with a digit
        {"ann@showexample", false},       // no "."
        {"ann.show@example", false},      // its "." before its "@"
        {"ann@show.example.", false},     // ends in "."
        {"annshow.example", false},       // no "@"
        {"@show.example", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsValidFeedbackAddress(c.address), c.good) << c.address;
}

TEST(Feedback, PersonalDataOnlyEncryptedOrToThisMachine)
{
    struct Case { const char* url; bool safe; };
    const Case cases[] = {
        {"https://vorexa.example/feedback", true},
        {"HTTPS://vorexa.example/x", true},
        {"http://127.0.0.1:8080/feedback", true},
        {"http://127.1.2.3/x", true},
        {"http://localhost/x", true},
        {"http://[::1]:99/x", true},
        {"http://vorexa.example/feedback", false},
        {"http://127.0.0.1.evil.example/x", false},
        {"http://127.0.0.1@evil.example/x", false},
        {"ftp://127.0.0.1/x", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsSafeForPersonalData(c.url), c.safe) << c.url;
}

TEST_F(WebServicesTest, FeedbackCountsOnlyATakenMessageAsSent)
{
    server.Route("/feedback", {404, "<html>gone</html>"});
    UseServer();
    WebServices ws;
    RegisterWebLink("feedback", server.BaseUrl() + "/feedback");
    std::string status;
    EXPECT_FALSE(ws.SendFeedback("1ann@show.example", "hi", 1, status));
    EXPECT_EQ(status, "Invalid email address");
    EXPECT_FALSE(ws.SendFeedback("ann@show.example", "", 1, status));
    EXPECT_EQ(status, "No message?");
    EXPECT_TRUE(server.Requests().empty());

    EXPECT_FALSE(ws.SendFeedback("ann+x@show.example", "50% done & more", 1, status));
    EXPECT_EQ(status, "Feedback not sent (HTTP 404): <html>gone</html>");
    ASSERT_EQ(server.Requests().size(), 1u);
    const std::string request = server.Requests()[0];
    EXPECT_NE(request.find("&email=ann%2Bx%40show.example&type=Bug&msg=50percent%20done%20%26%20more"), std::string::npos)
        << request;

    server.Route("/feedback", {200, "Thanks"});
    EXPECT_TRUE(ws.SendFeedback("ann@show.example", "ok", 2, status));
    EXPECT_EQ(status, "Thanks");
    EXPECT_NE(server.Requests().back().find("&type=FeatureRequest&msg=ok"), std::string::npos);
}

TEST_F(WebServicesTest, EmailCheckStoresTheContactOnlyOn200)
{
    UseServer();
    WebServices ws;
    RegisterWebLink("emailcheck", server.BaseUrl() + "/emailcheck");
    int crashReporterCalls = 0;
    GetWebServicesHooks().initCrashReporter = [&] { ++crashReporterCalls; };
    struct Case { int status; bool matched; };
    for (const Case& c : {Case{204, false}, Case{500, false}, Case{200, true}})
    {
        SCOPED_TRACE(c.status);
        server.Route("/emailcheck", {c.status, "whatever"});
        Contact() = ContactDetails{"Ann", "Lee", "ann&x@show.example"};
        ws.EmailState = WebJob_Requested;
        ASSERT_TRUE(RunUntil(ws, [&] { return ws.EmailState == WebJob_ClosedFinished; }));
        EXPECT_EQ(ws.EmailMatched, c.matched);
        std::string stored;
        GetPreferenceString("FirstName", stored, false);
        EXPECT_EQ(stored, c.matched ? "Ann" : "");
        EXPECT_EQ(crashReporterCalls, c.matched ? 1 : 0);
    }
    EXPECT_NE(server.Requests().back().find("&email=ann%26x%40show.example"), std::string::npos) << server.Requests().back();
    std::string email;
    GetPreferenceString("UserEmail", email, false);
    EXPECT_EQ(email, "ann&x@show.example");
}

// A window asks again for a job whose worker has just ended but is not closed yet (the
// preferences' "Check for updates" and "Apply" are locked only while their job runs): the
// request is carried out, and the jobs after it still find the worker slot free.
TEST_F(WebServicesTest, ARequestForAJobJustEndedIsCarriedOutAndFreesTheSlot)
{
    ServeEverything();
    server.Route("/emailcheck", {200, "whatever"});
    UseServer();
    WebServices ws;
    ASSERT_TRUE(RunChain(ws));
    const size_t versionChecks = server.RequestsTo(kVersionPath).size();
    ws.VersionState = WebJob_Requested;
    ws.Update();
    ASSERT_EQ(ws.VersionState, WebJob_Running);
    // The worker ends between two frames; the click comes before the next per-frame step.
    for (int i = 0; i < 4000 && ws.VersionState == WebJob_Running; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(ws.VersionState, WebJob_Failed);  // how every release check ends
    ws.VersionState = WebJob_Requested;
    ASSERT_TRUE(RunUntil(ws, [&] { return ws.VersionState == WebJob_ClosedFailed; }));
    EXPECT_EQ(server.RequestsTo(kVersionPath).size(), versionChecks + 2);
    Contact() = ContactDetails{"Ann", "Lee", "ann@show.example"};
    ws.EmailState = WebJob_Requested;
    EXPECT_TRUE(RunUntil(ws, [&] { return ws.EmailState == WebJob_ClosedFinished; }));
}

TEST_F(WebServicesTest, EmailCheckWaitsForTheRunningJob)
{
    ServeEverything();
    server.Route("/samples", {200, kSamples, true});
    UseServer();
    WebServices ws;
    ASSERT_TRUE(RunUntil(ws, [&] { return ws.SamplesState == WebJob_Running; }));
    server.WaitUntilHeld();
    ws.EmailState = WebJob_Requested;
    for (int i = 0; i < 3; ++i) ws.Update();
    EXPECT_EQ(ws.EmailState, WebJob_Requested);
    server.Release();
    ASSERT_TRUE(RunUntil(ws, [&] { return ws.EmailState == WebJob_ClosedFinished && !ws.ChainActive; }));
    EXPECT_EQ(ws.SamplesState, WebJob_ClosedFinished);
}

// "Check for updates" switched off while the start-up chain still downloads: the release check
// that the switch asks for closes at once, and the chain still goes on to the samples and the
// shortcuts, which are loaded from their caches.
TEST_F(WebServicesTest, ACheckClosedEarlyByTheSwitchLeavesTheChainToRunOn)
{
    ServeEverything();
    server.Route(kLinksPath, {200, "{\"services\": {\"getintrowindow\": \"" + server.BaseUrl() + "/samples\"}}", true});
    WriteFile(Cache() / "templateProjects.data", kSamples);
    WriteFile(Cache() / "shortcuts.data", kShortcuts);
    UseServer();
    WebServices ws;
    ASSERT_TRUE(RunUntil(ws, [&] { return ws.LinksState == WebJob_Running; }));
    server.WaitUntilHeld();
    // What the preferences window does when the box is unticked.
    SetPreferenceBool("CheckUpdates", false);
    ws.VersionState = WebJob_Requested;
    ASSERT_TRUE(RunUntil(ws, [&] { return ws.VersionState == WebJob_ClosedFinished; }));
    server.Release();
    ASSERT_TRUE(RunUntil(ws, [&] { return ws.LinksState == WebJob_ClosedFinished; }));
    EXPECT_TRUE(RunUntil(ws, [&] { return ws.ShortcutsState == WebJob_ClosedFinished && !ws.ChainActive; }));
    EXPECT_EQ(ws.SamplesState, WebJob_ClosedFinished);
    EXPECT_EQ(ws.VersionState, WebJob_ClosedFinished);
    EXPECT_TRUE(log.Contains("Samples loaded"));
    EXPECT_TRUE(log.Contains("Shortcuts loaded"));
    EXPECT_TRUE(server.RequestsTo(kVersionPath).empty());
}

TEST_F(WebServicesTest, TrackingEscapesTheNameAndReadsTheAnswer)
{
    UseServer();
    WebServices ws;
    RegisterWebLink("sampleprojecttrack", server.BaseUrl() + "/track");
    server.Route("/track", {200, "Error"});
    EXPECT_FALSE(ws.TrackSampleProject("Big show & more", 42));
    EXPECT_NE(server.Requests().back().find("&projName=Big%20show%20%26%20more&ID=42"), std::string::npos);
    server.Route("/track", {200, "Errors"});
    EXPECT_TRUE(ws.TrackSampleProject("x", 1));
    server.Route("/track", {200, ""});
    EXPECT_FALSE(ws.TrackSampleProject("x", 1));
}

TEST_F(WebServicesTest, UserAddressSplitsIntoNameAndDomain)
{
    struct Case { const char* email; const char* name; const char* domain; };
    const Case cases[] = {
        {"ann@show.example", "ann", "show.example"},
        {"no-at-sign", "name", "example.com"},
        {"", "name", "example.com"},
        {"@show.example", "", "show.example"},
    };
    for (const Case& c : cases)
    {
        SetPreferenceString("UserEmail", c.email);
        WebServices ws;
        EXPECT_EQ(ws.UserName, c.name) << c.email;
        EXPECT_EQ(ws.UserDomain, c.domain) << c.email;
    }
}

// A name or domain longer than its field is cut between letters: a letter of two bytes across
// the cut goes whole, so the feedback window never stores a broken character back.
TEST_F(WebServicesTest, ALongUserAddressIsCutBetweenLetters)
{
    const std::string e = "\xC3\xA9";  // one letter, two bytes
    struct Case { std::string email, name, domain; };
    const Case cases[] = {
        {std::string(126, 'a') + e + "@show.example", std::string(126, 'a'), "show.example"},
        {std::string(127, 'a') + "@show.example", std::string(127, 'a'), "show.example"},
        {"ann@" + std::string(62, 'b') + e + ".example", "ann", std::string(62, 'b')},
        {"ann@" + std::string(61, 'b') + e, "ann", std::string(61, 'b') + e},
    };
    for (const Case& c : cases)
    {
        SetPreferenceString("UserEmail", c.email);
        WebServices ws;
        EXPECT_EQ(ws.UserName, c.name) << c.email;
        EXPECT_EQ(ws.UserDomain, c.domain) << c.email;
    }
}
