// Owner of the WebUI server.
// Created once at start-up; its steps run from the application's update and shut-down.
#pragma once

class RestController
{
public:
    void UpdateWebUiSwitch() {}
    void JoinStoppedServer() {}
    void StopWebUi() {}
};
