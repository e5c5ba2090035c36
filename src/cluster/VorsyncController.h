// The frame-locked cluster session.
// Created once at start-up; its steps run from the application's update and shut-down.
#pragma once

class VorsyncController
{
public:
    void TakeFrame() {}
    void InviteMembers() {}
    void SendFrame() {}
    void Stop() {}
};
