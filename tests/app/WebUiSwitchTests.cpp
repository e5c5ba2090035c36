// The WebUI switch in the real application: the "WebUI" project setting starts the server in
// the frame's update, and a server whose accept loop ends by itself is released with a
// warning and turns the setting back off, so that switching it on again starts a new one. A
// start that fails turns it off too. Neither switch-off is an undo step of the operator's.
#include "app/ProjectOpenRun.h"
#include "app/Vorexa4App.h"

#include "app/project/ProjectSettings.h"
#include "core/object/UndoController.h"
#include "platform_app/Clock.h"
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
        edits.push_back(GetUndoController() ? GetUndoController()->EditCounter() : -1);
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
    std::vector<int32_t> edits;  // the undo history's edit counter after each update
};

std::string ProgramLogs(const vxtest::ScopedAppFolders& folders)
{
    std::string log;
    for (const auto& entry : std::filesystem::directory_iterator(folders.DataDir() / "logs"))
    {
        std::ifstream in(entry.path());
        log.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return log;
}
}  // namespace

TEST(WebUiSwitch, AServerThatEndsByItselfTurnsTheSettingOff)
{
    vxtest::ScopedAppFolders folders;
    WebUiSwitchApp app;
    vxapp::ManualClock clock;
    vxapp::AppSettings settings;
    settings.clock = &clock;
    ASSERT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program",
                                  "VXRunShDataWebUiSwitch_" + std::to_string(getpid()), 7, {}, settings), 0);
    // After each frame's update: off, on, on (its accept failing), released and off, on again.
    EXPECT_EQ(app.running, (std::vector<bool>{false, true, true, false, true, true, true}));
    EXPECT_EQ(app.setting, (std::vector<bool>{false, true, true, false, true, true, true}));
    // Each switch-on of frames 2 and 5 is an edit; the program's own switch-off of frame 4 is not.
    ASSERT_EQ(app.edits.size(), 7u);
    EXPECT_EQ(app.edits[1], app.edits[0] + 1);
    EXPECT_EQ(app.edits[3], app.edits[2]) << "the switch-off left an undo step";
    EXPECT_EQ(app.edits[4], app.edits[3] + 1);
    const std::string log = ProgramLogs(folders);
    EXPECT_NE(log.find("Error accepting connection"), std::string::npos) << log;
    EXPECT_NE(log.find("The WebUI server stopped"), std::string::npos) << log;
    EXPECT_FALSE(GetRestController() && GetRestController()->IsRunning()) << "stopped at shut-down";
}

namespace
{
// Frame 2 turns "WebUI" on with its port already taken by a listener of the test's own.
class WebUiTakenPortApp : public Vorexa4App
{
public:
    void update() override
    {
        ++updates;
        RestController* controller = GetRestController();
        ProjectSettings* settings = GetProjectSettings();
        if (controller && settings && updates == 2)
        {
            controller->listenAddress = "127.0.0.1";
            controller->port = takenPort;
            settings->webUI.Set(true);
            editsAfterSwitchOn = GetUndoController()->EditCounter();
        }
        Vorexa4App::update();
        if (controller && settings && updates >= 2)
        {
            running.push_back(controller->IsRunning());
            setting.push_back(settings->webUI.current);
            edits.push_back(GetUndoController()->EditCounter());
        }
    }
    int takenPort = 0;
    int updates = 0;
    int32_t editsAfterSwitchOn = -1;
    std::vector<bool> running, setting;
    std::vector<int32_t> edits;
};
}  // namespace

TEST(WebUiSwitch, AStartThatFailsTurnsTheSettingOffWithoutAnUndoStep)
{
    const int taken = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(taken, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(taken, 1), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length), 0);

    vxtest::ScopedAppFolders folders;
    WebUiTakenPortApp app;
    app.takenPort = ntohs(address.sin_port);
    vxapp::ManualClock clock;
    vxapp::AppSettings settings;
    settings.clock = &clock;
    ASSERT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program",
                                  "VXRunShDataWebUiTakenPort_" + std::to_string(getpid()), 4, {}, settings), 0);
    ::close(taken);
    // The start in frame 2 fails: the setting is off from then on and nothing is retried.
    EXPECT_EQ(app.running, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(app.setting, (std::vector<bool>{false, false, false}));
    for (int32_t edits : app.edits) EXPECT_EQ(edits, app.editsAfterSwitchOn) << "the switch-off left an undo step";
    EXPECT_NE(ProgramLogs(folders).find("WebUI init failed."), std::string::npos) << ProgramLogs(folders);
}
