// The EDID work on a folder shaped like /sys/class/drm with blobs the test makes, a project
// folder of its own and a recording helper link: the run file's commands, the ".txt" names,
// the placeholder for displays of other machines, the requests from peers and the names that
// must be refused.
#include "stage/outputs/EdidManagement.h"

#include "core/util/LogCapture.h"
#include "core/util/MachineEntry.h"
#include "core/util/PlatformLogBridge.h"
#include "core/util/ProjectPath.h"
#include "outputs/EdidTestKit.h"
#include "outputs/VideoOutputTestKit.h"
#include "platform/PlatformLog.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;


class EdidManagementTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("vx_edid_" + std::to_string(::getpid()));
        fs::remove_all(root);
        const std::vector<uint8_t> edid = edidtest::ValidEdid();
        auto connector = [&](const std::string& name, bool withEdid) {
            vxtest::WriteFile(root / "drm" / name / "status", withEdid ? "connected\n" : "disconnected\n");
            vxtest::WriteFile(root / "drm" / name / "edid", withEdid ? std::string(edid.begin(), edid.end()) : std::string());
        };
        connector("card0-DP-1", true);
        connector("card0-DP-2", false);
        connector("card0-HDMI-A-1", true);
        connector("card1-DP-3", true);
        EdidPlatformHooks& hooks = GetEdidPlatformHooks();
        hooks.drmFolder = root / "drm";
        hooks.displayNameAt = [](glm::ivec2 p) -> std::string {
            if (p == glm::ivec2(0, 0)) return "card0-DP-1";
            if (p == glm::ivec2(1920, 0)) return "card0-HDMI-A-1";
            if (p == glm::ivec2(3840, 0)) return "card0-DP-2";
            return {};
        };
        hooks.notifyHelper = [this](const std::string& folder) { notices.push_back(folder); };
        SetCurrentProjectPath(root / "show" / "show.vxp");
        fs::create_directories(root / "show");
        edids = root / "show" / "EDIDs";
        NotifyEdidHelper(edids);
        fs::create_directories(edids);
        MachineEntryList() = {&local, &other};
    }
    void TearDown() override
    {
        MachineEntryList().clear();
        NotifyEdidHelper({});
        GetEdidPlatformHooks() = EdidPlatformHooks{};
        SetCurrentProjectPath({});
        fs::remove_all(root);
    }
    fs::path RunFile() const { return edids / kEdidRunFileName; }
    std::string Request(int type, glm::ivec2 at, const MachineEntry& owner, const std::string& arg)
    {
        std::string text;
        EXPECT_TRUE(BuildEdidRequest(type, at, &owner, arg, text));
        return text;
    }

    fs::path root, edids;
    std::vector<std::string> notices;
    vxtest::TestMachine local{"10.0.0.1"};
    vxtest::TestMachine other{"10.0.0.9", MachineRole_Secondary};
};

TEST_F(EdidManagementTest, UnloadAllWritesOneLinePerReadableDisplayOfEveryCard)
{
    vxtest::LogCapture log;
    EXPECT_TRUE(HandleEdidRequest(Request(EdidRequest_Unload, {0, 0}, local, "All")));
    EXPECT_EQ(vxtest::ReadFile(RunFile()), "-gpu 0 -disp 0 -unload\n-gpu 0 -disp 2 -unload\n-gpu 1 -disp 0 -unload\n");
    EXPECT_TRUE(log.Contains("\"Unload\" executed")) << log.Text();

    // Any other text than "All" is the unload of the one display at the position.
    EXPECT_TRUE(HandleEdidRequest(Request(EdidRequest_Unload, {1920, 0}, local, "all")));
    EXPECT_EQ(vxtest::ReadFile(RunFile()), "-gpu 0 -disp 2 -unload");
}

TEST_F(EdidManagementTest, ExportAndLoadNameTheTxtFileInTheEdidsFolderOnOneLine)
{
    ExportEdidLocal({1920, 0}, "wall.edid");
    EXPECT_EQ(vxtest::ReadFile(RunFile()), "-gpu 0 -disp 2 -export " + (edids / "wall.txt").string());
    // A display at an odd position of its card is found too.
    ExportEdidLocal({3840, 0}, "side");
    EXPECT_EQ(vxtest::ReadFile(RunFile()), "-gpu 0 -disp 1 -export " + (edids / "side.txt").string());
    LoadEdidLocal({0, 0}, "wall.txt");
    EXPECT_EQ(vxtest::ReadFile(RunFile()), "-gpu 0 -disp 0 -load " + (edids / "wall.txt").string());
    EXPECT_EQ(notices.front(), edids.string()) << "the helper was told the folder";
}

TEST_F(EdidManagementTest, ARequestForAnotherMachineWritesThePlaceholderAndRunsNothing)
{
    EXPECT_TRUE(HandleEdidRequest(Request(EdidRequest_Export, {1920, 0}, other, "wall")));
    EXPECT_EQ(vxtest::ReadFile(edids / "wall.txt"), kForeignEdidText);
    EXPECT_FALSE(fs::exists(RunFile()));
    EXPECT_TRUE(HandleEdidRequest(Request(EdidRequest_Load, {1920, 0}, other, "wall.txt")));
    EXPECT_TRUE(HandleEdidRequest(Request(EdidRequest_Unload, {0, 0}, other, "All")));
    EXPECT_FALSE(fs::exists(RunFile()));
}

TEST_F(EdidManagementTest, NamesThatAreNotBareAreRefusedAndWriteNothing)
{
    const std::string hostile[] = {
        "../outside", "a/b", "..", "", "wall\n-gpu 0 -disp 0 -unload", "C:evil", "x.y.z", "wall.",
        std::string(65, 'a'), "name with space", "/etc/passwd", "wall.t/xt",
    };
    vxtest::LogCapture log;
    for (const std::string& name : hostile)
    {
        log.Reset();
        EXPECT_FALSE(IsBareEdidName(name)) << name;
        for (const MachineEntry* owner : {static_cast<const MachineEntry*>(&local), static_cast<const MachineEntry*>(&other)})
            for (int type : {EdidRequest_Export, EdidRequest_Load})
                HandleEdidRequest(Request(type, {1920, 0}, *owner, name));
        EXPECT_TRUE(log.Contains("Refused EDID name")) << name;
    }
    // The refusal quotes at most 80 bytes of the name, ending on a whole letter.
    log.Reset();
    HandleEdidRequest(Request(EdidRequest_Export, {1920, 0}, local, std::string(79, 'e') + "\xC3\xA9"));
    EXPECT_TRUE(log.Contains("\"" + std::string(79, 'e') + "\": use")) << "a name cut inside a letter";
    EXPECT_FALSE(fs::exists(RunFile()));
    EXPECT_TRUE(fs::is_empty(edids));
    EXPECT_FALSE(fs::exists(root / "show" / "outside.txt"));
    for (const std::string& name : {std::string("wall"), std::string("RENDER-01_card0-HDMI-A-1"), std::string("wall.edid"), std::string(64, 'z')})
        EXPECT_TRUE(IsBareEdidName(name)) << name;
}

TEST_F(EdidManagementTest, BrokenOrIncompleteRequestsAreDropped)
{
    vxtest::LogCapture log;
    struct Case
    {
        const char* text;
        const char* logged;
    } cases[] = {
        {"{\"Data\": ", "Couldn't parse request"},
        {"{\"Type\": 1}", "Couldn't find Data object"},
        {"{\"Data\": 5}", "Couldn't find Data object"},
        {"{\"Data\": {\"Type\": 3, \"Display\": [0, 0], \"ARG0\": \"All\"}}", nullptr},
        {"{\"Data\": {\"Type\": 3, \"Display\": [0], \"Owner\": \"10.0.0.1\", \"ARG0\": \"All\"}}", nullptr},
        {"{\"Data\": {\"Type\": \"3\", \"Display\": [0, 0], \"Owner\": \"10.0.0.1\", \"ARG0\": \"All\"}}", nullptr},
    };
    for (const Case& c : cases)
    {
        log.Reset();
        EXPECT_FALSE(HandleEdidRequest(c.text)) << c.text;
        if (c.logged) EXPECT_TRUE(log.Contains(c.logged)) << c.text;
        else EXPECT_EQ(log.Text(), "") << c.text;
    }
    EXPECT_FALSE(fs::exists(RunFile()));
    // An unknown type is read but does nothing.
    EXPECT_TRUE(HandleEdidRequest(Request(9, {0, 0}, local, "All")));
    EXPECT_FALSE(fs::exists(RunFile()));
}

// A peer's text that would nest past the bounded reader, or is longer than any request, is
// dropped as a broken request: the reader's line says why, and nothing runs.
TEST_F(EdidManagementTest, HostileRequestsAreDroppedWithTheReadersLine)
{
    ConnectPlatformLog();
    vxtest::LogCapture log;
    const std::string valid = Request(EdidRequest_Unload, {0, 0}, local, "All");
    std::string chain;
    while (chain.size() < (60u << 10)) chain += "{\"a\":";
    struct Case
    {
        const char* name;
        std::string text;
        const char* line;
    } cases[] = {
        {"60 KiB of [", std::string(60u << 10, '['), "EDID request: not readable as JSON at offset 512 (nesting deeper than 512 levels)"},
        {"a 60 KiB {\"a\": chain", chain, "EDID request: not readable as JSON at offset 2560 (nesting deeper than 512 levels)"},
        {"cut short", valid.substr(0, valid.size() / 2), "EDID request: not readable as JSON at offset"},
        {"1 MiB of [", std::string(1u << 20, '['), "EDID request: 1048576 bytes, more than the 65536 a request may have"},
        {"a request padded past the bound", valid + std::string(64u << 10, ' '), "more than the 65536 a request may have"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        log.Reset();
        EXPECT_FALSE(HandleEdidRequest(c.text));
        EXPECT_TRUE(log.Contains(c.line)) << log.Text();
        EXPECT_TRUE(log.Contains("Couldn't parse request")) << log.Text();
    }
    EXPECT_FALSE(fs::exists(RunFile()));
    EXPECT_TRUE(fs::is_empty(edids));
    // The same request unpadded still runs.
    EXPECT_TRUE(HandleEdidRequest(valid));
    EXPECT_TRUE(fs::exists(RunFile()));
    vxplatform::SetPlatformLogSink(nullptr);
}

TEST_F(EdidManagementTest, WithoutAProjectNothingIsWrittenAndTheFailureIsLogged)
{
    NotifyEdidHelper({});
    SetCurrentProjectPath({});
    vxtest::LogCapture log;
    ExportEdidLocal({1920, 0}, "wall");
    EXPECT_TRUE(log.Contains("Failed to execute \"Export\"")) << log.Text();
    UnloadEdidLocal({7, 7});
    EXPECT_TRUE(log.Contains("Failed to execute \"Unload\"")) << log.Text();
    EXPECT_FALSE(fs::exists(RunFile()));
    EXPECT_EQ(notices.back(), "");
}

TEST_F(EdidManagementTest, TheRequestTextAndTheDefaultNameHaveTheirFixedForms)
{
    std::string text;
    BuildEdidRequest(EdidRequest_Unload, {0, 0}, &local, "All", text);
    EXPECT_EQ(text, "{\"Data\":{\"Type\":3,\"Display\":[0,0],\"Owner\":\"10.0.0.1\",\"ARG0\":\"All\"}}");
    local.address = "RENDER-01";
    EXPECT_EQ(MakeDefaultEdidName({1920, 0}, &local), "RENDER-01_card0-HDMI-A-1");
    GetEdidPlatformHooks().displayNameAt = [](glm::ivec2) { return std::string("\\\\.\\DISPLAY2"); };
    EXPECT_EQ(MakeDefaultEdidName({0, 0}, &local), "RENDER-01_DISPLAY2");
    EXPECT_TRUE(IsBareEdidName(MakeDefaultEdidName({0, 0}, &local)));
}

// The name the export popup offers is one the export takes, whatever the machine is called: a
// host name may use its full 63 letters, and a peer's announced name may hold blanks. The
// connector stays in it, so that two displays of one machine get two files.
TEST_F(EdidManagementTest, TheDefaultNameIsOneTheExportTakesForAnyMachineName)
{
    const std::string longHost(63, 'h');
    for (const std::string& machine : {longHost, std::string("Stage Left PC")})
    {
        local.address = machine;
        const std::string name = MakeDefaultEdidName({1920, 0}, &local);
        EXPECT_TRUE(IsBareEdidName(name)) << name;
        EXPECT_NE(name.find("card0-HDMI-A-1"), std::string::npos) << name;
        EXPECT_NE(name, MakeDefaultEdidName({0, 0}, &local));
        vxtest::LogCapture log;
        ExportEdidLocal({1920, 0}, name);
        EXPECT_TRUE(log.Contains("\"Export\" executed")) << log.Text();
        EXPECT_EQ(vxtest::ReadFile(RunFile()), "-gpu 0 -disp 2 -export " + (edids / (name + ".txt")).string());
    }
}
}  // namespace
