// What the logic nodes on the project's content need of the application shell above them
// (project manager, launch options, performance figures). Each link has a harmless default
// when empty; the shell's registration binds the real ones.
#pragma once

#include <cstdint>
#include <functional>

// This frame's figures of the performance monitor, as the "Performance data" kind reads them.
struct LogicFrameFigures
{
    int32_t framesPerSecond = 0;  // the current frame rate, rounded
    float drawMs = 0.0f;          // the four per-phase timings added up
    float vramMB = 0.0f;
};

struct LogicAppLinks
{
    // Empty: every figure reads 0.
    std::function<LogicFrameFigures()> frameFigures;
};

LogicAppLinks& GetLogicAppLinks();
