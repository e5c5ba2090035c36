// The pictures of one texture that the last frame drew: for every draw command of any window
// that samples the texture, the rectangle its vertices span, their texture coordinates and the
// tint of the first vertex.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <vector>

namespace vxtest
{
struct DrawnImageQuad
{
    ImVec2 min{FLT_MAX, FLT_MAX}, max{-FLT_MAX, -FLT_MAX};
    ImVec2 uvMin{FLT_MAX, FLT_MAX}, uvMax{-FLT_MAX, -FLT_MAX};
    ImU32 tint = 0;
};

inline std::vector<DrawnImageQuad> DrawnImageQuads(unsigned textureId)
{
    std::vector<DrawnImageQuad> found;
    const ImTextureID id = reinterpret_cast<ImTextureID>(static_cast<intptr_t>(textureId));
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
    {
        if (!window || !window->DrawList || !window->WasActive) continue;
        const ImDrawList& list = *window->DrawList;
        for (const ImDrawCmd& cmd : list.CmdBuffer)
        {
            if (cmd.UserCallback || cmd.ElemCount == 0 || cmd.GetTexID() != id) continue;
            DrawnImageQuad quad;
            for (unsigned i = 0; i < cmd.ElemCount; ++i)
            {
                const ImDrawVert& v = list.VtxBuffer[static_cast<int>(cmd.VtxOffset + list.IdxBuffer[static_cast<int>(cmd.IdxOffset + i)])];
                quad.min = ImVec2(std::min(quad.min.x, v.pos.x), std::min(quad.min.y, v.pos.y));
                quad.max = ImVec2(std::max(quad.max.x, v.pos.x), std::max(quad.max.y, v.pos.y));
                quad.uvMin = ImVec2(std::min(quad.uvMin.x, v.uv.x), std::min(quad.uvMin.y, v.uv.y));
                quad.uvMax = ImVec2(std::max(quad.uvMax.x, v.uv.x), std::max(quad.uvMax.y, v.uv.y));
                if (i == 0) quad.tint = v.col;
            }
            found.push_back(quad);
        }
    }
    return found;
}
}  // namespace vxtest
