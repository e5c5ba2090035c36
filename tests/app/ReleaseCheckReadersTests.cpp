// The release check's answer reaches its readers in the running program: with web services
// pointed at python's http.server on 127.0.0.1, the WebUI's state document (read with curl from
// the WebUI on a loopback port) reports the WebUI version and download link the service named,
// and the Unreal bridge compares plugins with the plugin version it named.
#include "app/ProjectOpenRun.h"
#include "app/Vorexa4App.h"
#include "app/project/ProjectSettings.h"
#include "core/util/Preferences.h"
#include "remote_services/WebServices.h"
#include "remote/web/RestController.h"
#include "unreal/UnrealEngineBridge.h"
#include "support/CommandOutput.h"
#include "support/FreeLoopbackPort.h"
#include "support/PythonHttpServer.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
constexpr const char* kServicesFolder = "wp-content/plugins/vorexa-cloud/services/vx4";
constexpr const char* kVersionAnswer =
    R"({"latestVersion": "0.0.1", "latestWebUI": "2.1.0", "webUIDownloadURL": "https://dl.example/webui.zip?software=Vorexa",)"
    R"( "latestUEPlugin": "5.3.1", "UEPluginDownloadURL": "https://dl.example/plugin.zip"})";

class ReleaseReadersProbe : public Vorexa4App
{
public:
    explicit ReleaseReadersProbe(int webUiPort) : mPort(webUiPort) {}
    ~ReleaseReadersProbe() override
    {
        if (mCurl.joinable()) mCurl.join();
    }
    void update() override
    {
        Vorexa4App::update();
        if (done) return;
        RestController* rest = GetRestController();
        ProjectSettings* settings = GetProjectSettings();
        if (!rest || !settings) return;
        if (!settings->webUI.current)
        {
            rest->listenAddress = "127.0.0.1";
            rest->port = mPort;
            settings->webUI.current = true;
        }
        const WebServices* services = GetWebServices();
        const int version = services ? services->VersionState.load() : WebJob_Idle;
        const bool answered = version == WebJob_Finished || version == WebJob_ClosedFinished ||
                              version == WebJob_Failed || version == WebJob_ClosedFailed;
        if (answered && rest->IsRunning() && !mCurl.joinable())
            mCurl = std::thread([this] {
                state = vxtest::CommandOutput("curl -s --max-time 20 http://127.0.0.1:" + std::to_string(mPort) + "/");
                mStateRead = true;
            });
        if (mStateRead)
        {
            if (const UnrealEngineBridge* bridge = GetUnrealEngineBridge()) plugin = bridge->publishedPluginVersion;
            done = true;
            quit();
        }
    }
    std::string state;
    std::array<int, 3> plugin{-1, -1, -1};
    bool done = false;

private:
    int mPort;
    std::thread mCurl;
    std::atomic<bool> mStateRead{false};
};
}  // namespace

TEST(ReleaseCheckReaders, TheWebUiAndTheUnrealBridgeReadTheServicesAnswer)
{
    vxtest::ScopedAppFolders folders;
    vxtest::TempFolder web;
    const fs::path site = web.Path() / "site";
    fs::create_directories(site / kServicesFolder);
    std::ofstream(site / kServicesFolder / "vxc4-get-links.php") << "<pre>{\"services\": {}}</pre>";
    std::ofstream(site / kServicesFolder / "vxc4-version-check.php") << kVersionAnswer;
    vxtest::PythonHttpServer server(site);
    ASSERT_TRUE(server.Running());
    ASSERT_TRUE(SetPreferenceString("WebServicesBaseUrl", server.BaseUrl()));

    ReleaseReadersProbe app(vxtest::FreeLoopbackPort(SOCK_STREAM));
    ASSERT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program",
                                  "VXRunShDataReleaseReaders_" + std::to_string(getpid()), 20000), 0);
    ASSERT_TRUE(app.done) << "the release check or the WebUI never answered";
    EXPECT_NE(app.state.find("\"Latest.Version\":\"2.1.0\""), std::string::npos) << app.state;
    // The registered address without the software query.
    EXPECT_NE(app.state.find("\"Download.URL\":\"https://dl.example/webui.zip\""), std::string::npos) << app.state;
    EXPECT_EQ(app.plugin, (std::array<int, 3>{5, 3, 1}));
}
