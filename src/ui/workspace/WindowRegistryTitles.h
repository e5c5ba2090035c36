// The titles of the 45 tool windows in registry order. A title is the window's Dear ImGui
// name, so it is also its key in saved layouts; the order is part of the workspace file format.
#pragma once

constexpr int kWindowRegistrySize = 45;
constexpr int kTimelineEditorWindowIndex = 19;
constexpr int kViewportWindowIndex = 20;

extern const char* const kWindowRegistryTitles[kWindowRegistrySize];
