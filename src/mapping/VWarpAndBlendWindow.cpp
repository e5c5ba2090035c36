#include "mapping/VWarpAndBlendWindow.h"

#include "core/object/MasterObjectList.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "mapping/WarpAndBlend.h"
#include "ui/UiStyle.h"

#include <imgui.h>
#include <rapidjson/document.h>

std::function<int64_t()>& GetWarpAndBlendFileVersionSource()
{
    static std::function<int64_t()> source;
    return source;
}

int64_t WarpAndBlendFileVersionTag()
{
    const auto& source = GetWarpAndBlendFileVersionSource();
    return source ? source() : -1;
}

bool WarpAndBlendUsesObjectMember()
{
    const int64_t tag = WarpAndBlendFileVersionTag();
    return tag == -1 || tag >= kWarpObjectMemberVersionTag;
}

VWarpAndBlendWindow::VWarpAndBlendWindow(WarpAndBlend* warp) : VSetupWindow("Warp and blend setup"), Warp(warp) {}

VWarpAndBlendWindow::~VWarpAndBlendWindow()
{
    // At shut-down every object is released at once and the object goes by itself.
    if (Warp && IsObjectListed(Warp))
    {
        Warp->ReleaseGpuResources();
        RemoveObject(Warp);
    }
    Warp = nullptr;
}

void VWarpAndBlendWindow::WriteJson(JsonWriter& writer)
{
    writer.StartObject();
    WriteEditColour(writer);
    if (Warp)
    {
        writer.Key("Warp");
        writer.StartObject();
        WriteObjectIdentity(*Warp, writer);
        Warp->WriteJson(writer);
        writer.EndObject();
    }
    writer.EndObject();
}

void VWarpAndBlendWindow::ReadJson(const JsonValue& value)
{
    if (!value.IsObject()) return;
    ReadEditColour(value);
    if (!Warp) return;
    if (!WarpAndBlendUsesObjectMember())
    {
        Warp->ReadJson(value);
        return;
    }
    const JsonValue* member = FindJsonMember("Warp", value);
    if (member && (member->IsObject() || member->IsArray())) Warp->ReadJson(*member);
}

bool VWarpAndBlendWindow::IsOverlayRendered() { return Warp && Warp->Helpers.Value(); }

void VWarpAndBlendWindow::SelectRect(const glm::vec2& start, const glm::vec2& end)
{
    if (!Warp) return;
    Warp->SelectionRect = {start.x, start.y, end.x, end.y};
    Warp->RectanglePending = true;
}

void VWarpAndBlendWindow::SelectRectAdd(const glm::vec2& start, const glm::vec2& end) { SelectRect(start, end); }

void VWarpAndBlendWindow::DrawSidePanel(unsigned options)
{
    (void)options;
    ImGui::PushID(uniqueId);
    if (ImGui::CollapsingHeader("UI")) ImGui::ColorEdit3("Edit color", &EditColour.x, ImGuiColorEditFlags_NoAlpha);
    if (Warp) Warp->DrawSettingsPanel();
    ImGui::PopID();
}

void VWarpAndBlendWindow::DrawCanvas(const glm::vec2& origin, const glm::vec2& size, ImDrawList* dl)
{
    (void)size;
    if (!Warp || !dl) return;
    if (dl->_Splitter._Count > 1)
    {
        dl->ChannelsSetCurrent(0);
        dl->ChannelsMerge();
    }
    if (!Warp->OutputFbo || Warp->OutputFbo->GetWidth() <= 0 || Warp->OutputFbo->GetHeight() <= 0)
    {
        dl->AddText(ImVec2(origin.x, origin.y), PaletteColorU32(13), "Connect node and set resolution");
        return;
    }
    const float z = CanvasScale();
    const float texW = static_cast<float>(Warp->OutputFbo->GetWidth()), texH = static_cast<float>(Warp->OutputFbo->GetHeight());
    DisplayedHeight = texH * z;
    DisplayedWidth = DisplayedHeight * texW / texH;
    const glm::vec2 O = origin - view->pan, S(DisplayedWidth, DisplayedHeight);
    PictureOrigin = O;
    const ImVec2 a(O.x, O.y), b(O.x + S.x, O.y + S.y);
    dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(Warp->OutputFbo->GetColourTexture())), a, b,
                 ImVec2(0, 1), ImVec2(1, 0));
    dl->AddRect(a, b, PaletteColorU32(2), 0.0f, 0, 1.0f);

    // Editing needs a picture of some size: a zero-sized one would turn every delta into inf.
    if (S.x <= 0.0f || S.y <= 0.0f) return;
    Warp->Engine->EditColour = EditColour;
    const glm::vec4 inverse(1.0f - EditColour.r, 1.0f - EditColour.g, 1.0f - EditColour.b, 1.0f);
    Warp->HandleCanvasKeys(O, S);
    Warp->InteractWarpPoints(O, S);
    Warp->InteractBlendPoints(O, S);
    Warp->DrawBlendPoints(dl, O, S, inverse);
    Warp->DrawWarpPoints(dl, O, S, inverse);

    // A click on the canvas that no point or handle took clears every selection.
    if (ImGui::IsMouseReleased(ImGuiMouseButton_Left) && !Warp->Interacted && ImGui::IsWindowHovered() &&
        ImGui::GetIO().MousePos.x > O.x)
        Warp->ClearSelections();
    Warp->Interacted = false;
}
