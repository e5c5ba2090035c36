// The WebUI switch in the real application: the "WebUI" project setting starts the server in
// the frame's update, and a server whose accept loop ends by itself is released with a
// warning and turns the setting back off, so that switching it on again starts a new one.
#include "app/Vorexa4App.h"

#include "app/project/ProjectSettings.h"
#include "platform/app/Clock.h"
#include "remote/web/HttpTestClient.h"
#include "remote/web/RestController.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <unistd.h>

namespace
{
// Frame 2 turns "WebUI" on (the server listens on loopback, on a port the system picks); frame 3
// makes its accept fail; frame 5 turns the setting on again. Notes what each frame left.
class WebUiSwitchApp : public Vorexa4App
{
public:
    void update() override
    {
        ++updates;
        RestController* controller = GetRestController();
        ProjectSettings* settings = GetProjectSettings();
        if (!controller || !settings) return Vorexa4App::update();
        if (updates == 2 || updates == 5)
        {
            controller->listenAddress = "127.0.0.1";
            controller->port = 0;
            settings->webUI.Set(true);
        }
        Vorexa4App::update();
        running.push_back(controller->IsRunning());
        setting.push_back(settings->webUI.current);
        if (updates == 3 && controller->Server)
        {
            const int fd = webtest::ListeningSocketOn(controller->Server->BoundPort());
            if (fd >= 0 && ::shutdown(fd, SHUT_RD) == 0)
                for (int i = 0; i < 1000 && !controller->Server->Finished; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    int updates = 0;
    std::vector<bool> running, setting;
};
}  // namespace

TEST(WebUiSwitch, AServerThatEndsByItselfTurnsTheSettingOff)
{
    vxtest::ScopedAppFolders folders;
    WebUiSwitchApp app;
    app.SetOptionsFolder(folders.Folder() / "program");
    app.SetRunDataBlockName("VXRunShDataWebUiSwitch_" + std::to_string(getpid()));
    vxapp::ManualClock clock;
    vxapp::AppSettings settings;
    settings.clock = &clock;
    settings.arguments = {"vorexa", "-headless", "-frames", "7"};
    vxapp::ReadAppLayerOptions(settings);
    ASSERT_EQ(app.run(settings), 0);
    // After each frame's update: off, on, on (its accept failing), released and off, on again.
    EXPECT_EQ(app.running, (std::vector<bool>{false, true, true, false, true, true, true}));
    EXPECT_EQ(app.setting, (std::vector<bool>{false, true, true, false, true, true, true}));
    std::string log;
    for (const auto& entry : std::filesystem::directory_iterator(folders.DataDir() / "logs"))
    {
        std::ifstream in(entry.path());
        log.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_NE(log.find("Error accepting connection"), std::string::npos) << log;
    EXPECT_NE(log.find("The WebUI server stopped"), std::string::npos) << log;
    EXPECT_FALSE(GetRestController() && GetRestController()->IsRunning()) << "stopped at shut-down";
}
