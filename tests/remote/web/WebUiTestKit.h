// What the WebUI tests share: the timeline manager's world with the global variables made by
// their start-up row, a REST controller whose servers listen on loopback and on a port the
// system picks, and a helper that plays the main thread while a client thread talks to a
// server.
#pragma once

#include "timeline/editor/ManagerTestKit.h"

#include "variables/VBooleanVariable.h"
#include "variables/VFloatVariable.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"
#include "remote/web/HttpTestClient.h"
#include "remote/web/RestController.h"
#include "remote/web/RestHttpServer.h"

#include <chrono>
#include <future>
#include <memory>
#include <utility>

namespace webtest
{
class WebUiTest : public managertest::ManagerTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(managertest::ManagerTest::SetUp());
        registrar->Run(ControllerRow::GlobalVariables);
        global = GetGlobalVariableList();
        ASSERT_NE(global, nullptr);
        controller.listenAddress = "127.0.0.1";
        controller.port = 0;
    }
    void TearDown() override
    {
        controller.StopWebUi();
        connections.clear();
        DestroyGlobalVariableList();
        managertest::ManagerTest::TearDown();
    }

    // A server of its own on loopback whose posted bodies reach the controller's handler.
    std::unique_ptr<restHttpServer> StartServer(std::chrono::milliseconds idle = std::chrono::seconds(10))
    {
        auto server = std::make_unique<restHttpServer>();
        server->ListenAddress = "127.0.0.1";
        server->Port = 0;
        server->IdleTimeout = idle;
        connections.emplace_back(server->RequestReceived.connect([this](const std::string& b) { controller.HandleRequest(b); }));
        EXPECT_TRUE(server->CreateSocket());
        EXPECT_TRUE(server->Start());
        return server;
    }

    // Runs the client work on a thread of its own while this thread answers the server's
    // hand-over, as the program's frame does.
    template <class Work>
    auto Serving(restHttpServer& server, Work&& work)
    {
        auto done = std::async(std::launch::async, std::forward<Work>(work));
        while (done.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) server.ServePending();
        return done.get();
    }

    // One request on a fresh connection, answered while serving.
    HttpAnswer Ask(restHttpServer& server, const std::string& request)
    {
        return Serving(server, [&] {
            HttpAnswer answer;
            HttpTestClient client;
            EXPECT_TRUE(client.Connect(server.BoundPort()));
            EXPECT_TRUE(client.Send(request));
            EXPECT_TRUE(client.Read(answer)) << request.substr(0, 200);
            return answer;
        });
    }

    VVariableSubList* Custom() { return global->GroupList().empty() ? nullptr : global->GroupList()[0]; }
    template <class Variable>
    Variable* AddVariable(int32_t type, bool exposed)
    {
        auto* v = dynamic_cast<Variable*>(Custom()->CreateVariable(type));
        EXPECT_NE(v, nullptr);
        Custom()->Vars.items.push_back(v);
        v->Exposed.SetSilently(exposed ? TriState_On : TriState_Off);
        return v;
    }

    VVariableList* global = nullptr;
    RestController controller;
    std::vector<ScopedConnection> connections;
};

inline rapidjson::Document ParseJson(const std::string& text)
{
    rapidjson::Document doc;
    doc.Parse(text.c_str(), text.size());
    EXPECT_FALSE(doc.HasParseError()) << text;
    return doc;
}

inline std::string PlaybackBody(uint32_t id, const char* value)
{
    return "{\"Playback\": {\"VXId\": " + std::to_string(id) + ", \"Value\": \"" + value + "\"}}";
}
}  // namespace webtest
