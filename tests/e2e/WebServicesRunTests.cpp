// The web-service client in the running program: with "WebServicesBaseUrl" pointing at a
// python3 http.server on 127.0.0.1 (inside a network namespace of the run's own, so its port is
// the run's alone), the start-up chain fetches the links table, the template projects, the
// shortcut list and the release answer into the program-data "cache" folder; a later run whose
// server answers 404 keeps those files; with the base address empty nothing is asked at all.
#include "e2e/OwnNetwork.h"
#include "e2e/ProgramRun.h"

#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
constexpr const char* kServices = "wp-content/plugins/vorexa-cloud/services/vx4/";
constexpr const char* kBase = "http://127.0.0.1:8000";

const char* kLinks = R"(<pre>{"services": {"getintrowindow": "http://127.0.0.1:8000/samples.json", "getshortcutsdata": "http://127.0.0.1:8000/shortcuts.json"}, "help": {"shortcuts": "https://docs.example/shortcuts"}}</pre>)";
const char* kSamples = R"({"sample_projects": [{"Stage": {"url": "https://dl.example/stage.zip", "notes": "A stage"}}], "template-projects": {}})";
const char* kWebServicesShortcuts = R"({"Viewport": {"Camera": [{"shortcut": "F", "desc": "Frame the selection"}]}})";
const char* kVersion = R"({"latestVersion": "99.0.0-1-gabcdef", "latestWebUI": "2.1.0"})";

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The request lines of the server's log ("GET /path?query HTTP/1.1" 200), in order.
std::vector<std::string> Requests(const fs::path& log)
{
    std::vector<std::string> lines;
    std::istringstream in(ReadText(log));
    for (std::string line; std::getline(in, line);)
        if (const size_t at = line.find("\"GET "); at != std::string::npos) lines.push_back(line.substr(at));
    return lines;
}

std::string RequestFor(const std::vector<std::string>& requests, const std::string& path)
{
    for (const std::string& r : requests)
        if (r.rfind("\"GET /" + path, 0) == 0) return r;
    return std::string();
}
}  // namespace

TEST(ProgramWebServices, TheChainFillsTheCacheA404KeepsItAnEmptyBaseSendsNothing)
{
    if (!vxtest::CanMakeOwnNetwork()) GTEST_SKIP() << "no user and network namespaces on this machine";
    vxtest::ProgramRun run;
    const fs::path folder = run.Folder().Path() / "web";
    const fs::path site = folder / "site";
    fs::create_directories(site / kServices);
    vxtest::WriteFile(site / kServices / "vxc4-get-links.php", kLinks);
    vxtest::WriteFile(site / kServices / "vxc4-version-check.php", kVersion);
    vxtest::WriteFile(site / "samples.json", kSamples);
    vxtest::WriteFile(site / "shortcuts.json", kWebServicesShortcuts);
    const fs::path preferences = run.ConfigDir() / "preferences.json";
    vxtest::WriteFile(preferences, std::string("{\"WebServicesBaseUrl\": \"") + kBase + "\"}");
    const fs::path cache = run.DataDir() / "cache";
    // Each run ends once the chain has taken its last step; the frame count only bounds a run
    // whose chain never gets there.
    const std::vector<std::string> args = {"-headless", "-frames", "100000"};

    // First run: every answer reaches its cache file, the links without their <pre> wrapper.
    // The release answer is the chain's last step.
    ASSERT_TRUE(run.StartWrapped(vxtest::OwnNetworkWithHttpServer(folder), args));
    EXPECT_TRUE(run.WaitForLog("New Vorexa version found.", 180s)) << run.LatestLog();
    run.Signal(SIGTERM);
    ASSERT_TRUE(run.Wait(180s)) << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    std::vector<std::string> requests = Requests(folder / "server.log");
    const std::string links = RequestFor(requests, std::string(kServices) + "vxc4-get-links.php?software=Vorexa");
    EXPECT_NE(links.find("&buildConfig=shipping"), std::string::npos) << ReadText(folder / "server.log");
    EXPECT_NE(links.find("\" 200"), std::string::npos) << links;
    EXPECT_NE(RequestFor(requests, "samples.json?software=Vorexa"), "") << ReadText(folder / "server.log");
    EXPECT_NE(RequestFor(requests, "shortcuts.json?software=Vorexa"), "") << ReadText(folder / "server.log");
    EXPECT_NE(RequestFor(requests, std::string(kServices) + "vxc4-version-check.php?software=Vorexa"), "")
        << ReadText(folder / "server.log");
    const std::string linksText(kLinks);
    EXPECT_EQ(ReadText(cache / "links.data"), linksText.substr(5, linksText.size() - 11));
    EXPECT_EQ(ReadText(cache / "templateProjects.data"), kSamples);
    EXPECT_EQ(ReadText(cache / "shortcuts.data"), kWebServicesShortcuts);
    // "Shortcuts loaded": the Quick tips window took the downloaded list.
    std::string log = vxtest::ProgramRun::AllLogsIn(run.DataDir() / "logs");
    for (const char* line : {"Finished downloading links", "Links loaded", "Finished downloading samples",
                             "Finished downloading shortcuts", "Shortcuts loaded", "Checking version ...",
                             "New Vorexa version found."})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;

    // Second run, the caches a day old and every page gone: each is asked for again, answered
    // 404 with a page that is no JSON, and the files stay as they were.
    for (const char* name : {"links.data", "templateProjects.data", "shortcuts.data"})
        fs::last_write_time(cache / name, fs::file_time_type::clock::now() - 48h);
    fs::remove_all(site);
    fs::create_directories(site);
    fs::remove(folder / "server.log");
    // Log files are named by the second they start in: without the old ones, the newest is
    // this run's and no other's.
    fs::remove_all(run.DataDir() / "logs");
    ASSERT_TRUE(run.StartWrapped(vxtest::OwnNetworkWithHttpServer(folder), args));
    // The release check, last, finds no page either.
    EXPECT_TRUE(run.WaitForLog("Failed to fetch Updates data", 180s)) << run.LatestLog();
    run.Signal(SIGTERM);
    ASSERT_TRUE(run.Wait(180s)) << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    requests = Requests(folder / "server.log");
    for (const std::string& path : {std::string(kServices) + "vxc4-get-links.php", std::string("samples.json"),
                                   std::string("shortcuts.json")})
    {
        const std::string request = RequestFor(requests, path + "?software=Vorexa");
        EXPECT_NE(request.find("\" 404"), std::string::npos) << path << "\n" << ReadText(folder / "server.log");
    }
    EXPECT_EQ(ReadText(cache / "links.data"), linksText.substr(5, linksText.size() - 11));
    EXPECT_EQ(ReadText(cache / "templateProjects.data"), kSamples);
    EXPECT_EQ(ReadText(cache / "shortcuts.data"), kWebServicesShortcuts);
    log = vxtest::ProgramRun::LatestLogIn(run.DataDir() / "logs");
    // A 404 is an answer like any other: its page is no JSON, so nothing is cached.
    EXPECT_NE(log.find("Failed to parse links response"), std::string::npos) << log;
    EXPECT_NE(log.find("Links loaded"), std::string::npos) << "the old links are still loaded\n" << log;

    // Third run, the base address empty: the server sees no request at all.
    vxtest::WriteFile(preferences, "{\"WebServicesBaseUrl\": \"\"}");
    fs::remove(folder / "server.log");
    fs::remove_all(run.DataDir() / "logs");
    ASSERT_TRUE(run.StartWrapped(vxtest::OwnNetworkWithHttpServer(folder), args));
    // Off, the chain still passes every step, each at once from the caches; the shortcuts'
    // step (loaded or not) comes after every step that could have asked the server, the
    // release check's decision included, which is made in the same frame.
    bool chainDone = false;
    for (int i = 0; i < 360 && !chainDone; ++i)
        chainDone = run.WaitForLog("Shortcuts loaded", 250ms) || run.WaitForLog("Failed to load shortcuts", 250ms);
    EXPECT_TRUE(chainDone) << run.LatestLog();
    run.Signal(SIGTERM);
    ASSERT_TRUE(run.Wait(180s)) << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    EXPECT_EQ(Requests(folder / "server.log"), std::vector<std::string>{}) << ReadText(folder / "server.log");
    EXPECT_NE(ReadText(folder / "server.out").find("Serving HTTP"), std::string::npos) << "the server did run";
    EXPECT_EQ(ReadText(cache / "shortcuts.data"), kWebServicesShortcuts);
}
