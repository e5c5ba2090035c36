#include "ProjectTestKit.h"
#include "core/util/LogCapture.h"
#include "core/util/Preferences.h"
#include "core/util/Timecode.h"

#include <rapidjson/document.h>

#include <cmath>
#include <limits>

namespace
{
std::string Written(ProjectSettings& s)
{
    std::string text;
    JsonWriter w(text, ProjectFileStyle());
    w.StartObject();
    s.WriteJson(w);
    w.EndObject();
    return text;
}

void Read(ProjectSettings& s, const char* json)
{
    rapidjson::Document doc;
    doc.Parse(json);
    ASSERT_FALSE(doc.HasParseError());
    s.ReadJson(doc);
}
}

TEST_F(ProjectTest, SettingsDefaultsAndOrder)
{
    std::string text = Written(*settings);
    EXPECT_EQ(text,
              "{\"ProjectSettings\": {\"Camera.pos\": [5.0, 2.0, 5.0],\"Camera.rot\": [0.0, 0.0, 0.0, 1.0],"
              "\"Fbo.DSPower\": 1,\"Notch.DS\": true,\"UEEngine\": 5,\"RestartTransfer\": false,"
              "\"ApplicationFramerate\": [60, 1],\"DeviceUpdateRate\": 0,\"VSyncMode\": 0,"
              "\"EnableFramerate\": false,\"Default.CrossFade\": 0.0,\"Default.CrossSectionFade\": 0.0,"
              "\"Snapshots\": false,\"WebUI\": false,\"AssetsRemoteRepository\": false,"
              "\"RemoteRepositoryPath\": \"\",\"AlwaysTransferAllAsssets\": true,\"GetDataAutomatically\": true,"
              "\"AutomaticallyLoadTheLatestVersion\": true,\"EnableFileWatcher\": true,\"SyncGrace\": 3,"
              "\"SyncBackupSwitch\": 2,\"RTE.frames\": 2}}");
    EXPECT_EQ(text.find("UsingCustomFramerate"), std::string::npos);
    // The properties are on the global object, in their list order.
    VXObject* g = GlobalObject();
    ASSERT_NE(g->FindProperty(229), nullptr);
    EXPECT_EQ(g->FindProperty(16), &settings->frameRateNum);
}

// Every setting the file keeps comes back from it as it was saved, without an undo step: a
// show saved with settings away from their defaults opens with the same settings.
TEST_F(ProjectTest, EverySavedSettingIsReadBackAsItWasSaved)
{
    ProjectSettings& s = *settings;
    s.frameRateNum.SetSilently(30000);
    s.frameRateDen.SetSilently(1001);
    s.vsyncMode.SetSilently(2);
    s.enableFrameRate.SetSilently(true);
    s.previewDownsampling.SetSilently(3);
    s.notchDownsampling.SetSilently(false);
    s.unrealEngine.SetSilently(2);
    s.restartTransfer.SetSilently(true);
    s.realtimeEditRate.SetSilently(4);
    s.defaultCrossFade.SetSilently(1.5f);
    s.defaultSectionFade.SetSilently(0.25f);
    s.snapshots.SetSilently(true);
    s.webUI.SetSilently(true);
    s.remoteRepository.SetSilently(true);
    s.remoteRepositoryPath.SetSilently("//share/show \"assets\"");
    s.transferAllAssets.SetSilently(false);
    s.getDataAutomatically.SetSilently(false);
    s.loadLatestVersion.SetSilently(false);
    s.enableFileWatcher.SetSilently(false);
    s.syncGrace.SetSilently(7);
    s.syncBackupSwitch.SetSilently(5);
    const int savedRate = DeviceUpdateRate();
    DeviceUpdateRate() = 3;
    const std::string saved = Written(s);

    s.ResetToDefaults();
    DeviceUpdateRate() = 0;
    ASSERT_NE(Written(s), saved);
    rapidjson::Document doc;
    doc.Parse(saved.c_str());
    ASSERT_FALSE(doc.HasParseError()) << saved;
    const int32_t edits = undo->EditCounter();
    s.ReadJson(doc["ProjectSettings"]);
    EXPECT_EQ(Written(s), saved);
    EXPECT_EQ(undo->EditCounter(), edits) << "reading a show is no edit";
    EXPECT_EQ(s.remoteRepositoryPath.current, "//share/show \"assets\"");
    EXPECT_EQ(DeviceUpdateRate(), 3);
    DeviceUpdateRate() = savedRate;
    s.ResetToDefaults();  // the project timecode rate is process-wide
}

TEST_F(ProjectTest, SettingsLegacyKeys)
{
    settings->vsyncMode.SetSilently(1);
    Read(*settings, "{}");
    EXPECT_EQ(settings->vsyncMode.current, 0);  // no key: one output window
    Read(*settings, "{\"VSync\": false, \"VSyncMode\": 1}");
    EXPECT_EQ(settings->vsyncMode.current, 2);
    Read(*settings, "{\"VSync\": true}");
    EXPECT_EQ(settings->vsyncMode.current, 0);

    Read(*settings, "{\"ApplicationFramerate\": [30000, 1001]}");
    EXPECT_EQ(settings->frameRateNum.current, 30000);
    EXPECT_EQ(settings->frameRateDen.current, 1001);
    Read(*settings, "{}");
    EXPECT_EQ(settings->frameRateNum.current, 60);

    settings->syncGrace.SetSilently(4);
    Read(*settings, "{\"VorsyncKickOut\": 1, \"SyncGrace\": 9}");
    EXPECT_EQ(settings->syncGrace.current, 4);
    Read(*settings, "{\"SyncGrace\": 9}");
    EXPECT_EQ(settings->syncGrace.current, 9);

    Read(*settings, "{\"RenderNodePixelEpsion\": 0.0025}");
    int32_t stored = 0;
    PreferencesStore& store = GetPreferencesStore();
    ASSERT_TRUE(store.Open());
    store.ReadInt("PixelBleedEpsion", stored, false);
    store.Close();
    EXPECT_EQ(stored, 2500);

    Read(*settings, "{\"UseRemoteRepository\": true, \"AssetsRemoteRepository\": false}");
    EXPECT_TRUE(settings->remoteRepository.current);
    EXPECT_TRUE(settings->showRepositorySettings);

    // A member of an unexpected type changes nothing.
    Read(*settings, "{\"Fbo.DSPower\": \"three\", \"Snapshots\": 1}");
    EXPECT_EQ(settings->previewDownsampling.current, 1);
    EXPECT_FALSE(settings->snapshots.current);
}

// The older pixel tolerance moves to the machine preference in millionths, as a magnitude: a
// value too large for the preference is held at its largest, never wrapped to a negative one.
TEST_F(ProjectTest, LegacyPixelToleranceBeyondThePreferenceRangeIsHeldAtItsLargest)
{
    struct Case
    {
        const char* json;
        int32_t stored;
    };
    const Case cases[] = {
        {"{\"RenderNodePixelEpsion\": -0.0025}", 2500},
        {"{\"RenderNodePixelEpsion\": 3000}", std::numeric_limits<int32_t>::max()},
        {"{\"RenderNodePixelEpsion\": -3000}", std::numeric_limits<int32_t>::max()},
        {"{\"RenderNodePixelEpsion\": 1e30}", std::numeric_limits<int32_t>::max()},
        {"{\"RenderNodePixelEpsion\": 1e300}", std::numeric_limits<int32_t>::max()},
    };
    PreferencesStore& store = GetPreferencesStore();
    for (const Case& c : cases)
    {
        Read(*settings, c.json);
        int32_t stored = -1;
        ASSERT_TRUE(store.Open());
        store.ReadInt("PixelBleedEpsion", stored, false);
        store.Close();
        EXPECT_EQ(stored, c.stored) << c.json;
        EXPECT_TRUE(std::isfinite(settings->pixelEpsilon.Value())) << c.json;
    }
}

// The render nodes' pixel epsilon and the cluster heartbeat are this machine's, kept in its
// preferences and in no project file: opening a project (whose reset puts the project's own
// settings back to their defaults) leaves them at what the machine stores, and a machine that
// stores no epsilon has 0.
TEST_F(ProjectTest, AProjectResetKeepsTheMachinesOwnSettings)
{
    ASSERT_TRUE(SetPreferenceInt("PixelBleedEpsion", 2500));
    settings->pixelEpsilon.SetSilently(0.0025f);  // as the start-up set it from the preference
    ASSERT_TRUE(SetPreferenceInt("RTFrequency", 0));
    settings->heartbeatInterval.SetSilently(0);  // 100 ms, as the start-up read it
    settings->previewDownsampling.SetSilently(3);
    DeviceUpdateRate() = 4;  // "Every fifth frame", as the last project had it
    pm->ClearProject();
    EXPECT_FLOAT_EQ(settings->pixelEpsilon.Value(), 0.0025f);
    EXPECT_EQ(settings->heartbeatInterval.Value(), 0) << "the heartbeat stays the machine's choice";
    EXPECT_EQ(settings->previewDownsampling.Value(), 1) << "the project's own settings are reset";
    EXPECT_EQ(DeviceUpdateRate(), 0) << "the device update rate is the project's: every frame again";
    ASSERT_TRUE(DeletePreference("RTFrequency"));

    ASSERT_TRUE(DeletePreference("PixelBleedEpsion"));
    pm->ClearProject();
    EXPECT_FLOAT_EQ(settings->pixelEpsilon.Value(), 0.0f);
}

// The live-edit delay counts frames before an edit goes to the other machines: a file's value
// outside the five the settings window offers is held to them, so that a drag still reaches
// the peers (2000000000 frames would be never).
TEST_F(ProjectTest, LiveEditDelayFromAFileIsHeldToTheOfferedCodes)
{
    struct Case
    {
        const char* json;
        int32_t rate;
    };
    const Case cases[] = {
        {"{\"RTE.frames\": 0}", 0},
        {"{\"RTE.frames\": 3}", 3},
        {"{\"RTE.frames\": 4}", 4},
        {"{\"RTE.frames\": 5}", 4},
        {"{\"RTE.frames\": 2000000000}", 4},
        {"{\"RTE.frames\": -7}", 0},
    };
    for (const Case& c : cases)
    {
        Read(*settings, c.json);
        EXPECT_EQ(settings->realtimeEditRate.current, c.rate) << c.json;
    }
    // A missing key leaves the value as it is.
    Read(*settings, "{}");
    EXPECT_EQ(settings->realtimeEditRate.current, 0);
}

// The two failover timeouts count frames a Backup waits for the Primary: a project file's value
// outside the 1 to 1024 the settings window's steppers offer is held to them when the project
// is opened (0 frames would be no grace at all, a negative count none either).
TEST_F(ProjectTest, FailoverTimeoutsFromAFileAreHeldToTheSteppersRange)
{
    struct Case
    {
        const char* members;
        int32_t grace;
        int32_t backupSwitch;
    };
    const Case cases[] = {
        {"\"SyncGrace\": 7, \"SyncBackupSwitch\": 5", 7, 5},
        {"\"SyncGrace\": 1, \"SyncBackupSwitch\": 1024", 1, 1024},
        {"\"SyncGrace\": 0, \"SyncBackupSwitch\": 0", 1, 1},
        {"\"SyncGrace\": -4, \"SyncBackupSwitch\": -2147483648", 1, 1},
        {"\"SyncGrace\": 1025, \"SyncBackupSwitch\": 2147483647", 1024, 1024},
    };
    int run = 0;
    for (const Case& c : cases)
    {
        ASSERT_NO_FATAL_FAILURE(OpenWithSettingsMembers("failover" + std::to_string(run++), c.members));
        EXPECT_EQ(settings->syncGrace.Value(), c.grace) << c.members;
        EXPECT_EQ(settings->syncBackupSwitch.Value(), c.backupSwitch) << c.members;
    }
    // A file with the legacy kick-out key keeps the grace as it is, held or not.
    settings->syncGrace.SetSilently(4);
    Read(*settings, "{\"VorsyncKickOut\": 1, \"SyncGrace\": 0}");
    EXPECT_EQ(settings->syncGrace.Value(), 4);
}

// Settings chosen from a fixed list in the settings window, read from a project file with a
// value outside that list, are held to it when the project is opened: the downsampling power
// (none to 1:16) so that every user of it divides by the same power, the Unreal Engine version
// (the six supported ones) so that the window shows the version the program works with.
TEST_F(ProjectTest, ListedSettingsFromAFileAreHeldToTheOfferedChoices)
{
    struct Case
    {
        const char* members;
        VXProperty<int32_t> ProjectSettings::*setting;
        int32_t value;
    };
    const Case cases[] = {
        {"\"Fbo.DSPower\": 0", &ProjectSettings::previewDownsampling, 0},
        {"\"Fbo.DSPower\": 3", &ProjectSettings::previewDownsampling, 3},
        {"\"Fbo.DSPower\": 4", &ProjectSettings::previewDownsampling, 4},
        {"\"Fbo.DSPower\": 5", &ProjectSettings::previewDownsampling, 4},
        {"\"Fbo.DSPower\": 2147483647", &ProjectSettings::previewDownsampling, 4},
        {"\"Fbo.DSPower\": -1", &ProjectSettings::previewDownsampling, 0},
        {"\"Fbo.DSPower\": 4294967295", &ProjectSettings::previewDownsampling, 0},
        {"\"UEEngine\": 0", &ProjectSettings::unrealEngine, 0},
        {"\"UEEngine\": 2", &ProjectSettings::unrealEngine, 2},
        {"\"UEEngine\": 5", &ProjectSettings::unrealEngine, 5},
        {"\"UEEngine\": 6", &ProjectSettings::unrealEngine, 5},
        {"\"UEEngine\": 2147483647", &ProjectSettings::unrealEngine, 5},
        {"\"UEEngine\": -3", &ProjectSettings::unrealEngine, 0},
    };
    int run = 0;
    for (const Case& c : cases)
    {
        ASSERT_NO_FATAL_FAILURE(OpenWithSettingsMembers("listed" + std::to_string(run++), c.members));
        EXPECT_EQ(((*settings).*c.setting).Value(), c.value) << c.members;
    }
}

// The default crossfades read from a project file are times the settings window offers from 0
// up: a negative one would be handed to every new layer and section, which the layer's own
// record then reports as out of range at every open. It is held to 0; a time of 0 or more stays.
TEST_F(ProjectTest, DefaultCrossfadesFromAFileAreNeverNegative)
{
    struct Case
    {
        const char* members;
        float layer;
        float section;
    };
    const Case cases[] = {
        {"\"Default.CrossFade\": 1.5, \"Default.CrossSectionFade\": 2.25", 1.5f, 2.25f},
        {"\"Default.CrossFade\": 0, \"Default.CrossSectionFade\": 0", 0.0f, 0.0f},
        {"\"Default.CrossFade\": -2, \"Default.CrossSectionFade\": -0.5", 0.0f, 0.0f},
        {"\"Default.CrossFade\": -1e30, \"Default.CrossSectionFade\": 7", 0.0f, 7.0f},
    };
    int run = 0;
    for (const Case& c : cases)
    {
        ASSERT_NO_FATAL_FAILURE(OpenWithSettingsMembers("crossfade" + std::to_string(run++), c.members));
        EXPECT_EQ(settings->defaultCrossFade.Value(), c.layer) << c.members;
        EXPECT_EQ(settings->defaultSectionFade.Value(), c.section) << c.members;
    }
}

// The delay read from a file is the value an edit starts from: undoing a later choice in the
// settings window gives back the file's delay, not the one the program had before the read.
TEST_F(ProjectTest, UndoOfALiveEditDelayChoiceGivesBackTheDelayTheFileHeld)
{
    ASSERT_EQ(settings->realtimeEditRate.current, 2);
    Read(*settings, "{\"RTE.frames\": 0}");
    undo->ClearHistory();
    settings->realtimeEditRate.Set(3, PropFlag_Edit);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(settings->realtimeEditRate.current, 0);
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(settings->realtimeEditRate.current, 3);
}

// A viewport camera from a file whose numbers a float cannot hold is not taken: the view stays
// where it was (an eye at infinity shows nothing and would be saved back as 1).
TEST_F(ProjectTest, CameraBeyondTheFloatRangeIsNotTaken)
{
    const std::string before = Written(*settings);
    ASSERT_NE(before.find("\"Camera.pos\": [5.0, 2.0, 5.0],\"Camera.rot\": [0.0, 0.0, 0.0, 1.0]"), std::string::npos)
        << before;
    const char* files[] = {
        "{\"Camera.pos\": [1e39, 2, 5], \"Camera.rot\": [0, 0, 0, 1e39]}",
        "{\"Camera.pos\": [5, -1e300, 5], \"Camera.rot\": [-1e40, 0, 0, 1]}",
    };
    for (const char* json : files)
    {
        Read(*settings, json);
        EXPECT_EQ(Written(*settings), before) << json;
    }
    // Numbers a float holds are taken as they are.
    Read(*settings, "{\"Camera.pos\": [1, 2, 3], \"Camera.rot\": [0, 0, 0.5, 0.5]}");
    EXPECT_NE(Written(*settings).find("\"Camera.pos\": [1.0, 2.0, 3.0],\"Camera.rot\": [0.0, 0.0, 0.5, 0.5]"),
              std::string::npos);
}

TEST_F(ProjectTest, SettingsInfiniteCrossfadeAndWorkspace)
{
    settings->defaultCrossFade.SetSilently(std::numeric_limits<float>::infinity());
    std::string text = Written(*settings);
    EXPECT_NE(text.find("\"Default.CrossFade\": 1,"), std::string::npos) << text;
    EXPECT_EQ(text.find("Workspace"), std::string::npos);
    settings->hooks.listedWorkspaceIndex = [] { return 2; };
    EXPECT_NE(Written(*settings).find("\"Workspace\": 2}"), std::string::npos);
}

// A stored frame rate is held to what the settings window can set: each part at least 1 and
// the rate within 1/32767 and 32767/1. A damaged file's rate beyond it would otherwise reach the
// timecode of every timeline, and a zero or negative part would give no rate at all. A held
// value is logged; a part above 32767 whose rate is within it (59.94 as 60000/1001) is kept.
TEST_F(ProjectTest, AStoredFrameRateIsHeldToTheRangeTheWindowTakes)
{
    struct Case
    {
        const char* json;
        int32_t num, den;
        bool held;
    } cases[] = {
        {"{\"ApplicationFramerate\": [100000, 1]}", 32767, 1, true},
        {"{\"ApplicationFramerate\": [25, 2000000000]}", 1, 32767, true},
        {"{\"ApplicationFramerate\": [0, 1]}", 1, 1, true},
        {"{\"ApplicationFramerate\": [-30, -1]}", 1, 1, true},
        {"{\"ApplicationFramerate\": [60000, 1001]}", 60000, 1001, false},
        {"{\"ApplicationFramerate\": [1, 32767]}", 1, 32767, false},
        {"{\"ApplicationFramerate\": [32767, 1]}", 32767, 1, false},
    };
    for (const Case& c : cases)
    {
        vxtest::LogCapture log;
        Read(*settings, c.json);
        EXPECT_EQ(settings->frameRateNum.current, c.num) << c.json;
        EXPECT_EQ(settings->frameRateDen.current, c.den) << c.json;
        EXPECT_FLOAT_EQ(GetProjectTimecodeRate(), static_cast<float>(c.num) / static_cast<float>(c.den)) << c.json;
        EXPECT_EQ(log.Contains("is outside 1/32767..32767/1"), c.held) << c.json << ": " << log.Text();
    }
}
