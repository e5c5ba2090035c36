#include "app/StartupPreferences.h"

#include "core/object/vocabulary/DeviceLabelTables.h"
#include "core/util/LockPassword.h"
#include "core/util/LogCapture.h"
#include "core/util/Preferences.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
StartupPreferences LoadWithFile(const char* text, vxtest::ScopedAppFolders& folders)
{
    if (text) vxtest::WriteFile(folders.ConfigDir() / "preferences.json", text);
    StartupPreferences prefs;
    LoadPreferences(prefs, {});
    return prefs;
}
}

TEST(StartupPreferences, MissingEmptyOrMalformedFileGivesDefaultsAndWritesThem)
{
    const char* files[] = {nullptr, "", "{ not json", "[1,2,3]"};
    for (const char* file : files)
    {
        vxtest::ScopedAppFolders folders;
        const StartupPreferences p = LoadWithFile(file, folders);
        const StartupPreferences defaults;
        EXPECT_EQ(p.helpSphereRadius, 10);
        EXPECT_EQ(p.snapping, 16);
        EXPECT_EQ(p.clusterCastAddress, "233.86.79.82");
        EXPECT_EQ(p.syncCastPort, 24443);
        EXPECT_FLOAT_EQ(p.viewport.gridColour[0], 0.36f);
        EXPECT_FLOAT_EQ(p.viewport.backgroundColour[2], 0.69f);
        EXPECT_FLOAT_EQ(p.defaultLayerDuration, 30.0f);
        EXPECT_FLOAT_EQ(p.connectionCurvature, 0.2f);
        EXPECT_GT(p.defaultsWritten, 40);

        // Every read value now exists, except those read without a default.
        PreferencesStore& store = GetPreferencesStore();
        store.Open();
        for (const char* name : {"HelpSphereRadius", "GridColor", "DefaultFloatRange", "LogBlinkTime",
                                 "CheckContactDetailsOnStart", "NICData", "DefaultLayerDuration"})
            EXPECT_TRUE(store.HasValue(name)) << name;
        EXPECT_FALSE(store.HasValue("LockPlayhead"));
        EXPECT_FALSE(store.HasValue("VisiblePlayhead"));
        std::string duration;
        store.ReadValue("DefaultLayerDuration", duration, false);
        EXPECT_EQ(duration, "30.00");
        store.Close();

        // A second start finds everything.
        StartupPreferences again;
        LoadPreferences(again, {});
        EXPECT_EQ(again.defaultsWritten, 0);
    }
}

// The defaults that a first start writes replace the preferences file once, not once per
// value: every save renames a temporary file of its own into place, so the folder sees one
// temporary file moved out (the kernel would fold repeated moves-in of one name into one).
TEST(StartupPreferences, FirstStartWritesItsDefaultsInOneSave)
{
    vxtest::ScopedAppFolders folders;
    std::filesystem::create_directories(folders.ConfigDir());
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, folders.ConfigDir().c_str(), IN_MOVED_FROM), 0);

    StartupPreferences prefs;
    LoadPreferences(prefs, {});
    EXPECT_GT(prefs.defaultsWritten, 40);

    int moves = 0;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;)
    {
        const ssize_t n = ::read(watch, buffer, sizeof buffer);
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;)
        {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0 && std::string(event->name).rfind("preferences.json.tmp", 0) == 0) ++moves;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    ::close(watch);
    EXPECT_EQ(moves, 1);

    PreferencesStore& store = GetPreferencesStore();
    store.Open();
    EXPECT_TRUE(store.HasValue("HelpSphereRadius"));
    EXPECT_TRUE(store.HasValue("CheckContactDetailsOnStart"));
    store.Close();
}

// After a first start every value of the table is in the file with its default, in the kind
// its readers expect (a bool, a magnitude, a text), so that the preferences window and a
// second start read what the first one chose; the two playhead switches, the old editor path
// and the lock password have no default of their own and stay absent.
TEST(StartupPreferences, AFirstStartLeavesEveryValueWithItsDefault)
{
    vxtest::ScopedAppFolders folders;
    LoadWithFile(nullptr, folders);
    rapidjson::Document stored;
    stored.Parse(vxtest::ReadFile(folders.ConfigDir() / "preferences.json").c_str());
    ASSERT_TRUE(stored.IsObject());

    struct Case
    {
        const char* name;
        const char* json;  // the default as the file holds it
    };
    const Case cases[] = {
        {"HelpSphereRadius", "10"},
        {"PSSMS", "512"},
        {"Incremental", "false"},
        {"VornetProjectsPath", "\"\""},
        // Empty: the local machine entry's own address, for the start as for a project reset.
        {"NICData", "\"\""},
        {"NICSync", "\"\""},
        {"DefaultLayerDuration", "\"30.00\""},
        {"DefaultSectionDuration", "\"600.00\""},
        {"DefaultMarkerAsCue", "false"},
        {"OstrelLogoBrightness", "\"1.0\""},
        {"UseHMSF", "true"},
        {"VertexSnap", "false"},
        {"RTFrequency", "2"},
        {"VornetCombine", "true"},
        {"VornetCollapseGUI", "false"},
        {"VornetCastAddr", "\"233.86.79.82\""},
        {"VornetCastPort", "24442"},
        {"VorsyncCastAddr", "\"239.29.28.64\""},
        {"VorsyncCastPort", "24443"},
        {"VornetOnStartup", "false"},
        {"Snapping", "16"},
        {"SnapToFrame", "true"},
        {"DefaultIntegerRange", "\"-100;100\""},
        {"DefaultFloatRange", "\"-100.000;100.000\""},
        {"DefaultResolutionRange", "\"-3840;3840\""},
        {"Rotating", "5"},
        {"FirstName", "\"\""},
        {"LastName", "\"\""},
        {"UserEmail", "\"\""},
        {"Segments", "16"},
        {"LogBlinkTime", "5"},
        {"DefaultIntegerInterpolate", "1"},
        {"DefaultFloatInterpolate", "1"},
        {"PixelBleedEpsion", "0"},
        {"NodeConnectionCurvature", "200"},
        {"TransparencyGrid", "false"},
        {"ShowClock", "true"},
        {"SkipRelease", "\"\""},
        {"CheckUpdates", "true"},
        {"BlankProject", "false"},
        {"DrawFloor", "true"},
        {"DecompressorLoad", "2000"},
        {"TileSize", "1"},
        {"TileCount", "10"},
        {"GridColor", "\"0.36;0.36;0.44\""},
        {"FloorColor", "\"0.15;0.17;0.2\""},
        {"BackgroundColor", "\"0.6;0.64;0.69\""},
        {"ShowWarnings", "true"},
        {"CheckContactDetailsOnStart", "true"},
    };
    for (const Case& c : cases)
    {
        const auto found = stored.FindMember(c.name);
        ASSERT_NE(found, stored.MemberEnd()) << c.name << " was not written";
        rapidjson::Document expected;
        expected.Parse(c.json);
        EXPECT_TRUE(found->value == expected) << c.name << " holds a value other than " << c.json;
    }
    for (const char* absent : {"LockPlayhead", "VisiblePlayhead", "UeEditorPath", "DefaultPassword"})
        EXPECT_FALSE(stored.HasMember(absent)) << absent;
}

// Frame snapping switched off is said once at the start, except to a remote-support session,
// whose operator switched it off on purpose; a blink time above its minimum stays as stored.
TEST(StartupPreferences, SnapToFrameOffIsReportedOutsideRemoteSupport)
{
    const char* kWarning = "SnapToFrame is disabled. Turn on RemoteSupport to enable it.";
    for (const bool support : {false, true})
    {
        vxtest::ScopedAppFolders folders;
        vxtest::WriteFile(folders.ConfigDir() / "preferences.json", R"({"SnapToFrame": false, "LogBlinkTime": 12})");
        vxtest::LogCapture log;
        StartupPreferences p;
        LoadPreferences(p, {.clusterFlag = false, .remoteSupport = support});
        EXPECT_FALSE(p.snapToFrame);
        EXPECT_EQ(log.Contains(kWarning), !support) << (support ? "remote support" : "plain start");
        EXPECT_EQ(p.logBlinkTime, 12);
    }
}

TEST(StartupPreferences, StoredValuesAndTheirCorrections)
{
    vxtest::ScopedAppFolders folders;
    const StartupPreferences p = LoadWithFile(
        R"({"HelpSphereRadius": 0, "LogBlinkTime": 2, "DefaultFloatRange": "5", "DefaultIntegerRange": "-7;9",
            "GridColor": "1;0.5;x", "FloorColor": "1", "Snapping": 4, "PixelBleedEpsion": 250,
            "NodeConnectionCurvature": 500, "VornetOnStartup": false})",
        folders);
    EXPECT_EQ(p.helpSphereRadius, 1);
    EXPECT_EQ(p.logBlinkTime, 5);
    EXPECT_FLOAT_EQ(p.floatRange[0], -100.0f);  // one part only: ignored
    EXPECT_FLOAT_EQ(p.floatRange[1], 100.0f);
    EXPECT_EQ(p.integerRange[0], -7);
    EXPECT_EQ(p.integerRange[1], 9);
    EXPECT_FLOAT_EQ(p.viewport.gridColour[0], 1.0f);
    EXPECT_FLOAT_EQ(p.viewport.gridColour[1], 0.5f);
    EXPECT_FLOAT_EQ(p.viewport.gridColour[2], 0.44f);  // no number: the default stays
    EXPECT_FLOAT_EQ(p.viewport.floorColour[0], 0.15f); // one character: the default stays
    EXPECT_EQ(p.snapping, 4);
    EXPECT_FLOAT_EQ(p.pixelEpsilon, 0.00025f);
    EXPECT_FLOAT_EQ(p.connectionCurvature, 0.5f);
    EXPECT_FALSE(p.clusterEnabled);

    PreferencesStore& store = GetPreferencesStore();
    store.Open();
    int32_t radius = -1, blink = -1;
    store.ReadInt("HelpSphereRadius", radius, false);
    store.ReadInt("LogBlinkTime", blink, false);
    store.Close();
    EXPECT_EQ(radius, 0);  // the stored value stays
    EXPECT_EQ(blink, 5);   // the blink time is written back at its minimum
}

// Values that earlier versions kept go at every start, a user's own values stay; the two
// playhead switches among them are taken over once, just before they go. A purge that finds
// nothing to delete leaves the file as it was, not rewritten.
TEST(StartupPreferences, ValuesOfEarlierVersionsGoOnceThePlayheadSwitchesAreTaken)
{
    vxtest::ScopedAppFolders folders;
    const char* legacy[] = {"ShowWindow", "UndoSteps", "eDMX target IP address (ArtNet)", "AppVSync",
                            "LockPlayhead", "VisiblePlayhead", "ShowAbove", "VisibleSequencesList",
                            "AutosaveInterval"};
    const StartupPreferences p = LoadWithFile(
        R"json({"ShowWindow": true, "UndoSteps": 50, "eDMX target IP address (ArtNet)": "2.0.0.1",
            "AppVSync": 1, "LockPlayhead": true, "VisiblePlayhead": false, "ShowAbove": true,
            "VisibleSequencesList": "x", "AutosaveInterval": 5, "Snapping": 8})json",
        folders);
    EXPECT_TRUE(p.lockPlayhead);
    EXPECT_FALSE(p.visiblePlayhead);
    EXPECT_EQ(p.snapping, 8);

    const std::filesystem::path file = folders.ConfigDir() / "preferences.json";
    PreferencesStore& store = GetPreferencesStore();
    store.Open();
    for (const char* name : legacy) EXPECT_FALSE(store.HasValue(name)) << name;
    int32_t snapping = 0;
    EXPECT_TRUE(store.ReadInt("Snapping", snapping, false));
    EXPECT_EQ(snapping, 8);
    store.Close();

    struct stat before{};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    const std::string text = vxtest::ReadFile(file);
    PurgeLegacyPreferences();
    struct stat after{};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was saved again";
    EXPECT_EQ(vxtest::ReadFile(file), text);

    StartupPreferences again;
    LoadPreferences(again, {});
    EXPECT_FALSE(again.lockPlayhead);
    EXPECT_TRUE(again.visiblePlayhead);
}

TEST(StartupPreferences, ClusterSwitchedOnByTheLaunchFlagOrThePreference)
{
    vxtest::ScopedAppFolders folders;
    StartupPreferences p;
    LoadPreferences(p, {.clusterFlag = true, .remoteSupport = false});
    EXPECT_TRUE(p.clusterEnabled);
    SetPreferenceBool("VornetOnStartup", true);
    StartupPreferences q;
    LoadPreferences(q, {});
    EXPECT_TRUE(q.clusterEnabled);
}

TEST(StartupPreferences, SyncGroupDefaultIsAnOrganisationLocalMulticastGroup)
{
    vxtest::ScopedAppFolders folders;
    const StartupPreferences p = LoadWithFile(nullptr, folders);
    EXPECT_EQ(p.syncCastAddress, "239.29.28.64");
    std::string stored;
    ASSERT_TRUE(GetPreferenceString("VorsyncCastAddr", stored, false));
    EXPECT_EQ(stored, "239.29.28.64");
}

namespace
{
std::string StoredText(const char* name)
{
    PreferencesStore& store = GetPreferencesStore();
    store.Open();
    std::string value;
    store.ReadValue(name, value, false);
    store.Close();
    return value;
}
bool Stored(const std::string& name)
{
    PreferencesStore& store = GetPreferencesStore();
    store.Open();
    const bool has = store.HasValue(name);
    store.Close();
    return has;
}
}

TEST(StartupPreferences, OldEditorPathGoesToEveryEngineInstallation)
{
    BuildUnrealEngineVersionList();
    ASSERT_GE(UnrealEngineVersionList.size(), 2u);
    vxtest::ScopedAppFolders folders;
    LoadWithFile(R"({"UeEditorPath": "/opt/Unreal Engine/UE4Editor"})", folders);
    for (const auto& engine : UnrealEngineVersionList)
    {
        EXPECT_STREQ(engine->editorPath.data(), "/opt/Unreal Engine/UE4Editor") << engine->name;
        EXPECT_EQ(StoredText(engine->PreferenceName().c_str()), "/opt/Unreal Engine/UE4Editor");
    }
    EXPECT_FALSE(Stored("UeEditorPath"));
    BuildUnrealEngineVersionList();
}

TEST(StartupPreferences, EnginePathsAreReadAndTheirDefaultsWritten)
{
    BuildUnrealEngineVersionList();
    ASSERT_GE(UnrealEngineVersionList.size(), 2u);
    vxtest::ScopedAppFolders folders;
    const std::string first = UnrealEngineVersionList[0]->PreferenceName();
    LoadWithFile(("{\"" + first + "\": \"/srv/ue5/Editor\"}").c_str(), folders);
    EXPECT_STREQ(UnrealEngineVersionList[0]->editorPath.data(), "/srv/ue5/Editor");
    EXPECT_STREQ(UnrealEngineVersionList[1]->editorPath.data(), "");
    EXPECT_TRUE(Stored(UnrealEngineVersionList[1]->PreferenceName()));  // default written
    EXPECT_FALSE(Stored("UeEditorPath"));
    BuildUnrealEngineVersionList();
}

TEST(StartupPreferences, AnOldEditorPathTooLongToUseIsKept)
{
    BuildUnrealEngineVersionList();
    vxtest::ScopedAppFolders folders;
    const std::string longPath = "/" + std::string(600, 'a');
    LoadWithFile(("{\"UeEditorPath\": \"" + longPath + "\"}").c_str(), folders);
    EXPECT_EQ(StoredText("UeEditorPath"), longPath);
    EXPECT_STREQ(UnrealEngineVersionList[0]->editorPath.data(), "");
    BuildUnrealEngineVersionList();
}

// An old path that cannot be taken stays in the file, and the paths the user chose since for
// each installation are still read at every start: they were lost at each restart.
TEST(StartupPreferences, EnginePathsChosenBesideAnUnusableOldPathAreRead)
{
    BuildUnrealEngineVersionList();
    ASSERT_GE(UnrealEngineVersionList.size(), 4u);
    vxtest::ScopedAppFolders folders;
    const std::string longPath = "/" + std::string(600, 'a');
    const std::string chosen = UnrealEngineVersionList[3]->PreferenceName();
    LoadWithFile(("{\"UeEditorPath\": \"" + longPath + "\", \"" + chosen + "\": \"/srv/ue53/UnrealEditor\"}").c_str(),
                 folders);
    EXPECT_STREQ(UnrealEngineVersionList[3]->editorPath.data(), "/srv/ue53/UnrealEditor");
    EXPECT_EQ(StoredText(chosen.c_str()), "/srv/ue53/UnrealEditor");
    EXPECT_STREQ(UnrealEngineVersionList[0]->editorPath.data(), "");
    EXPECT_EQ(StoredText("UeEditorPath"), longPath);
    BuildUnrealEngineVersionList();
}

// The projects folder is used whole, as the Preferences field stores it: cut to some fixed
// length a longer path named another folder (here the folder above it, "/shows/"), and dropped
// it left the transfers without a folder after the next start.
TEST(StartupPreferences, AProjectsFolderIsUsedWholeHoweverLong)
{
    const std::string fits = "/shows/" + std::string(512, 'p');
    const std::string longer = "/shows/" + std::string(700, 'p');
    const std::string cutAtItsParent = "/shows/" + std::string(511, 'q') + "/" + std::string(40, 'r');
    for (const std::string& stored : {fits, longer, cutAtItsParent, std::string("/shows/vornet")})
    {
        SCOPED_TRACE(stored.size());
        vxtest::ScopedAppFolders folders;
        const StartupPreferences p = LoadWithFile(("{\"VornetProjectsPath\": \"" + stored + "\"}").c_str(), folders);
        EXPECT_EQ(p.clusterProjectsPath, stored);
        EXPECT_EQ(StoredText("VornetProjectsPath"), stored);
    }
}

TEST(StartupPreferences, DefaultPasswordIsNeverWrittenAndAPlainOneBecomesAHash)
{
    {
        vxtest::ScopedAppFolders folders;
        const StartupPreferences p = LoadWithFile(nullptr, folders);
        EXPECT_EQ(p.hasDefaultLockPassword, !FactoryDefaultLockPassword().empty());
        if (FactoryDefaultLockPassword().empty())
        {
            EXPECT_FALSE(Stored("DefaultPassword"));
        }
    }
    {
        vxtest::ScopedAppFolders folders;
        const StartupPreferences p = LoadWithFile(R"({"DefaultPassword": "stage-left"})", folders);
        EXPECT_TRUE(p.hasDefaultLockPassword);
        const std::string stored = StoredText("DefaultPassword");
        EXPECT_TRUE(IsLockPasswordHash(stored));
        EXPECT_EQ(stored.find("stage-left"), std::string::npos);
        EXPECT_TRUE(VerifyDefaultLockPassword(GetPreferencesStore(), "stage-left"));
        EXPECT_FALSE(VerifyDefaultLockPassword(GetPreferencesStore(), "stage-right"));
    }
}

// A stored number that no field can hold (beyond an int, infinite, not a number) must not turn
// into a range or a duration: the value keeps its default, as a malformed text does. A duration
// that a float holds but the Preferences window would not store is held to the window's range.
TEST(StartupPreferences, NumbersBeyondTheirTypeKeepTheDefault)
{
    struct Case
    {
        const char* json;
        int integerRange[2];
        float floatRange[2];
        int resolutionRange[2];
        float layerDuration, sectionDuration;
    };
    const Case cases[] = {
        {R"({"DefaultIntegerRange": "-1e30;1e30"})", {-100, 100}, {-100, 100}, {-3840, 3840}, 30, 600},
        {R"({"DefaultIntegerRange": "-5;5000000000"})", {-100, 100}, {-100, 100}, {-3840, 3840}, 30, 600},
        {R"({"DefaultResolutionRange": "-9e18;9e18"})", {-100, 100}, {-100, 100}, {-3840, 3840}, 30, 600},
        {R"({"DefaultResolutionRange": "nan;8"})", {-100, 100}, {-100, 100}, {-3840, 3840}, 30, 600},
        {R"({"DefaultFloatRange": "nan;inf"})", {-100, 100}, {-100, 100}, {-3840, 3840}, 30, 600},
        {R"({"DefaultFloatRange": "-1e40;2"})", {-100, 100}, {-100, 100}, {-3840, 3840}, 30, 600},
        {R"({"DefaultLayerDuration": "inf", "DefaultSectionDuration": "nan"})", {-100, 100}, {-100, 100},
         {-3840, 3840}, 30, 600},
        {R"({"DefaultLayerDuration": "1e300"})", {-100, 100}, {-100, 100}, {-3840, 3840}, 30, 600},
        // Durations are held to the 1 to 32767 s the Preferences window stores.
        {R"({"DefaultLayerDuration": "-5", "DefaultSectionDuration": "0"})", {-100, 100}, {-100, 100},
         {-3840, 3840}, 1, 1},
        {R"({"DefaultLayerDuration": "40000", "DefaultSectionDuration": "1e9"})", {-100, 100}, {-100, 100},
         {-3840, 3840}, 32767, 32767},
        // Numbers that fit are still taken.
        {R"({"DefaultIntegerRange": "-2000000;2000000", "DefaultFloatRange": "-0.5;1e6",
            "DefaultLayerDuration": "12.5"})", {-2000000, 2000000}, {-0.5f, 1e6f}, {-3840, 3840}, 12.5f, 600},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.json);
        vxtest::ScopedAppFolders folders;
        const StartupPreferences p = LoadWithFile(c.json, folders);
        EXPECT_EQ(p.integerRange[0], c.integerRange[0]);
        EXPECT_EQ(p.integerRange[1], c.integerRange[1]);
        EXPECT_FLOAT_EQ(p.floatRange[0], c.floatRange[0]);
        EXPECT_FLOAT_EQ(p.floatRange[1], c.floatRange[1]);
        EXPECT_EQ(p.resolutionRange[0], c.resolutionRange[0]);
        EXPECT_EQ(p.resolutionRange[1], c.resolutionRange[1]);
        EXPECT_FLOAT_EQ(p.defaultLayerDuration, c.layerDuration);
        EXPECT_FLOAT_EQ(p.defaultSectionDuration, c.sectionDuration);
    }
}

// A stored range whose minimum is above its maximum (edited by hand, or stored by an older
// window) would give every new variable an empty range: it keeps the default, as a malformed
// text does. A range of one value is still a range.
TEST(StartupPreferences, AnInvertedRangeKeepsTheDefault)
{
    vxtest::ScopedAppFolders folders;
    const StartupPreferences p = LoadWithFile(
        R"({"DefaultIntegerRange": "50;10", "DefaultFloatRange": "3.500;-2.000", "DefaultResolutionRange": "7;7"})",
        folders);
    EXPECT_EQ(p.integerRange[0], -100);
    EXPECT_EQ(p.integerRange[1], 100);
    EXPECT_FLOAT_EQ(p.floatRange[0], -100.0f);
    EXPECT_FLOAT_EQ(p.floatRange[1], 100.0f);
    EXPECT_EQ(p.resolutionRange[0], 7);
    EXPECT_EQ(p.resolutionRange[1], 7);
}

// The wait for an opened video's first frame runs on the main thread: a stored wait is held
// to ten seconds, and a negative one edited into the file is its magnitude.
TEST(StartupPreferences, TheFirstFrameWaitIsHeldToItsBound)
{
    struct Case
    {
        const char* json;
        int waitMs;
    };
    const Case cases[] = {
        {R"({})", 2000},
        {R"({"DecompressorLoad": 0})", 0},
        {R"({"DecompressorLoad": 7000})", 7000},
        {R"({"DecompressorLoad": 2147483647})", 10000},
        {R"({"DecompressorLoad": -1500})", 1500},
        {R"({"DecompressorLoad": -2147483648})", 10000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.json);
        vxtest::ScopedAppFolders folders;
        EXPECT_EQ(LoadWithFile(c.json, folders).decompressorLoad, c.waitMs);
    }
}

TEST(StartupPreferences, AColourPartBeyondAFloatOrWithoutANumberKeepsItsDefault)
{
    vxtest::ScopedAppFolders folders;
    const StartupPreferences p = LoadWithFile(R"({"GridColor": "nan;1e40;0.5", "FloorColor": "inf;x;1"})", folders);
    EXPECT_FLOAT_EQ(p.viewport.gridColour[0], 0.36f);
    EXPECT_FLOAT_EQ(p.viewport.gridColour[1], 0.36f);
    EXPECT_FLOAT_EQ(p.viewport.gridColour[2], 0.5f);
    EXPECT_FLOAT_EQ(p.viewport.floorColour[0], 0.15f);
    EXPECT_FLOAT_EQ(p.viewport.floorColour[1], 0.17f);  // no number: not black
    EXPECT_FLOAT_EQ(p.viewport.floorColour[2], 1.0f);
}

// A colour garbled by hand leaves the viewport as it was, not black.
TEST(StartupPreferences, AColourWithoutNumbersKeepsItsDefault)
{
    vxtest::ScopedAppFolders folders;
    const StartupPreferences p = LoadWithFile(R"({"BackgroundColor": "red;green;blue", "GridColor": ";;"})", folders);
    EXPECT_FLOAT_EQ(p.viewport.backgroundColour[0], 0.6f);
    EXPECT_FLOAT_EQ(p.viewport.backgroundColour[1], 0.64f);
    EXPECT_FLOAT_EQ(p.viewport.backgroundColour[2], 0.69f);
    EXPECT_FLOAT_EQ(p.viewport.gridColour[0], 0.36f);
    EXPECT_FLOAT_EQ(p.viewport.gridColour[2], 0.44f);
}

// A duration or a range whose stored text holds no number keeps its default: read as 0 it
// would give new layers no length and new variables an empty range.
TEST(StartupPreferences, ANumberTextOrPairWithoutANumberKeepsItsDefault)
{
    vxtest::ScopedAppFolders folders;
    const StartupPreferences p = LoadWithFile(
        R"({"DefaultLayerDuration": "abc", "DefaultSectionDuration": "", "DefaultIntegerRange": "low;high",
            "DefaultFloatRange": "x;5", "DefaultResolutionRange": "-10;y"})",
        folders);
    EXPECT_FLOAT_EQ(p.defaultLayerDuration, 30.0f);
    EXPECT_FLOAT_EQ(p.defaultSectionDuration, 600.0f);
    EXPECT_EQ(p.integerRange[0], -100);
    EXPECT_EQ(p.integerRange[1], 100);
    EXPECT_FLOAT_EQ(p.floatRange[0], -100.0f);
    EXPECT_FLOAT_EQ(p.floatRange[1], 100.0f);
    EXPECT_EQ(p.resolutionRange[0], -3840);
    EXPECT_EQ(p.resolutionRange[1], 3840);
}
