// The welcome window's template and sample lists in the running program. With
// "WebServicesBaseUrl" on a python3 http.server on 127.0.0.1 (in a network namespace of the
// run's own), the start-up fetches the intro-window document into "templateProjects.data" and
// lists what it holds: templates (members whose value is an object) and samples. With the base
// address empty the same server sees no request and nothing is listed.
#include "e2e/OwnNetwork.h"
#include "e2e/ProgramRun.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace templateprojects
{
constexpr const char* kServices = "wp-content/plugins/vorexa-cloud/services/vx4/";

const char* kLinks = R"(<pre>{"services": {"getintrowindow": "http://127.0.0.1:8000/intro.json"}}</pre>)";
// Two templates (the string member is not one), two samples (the second takes its first member).
const char* kIntro =
    R"([{"template-projects": {"a": {"name": "Stage", "VXVersion": "4.5.2", "notes": "One stage", )"
    R"("project": "https://dl.example/stage.zip", "YTUrl": "https://video.example/stage"}, "b": "skipped", )"
    R"("c": {"name": "Dome"}}}, {"sample_projects": [{"Gala": {"url": "https://dl.example/gala", "notes": "A gala"}}, )"
    R"({"Tour": {"url": "https://dl.example/tour"}, "Other": {}}]}])";

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

size_t RequestCount(const fs::path& log)
{
    size_t count = 0;
    std::istringstream in(ReadText(log));
    for (std::string line; std::getline(in, line);)
        if (line.find("\"GET ") != std::string::npos) ++count;
    return count;
}
}  // namespace templateprojects

TEST(ProgramTemplateProjects, TheServedDocumentIsListedAnEmptyBaseAsksNothing)
{
    using namespace templateprojects;
    if (!vxtest::CanMakeOwnNetwork()) GTEST_SKIP() << "no user and network namespaces on this machine";
    struct Case
    {
        const char* base;
        bool listed;
    };
    for (const Case c : {Case{"", false}, Case{"http://127.0.0.1:8000", true}})
    {
        vxtest::ProgramRun run;
        const fs::path folder = run.Folder().Path() / "web";
        const fs::path site = folder / "site";
        fs::create_directories(site / kServices);
        vxtest::WriteFile(site / kServices / "vxc4-get-links.php", kLinks);
        vxtest::WriteFile(site / "intro.json", kIntro);
        vxtest::WriteFile(run.ConfigDir() / "preferences.json",
                          std::string("{\"WebServicesBaseUrl\": \"") + c.base + "\"}");
        ASSERT_TRUE(run.StartWrapped(vxtest::OwnNetworkWithHttpServer(folder), {"-headless", "-frames", "100000"}))
            << c.base;
        // The start-up chain passes the samples' step (listed or not) before the shortcuts' one,
        // which ends either way: the run ends there, off or on.
        bool chainDone = false;
        for (int i = 0; i < 360 && !chainDone; ++i)
            chainDone = run.WaitForLog("Shortcuts loaded", 250ms) || run.WaitForLog("Failed to load shortcuts", 250ms);
        EXPECT_TRUE(chainDone) << run.LatestLog();
        run.Signal(SIGTERM);
        ASSERT_TRUE(run.Wait(180s)) << run.Err();
        EXPECT_EQ(run.ExitCode(), 0) << run.Err();
        EXPECT_NE(ReadText(folder / "server.out").find("Serving HTTP"), std::string::npos) << "the server did run";
        const fs::path cache = run.DataDir() / "cache" / "templateProjects.data";
        const std::string log = vxtest::ProgramRun::AllLogsIn(run.DataDir() / "logs");
        const std::string served = ReadText(folder / "server.log");
        if (!c.listed)
        {
            EXPECT_EQ(RequestCount(folder / "server.log"), 0u) << served;
            EXPECT_FALSE(fs::exists(cache));
            EXPECT_EQ(log.find("Welcome lists:"), std::string::npos) << log;
            EXPECT_EQ(log.find("Samples loaded"), std::string::npos) << log;
            continue;
        }
        EXPECT_NE(served.find("\"GET /intro.json?software=Vorexa"), std::string::npos) << served;
        EXPECT_EQ(ReadText(cache), kIntro);
        EXPECT_NE(log.find("Samples loaded"), std::string::npos) << log;
        EXPECT_NE(log.find("Welcome lists: 2 template projects, 2 sample projects"), std::string::npos) << log;
    }
}
