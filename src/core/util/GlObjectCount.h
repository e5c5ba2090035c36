// Live OpenGL objects of the process: textures, framebuffers, renderbuffers and buffers, counted
// where libepoxy hands out the GL entry points, so that the calls of every subsystem of ours are
// counted alike. Dear ImGui's renderer loads its own entry points and is not counted (its few
// objects, the font atlas and its buffers, live as long as the window). A long run reads the
// counts to see whether GL objects pile up.
#pragma once

#include <cstdint>
#include <string>

struct GlObjectCounts
{
    int64_t textures = 0;
    int64_t framebuffers = 0;
    int64_t renderbuffers = 0;
    int64_t buffers = 0;
};

// Puts the counting calls in front of the GL's creation and deletion entry points. Call once,
// with a GL context current (the entry points are resolved against it first); later calls do
// nothing. Returns whether counting is on.
bool StartCountingGlObjects();
bool CountingGlObjects();
GlObjectCounts LiveGlObjects();
// "GL objects: 12 textures, 4 framebuffers, 0 renderbuffers, 9 buffers"
std::string GlObjectsLine(const GlObjectCounts& counts);
