// The WebUI switch and its commands: starts and stops the HTTP server to follow the project
// setting "WebUI", hands the server's waiting requests to the main thread each frame, and
// turns posted bodies into playback commands ("Playback") and value edits ("UndoRedo").
#pragma once

#include "platform/Signal.h"
#include "remote/web/RestHttpServer.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class RestController
{
public:
    RestController() = default;
    // Stops a running server.
    ~RestController();
    RestController(const RestController&) = delete;
    RestController& operator=(const RestController&) = delete;

    // True when the server was started; false when one runs already or it could not start.
    bool StartWebUi();
    // Stops and releases the server; returns once its thread has ended.
    bool StopWebUi();
    // A posted body (main thread, from the server's RequestReceived).
    void HandleRequest(const std::string& body);

    // ---- per frame, main thread ---------------------------------------------------------
    // Starts or stops the server after the setting; false when a start failed and the
    // setting must go back off.
    bool FollowSetting(bool settingOn);
    // Joins a server thread that has finished. A server whose loop ended by itself is
    // released with a warning; false then: the setting must go back off, as after a failed
    // start, so that switching it on again restarts the WebUI.
    bool CollectFinishedServer();
    // Answers every request waiting for the main thread; how many.
    std::size_t ServeRequests();

    bool IsRunning() const { return Server != nullptr; }

    std::unique_ptr<restHttpServer> Server;
    std::vector<ScopedConnection> Connections;
    // Where new servers listen: every interface, port 9899. Tests choose loopback.
    std::string listenAddress = "0.0.0.0";
    int port = restHttpServer::kDefaultPort;
    std::function<std::string()> latestVersion;
    std::function<std::string()> downloadLink;

private:
    // "The WebUI command from <client>" while a client's request is served.
    std::string RequestSource() const;
    // A refused request's line, through the server's rate-limited log while it runs.
    void SayRefusal(const std::string& line);
};

// The process-wide controller (null before start-up creates it).
RestController* GetRestController();
void SetRestController(RestController* controller);
