// Projector control over PJLink.
// Created once at start-up; its steps run from the application's update and shut-down.
#pragma once

class PJLinkController
{
public:
    void Update() {}
};
