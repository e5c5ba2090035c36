// The steps that let go of what process-wide caches made in a GL context (programs, vertex
// arrays, lookup textures), run while that context is still current and about to go. A cache
// adds its step when it first makes something; the context classes run the steps as they end.
#pragma once

namespace vxplatform
{
// Adds a step once; the same step added again is kept once.
void AddGlContextReleaseStep(void (*step)());
// Runs every step in the order they were added. The caller makes the going context current.
void RunGlContextReleaseSteps();
}  // namespace vxplatform
