// Information text drawn straight into the current render target with a Dear ImGui context of
// its own (sharing the editor's font atlas).
#pragma once

#include <imgui.h>

#include <functional>
#include <string>
#include <vector>

// Made at start-up after the editor context; the renderer hands the draw data to the GL back end.
void CreateStatsOverlayContext(ImFontAtlas* sharedFonts);
void DestroyStatsOverlayContext();
void SetStatsOverlayRenderer(std::function<void(ImDrawData*)> renderer);

// Consumes `lines`. Returns the number of separators drawn (one fewer than the lines).
int DrawStatsOverlay(int width, int height, float x, float y, std::vector<std::string>& lines);
