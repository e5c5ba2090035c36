// Playback of QA test runs.
// Created once at start-up; its steps run from the application's update and shut-down.
#pragma once

class QATestRunner
{
public:
    void Update() {}
};
