// The current Dear ImGui context's atlas built from the program's own faces at scale 1, for
// tests that measure text as the program draws it (wider than Dear ImGui's built-in face).
#pragma once

#include "ui/UiFonts.h"

#include <imgui.h>

inline void UseProgramFaces()
{
    ImGuiIO& io = ImGui::GetIO();
    io.Fonts->Clear();
    AddUiFonts(*io.Fonts, 1.0f, false);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
}
