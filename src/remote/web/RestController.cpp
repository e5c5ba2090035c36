#include "remote/web/RestController.h"

#include "core/object/LiveEdits.h"
#include "core/object/MasterObjectList.h"
#include "core/util/JsonReaders.h"
#include "core/util/LogMessage.h"
#include "platform/OutsideJson.h"
#include "timeline/VXTimeline.h"

#include <rapidjson/document.h>

namespace
{
RestController* gRestController = nullptr;

// Layer starts, markers and section starts: the landmarks the WebUI's jump buttons step over.
constexpr int kLandmarkKinds = 7;

void ApplyPlayback(const JsonValue& command)
{
    unsigned id = 0;
    if (!ReadJsonUint("VXId", command, id)) return;
    auto* timeline = dynamic_cast<VXTimeline*>(FindObjectById(id));
    if (!timeline) return;
    std::string value;
    if (!ReadJsonString("Value", command, value)) return;
    if (value == "Play")
        timeline->EnterPlayState(PlayheadMode_Play);
    else if (value == "Pause")
        timeline->Pause(false);
    else if (value == "Stop")
        timeline->Stop(false, false);
    else if (value == "PrevLandmark")
        timeline->JumpToAdjacent(false, kLandmarkKinds, false);
    else if (value == "NextLandmark")
        timeline->JumpToAdjacent(true, kLandmarkKinds, false);
}
}  // namespace

RestController* GetRestController() { return gRestController; }
void SetRestController(RestController* controller) { gRestController = controller; }

RestController::~RestController() { StopWebUi(); }

bool RestController::StartWebUi()
{
    if (Server) return false;
    auto server = std::make_unique<restHttpServer>();
    server->Port = port;
    server->ListenAddress = listenAddress;
    server->latestVersion = latestVersion;
    server->downloadLink = downloadLink;
    if (!server->CreateSocket() || !server->Start())
    {
        LogMessage("WebUI", LogLevel_Warning, "WebUI init failed.");
        return false;
    }
    Connections.emplace_back(server->RequestReceived.connect([this](const std::string& body) { HandleRequest(body); }));
    Connections.emplace_back(server->Closed.connect([] {}));
    Server = std::move(server);
    LogMessage("WebUI", LogLevel_Info, "WebUI initialized.");
    return true;
}

bool RestController::StopWebUi()
{
    if (!Server) return true;
    Server->RequestStop();
    Server->JoinIfFinished();
    Connections.clear();
    Server.reset();
    return true;
}

std::string RestController::RequestSource() const
{
    const std::string client = Server ? Server->ServingClient() : std::string();
    return client.empty() ? std::string("A WebUI command") : "The WebUI command from " + client;
}

void RestController::SayRefusal(const std::string& line)
{
    if (Server)
        Server->ClientLog().Note(LogLevel_Warning, line);
    else
        LogMessage("WebUI", LogLevel_Warning, "%s", line.c_str());
}

void RestController::HandleRequest(const std::string& body)
{
    rapidjson::Document doc;
    vxplatform::JsonParseFailure failure;
    // Anyone on the show network may post here: the body is read with the bounded reader, and
    // a refused one changes nothing. Its line goes through the server's rate-limited log, so
    // that a client posting garbage in a loop cannot flood it.
    if (!vxplatform::ParseOutsideJson(doc, body, &failure))
    {
        SayRefusal(vxplatform::DescribeJsonFailure(RequestSource(), failure) + "; nothing was changed");
        return;
    }
    // Well-formed JSON of another shape is not a command: ignored without a word.
    if (!doc.IsObject()) return;
    if (const JsonValue* playback = FindJsonMember("Playback", doc); playback && playback->IsObject())
    {
        ApplyPlayback(*playback);
        return;
    }
    if (const JsonValue* edits = FindJsonMember("UndoRedo", doc); edits && edits->IsArray())
    {
        bool handled = false;
        std::size_t refused = 0;
        ApplyRemoteValueRequest(body, handled, &refused);
        // A client may post such values in a loop: said at the rate the server allows.
        if (refused)
            SayRefusal(RequestSource() + ": " + std::to_string(refused) +
                       " value changes were refused: only exposed global variables take values.");
    }
    // Anything else ("Layout" among it) changes nothing; the client still gets the state.
}

bool RestController::FollowSetting(bool settingOn)
{
    if (settingOn && !Server) return StartWebUi();
    if (!settingOn && Server) StopWebUi();
    return true;
}

bool RestController::CollectFinishedServer()
{
    if (!Server) return true;
    Server->JoinIfFinished();
    if (!Server->EndedByItself()) return true;
    LogMessage("WebUI", LogLevel_Warning, "The WebUI server stopped; switch \"WebUI\" on again to restart it.");
    Connections.clear();
    Server.reset();
    return false;
}

std::size_t RestController::ServeRequests()
{
    return Server ? Server->ServePending() : 0;
}
