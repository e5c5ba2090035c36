#include "stage/outputs/MapsPaneDrawing.h"

#include "render/shaders/DefaultTextures.h"
#include "stage/ViewportActor.h"
#include "ui/UiStyle.h"

#include <algorithm>
#include <cstdint>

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

void DrawMapsWarningStrip(ImDrawList* dl, ImVec2 lo, ImVec2 hi)
{
    const ImU32 colour = PaletteColorU32(13);
    // The texture's 1920 columns cover 960 px of strip; a wider strip stretches the whole of it.
    if (const GlTextureRef& stripes = DefaultTextures().StripeTexture)
    {
        const float u = std::min((hi.x - lo.x) / 960.0f, 1.0f);
        dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(stripes->GetId())), lo, hi, ImVec2(0.0f, 0.0f),
                     ImVec2(u, 1.0f), colour);
    }
    dl->AddRect(lo, hi, colour);
}

float MapsGroupHeaderHeight() { return ImGui::GetFontSize() + 16.0f; }

int MapsSourceLabelPalette(int32_t contentState, bool disabled)
{
    if (disabled || contentState == ContentState_Override) return 13;
    return contentState == ContentState_None ? 14 : 2;
}
