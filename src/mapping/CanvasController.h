// The canvases and their maps.
// Created once at start-up; its steps run from the application's update and shut-down.
#pragma once

class CanvasController
{
public:
    void Update(bool previews) { (void)previews; }
};
