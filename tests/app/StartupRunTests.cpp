// What the start-up tells and asks before the first frame, through the real application run
// headless: the lines of its launch (the program's folder, the arguments, the options and modes
// it was started with, a QA file that is missing), the warning and question of a nearly full
// drive, the fall-back from a colour depth the display cannot give, the interface's scale and
// the Notch preload switch, and the seed of the random sequences.
#include "app/ProjectOpenRun.h"
#include "app/Vorexa4App.h"
#include "app/project/ProjectManager.h"
#include "assets/AssetKinds.h"
#include "assets/PresenceAssets.h"
#include "catalogue/NodeCatalogue.h"
#include "core/util/Preferences.h"
#include "platform/AppFolders.h"
#include "support/SmallFileSystem.h"
#include "support/TestFolders.h"
#include "ui/UiStyle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// The project manager's start-up state once setup has run.
class StartupRunProbe : public Vorexa4App
{
public:
    void setup() override
    {
        Vorexa4App::setup();
        if (const ProjectManager* pm = GetProjectManager())
        {
            welcomeState = pm->startupDialogState;
            diskQuestion = pm->diskSpaceWarning;
        }
    }
    int welcomeState = -1;
    bool diskQuestion = false;
};

// The program's own log files (the console log aside) once the run is over.
std::string StartupRunLog(const fs::path& dataDir)
{
    std::string text;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dataDir, ec))
        if (entry.path().extension() == ".log" && entry.path().filename() != "Console.log")
            text += vxtest::ReadFile(entry.path());
    return text;
}

int RunStartupApp(StartupRunProbe& app, const vxtest::ScopedAppFolders& folders,
                  const std::vector<std::string>& extra, const char* block, int colourBits = 8)
{
    vxapp::AppSettings settings;
    settings.renderer.colourBitsPerChannel = colourBits;
    return vxtest::RunHeadless(app, folders.Folder() / "program", std::string(block) + std::to_string(getpid()), 2,
                               extra, settings);
}
}  // namespace

// With the support and early-access options, a device family left out and a QA test run that
// does not exist, each says so in its line; the missing file is forgotten and the welcome
// window still opens. Without them none of those lines is written.
TEST(StartupRun, TheLaunchLinesNameTheFolderArgumentsModesAndAMissingQaFile)
{
    struct Case
    {
        bool options;
    } cases[] = {{true}, {false}};
    for (const Case& c : cases)
    {
        vxtest::ScopedAppFolders folders;
        const std::string missing = (folders.Folder() / "missing.aqa").string();
        const std::vector<std::string> extra =
            c.options ? std::vector<std::string>{"-support", "-earlyaccess", "-omit", "3", "-start-aqa_testrun", missing}
                      : std::vector<std::string>{};
        StartupRunProbe app;
        ASSERT_EQ(RunStartupApp(app, folders, extra, "VXRunShDataLaunchLines_"), 0);
        const std::string log = StartupRunLog(folders.DataDir());
        const std::string folderLine =
            "[Application] Launched from: \"" + vxplatform::ExecutableFolder().string() + "\"";
        EXPECT_EQ(vxtest::CountOf(log, folderLine), 1u) << log;
        std::string joined = "-headless -frames 2";
        for (const std::string& arg : extra) joined += " " + arg;
        EXPECT_EQ(vxtest::CountOf(log, "[Arguments] Command line launch arguments: \"" + joined + "\""), 1u) << log;
        const size_t once = c.options ? 1u : 0u;
        EXPECT_EQ(vxtest::CountOf(log, "[Arguments] Ignoring devices: 8"), once) << log;
        EXPECT_EQ(vxtest::CountOf(log, "[Mode] Launched with \"Remote support mode\""), once) << log;
        EXPECT_EQ(vxtest::CountOf(log, "[Mode] Launched with \"Early Access features\""), once) << log;
        EXPECT_EQ(vxtest::CountOf(log, "[QA] \"" + missing + "\" does not exist"), once) << log;
        // Remote support tells the drive's free space and the default fixture's making as well.
        EXPECT_EQ(vxtest::CountOf(log, "[Disc space] Free: "), once) << log;
        EXPECT_EQ(vxtest::CountOf(log, "[Fixture] Default fixture file created"), once) << log;
        EXPECT_EQ(app.Launch().testRunFile, "");
        EXPECT_EQ(app.welcomeState, 1);
    }
}

// The start project beside the program is opened only when it passes the project check: a
// project of the previous major version says why and, like a file that is no JSON, leaves the
// program on a blank project; a missing one says so; a sound one is opened.
TEST(StartupRun, TheStartProjectBesideTheProgramOpensOnlyWhenItPassesTheCheck)
{
    const std::string older = "[Project] Unable to load project files that were created with Vorexa 3.";
    struct Case
    {
        const char* text;  // null: no start project
        const char* says;
        bool blank;
        bool saysOlder;
    } cases[] = {
        {"{\"Version\": \"3.2.1\", \"Vorexa_Environment_Settings\": {}}", "Default start project not valid...", true, true},
        {"{\"Version\": ", "Default start project not valid...", true, false},
        {nullptr, "Default start project not found...", true, false},
        {"{\"Version\": \"4.5.2-0-g0000000\"}", "Creating default start project...", false, false},
    };
    for (const Case& c : cases)
    {
        vxtest::ScopedAppFolders folders;
        fs::create_directories(folders.Folder() / "program");
        if (c.text) vxtest::WriteFile(folders.Folder() / "program" / "startProject.vx", c.text);
        StartupRunProbe app;
        ASSERT_EQ(RunStartupApp(app, folders, {}, "VXRunShDataStartProject_"), 0);
        ProjectManager::SetCurrentPath({});
        const std::string log = StartupRunLog(folders.DataDir());
        EXPECT_EQ(vxtest::CountOf(log, std::string("[Project] ") + c.says), 1u) << c.says << "\n" << log;
        EXPECT_EQ(vxtest::CountOf(log, "[Project] Creating blank project..."), c.blank ? 1u : 0u) << c.says << "\n" << log;
        EXPECT_EQ(vxtest::CountOf(log, older), c.saysOlder ? 1u : 0u) << c.says << "\n" << log;
    }
}

// The start project beside the program opens as an untitled project: its folder is the
// program's, which is never watched as a project's assets, so no asset folders are made there
// (nor anywhere), whatever its settings say.
TEST(StartupRun, TheStartProjectsFolderIsNotWatchedAsAProjectsAssets)
{
    vxtest::ScopedAppFolders folders;
    const fs::path program = folders.Folder() / "program";
    fs::create_directories(program);
    vxtest::WriteFile(program / "startProject.vx",
                      "{\"Version\": \"4.5.2-0-g0000000\", \"ProjectSettings\": {\"EnableFileWatcher\": true}}");
    StartupRunProbe app;
    ASSERT_EQ(RunStartupApp(app, folders, {"-frames", "40"}, "VXRunShDataStartWatch_"), 0);
    ProjectManager::SetCurrentPath({});
    const std::string log = StartupRunLog(folders.DataDir());
    ASSERT_EQ(vxtest::CountOf(log, "[Project] Creating default start project..."), 1u) << log;
    EXPECT_FALSE(fs::exists(program / "Assets"));
    EXPECT_EQ(vxtest::CountOf(log, "Starting watch"), 0u) << log;
}

// Less than 1000 MiB free on the drive the program runs in: the warning is logged and, on a start
// that shows the welcome window, the low-disk question is raised; 1000 MiB are enough.
TEST(StartupRun, LessThanAThousandMiBFreeWarnsAndAsks)
{
    struct Case
    {
        uint64_t mebibytes;
        bool warns;
    } cases[] = {{999, true}, {1000, false}};
    for (const Case& c : cases)
    {
        vxtest::ScopedAppFolders folders;
        vxtest::SmallFileSystem drive(c.mebibytes << 20);
        if (!drive.Mounted()) GTEST_SKIP() << drive.Problem();
        ASSERT_EQ(drive.Available() >> 20, c.mebibytes);
        const fs::path before = fs::current_path();
        fs::current_path(drive.Path());
        StartupRunProbe app;
        const int code = RunStartupApp(app, folders, {}, "VXRunShDataDiskSpace_");
        fs::current_path(before);
        ASSERT_EQ(code, 0);
        const std::string log = StartupRunLog(folders.DataDir());
        EXPECT_EQ(vxtest::CountOf(log, "[Disc space] It is recommended to increase free space to ensure normal performance."),
                  c.warns ? 1u : 0u)
            << c.mebibytes << " MiB\n" << log;
        EXPECT_EQ(app.diskQuestion, c.warns) << c.mebibytes << " MiB";
    }
}

// "HdrMode" asks for 10 bits a channel; a display that gives 8 makes the start fall back to 8
// with one warning, and the preference reads false, so the next start asks for 8 bits at once.
TEST(StartupRun, TenBitsTheDisplayCannotGiveFallBackToEightAndThePreferenceIsCleared)
{
    vxtest::ScopedAppFolders folders;
    ASSERT_TRUE(SetPreferenceBool("HdrMode", true));
    StartupRunProbe app;
    ASSERT_EQ(RunStartupApp(app, folders, {}, "VXRunShDataTenBits_", 10), 0);
    const std::string log = StartupRunLog(folders.DataDir());
    EXPECT_EQ(vxtest::CountOf(log, "[10Bit] 10Bit not supported. Fallback to 8Bit."), 1u) << log;
    bool hdr = true;
    ASSERT_TRUE(ReadBoolPreference("HdrMode", hdr));
    EXPECT_FALSE(hdr);
}

namespace
{
// The interface's scale in the first frame.
class StartupScaleProbe : public StartupRunProbe
{
public:
    void update() override
    {
        if (++updates == 1)
        {
            scale = UiScale;
            metricScale = UiMetrics[15];
        }
        StartupRunProbe::update();
    }
    int updates = 0;
    float scale = 0.0f, metricScale = 0.0f;
};
}  // namespace

// The interface is built at the scale of "-dpi_scale" when the command line or options.ini gives
// one, else at the stored "DPIScale": sizes, metrics and fonts alike.
TEST(StartupRun, TheDpiScaleOptionScalesTheInterfaceOverThePreference)
{
    struct Case
    {
        const char* stored;          // "DPIScale", or none
        std::vector<std::string> args;
        const char* optionsFile;     // "launch arguments" of options.ini, or none
        float scale;
    } cases[] = {
        {"1.5", {}, nullptr, 1.5f},
        {"1.5", {"-dpi_scale", "2"}, nullptr, 2.0f},
        {nullptr, {}, "-dpi_scale 1.25", 1.25f},
        // A hand-edited preference is held to the range the preferences window offers.
        {"nan", {}, nullptr, 1.0f},
        {"1e30", {}, nullptr, 3.0f},
        {"0.01", {}, nullptr, 0.5f},
        {"-2", {}, nullptr, 1.0f},
        // Last, so that the tests after this one find the default scale.
        {nullptr, {}, nullptr, 1.0f},
    };
    for (const Case& c : cases)
    {
        vxtest::ScopedAppFolders folders;
        if (c.stored)
        {
            ASSERT_TRUE(SetPreferenceString("DPIScale", c.stored));
        }
        if (c.optionsFile)
            vxtest::WriteFile(folders.Folder() / "program" / "options.ini",
                              std::string("{\"launch arguments\": \"") + c.optionsFile + "\", \"project flags\": \"\"}");
        StartupScaleProbe app;
        ASSERT_EQ(RunStartupApp(app, folders, c.args, "VXRunShDataUiScale_"), 0);
        EXPECT_FLOAT_EQ(app.scale, c.scale) << (c.stored ? c.stored : "-") << " " << testing::PrintToString(c.args);
        EXPECT_FLOAT_EQ(app.metricScale, c.scale);
    }
}

namespace
{
// The presence check of a Notch block whose file is there but is no block library.
class StartupNotchProbe : public StartupRunProbe
{
public:
    explicit StartupNotchProbe(fs::path file) : mFile(std::move(file)) {}
    void update() override
    {
        if (++updates == 1)
        {
            VNotchAsset asset(64011u, mFile);
            asset.Load(AssetState_PresenceQueued);
            state = asset.state;
        }
        StartupRunProbe::update();
    }
    int updates = 0;
    int state = -1;

private:
    fs::path mFile;
};
}  // namespace

// A present Notch block is loaded by its presence check, so a file that is no block library
// reads as missing; "-no_notch_preload" leaves blocks unloaded until they are used, and the same
// file then reads as present.
TEST(StartupRun, NoNotchPreloadLeavesTheBlockUnloadedByItsPresenceCheck)
{
    struct Case
    {
        std::vector<std::string> args;
        int state;
    } cases[] = {{{}, AssetState_Missing}, {{"-no_notch_preload"}, AssetState_Present}};
    for (const Case& c : cases)
    {
        vxtest::ScopedAppFolders folders;
        const fs::path block = folders.Folder() / "Notch" / "NotABlock.dfxdll";
        vxtest::WriteFile(block, "not a shared library");
        StartupNotchProbe app(block);
        ASSERT_EQ(RunStartupApp(app, folders, c.args, "VXRunShDataNotchPreload_"), 0);
        EXPECT_EQ(app.state, c.state) << testing::PrintToString(c.args);
    }
}

namespace
{
// Four values of the C library's generator in the first frame.
class StartupRandomProbe : public StartupRunProbe
{
public:
    void update() override
    {
        if (++updates == 1)
            for (int& value : values) value = std::rand();
        StartupRunProbe::update();
    }
    int updates = 0;
    std::array<int, 4> values{};
};

// Where the four values stand in the sequence of one of the seeds 0 to 5, within its first
// `reach` values; -1 when in none.
int SeedOfValues(const std::array<int, 4>& values, int reach)
{
    for (unsigned seed = 0; seed < 6; ++seed)
    {
        std::srand(seed);
        std::vector<int> sequence(static_cast<std::size_t>(reach) + values.size());
        for (int& v : sequence) v = std::rand();
        for (int at = 0; at < reach; ++at)
            if (std::equal(values.begin(), values.end(), sequence.begin() + at)) return static_cast<int>(seed);
    }
    return -1;
}
}  // namespace

// The program's random sequences start from one of six seeds, drawn at start-up: whatever the
// start did with the generator since, its values in the first frame lie on one of those six
// sequences.
TEST(StartupRun, TheRandomSequenceStartsFromOneOfSixSeeds)
{
    for (int run = 0; run < 3; ++run)
    {
        vxtest::ScopedAppFolders folders;
        StartupRandomProbe app;
        ASSERT_EQ(RunStartupApp(app, folders, {}, "VXRunShDataRandomSeed_"), 0);
        EXPECT_GE(SeedOfValues(app.values, 200000), 0) << "run " << run;
    }
}

// Launched with "-omit 7", the devices window's add-node menu offers neither Deltacast entry (so
// its "Deltacast" category has nothing to show), while the other capture devices stay; without
// the option both are offered.
namespace
{
class OmittedFamilyProbe : public StartupRunProbe
{
public:
    void setup() override
    {
        StartupRunProbe::setup();
        for (int32_t type : {10022, 10032, 10027, 10000})
        {
            const NodeCatalogueEntry* entry = FindNodeCatalogueEntry(type);
            offered.push_back(entry && NodeCatalogueEntryOffered(*entry, NodeEditorMask_Devices));
        }
    }
    std::vector<bool> offered;  // Deltacast receiver, Deltacast sender, Blackmagic receiver, NDI receiver
};
}  // namespace

TEST(StartupRun, AnOmittedDeviceFamilyIsNotOfferedByTheDevicesWindow)
{
    struct Case
    {
        std::vector<std::string> extra;
        std::vector<bool> offered;
    } cases[] = {
        {{"-omit", "7"}, {false, false, true, true}},
        {{}, {true, true, true, true}},
    };
    for (const Case& c : cases)
    {
        vxtest::ScopedAppFolders folders;
        OmittedFamilyProbe app;
        ASSERT_EQ(RunStartupApp(app, folders, c.extra, "VXRunShDataOmittedFamily_"), 0);
        EXPECT_EQ(app.offered, c.offered) << c.extra.size();
    }
}
