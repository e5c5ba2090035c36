#include "mapping/VWarpAndBlendWindow.h"

#include "core/object/MasterObjectList.h"
#include "core/util/JsonReaders.h"
#include "mapping/WarpAndBlend.h"
#include "ui/windows/MappingEditorFrame.h"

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

bool WarpAndBlendUsesObjectMember(const JsonValue& window)
{
    const int64_t tag = WarpAndBlendFileVersionTag();
    if (tag == 0) return window.IsObject() && FindJsonMember("Warp", window) != nullptr;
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
    if (Warp) WriteEditorObject(writer, "Warp", *Warp);
    writer.EndObject();
}

void VWarpAndBlendWindow::ReadJson(const JsonValue& value)
{
    if (!value.IsObject()) return;
    ReadEditColour(value);
    if (!Warp) return;
    if (!WarpAndBlendUsesObjectMember(value))
    {
        Warp->ReadJson(value);
        return;
    }
    if (const JsonValue* member = FindEditorObject(value, "Warp")) Warp->ReadJson(*member);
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
    ScopedEditorPanel panel(*this);
    DrawEditColourUi();
    if (Warp) Warp->DrawSettingsPanel();
}

void VWarpAndBlendWindow::DrawCanvas(const glm::vec2& origin, const glm::vec2& size, ImDrawList* dl)
{
    (void)size;
    if (!Warp || !dl) return;
    PrepareMappingCanvas(dl);
    CanvasOrigin = origin;
    const GlFboRef& picture = Warp->OutputFbo;
    if (!picture || picture->GetWidth() <= 0 || picture->GetHeight() <= 0)
    {
        // Without its picture the canvas sees neither a handle's release nor a key coming up.
        Warp->EndOpenEdits();
        DrawConnectMessage(dl, origin, false);
        return;
    }
    // This editor keeps the shown size fractional.
    const MappingImage image = PlaceMappingImage(*this, origin, picture->GetWidth(), picture->GetHeight(), true);
    DisplayedWidth = image.width;
    DisplayedHeight = image.height;
    PictureOrigin = image.origin;
    DrawMappingImage(dl, image, MappingTextureId(picture->GetColourTexture()));

    // Editing needs a picture of some size: a zero-sized one would turn every delta into inf.
    if (!image.HasArea())
    {
        Warp->EndOpenEdits();
        return;
    }
    const glm::vec2 O = image.origin, S = image.Size();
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
