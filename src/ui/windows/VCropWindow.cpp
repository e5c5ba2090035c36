// The crop editor: canvas handles, arrow-key nudges, the manual-edit panel and its JSON.
#include "ui/windows/VCropWindow.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "ui/CropBase.h"
#include "ui/DrawingHelpers.h"
#include "ui/KeyboardState.h"
#include "ui/PropertyEditors.h"
#include "ui/UiStyle.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>

namespace
{
ImVec2 Im(glm::vec2 v) { return ImVec2(v.x, v.y); }
glm::vec2 Gl(ImVec2 v) { return glm::vec2(v.x, v.y); }

// The last item is the one under the mouse: where handles overlap, the one submitted first
// keeps the hover, which ImGui's own rectangle test does not tell.
bool HoldsHover() { return ImGui::IsItemHovered() && ImGui::GetHoveredID() == ImGui::GetItemID(); }

bool AnyArrowKeyDown()
{
    for (int key : {UiKey_Up, UiKey_Down, UiKey_Right, UiKey_Left})
        if (ImGui::IsKeyDown(key)) return true;
    return false;
}

bool AnyArrowKeyPressed()
{
    for (int key : {UiKey_Up, UiKey_Down, UiKey_Right, UiKey_Left})
        if (ImGui::IsKeyPressed(key, false)) return true;
    return false;
}

// The crop object named by an editor JSON's "Crop", made by the readers' id rules (a paste or
// import gives a fresh id, a stored "VXId" is kept when free, a key alone gives the pending id
// with that key); a record without any reference makes a new object.
CropBase* MakeCropFromRecord(const JsonValue& record)
{
    CropBase* crop = nullptr;
    if (record.IsObject() && ReadObjectRef(record).valid) crop = CreateObjectFromJson<CropBase>(record);
    return crop ? crop : CreateObjectWithNewId<CropBase>();
}
}  // namespace

VCropWindow::VCropWindow(CropBase* c) : VSetupWindow("Crop setup"), crop(c) {}

VCropWindow::~VCropWindow()
{
    inputTexture.reset();
    // At shut-down every object is released at once and the crop may already be gone.
    if (crop && IsObjectListed(crop)) RemoveObject(crop);
    crop = nullptr;
}

std::unique_ptr<VCropWindow> VCropWindow::CreateFromJson(const JsonValue& editorJson)
{
    if (!editorJson.IsObject()) return nullptr;
    const JsonValue* record = FindJsonMember("Crop", editorJson);
    if (!record || !(record->IsObject() || record->IsArray())) return nullptr;
    std::unique_ptr<VCropWindow> window;
    {
        // Objects made while the window is built leave their members to the window's read.
        ScopedSuppressReadJson suppress;
        window = std::make_unique<VCropWindow>(MakeCropFromRecord(*record));
    }
    window->ReadJson(editorJson);
    return window;
}

void VCropWindow::WriteJson(JsonWriter& writer)
{
    writer.StartObject();
    WriteEditColour(writer);
    if (crop)
    {
        writer.Key("Crop");
        writer.StartObject();
        WriteObjectIdentity(*crop, writer);
        crop->WriteJson(writer);
        writer.EndObject();
    }
    writer.EndObject();
}

void VCropWindow::ReadJson(const JsonValue& value)
{
    if (!value.IsObject()) return;
    ReadEditColour(value);
    const JsonValue* record = FindJsonMember("Crop", value);
    if (record && crop && (record->IsObject() || record->IsArray())) crop->ReadJson(*record);
}

// ---- edits ------------------------------------------------------------------------------------

void VCropWindow::CommitBothCorners()
{
    ScopedUndoStep step("");
    crop->upperLeft.Commit();
    crop->bottomRight.Commit();
}

void VCropWindow::ResetArea()
{
    if (!crop) return;
    ScopedUndoStep step("");
    crop->upperLeft.Set(glm::vec2(0.0f));
    crop->bottomRight.Set(glm::vec2(1.0f));
}

// ---- side panel -------------------------------------------------------------------------------

void VCropWindow::DrawSidePanel(unsigned options)
{
    (void)options;
    ImGui::PushID(uniqueId);
    if (ImGui::CollapsingHeader("UI"))
        ImGui::ColorEdit3("Edit color", &EditColour.x, ImGuiColorEditFlags_NoAlpha);
    if (!crop)
    {
        ImGui::PopID();
        return;
    }
    SeparatorWithText("Manual edit");
    ImGui::Checkbox("Relative coordinates", &relative);
    if (relative)
    {
        DragVec2Property("Upper left", crop->upperLeft, 0.001f);
        DragVec2Property("Bottom right", crop->bottomRight, 0.001f);
    }
    else if (inputTexture && inputTexture->GetWidth() > 0 && inputTexture->GetHeight() > 0)
    {
        const glm::vec2 texSize(static_cast<float>(inputTexture->GetWidth()),
                                static_cast<float>(inputTexture->GetHeight()));
        const glm::vec2 ul = crop->upperLeft.Value(), br = crop->bottomRight.Value();
        int corner[2] = {static_cast<int>(texSize.x * ul.x), static_cast<int>(texSize.y * ul.y)};
        int extent[2] = {static_cast<int>(std::ceil(texSize.x * (br.x - ul.x))),
                         static_cast<int>(std::ceil(texSize.y * (br.y - ul.y)))};
        // A new corner keeps the size in pixels; a new size moves only the bottom-right corner.
        if (ImGui::InputInt2("Upper left (px)", corner))
        {
            const glm::vec2 moved = glm::vec2(corner[0], corner[1]) / texSize;
            crop->upperLeft.Store(moved);
            crop->bottomRight.Store(moved + glm::vec2(extent[0], extent[1]) / texSize);
        }
        if (ImGui::IsItemDeactivatedAfterEdit()) CommitBothCorners();
        if (ImGui::InputInt2("Size (px)", extent))
            crop->bottomRight.Store(crop->upperLeft.Value() + glm::vec2(extent[0], extent[1]) / texSize);
        if (ImGui::IsItemDeactivatedAfterEdit()) crop->bottomRight.Commit();
    }
    else
        ImGui::TextDisabled("Unknown texture size");
    if (ImGui::Button("Reset", ImVec2(-1.0f, 24.0f * UiScale))) ResetArea();
    ImGui::PopID();
}

// ---- canvas -----------------------------------------------------------------------------------

void VCropWindow::DrawCanvas(const glm::vec2& origin, const glm::vec2& size, ImDrawList* drawList)
{
    (void)size;
    drawList->ChannelsSetCurrent(0);
    drawList->ChannelsMerge();
    const float s = UiScale;
    if (!inputTexture || inputTexture->GetHeight() <= 0 || !crop)
    {
        drawList->AddText(Im(origin), PaletteColorU32(13), "Connect node and texture first");
        return;
    }
    const float zoom = CanvasScale();
    const float texW = static_cast<float>(inputTexture->GetWidth());
    const float texH = static_cast<float>(inputTexture->GetHeight());
    const float h = std::trunc(texH * zoom);
    const float w = std::trunc(texW / texH * h);
    mImageSize = glm::vec2(w, h);
    mImageOrigin = origin - view->pan;
    const glm::vec2 o = mImageOrigin;
    if (overridden)
        drawList->AddText(Im(o - glm::vec2(0.0f, ImGui::GetTextLineHeightWithSpacing())), PaletteColorU32(13),
                          "One or both handles overridden with values on node input pins");
    drawList->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(inputTexture->GetId())), Im(o),
                       Im(o + mImageSize), ImVec2(0, 1), ImVec2(1, 0));
    drawList->AddRect(Im(o), Im(o + mImageSize), PaletteColorU32(2));

    const glm::vec2 ul = crop->upperLeft.Value(), br = crop->bottomRight.Value();
    char text[64];
    snprintf(text, sizeof text, "Output: %d x %d px", static_cast<int>(texW * (br.x - ul.x)),
             static_cast<int>(texH * (br.y - ul.y)));
    drawList->AddText(Im(o + glm::vec2(0.0f, h + 8.0f * s)), PaletteColorU32(2), text);

    DrawCornerHandle(true, drawList);
    DrawCornerHandle(false, drawList);
    if (ImGui::IsWindowHovered()) HandleArrowKeys();
    DrawAreaHandle(drawList);
}

void VCropWindow::DrawCornerHandle(bool upper, ImDrawList* drawList)
{
    VXProperty<glm::vec2>& corner = upper ? crop->upperLeft : crop->bottomRight;
    const bool cornerOverridden = upper ? crop->upperLeftOverridden : crop->bottomRightOverridden;
    bool& selected = upper ? upperLeftSelected : bottomRightSelected;
    bool& other = upper ? bottomRightSelected : upperLeftSelected;
    const float r = 3.0f * UiScale;
    const glm::vec2 p = ToScreen(corner.Value());

    ImGui::PushID(&corner);
    ImGui::SetCursorScreenPos(Im(p - glm::vec2(r)));
    ImGui::InvisibleButton("warp_point", ImVec2(2.0f * r, 2.0f * r));
    const bool hot = HoldsHover() || ImGui::IsItemActive();
    if (ImGui::IsItemActivated())
    {
        if (IsControlDown)
            selected = !selected;
        else
        {
            selected = true;
            other = false;
        }
    }
    if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left))
    {
        const glm::vec2 d = Gl(ImGui::GetIO().MouseDelta);
        if (d != glm::vec2(0.0f) && mImageSize.x > 0.0f && mImageSize.y > 0.0f)
        {
            corner.Store(corner.Value() + d / mImageSize);
            corner.NotifySecond();
        }
    }
    if (ImGui::IsItemDeactivated()) corner.Commit();
    ImGui::PopID();

    const ImU32 colour = cornerOverridden ? PaletteColorU32(13)
                                          : ImGui::ColorConvertFloat4ToU32(ImVec4(EditColour.x, EditColour.y,
                                                                                  EditColour.z, 1.0f));
    const glm::vec2 at = ToScreen(corner.Value());
    if (hot)
        drawList->AddCircleFilled(Im(at), 1.5f * r, colour);
    else
        drawList->AddCircle(Im(at), r, colour, 0, 1.0f);
    if (selected) drawList->AddCircle(Im(at), 2.0f * r, colour, 0, 2.0f);
}

void VCropWindow::HandleArrowKeys()
{
    const bool held = AnyArrowKeyDown();
    if (!held || (IsShiftDown && !IsControlDown))
    {
        if (nudgeOpen)
        {
            CommitBothCorners();
            nudgeOpen = false;
        }
        else if (AnyArrowKeyPressed())
        {
            // Shift with an arrow swaps which corner the nudges move: from both to the
            // bottom-right one, then back and forth between the two.
            const bool wasUpperLeft = upperLeftSelected;
            upperLeftSelected = !wasUpperLeft;
            bottomRightSelected = wasUpperLeft;
            arrowKeysUsedThisFrame = true;
        }
        return;
    }
    nudgeOpen = true;
    ImVec2 step;
    if (!GetArrowKeyNudge(step) || mImageSize.x <= 0.0f || mImageSize.y <= 0.0f) return;
    const glm::vec2 d = Gl(step) / mImageSize;
    for (auto [on, corner] : {std::pair{upperLeftSelected, &crop->upperLeft},
                              std::pair{bottomRightSelected, &crop->bottomRight}})
    {
        if (!on) continue;
        corner->Store(corner->Value() + d);
        corner->NotifySecond();
    }
}

void VCropWindow::DrawAreaHandle(ImDrawList* drawList)
{
    const glm::vec2 a = ToScreen(crop->upperLeft.Value()), b = ToScreen(crop->bottomRight.Value());
    const glm::vec2 lo = glm::min(a, b);
    // A rectangle too thin to grab still gets a handle of 4 pixels.
    const glm::vec2 extent = glm::max(glm::abs(b - a), glm::vec2(4.0f));
    ImGui::PushID("fullHandle");
    ImGui::SetCursorScreenPos(Im(lo));
    ImGui::InvisibleButton("warp_point", Im(extent));
    const bool hot = HoldsHover() || ImGui::IsItemActive();
    if (ImGui::IsItemActivated())
    {
        areaSize = crop->bottomRight.Value() - crop->upperLeft.Value();
        upperLeftSelected = bottomRightSelected = true;
    }
    if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left))
    {
        const glm::vec2 d = Gl(ImGui::GetIO().MouseDelta);
        if (d != glm::vec2(0.0f) && mImageSize.x > 0.0f && mImageSize.y > 0.0f)
        {
            const glm::vec2 moved = crop->upperLeft.Value() + d / mImageSize;
            crop->upperLeft.Store(moved);
            crop->bottomRight.Store(moved + areaSize);
            crop->upperLeft.NotifySecond();
            crop->bottomRight.NotifySecond();
        }
    }
    if (ImGui::IsItemDeactivated())
    {
        // The size remembered at the press, so that rounding never lets it drift.
        crop->bottomRight.Store(crop->upperLeft.Value() + areaSize);
        CommitBothCorners();
    }
    ImGui::PopID();

    const bool anyOverridden = crop->upperLeftOverridden || crop->bottomRightOverridden;
    const ImVec4 base = anyOverridden ? UiPalette.floats[13] : ImVec4(EditColour.x, EditColour.y, EditColour.z, 1.0f);
    drawList->AddRectFilled(Im(lo), Im(lo + extent),
                            ImGui::ColorConvertFloat4ToU32(ImVec4(base.x, base.y, base.z, hot ? 0.2f : 0.1f)));
    drawList->AddRect(Im(lo), Im(lo + extent), ImGui::ColorConvertFloat4ToU32(ImVec4(base.x, base.y, base.z, 1.0f)),
                      0.0f, ImDrawFlags_None, hot ? 2.0f : 1.0f);
}
