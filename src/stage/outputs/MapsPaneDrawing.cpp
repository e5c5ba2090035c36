#include "stage/outputs/MapsPaneDrawing.h"

#include "stage/ViewportActor.h"
#include "ui/UiStyle.h"

void DrawMapsPaneTitle(ImDrawList* dl, glm::vec2 origin, const char* text)
{
    const ImVec2 t = ImGui::CalcTextSize(text);
    dl->AddRectFilled(ImVec2(origin.x, origin.y), ImVec2(origin.x + t.x + 24.0f, origin.y + t.y + 16.0f),
                      PaletteColorU32(24, 0xD9 / 255.0f));
    dl->AddText(ImVec2(origin.x + 12.0f, origin.y + 8.0f), PaletteColorU32(2), text);
}

void DrawMapsGroupHeader(ImDrawList* dl, float left, float width, float y, const char* name, ImU32 colour)
{
    const ImVec2 t = ImGui::CalcTextSize(name);
    dl->AddRectFilled(ImVec2(left, y), ImVec2(left + width, y + 2.0f), colour);
    dl->AddRectFilled(ImVec2(left, y), ImVec2(left + t.x + 24.0f, y + ImGui::GetFontSize() + 16.0f), colour);
    dl->AddText(ImVec2(left + 12.0f, y + 8.0f), PaletteColorU32(24), name);
}

float MapsGroupHeaderHeight() { return ImGui::GetFontSize() + 16.0f; }

int MapsSourceLabelPalette(int32_t contentState, bool disabled)
{
    if (disabled || contentState == ContentState_Override) return 13;
    return contentState == ContentState_None ? 14 : 2;
}
