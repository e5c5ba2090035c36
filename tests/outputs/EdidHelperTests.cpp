// The display behind a desktop position and the program's own EDID writer, on a folder shaped
// like /sys/class/drm and one like debugfs's dri folder, with the X server's outputs listed in
// another order than the connectors: displays are found by their EDID and names, never by
// order, and the run file the outputs registration's helper is told of is carried out (or
// refused where the machine offers no EDID override).
#include "stage/outputs/EdidManagement.h"

#include "core/util/LogCapture.h"
#include "core/util/MachineEntry.h"
#include "core/util/ProjectPath.h"
#include "core/wiring/Registrar.h"
#include "stage/outputs/OutputsRegistration.h"
#include "outputs/VideoOutputTestKit.h"
#include "platform/EdidWriter.h"
#include "outputs/EdidTestKit.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace edidhelpertest
{
namespace fs = std::filesystem;

std::string Bytes(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

vxapp::RandrOutput Output(const char* name, int x, int y, int w, int h, std::vector<uint8_t> edid)
{
    vxapp::RandrOutput o;
    o.name = name;
    o.connected = o.active = true;
    o.x = x;
    o.y = y;
    o.width = w;
    o.height = h;
    o.edid = std::move(edid);
    return o;
}

class EdidHelperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        drm = folder.Path() / "drm";
        debug = folder.Path() / "debug";
        Connector("card0-DP-1", edidtest::ValidEdid(1), "1920x1080\n");
        Connector("card0-DP-2", {}, "", false);
        Connector("card0-HDMI-A-1", edidtest::ValidEdid(2), "1920x1080\n1280x720\n");
        Connector("card1-DP-3", {}, "1280x720\n");
        // The kernel offers overrides for card 0 only.
        for (const char* c : {"DP-1", "DP-2", "HDMI-A-1"}) vxtest::WriteFile(debug / "dri" / "0" / c / "edid_override", "");
        // The X server lists the displays in another order than the connectors.
        outputs = {Output("HDMI-1", 0, 0, 1920, 1080, edidtest::ValidEdid(2)), Output("DP-1", 1920, 0, 1920, 1080, edidtest::ValidEdid(1)),
                   Output("DP-3", 3840, 0, 1280, 720, {}), Output("DP-7", 5120, 0, 1920, 1080, edidtest::ValidEdid(7))};
        EdidPlatformHooks& hooks = GetEdidPlatformHooks();
        hooks.drmFolder = drm;
        hooks.debugFolder = debug;
        hooks.randrOutputs = [this] { return outputs; };
        SetCurrentProjectPath(folder.Path() / "show" / "show.vxp");
        edids = folder.Path() / "show" / "EDIDs";
        fs::create_directories(edids);
        MachineEntryList() = {&local};
    }
    void TearDown() override
    {
        MachineEntryList().clear();
        NotifyEdidHelper({});
        GetEdidPlatformHooks() = EdidPlatformHooks{};
        SetCurrentProjectPath({});
    }
    // The writer asks the kernel to probe a connector again after a load or unload; this
    // folder is no kernel, so the test answers for it.
    void Reprobed(const std::string& name)
    {
        EXPECT_EQ(vxtest::ReadFile(drm / name / "status"), "detect") << name;
        vxtest::WriteFile(drm / name / "status", "connected\n");
    }
    void Connector(const std::string& name, const std::vector<uint8_t>& edid, const std::string& modes,
                   bool connected = true)
    {
        vxtest::WriteFile(drm / name / "status", connected ? "connected\n" : "disconnected\n");
        vxtest::WriteFile(drm / name / "edid", Bytes(edid));
        vxtest::WriteFile(drm / name / "modes", modes);
    }

    vxtest::TempFolder folder;
    fs::path drm, debug, edids;
    std::vector<vxapp::RandrOutput> outputs;
    vxtest::TestMachine local{"10.0.0.1"};
};

TEST_F(EdidHelperTest, TheDisplayAtAPositionIsTheConnectorWithItsEdidOrItsName)
{
    const auto connectors = vxplatform::ListDrmConnectors(drm);
    const struct
    {
        glm::ivec2 at;
        const char* connector;
    } cases[] = {
        {{0, 0}, "card0-HDMI-A-1"},  // first on the desktop, third connector: its EDID decides
        {{1920, 0}, "card0-DP-1"},
        {{3840, 0}, "card1-DP-3"},  // no EDID: its name and a mode of its size
        {{5120, 0}, ""},            // an EDID no connector reports
        {{7000, 0}, ""},            // nothing lit there
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchDisplayConnector(c.at, outputs, connectors), c.connector) << c.at.x;
    EXPECT_EQ(MakeDefaultEdidName({0, 0}, &local), "10001_card0-HDMI-A-1");

    // Without an EDID, a name alone is not enough when the connector offers no such size.
    outputs[2].width = 800;
    EXPECT_EQ(MatchDisplayConnector({3840, 0}, outputs, connectors), "");
    // Two displays of one model report one EDID: the names tell them apart.
    Connector("card0-DP-2", edidtest::ValidEdid(1), "1920x1080\n");
    EXPECT_EQ(MatchDisplayConnector({1920, 0}, outputs, vxplatform::ListDrmConnectors(drm)), "card0-DP-1");
    EXPECT_TRUE(SameConnectorName("HDMI-1", "HDMI-A-1"));
    EXPECT_TRUE(SameConnectorName("HDMI1", "HDMI-A-1"));
    EXPECT_FALSE(SameConnectorName("DP-1", "DP-10"));
}

TEST_F(EdidHelperTest, TheRegisteredHelperCarriesOutEveryRunFileOrSaysWhyNot)
{
    // One capture for the whole test: a capture's end also forgets the project.
    vxtest::LogCapture log;
    Registrar registrar;
    RegisterOutputs(registrar, nullptr);
    NotifyEdidHelper(edids);
    const fs::path runFile = edids / kEdidRunFileName;
    const fs::path hdmiOverride = debug / "dri" / "0" / "HDMI-A-1" / "edid_override";
    {
        log.Reset();
        ExportEdidLocal({0, 0}, "wall");
        EXPECT_TRUE(log.Contains("\"Export\" executed"));
        EXPECT_TRUE(log.Contains("Exported the EDID of card0-HDMI-A-1")) << log.Text();
        std::vector<uint8_t> back;
        ASSERT_TRUE(vxplatform::ReadEdidHexText(vxtest::ReadFile(edids / "wall.txt"), back));
        EXPECT_EQ(back, edidtest::ValidEdid(2));
        EXPECT_FALSE(fs::exists(runFile)) << "carried out once, the run file goes";
    }
    {
        log.Reset();
        LoadEdidLocal({1920, 0}, "wall.txt");
        EXPECT_TRUE(log.Contains("Loaded \"" + (edids / "wall.txt").string() + "\" onto card0-DP-1")) << log.Text();
        EXPECT_EQ(vxtest::ReadFile(debug / "dri" / "0" / "DP-1" / "edid_override"), Bytes(edidtest::ValidEdid(2)));
        Reprobed("card0-DP-1");
        UnloadEdidLocal({0, 0});
        EXPECT_TRUE(log.Contains("Unloaded the EDID of card0-HDMI-A-1"));
        EXPECT_EQ(vxtest::ReadFile(hdmiOverride), "reset");
        Reprobed("card0-HDMI-A-1");
    }
    {
        // Card 1 has no override here: refused, with the reason, and nothing said to be done.
        log.Reset();
        LoadEdidLocal({3840, 0}, "wall.txt");
        EXPECT_TRUE(log.Contains("This machine takes no EDID for card1-DP-3")) << log.Text();
        EXPECT_FALSE(log.Contains("Loaded"));
        // A placeholder is no EDID to load.
        WriteForeignEdidPlaceholder("other");
        LoadEdidLocal({0, 0}, "other.txt");
        EXPECT_TRUE(log.Contains("stands for an EDID that another machine holds")) << log.Text();
        EXPECT_EQ(vxtest::ReadFile(hdmiOverride), "reset");
    }
    {
        // Unload all: every display with an EDID, each on its own line.
        log.Reset();
        vxtest::WriteFile(hdmiOverride, "");
        UnloadAllEdidsLocal();
        EXPECT_TRUE(log.Contains("Unloaded the EDID of card0-DP-1"));
        EXPECT_TRUE(log.Contains("Unloaded the EDID of card0-HDMI-A-1"));
        EXPECT_EQ(vxtest::ReadFile(hdmiOverride), "reset");
        Reprobed("card0-DP-1");
        Reprobed("card0-HDMI-A-1");
    }
    UnregisterOutputs();
    // Unregistered, the helper is gone: the run file stays for nobody.
    NotifyEdidHelper(edids);
    ExportEdidLocal({0, 0}, "wall");
    EXPECT_TRUE(fs::exists(runFile));
}

TEST(EdidWriter, CommandsItCannotReadOrPathsOutsideTheFolderAreRefused)
{
    vxtest::TempFolder folder;
    const fs::path edids = folder.Path() / "EDIDs";
    vxtest::WriteFile(folder.Path() / "drm" / "card0-DP-1" / "status", "connected\n");
    vxtest::WriteFile(folder.Path() / "drm" / "card0-DP-1" / "edid", Bytes(edidtest::ValidEdid(3)));
    const fs::path runFile = edids / kEdidRunFileName;
    vxtest::WriteFile(runFile, "-gpu 0 -disp 0 -export " + (folder.Path() / "elsewhere.txt").string() +
                       "\n-gpu 0 -disp 4 -unload\nrm -rf /\n-gpu 0 -disp 0 -export " + (edids / "a b.txt").string() + "\n");
    const auto results = vxplatform::CarryOutEdidRunFile(runFile, {folder.Path() / "drm", folder.Path() / "debug"});
    ASSERT_EQ(results.size(), 4u);
    EXPECT_FALSE(results[0].done);
    EXPECT_FALSE(fs::exists(folder.Path() / "elsewhere.txt"));
    EXPECT_EQ(results[1].text, "No display 4 on card 0");
    EXPECT_EQ(results[2].text, "Not an EDID command: \"rm -rf /\"");
    EXPECT_TRUE(results[3].done) << results[3].text;
    EXPECT_EQ(vxtest::ReadFile(edids / "a b.txt"), vxplatform::EdidHexText(edidtest::ValidEdid(3)));
    // Sixteen bytes a line.
    EXPECT_EQ(std::count(results[3].text.begin(), results[3].text.end(), '\n'), 0);
    EXPECT_EQ(vxplatform::EdidHexText(edidtest::ValidEdid(3)).substr(0, 33), "00ffffffffffff005ae1000003000000\n");
}
}  // namespace edidhelpertest
