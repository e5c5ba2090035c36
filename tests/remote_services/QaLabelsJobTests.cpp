// The QA labels job of the web-service client against a python3 http.server on 127.0.0.1: the
// body of "getjiralabels" is stored byte for byte in "qaLabels.data" and the QA loader is
// called; an error page keeps the old file; with the base address empty nothing is asked.
#include "remote_services/WebServices.h"

#include "core/util/LogCapture.h"
#include "core/util/Preferences.h"
#include "core/util/VersionInfo.h"
#include "core/util/WebLinks.h"
#include "platform/ProcessLauncher.h"
#include "support/FreeLoopbackPort.h"
#include "support/StepUntil.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
constexpr const char* kLabelsFile = "wp-content/plugins/vorexa-cloud/services/vx4/vxc4-get-qa-labels.php";

bool Accepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// python3's http.server over a folder of this test, its request log in "server.log".
class PythonServer
{
public:
    explicit PythonServer(const fs::path& folder) : mFolder(folder)
    {
        fs::create_directories(Site());
        mPort = vxtest::FreeLoopbackPort(SOCK_STREAM);
        const std::string script = "exec /usr/bin/python3 -u -m http.server " + std::to_string(mPort) +
                                   " --bind 127.0.0.1 --directory \"$1\" 2>\"$2\"";
        mPid = vxplatform::ProcessLauncher::StartOwned(
            "/bin/sh", {"sh", "-c", script, "sh", Site().string(), (mFolder / "server.log").string()});
        const auto end = std::chrono::steady_clock::now() + 60s;
        while (mPid > 0 && !Accepts(mPort) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(20ms);
    }
    ~PythonServer()
    {
        if (mPid > 0) vxplatform::ProcessLauncher::StopOwned(mPid, 5s);
    }
    bool Up() const { return mPid > 0 && Accepts(mPort); }
    fs::path Site() const { return mFolder / "site"; }
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(mPort); }
    // The request lines the server logged ("GET /path?query HTTP/1.1" status).
    std::vector<std::string> Requests() const
    {
        std::vector<std::string> lines;
        const std::string log = vxtest::ReadFile(mFolder / "server.log");
        size_t at = 0;
        while ((at = log.find("\"GET ", at)) != std::string::npos)
        {
            const size_t end = log.find('\n', at);
            lines.push_back(log.substr(at, end == std::string::npos ? std::string::npos : end - at));
            at += 5;
        }
        return lines;
    }

private:
    fs::path mFolder;
    int mPort = 0;
    pid_t mPid = -1;
};

class QaLabelsJob : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClearWebLinks();
        SetProgramVersion("2.3.4-5-gabc");
        GetWebServicesHooks() = WebServicesHooks{};
        GetWebServicesHooks().loadQaLabels = [this] { ++loads; };
        // Nothing of the start-up chain is downloaded here: only the labels job is asked.
        SetPreferenceBool("CheckUpdates", false);
    }
    void TearDown() override
    {
        ClearWebLinks();
        GetWebServicesHooks() = WebServicesHooks{};
        SetProgramVersion(ProgramBuildText());
    }
    fs::path LabelsCache() const { return folders.DataDir() / "cache" / "qaLabels.data"; }
    bool RunLabelsJob(WebServices& ws)
    {
        ws.QaLabelsState = WebJob_Requested;
        return vxtest::StepUntil([&] { return ws.QaLabelsState >= WebJob_ClosedFailed; },
                                 [&] {
                                     ws.Update();
                                     std::this_thread::sleep_for(2ms);
                                 });
    }

    vxtest::ScopedAppFolders folders;
    vxtest::LogCapture log;
    int loads = 0;
};
}  // namespace

TEST_F(QaLabelsJob, TheBodyIsStoredAsReceivedAndAnErrorPageKeepsIt)
{
    PythonServer server(folders.Folder().Path() / "web");
    ASSERT_TRUE(server.Up());
    // Bytes a text conversion would change: a CR LF, a tab and UTF-8.
    const std::string body = "[\"Core\",\r\n\t\"Viewport\", \"Caf\xC3\xA9\"]";
    vxtest::WriteFile(server.Site() / kLabelsFile, body);
    SetPreferenceString("WebServicesBaseUrl", server.BaseUrl());
    WebServices ws;
    ASSERT_TRUE(RunLabelsJob(ws));
    EXPECT_EQ(ws.QaLabelsState, WebJob_ClosedFinished);
    EXPECT_EQ(vxtest::ReadFile(LabelsCache()), body);
    EXPECT_EQ(loads, 1);
    ASSERT_EQ(server.Requests().size(), 1u) << vxtest::ReadFile(folders.Folder().Path() / "web" / "server.log");
    EXPECT_EQ(server.Requests()[0].rfind(std::string("\"GET /") + kLabelsFile + "?software=Vorexa", 0), 0u)
        << server.Requests()[0];
    EXPECT_TRUE(log.Contains("Downloading labels ..."));

    // The page gone: the server's 404 page is an answer, but no JSON, so the stored list stays.
    fs::remove(server.Site() / kLabelsFile);
    ASSERT_TRUE(RunLabelsJob(ws));
    EXPECT_EQ(ws.QaLabelsState, WebJob_ClosedFailed);
    EXPECT_EQ(vxtest::ReadFile(LabelsCache()), body);
    EXPECT_EQ(loads, 2);
    EXPECT_TRUE(log.Contains("Failed to parse getjiralabels"));
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_NE(server.Requests()[1].find("\" 404"), std::string::npos) << server.Requests()[1];
}

TEST_F(QaLabelsJob, AnEmptyBaseAddressAsksNothing)
{
    PythonServer server(folders.Folder().Path() / "web");
    ASSERT_TRUE(server.Up());
    vxtest::WriteFile(server.Site() / kLabelsFile, "[\"Core\"]");
    SetPreferenceString("WebServicesBaseUrl", "");
    WebServices ws;
    ASSERT_TRUE(RunLabelsJob(ws));
    EXPECT_EQ(ws.QaLabelsState, WebJob_ClosedFailed);
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_FALSE(fs::exists(LabelsCache()));
    EXPECT_TRUE(log.Contains("Web services are off"));
}
