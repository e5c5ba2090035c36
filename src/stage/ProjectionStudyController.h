// The projection study.
// Created once at start-up; its steps run from the application's update and shut-down.
#pragma once

class ProjectionStudyController
{
public:
    void Update() {}
    void Clear() {}
};
