// The REST controller: the WebUI switch following its setting, the routes a browser uses over
// real loopback sockets (the state with timelines and exposed variables, playback commands,
// a value for an exposed input), the command bodies it takes and those it ignores, and the
// state document's own form.
#include "remote/web/WebUiTestKit.h"

#include "remote/web/WebUiState.h"
#include "support/TestFolders.h"
#include "timeline/VMarker.h"

#include <thread>

using namespace webtest;
using namespace std::chrono_literals;

class RestControllerTest : public WebUiTest
{
protected:
    restHttpServer& Server() { return *controller.Server; }
};

TEST_F(RestControllerTest, TheSwitchStartsAndStopsTheServer)
{
    EXPECT_TRUE(controller.FollowSetting(false));
    EXPECT_FALSE(controller.IsRunning()) << "off by default";
    EXPECT_TRUE(controller.FollowSetting(true));
    ASSERT_TRUE(controller.IsRunning());
    EXPECT_TRUE(log.Contains("Server listening on port"));
    EXPECT_TRUE(log.Contains("WebUI initialized."));
    EXPECT_FALSE(controller.StartWebUi()) << "one server at a time";
    const int port = Server().BoundPort();
    EXPECT_TRUE(controller.CollectFinishedServer()) << "a running server stays";

    // Off while a client is connected: the connection ends and the thread is joined at once.
    HttpTestClient client;
    ASSERT_TRUE(client.Connect(port));
    EXPECT_TRUE(controller.FollowSetting(false));
    EXPECT_FALSE(controller.IsRunning());
    HttpAnswer answer;
    EXPECT_FALSE(client.Read(answer));

    // A start on a port another server holds fails; the caller turns the setting back off.
    restHttpServer holder;
    holder.ListenAddress = "127.0.0.1";
    holder.Port = port;
    ASSERT_TRUE(holder.CreateSocket());
    controller.port = port;
    log.Reset();
    EXPECT_FALSE(controller.FollowSetting(true));
    EXPECT_FALSE(controller.IsRunning());
    EXPECT_TRUE(log.Contains("Error binding socket"));
    EXPECT_TRUE(log.Contains("WebUI init failed."));
}

// The accept loop ends by itself (its listening socket fails under it): the next collection
// warns, releases the server and reports that the setting must go off; a new start listens
// again.
TEST_F(RestControllerTest, ALoopThatEndsByItselfReleasesTheServer)
{
    AddGroup(1, "Show");
    ASSERT_TRUE(controller.FollowSetting(true));
    const int fd = ListeningSocketOn(Server().BoundPort());
    ASSERT_GE(fd, 0);
    // A listening socket shut down under a waiting accept makes the accept fail (EINVAL).
    ASSERT_EQ(::shutdown(fd, SHUT_RD), 0);
    for (int i = 0; i < 1000 && !Server().Finished; ++i) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(Server().Finished);
    EXPECT_TRUE(Server().EndedByItself());
    EXPECT_TRUE(log.Contains("Error accepting connection"));
    EXPECT_FALSE(controller.CollectFinishedServer()) << "the setting must go back off";
    EXPECT_FALSE(controller.IsRunning()) << "a dead server is not counted as running";
    EXPECT_TRUE(log.Contains("The WebUI server stopped"));
    EXPECT_TRUE(controller.CollectFinishedServer()) << "said once";

    ASSERT_TRUE(controller.FollowSetting(true));
    EXPECT_EQ(Ask(Server(), Request("GET")).status, 200);
}

// GET: every timeline (last first within a group) and the exposed global variables only.
TEST_F(RestControllerTest, TheStateListsTimelinesAndExposedVariables)
{
    VXTimelineGroup* group = AddGroup(2, "Show");
    group->Timelines.Items()[0]->Name.SetText("One");
    group->Timelines.Items()[1]->Name.SetText("Two");
    auto* shown = AddVariable<VBooleanVariable>(VariableType_Boolean, true);
    auto* hidden = AddVariable<VFloatVariable>(VariableType_Float, false);
    ASSERT_TRUE(controller.StartWebUi());
    const HttpAnswer answer = Ask(Server(), Request("GET"));
    ASSERT_EQ(answer.status, 200);
    const rapidjson::Document doc = ParseJson(answer.body);
    ASSERT_TRUE(doc["Timelines"].IsArray());
    ASSERT_EQ(doc["Timelines"].Size(), 2u);
    EXPECT_STREQ(doc["Timelines"][0]["Name"].GetString(), "Two");
    EXPECT_EQ(doc["Timelines"][1]["VXId"].GetUint(), group->Timelines.Items()[0]->VXId());
    ASSERT_TRUE(doc["Global.Variables"].IsArray());
    ASSERT_EQ(doc["Global.Variables"].Size(), global->GroupList().size());
    const std::string variables = answer.body.substr(answer.body.find("\"Global.Variables\""));
    EXPECT_NE(variables.find("\"VXId\":" + std::to_string(shown->VXId())), std::string::npos) << variables;
    EXPECT_EQ(variables.find("\"VXId\":" + std::to_string(hidden->VXId())), std::string::npos) << variables;
}

// POST Playback: the named timeline changes state and the answer shows it.
TEST_F(RestControllerTest, PlaybackCommandsDriveTheNamedTimeline)
{
    VXTimelineGroup* group = AddGroup(2, "Show");
    VXTimeline* target = group->Timelines.Items()[1];
    VXTimeline* other = group->Timelines.Items()[0];
    ASSERT_TRUE(controller.StartWebUi());
    struct Case
    {
        const char* value;
        int state;
    };
    for (const Case& c : {Case{"Play", PlayheadMode_Play}, Case{"play", PlayheadMode_Play},
                          Case{"Pause", PlayheadMode_Pause}, Case{"Play", PlayheadMode_Play},
                          Case{"Stop", PlayheadMode_Stop}})
    {
        const HttpAnswer answer = Ask(Server(), Request("POST", PlaybackBody(target->VXId(), c.value)));
        ASSERT_EQ(answer.status, 200) << c.value;
        EXPECT_EQ(target->PlayState, c.state) << c.value;
        const rapidjson::Document doc = ParseJson(answer.body);
        EXPECT_EQ(doc["Timelines"][0]["State"].GetInt(), c.state) << c.value << ": the answer is the state after it";
    }
    EXPECT_EQ(other->PlayState, PlayheadMode_Pause) << "only the named timeline moved";
}

// POST PrevLandmark / NextLandmark: the playhead steps over layer starts, markers and section
// starts alike (a new timeline's first section starts at 0), and stays where it is with nothing
// further that way. A pause of a paused
// timeline says nothing.
TEST_F(RestControllerTest, LandmarkCommandsStepOverEveryKindAndARepeatedPauseIsQuiet)
{
    VXTimeline* timeline = AddGroup(1, "Show")->Timelines.Items()[0];
    VLayer* layer = CreateObject<VLayer>(AllocateObjectId(), timeline, 12.0f, 4.0f, 0.0f);
    timeline->Layers.Items().push_back(layer);
    timeline->SortLayers(4);
    VMarker* marker = CreateObject<VMarker>(AllocateObjectId(), timeline, 20.0f);
    timeline->Markers.Items().push_back(marker);
    timeline->SortMarkers();
    VXSection* section = CreateObject<VXSection>(AllocateObjectId(), timeline, 30.0f, 10.0f);
    timeline->Sections.Items().push_back(section);
    timeline->SortSections();
    timeline->JumpTo(5.0f, false);
    ASSERT_TRUE(controller.StartWebUi());
    struct Case
    {
        const char* value;
        double playhead;
    };
    const Case cases[] = {
        {"NextLandmark", 12.0}, {"NextLandmark", 20.0}, {"NextLandmark", 30.0}, {"NextLandmark", 30.0},
        {"PrevLandmark", 20.0}, {"PrevLandmark", 12.0}, {"PrevLandmark", 0.0},  {"PrevLandmark", 0.0},
        {"nextlandmark", 0.0},
    };
    for (const Case& c : cases)
    {
        const HttpAnswer answer = Ask(Server(), Request("POST", PlaybackBody(timeline->VXId(), c.value)));
        ASSERT_EQ(answer.status, 200) << c.value;
        EXPECT_NEAR(timeline->Playhead, c.playhead, 1e-4) << c.value;
    }

    timeline->Pause(false);
    ASSERT_EQ(timeline->PlayState, PlayheadMode_Pause);
    log.Reset();
    EXPECT_EQ(Ask(Server(), Request("POST", PlaybackBody(timeline->VXId(), "Pause"))).status, 200);
    EXPECT_EQ(timeline->PlayState, PlayheadMode_Pause);
    EXPECT_FALSE(log.Contains("entered")) << log.Text();
}

// POST UndoRedo: an exposed input takes the posted value; other targets keep theirs.
TEST_F(RestControllerTest, AValueReachesAnExposedInput)
{
    auto* exposed = AddVariable<VBooleanVariable>(VariableType_Boolean, true);
    auto* hidden = AddVariable<VBooleanVariable>(VariableType_Boolean, false);
    ASSERT_TRUE(controller.StartWebUi());
    auto post = [&](VXObject* target, const char* data) {
        const std::string body =
            "{\"UndoRedo\": [{\"ObjectId\": " + std::to_string(target->VXId()) + ", \"Data\": " + data + "}]}";
        return Ask(Server(), Request("POST", body)).status;
    };
    EXPECT_EQ(post(exposed, "{\"Current\": true}"), 200);
    EXPECT_TRUE(exposed->Value());
    EXPECT_EQ(post(hidden, "{\"Current\": true}"), 200);
    EXPECT_FALSE(hidden->Value());
    EXPECT_EQ(post(exposed, "{}"), 200);
    EXPECT_TRUE(exposed->Value()) << "no \"Current\", no change";
}

// A client that posts values for objects a browser may not set, over and over: nothing changes,
// and the log holds a few lines naming the client, not one line per post.
TEST_F(RestControllerTest, AFloodOfRefusedValuesLeavesAFewLogLines)
{
    auto* hidden = AddVariable<VBooleanVariable>(VariableType_Boolean, false);
    ASSERT_TRUE(controller.StartWebUi());
    const std::string body =
        "{\"UndoRedo\": [{\"ObjectId\": " + std::to_string(hidden->VXId()) + ", \"Data\": {\"Current\": true}}]}";
    constexpr int kPosts = 60;
    for (int i = 0; i < kPosts; ++i) ASSERT_EQ(Ask(Server(), Request("POST", body)).status, 200) << i;
    EXPECT_FALSE(hidden->Value());
    const std::size_t lines = vxtest::CountOf(log.Text(), "value changes were refused");
    // One window's worth (two, should the posts straddle a window's end on a slow machine).
    EXPECT_GE(lines, 1u) << log.Text();
    EXPECT_LE(lines, 2 * ClientRefusalLog::kLinesPerWindow) << log.Text();
    EXPECT_TRUE(log.Contains("The WebUI command from 127.0.0.1:")) << log.Text();
}

// Posted bodies that no JSON reader may follow to their end, through the real server: each is
// refused by the bounded reader with a line naming the client, nothing changes, the client
// gets the state as for any body that is no command, and a real command afterwards works.
TEST_F(RestControllerTest, HostileBodiesChangeNothingAndAreSaid)
{
    VXTimeline* timeline = AddGroup(1, "Show")->Timelines.Items()[0];
    auto* exposed = AddVariable<VBooleanVariable>(VariableType_Boolean, true);
    constexpr std::size_t kMiB = 1024 * 1024;
    std::string chain;
    while (chain.size() + 5 <= kMiB) chain += "{\"a\":";
    const std::string edit = "{\"UndoRedo\": [{\"ObjectId\": " + std::to_string(exposed->VXId()) +
                             ", \"Data\": {\"Current\": true}}";
    struct Case
    {
        const char* name;
        std::string body;
        const char* reason;
    };
    const Case cases[] = {
        {"1 MiB of [", std::string(kMiB, '['), "(nesting deeper than 512 levels)"},
        {"1 MiB {\"a\": chain", chain, "(nesting deeper than 512 levels)"},
        {"an edit cut short", edit, "not readable as JSON at offset"},
        {"a command and then more", PlaybackBody(timeline->VXId(), "Play") + " {}", "not readable as JSON at offset"},
    };
    ASSERT_TRUE(controller.StartWebUi());
    for (const Case& c : cases)
    {
        log.Reset();
        const HttpAnswer answer = Ask(Server(), Request("POST", c.body));
        EXPECT_EQ(answer.status, 200) << c.name;
        EXPECT_TRUE(ParseJson(answer.body).HasMember("Timelines")) << c.name;
        EXPECT_TRUE(log.Contains("The WebUI command from 127.0.0.1:")) << c.name << "\n" << log.Text();
        EXPECT_TRUE(log.Contains(c.reason)) << c.name << "\n" << log.Text();
        EXPECT_TRUE(log.Contains("; nothing was changed")) << c.name;
        EXPECT_EQ(timeline->PlayState, PlayheadMode_Pause) << c.name;
        EXPECT_FALSE(exposed->Value()) << c.name;
    }
    const HttpAnswer played = Ask(Server(), Request("POST", PlaybackBody(timeline->VXId(), "Play")));
    EXPECT_EQ(played.status, 200);
    EXPECT_EQ(timeline->PlayState, PlayheadMode_Play);
}

// Bodies handled directly: the first kind present wins; wrong shapes and other members do
// nothing and say nothing; a body that is not JSON at all does nothing and says so.
TEST_F(RestControllerTest, CommandBodiesAndThoseIgnored)
{
    VXTimelineGroup* group = AddGroup(1, "Show");
    VXTimeline* timeline = group->Timelines.Items()[0];
    auto* exposed = AddVariable<VBooleanVariable>(VariableType_Boolean, true);
    const std::string id = std::to_string(timeline->VXId());
    const std::string edit = "[{\"ObjectId\": " + std::to_string(exposed->VXId()) + ", \"Data\": {\"Current\": true}}]";
    struct Case
    {
        std::string body;
        int state;
        bool value;
        const char* logged;  // the line said, or nullptr: nothing
    };
    const Case cases[] = {
        {"not json", PlayheadMode_Pause, false, "A WebUI command: not readable as JSON at offset "},
        {"[1, 2]", PlayheadMode_Pause, false, nullptr},
        {R"({"Layout": {"Columns": 3}})", PlayheadMode_Pause, false, nullptr},
        {"{\"Playback\": {\"VXId\": " + std::to_string(group->VXId()) + ", \"Value\": \"Play\"}}", PlayheadMode_Pause,
         false, nullptr},
        {"{\"Playback\": {\"VXId\": " + id + "}}", PlayheadMode_Pause, false, nullptr},
        {"{\"Playback\": {\"VXId\": " + id + ", \"Value\": \"Play\"}, \"UndoRedo\": " + edit + "}", PlayheadMode_Play,
         false, nullptr},
        {"{\"Playback\": 5, \"UndoRedo\": " + edit + "}", PlayheadMode_Play, true, nullptr},
    };
    for (const Case& c : cases)
    {
        log.Reset();
        controller.HandleRequest(c.body);
        EXPECT_EQ(timeline->PlayState, c.state) << c.body;
        EXPECT_EQ(exposed->Value(), c.value) << c.body;
        if (c.logged)
        {
            EXPECT_TRUE(log.Contains(c.logged)) << c.body << "\n" << log.Text();
        }
        else if (c.state == PlayheadMode_Pause && !c.value)
        {
            EXPECT_EQ(log.Text(), "") << c.body;
        }
    }
}

TEST_F(RestControllerTest, AnEmptyStateHasTwoEmptyArrays)
{
    DestroyGlobalVariableList();
    std::string text;
    EXPECT_TRUE(BuildWebUiState("ignored", text));
    EXPECT_EQ(text, R"({"Timelines": [],"Global.Variables": []})");
}
