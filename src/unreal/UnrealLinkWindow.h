// The "UnrealLink" tool window: timecode and genlock exchange with the engine's plugin, the
// LiveLink stream, the nDisplay and launch section, and the bridge's log.
#pragma once

class UnrealEngineBridge;

// The window's body, drawn inside its registry window.
void DrawUnrealLinkWindow(UnrealEngineBridge& bridge);
// The status lines of the genlock exchange (only while it is on).
void DrawUnrealSyncStatus(UnrealEngineBridge& bridge);
// The LiveLink part of the window.
void DrawLiveLinkSection(UnrealEngineBridge& bridge);
// Sends one of the nDisplay cluster commands (12 to 15) when this machine is the Primary of an
// enabled cluster.
void SendNDisplayClusterCommand(int command);
