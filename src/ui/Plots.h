// Line plots with a hover read-out, and the two splitter bars.
#pragma once

#include <imgui.h>

#include <string>
#include <vector>

// Series may be null (skipped); every series holds at least `count` values.
void PlotLinesMulti(const char* label, const std::vector<const float*>& series,
                    const std::vector<std::string>& names, const std::vector<ImU32>& colours, int count,
                    float scaleMin, float scaleMax, ImVec2 size);
// A bound of FLT_MAX is taken from the data.
void PlotLinesEx(const char* label, const float* values, int count, int valuesOffset, const char* overlay,
                 float scaleMin, float scaleMax, ImVec2 size);
// Shares width between the items before and after it; the ratio stays in [0.05, 0.95].
bool VerticalSplitter(float* ratio, float width);
bool HorizontalSplitterBar(float* value, float scale);

// The hovered sample for a mouse x inside an inner rectangle (shared by both plots); -1 outside.
int PlotHoveredIndex(const ImVec2& mouse, const ImVec2& innerMin, const ImVec2& innerMax, int itemCount);
// Height fraction from the top of the inner rectangle for a value.
float PlotFraction(float value, float scaleMin, float scaleMax);
