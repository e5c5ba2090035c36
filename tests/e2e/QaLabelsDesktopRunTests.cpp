// The QA test categories in the built desktop program, driven with real X input: started with
// -qa in a network namespace of its own beside a python3 http.server on 127.0.0.1:8000, FILE >
// "Update test categories" downloads the labels into the program-data cache, and FILE >
// "Create test case" shows the window with the first downloaded label as its category.
#include "e2e/DesktopDriver.h"
#include "e2e/OwnNetwork.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
constexpr const char* kQaLabelsSitePath = "wp-content/plugins/vorexa-cloud/services/vx4/vxc4-get-qa-labels.php";
constexpr const char* kQaLabelsBody = "[\"Gala\", \"Viewport\", \"Timeline\"]";

// The namespace's loopback up, the server started (it ends with the program: its parent, the
// shell, becomes the program), then the program in the shell's place.
std::vector<std::string> LabelsServedNetwork(const fs::path& folder)
{
    return {"/usr/bin/unshare", "-rn", "/bin/sh", "-c",
            "/usr/sbin/ip link set lo up || exit 90; d=\"$1\"; shift; "
            "/usr/bin/setpriv --pdeathsig KILL /usr/bin/python3 -u -m http.server 8000 --bind 127.0.0.1 "
            "--directory \"$d/site\" >\"$d/server.out\" 2>>\"$d/server.log\" & i=0; "
            "until [ -s \"$d/server.out\" ] || [ $i -ge 200 ]; do sleep 0.05; i=$((i+1)); done; exec \"$@\"",
            "sh", folder.string()};
}
}  // namespace

TEST(QaLabelsDesktopRun, UpdateTestCategoriesFillsTheCreateTestCaseWindow)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    if (!vxtest::CanMakeOwnNetwork()) GTEST_SKIP() << "no user and network namespaces on this machine";
    vxtest::DesktopDriver desktop;
    const fs::path web = desktop.Program().Folder().Path() / "web";
    vxtest::WriteFile(web / "site" / kQaLabelsSitePath, kQaLabelsBody);
    // The start-up chain stays quiet: only the labels are asked for.
    vxtest::WriteFile(desktop.Program().ConfigDir() / "preferences.json",
                      "{\"WebServicesBaseUrl\": \"http://127.0.0.1:8000\", \"CheckUpdates\": false, "
                      "\"CheckContactDetailsOnStart\": false}");
    desktop.SetProgramWrapper(LabelsServedNetwork(web));
    ASSERT_TRUE(desktop.Start({"-qa"})) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("THUMBNAILS", {}, 60s)) << desktop.Error();

    ASSERT_TRUE(desktop.ClickMenuItemRetrying("FILE", "Update test categories")) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForLog("Finished downloading labels", 60s)) << desktop.Error();
    const fs::path cache = desktop.Program().DataDir() / "cache" / "qaLabels.data";
    EXPECT_EQ(vxtest::ReadFile(cache), kQaLabelsBody);
    const std::string requests = vxtest::ReadFile(web / "server.log");
    EXPECT_NE(requests.find(std::string("\"GET /") + kQaLabelsSitePath + "?software=Vorexa"), std::string::npos) << requests;

    ASSERT_TRUE(desktop.ClickMenuItemRetrying("FILE", "Create test case")) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("Create a new test case", {}, 30s)) << desktop.Error();
    vxtest::TextMatch category;
    ASSERT_TRUE(desktop.WaitForText("Category", {}, 30s, &category)) << desktop.Error();
    // The combo left of its label shows the first downloaded category.
    const vxtest::ScreenBox row{0, category.box.y - 4, category.box.x, category.box.h + 8};
    EXPECT_TRUE(desktop.WaitForText("Gala", row, 30s)) << desktop.Error();
    EXPECT_TRUE(desktop.WaitForText("Save project first", {}, 30s)) << desktop.Error();
    desktop.Screenshot();  // kept with VX_E2E_SHOTS=<folder>
    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
}
