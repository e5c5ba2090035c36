// The "UnrealLink" window's section of nDisplay files and engine launch controls.
#pragma once

class UnrealEngineBridge;

// Draws inside the window's body, in the current ImGui window.
void DrawUnrealLaunchSection(UnrealEngineBridge& bridge);
