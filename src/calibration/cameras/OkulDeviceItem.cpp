// The camera nodes' shared base: lens settings, the rectangle mask, its editors and its JSON.
#include "calibration/cameras/OkulDeviceItem.h"

#include "calibration/cameras/OkulCameraDeviceNode.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/MachineSelection.h"
#include "render/shaders/GlTexture.h"
#include "ui/Buttons.h"
#include "ui/DrawingHelpers.h"
#include "ui/PropertyEditors.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"
#include "ui/VWindowBase.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <rapidjson/document.h>

#include <algorithm>
#include <cstdio>

namespace
{
constexpr int kIconDelete = 15;
constexpr int kPaletteReceiving = 3;
constexpr int kPaletteInactive = 6;

float HandleSize() { return 6.0f * UiScale; }

bool Recording() { return GetUndoController() && UndoSuppressDepth() == 0; }

// The area's rectangle in frame pixels: the corners in either order, truncated.
void AreaRect(const VXSimplePolygon& area, int width, int height, cv::Point quad[4])
{
    const glm::vec2 a = area.Nodes.items.size() > 0 ? area.Nodes.items[0] : glm::vec2(0.0f);
    const glm::vec2 b = area.Nodes.items.size() > 1 ? area.Nodes.items[1] : a;
    const float x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x);
    const float y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
    // The fill clips whatever lies off the frame, so a corner further out than a frame's width
    // (a hand-edited project, a peer's numbers) is taken in to one: its pixel stays a number an
    // int holds and the rectangle still reaches the frame's edge.
    const auto in = [](float v) { return v > 2.0f ? 2.0f : v < -1.0f ? -1.0f : v == v ? v : 0.0f; };
    const auto px = [&](float x) { return static_cast<int>(static_cast<float>(width) * in(x)); };
    const auto py = [&](float y) { return static_cast<int>(static_cast<float>(height) * in(y)); };
    quad[0] = {px(x0), py(y0)};
    quad[1] = {px(x1), py(y0)};
    quad[2] = {px(x1), py(y1)};
    quad[3] = {px(x0), py(y1)};
}

// The two corners of an area; a malformed area (fewer than two nodes) is given them.
void EnsureCorners(VXSimplePolygon& area)
{
    while (area.Nodes.items.size() < 2) area.Nodes.items.push_back(glm::vec2(0.5f));
}
}  // namespace

OkulDeviceItem::OkulDeviceItem(uint32_t id, int32_t typeId, const glm::vec2& position)
    : VDeviceNode(id, typeId, position),
      Undistort(this, Prop_Undistort, false, RecordPropertyChange),
      Lens(this, Prop_Lens, OkulLenseType_None, RecordPropertyChange),
      Mask(this, Prop_Mask, false, RecordPropertyChange),
      Inverse(this, Prop_Inverse, false, RecordPropertyChange),
      MaskAreas(this, Prop_MaskList, RecordPropertyChange)
{
    AddProperty(&Undistort);
    AddProperty(&Lens);
    AddProperty(&Mask);
    AddProperty(&Inverse);
    AddProperty(&MaskAreas);
}

OkulDeviceItem::~OkulDeviceItem()
{
    MaskImage.release();
    Frame.release();
    // The areas are the camera's: they go with it (a device brought back by an undo reads them
    // again under their own ids). At shut-down the list is already empty and each goes alone.
    const std::vector<VXSimplePolygon*> areas = MaskAreas.Items();
    MaskAreas.Items().clear();
    for (VXSimplePolygon* area : areas)
        if (area && IsObjectListed(area)) RemoveObject(area);
}

bool OkulDeviceItem::HandleMaskPropertyChange(int propertyId)
{
    if (propertyId == static_cast<int>(Prop_Mask) || propertyId == static_cast<int>(Prop_Inverse) ||
        propertyId == static_cast<int>(Prop_MaskList))
    {
        maskDirty = true;
        return true;
    }
    return false;
}

bool OkulDeviceItem::ApplyMask(cv::Mat& frame)
{
    if (frame.empty() || MaskImage.empty()) return false;
    // A camera whose frame size or format changed meets a mask of the old one: left unmasked
    // and the mask rebuilt for the new frame.
    if (frame.size() != MaskImage.size() || frame.type() != MaskImage.type())
    {
        maskDirty = true;
        return false;
    }
    cv::Mat copy = frame.clone();
    cv::bitwise_and(copy, MaskImage, frame);
    return true;
}

bool OkulDeviceItem::RebuildMask()
{
    bool needed = maskDirty;
    for (VXSimplePolygon* area : MaskAreas.Items())
        if (area && area->changed) needed = true;
    // A mask of another size than the frame (the camera changed its format) is rebuilt too.
    if (!MaskImage.empty() && !Frame.empty() && MaskImage.size() != Frame.size()) needed = true;
    if (!needed) return false;
    MaskImage.release();
    if (Frame.empty()) return false;
    maskDirty = false;
    for (VXSimplePolygon* area : MaskAreas.Items())
        if (area) area->changed = false;
    if (!Mask.Value()) return false;
    const bool inverse = Inverse.Value();
    MaskImage = cv::Mat(Frame.rows, Frame.cols, CV_8UC1, cv::Scalar(inverse ? 0 : 255));
    for (VXSimplePolygon* area : MaskAreas.Items())
    {
        if (!area || !area->Enabled.Value()) continue;
        cv::Point quad[4];
        AreaRect(*area, Frame.cols, Frame.rows, quad);
        const cv::Point* contours[1] = {quad};
        const int counts[1] = {4};
        cv::fillPoly(MaskImage, contours, counts, 1, cv::Scalar(inverse ? 255 : 0), cv::LINE_8, 0);
    }
    return true;
}

VXSimplePolygon* OkulDeviceItem::AddMaskArea()
{
    char name[16];
    std::snprintf(name, sizeof(name), "M%02d", static_cast<int>(MaskAreas.Size()));
    ScopedUndoStep step("Add mask area");
    auto* area = CreateObjectWithNewId<VXSimplePolygon>();
    area->Name.SetText(name);
    if (Recording())
    {
        if (UndoController* undo = GetUndoController(); undo->InTransaction()) undo->RecordObjectCreated(*area);
        MaskAreas.PushBack(area);
    }
    else
        MaskAreas.Items().push_back(area);
    maskDirty = true;
    return area;
}

bool OkulDeviceItem::RemoveMaskArea(VXSimplePolygon* area)
{
    auto& items = MaskAreas.Items();
    auto it = std::find(items.begin(), items.end(), area);
    if (!area || it == items.end()) return false;
    const size_t position = static_cast<size_t>(it - items.begin());
    {
        ScopedUndoStep step("Remove mask area");
        UndoController* undo = GetUndoController();
        if (Recording() && undo->InTransaction())
        {
            MaskAreas.Erase(position);
            undo->RecordObjectRemoved(*area);
        }
        else
            items.erase(it);
    }
    RemoveObject(area);
    maskDirty = true;
    return true;
}

bool OkulDeviceItem::DrawMaskSettings()
{
    const bool maskBefore = Mask.Value();
    if (!ImGui::CollapsingHeader("Mask")) return false;
    if (CheckboxProperty("Enable", Mask)) maskDirty = true;
    VXSimplePolygon* removed = nullptr;
    if (Mask.Value())
    {
        if (CheckboxProperty("Inverse", Inverse)) maskDirty = true;
        ImGui::TextUnformatted("Areas:");
        if (ImGui::BeginTable("polyTable", 3, ImGuiTableFlags_SizingStretchProp))
        {
            ImGui::TableSetupColumn("Name");
            ImGui::TableSetupColumn("Enabled");
            ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, 24.0f * UiScale);
            ImGui::TableHeadersRow();
            int row = 0;
            for (VXSimplePolygon* area : MaskAreas.Items())
            {
                if (!area) continue;
                ImGui::PushID(row++);
                ImGui::TableNextRow();
                ImGui::TableSetColumnIndex(0);
                ImGui::SetNextItemWidth(-FLT_MIN);
                InputSizedString32("##name", area->Name);
                ImGui::TableSetColumnIndex(1);
                if (CheckboxProperty("##enab", area->Enabled)) maskDirty = true;
                ImGui::TableSetColumnIndex(2);
                const float side = ImGui::GetTextLineHeight();
                if (IconButton("remove", IconAtlasTexture, ImVec2(side, side), ImVec2(0, 0), kIconDelete,
                               ImVec4(1, 1, 1, 1)))
                    removed = area;
                IconTooltip(kIconDelete);
                ImGui::PopID();
            }
            ImGui::EndTable();
        }
    }
    // Taken out after the table, which was drawn over the list.
    if (removed) RemoveMaskArea(removed);
    if (ImGui::Button("Add", ImVec2(-FLT_MIN, 0.0f))) AddMaskArea();
    return Mask.Value() != maskBefore;
}

void OkulDeviceItem::DrawMaskEditor(ImDrawList* drawList, const ImVec2& origin, const ImVec2& size)
{
    if (!Mask.Value() || !drawList || size.x <= 0.0f || size.y <= 0.0f) return;
    const float h = HandleSize();
    auto& items = MaskAreas.Items();
    hover.resize(items.size());
    const auto toScreen = [&](glm::vec2 p) { return ImVec2(origin.x + p.x * size.x, origin.y + p.y * size.y); };
    const ImVec2 cursor = ImGui::GetCursorScreenPos();
    VXSimplePolygon* doomed = nullptr;

    // Interaction, topmost (last) first; the first area hovered or dragged takes the pointer.
    for (size_t k = items.size(); k-- > 0;)
    {
        VXSimplePolygon* area = items[k];
        if (!area) continue;
        EnsureCorners(*area);
        AreaHover& flags = hover[k];
        flags = AreaHover();
        ImGui::PushID(static_cast<int>(area->VXId()));
        bool taken = false;
        const ImVec2 delta = ImGui::GetIO().MouseDelta;
        const glm::vec2 step(delta.x / size.x, delta.y / size.y);
        auto handle = [&](const char* id, ImVec2 min, ImVec2 max, bool& flag, bool moveFirst, bool moveSecond) {
            ImGui::SetCursorScreenPos(min);
            ImGui::InvisibleButton(id, ImVec2(std::max(1.0f, max.x - min.x), std::max(1.0f, max.y - min.y)));
            if (ImGui::IsItemHovered()) flag = true;
            if (ImGui::IsItemActivated()) dragStart = area->Nodes.items;
            if (ImGui::IsItemActive())
            {
                taken = true;
                if (ImGui::IsMouseDragging(ImGuiMouseButton_Left) && (delta.x != 0.0f || delta.y != 0.0f))
                {
                    if (moveFirst) area->Nodes.items[0] += step;
                    if (moveSecond) area->Nodes.items[1] += step;
                    area->changed = true;
                }
            }
            if (ImGui::IsItemDeactivated())
            {
                // The whole drag as one change: from the corners it started with to the last.
                const std::vector<glm::vec2> end = area->Nodes.items;
                if (dragStart.size() == end.size() && dragStart != end)
                {
                    area->Nodes.items = dragStart;
                    ScopedUndoStep undoStep("Move mask area");
                    area->Nodes.BeginBatch();
                    for (size_t i = 0; i < end.size(); ++i) area->Nodes.SetAt(i, end[i]);
                    area->Nodes.FlushChanges();
                }
                dragStart.clear();
                maskDirty = true;
            }
            if (flag) taken = true;
        };
        const ImVec2 c1 = toScreen(area->Nodes.items[0]);
        const ImVec2 c2 = toScreen(area->Nodes.items[1]);
        handle("upperleft", ImVec2(c1.x - h, c1.y - h), ImVec2(c1.x + h, c1.y + h), flags.corner1, true, false);
        if (!taken)
            handle("bottomright", ImVec2(c2.x - h, c2.y - h), ImVec2(c2.x + h, c2.y + h), flags.corner2, false, true);
        if (!taken)
        {
            const ImVec2 lo(std::min(c1.x, c2.x), std::min(c1.y, c2.y));
            const ImVec2 hi(std::max(c1.x, c2.x), std::max(c1.y, c2.y));
            handle("upperleft+bottomright", lo, hi, flags.body, true, true);
            if (flags.body && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) ImGui::OpenPopup("mask_polygon_context");
        }
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f * UiScale, 8.0f * UiScale));
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f * UiScale, 8.0f * UiScale));
        if (ImGui::BeginPopup("mask_polygon_context"))
        {
            taken = true;
            if (ImGui::MenuItem(area->Enabled.Value() ? "Disable" : "Enable"))
            {
                ScopedUndoStep undoStep("Switch mask area");
                area->Enabled.Set(!area->Enabled.Value());
                maskDirty = true;
            }
            ImGui::Separator();
            if (ImGui::MenuItem("Delete")) doomed = area;
            if (ImGui::IsKeyPressed(ImGuiKey_Escape)) ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
        }
        ImGui::PopStyleVar(2);
        ImGui::PopID();
        if (taken) break;
    }
    ImGui::SetCursorScreenPos(cursor);
    if (doomed) RemoveMaskArea(doomed);

    // Drawing, first to last.
    const ImU32 normal = IM_COL32(230, 230, 230, 255);
    const ImU32 highlight = IM_COL32(255, 170, 40, 255);
    hover.resize(items.size());
    for (size_t k = 0; k < items.size(); ++k)
    {
        VXSimplePolygon* area = items[k];
        if (!area || area->Nodes.items.size() < 2) continue;
        const AreaHover& flags = hover[k];
        const ImVec2 c1 = toScreen(area->Nodes.items[0]);
        const ImVec2 c2 = toScreen(area->Nodes.items[1]);
        const ImVec2 lo(std::min(c1.x, c2.x), std::min(c1.y, c2.y));
        const ImVec2 hi(std::max(c1.x, c2.x), std::max(c1.y, c2.y));
        if (flags.body)
            drawList->AddRect(lo, hi, highlight, 0.0f, 0, 3.0f);
        else
            drawList->AddRect(lo, hi, flags.corner1 || flags.corner2 ? highlight : normal, 0.0f, 0, 1.0f);
        auto corner = [&](ImVec2 c, bool on) {
            const ImVec2 a(c.x - h, c.y - h), b(c.x + h, c.y + h);
            if (on)
                drawList->AddRectFilled(a, b, highlight);
            else
                drawList->AddRect(a, b, normal, 0.0f, 0, 1.0f);
        };
        corner(c1, flags.corner1);
        corner(c2, flags.corner2);
        drawList->AddText(ImVec2(c2.x + h, c1.y), area->Enabled.Value() ? normal : IM_COL32(140, 140, 140, 255),
                          area->Name.Text());
    }
}

void OkulDeviceItem::WriteItemJson(JsonWriter& w)
{
    w.Key("Undistort");
    w.Bool(Undistort.Value());
    w.Key("Lens");
    w.Int(static_cast<int>(Lens.Value()));
    w.Key("Mask");
    w.Bool(Mask.Value());
    w.Key("Inverse");
    w.Bool(Inverse.Value());
    if (MaskAreas.Empty()) return;
    w.Key("MaskList");
    w.StartArray();
    for (VXSimplePolygon* area : MaskAreas.Items())
    {
        if (!area) continue;
        w.StartObject();
        WriteObjectIdentity(*area, w);
        area->WriteJson(w);
        w.EndObject();
    }
    w.EndArray();
}

void OkulDeviceItem::ReadItemJson(const JsonValue& object)
{
    if (!object.IsObject()) return;
    if (auto it = object.FindMember("Undistort"); it != object.MemberEnd() && it->value.IsBool())
        Undistort.SetSilently(it->value.GetBool());
    if (auto it = object.FindMember("Lens"); it != object.MemberEnd() && it->value.IsInt())
        Lens.SetSilently(static_cast<OkulLenseType_>(it->value.GetInt()));
    if (auto it = object.FindMember("Mask"); it != object.MemberEnd() && it->value.IsBool())
        Mask.SetSilently(it->value.GetBool());
    if (auto it = object.FindMember("Inverse"); it != object.MemberEnd() && it->value.IsBool())
        Inverse.SetSilently(it->value.GetBool());
    if (auto it = object.FindMember("MaskList"); it != object.MemberEnd() && it->value.IsArray())
    {
        for (const JsonValue& element : it->value.GetArray())
        {
            if (!element.IsObject()) continue;
            auto* area = CreateObjectFromJson<VXSimplePolygon>(element);
            if (!area) continue;
            area->ReadJson(element);
            EnsureCorners(*area);
            MaskAreas.Items().push_back(area);
        }
    }
    maskDirty = true;
}

bool OkulDeviceItem::ReadColourArray(const JsonValue& value, glm::vec3& out)
{
    if (!value.IsArray() || value.Size() != 3) return false;
    for (rapidjson::SizeType i = 0; i < 3; ++i)
        if (!value[i].IsNumber()) return false;
    out = glm::vec3(static_cast<float>(value[0].GetDouble()), static_cast<float>(value[1].GetDouble()),
                    static_cast<float>(value[2].GetDouble()));
    return true;
}

void OkulDeviceItem::DrawReceiveBox(bool streaming, const GlTexture* preview, const std::string& thumbnailName)
{
    CheckboxProperty("Receive", Running, IsLocalPrimary());
    ImGui::SameLine();
    if (streaming)
        TextPaletteColor(kPaletteReceiving, "Receiving");
    else
        TextPaletteColor(kPaletteInactive, "Inactive");
    if (Thumbnail && preview)
    {
        ThumbnailTexture thumbnail{(ImTextureID)(uintptr_t)preview->GetId(), preview->GetWidth(), preview->GetHeight()};
        bool flip = false;
        float width = Size.Value().x * ImGui::GetFontSize() / 12.0f;
        ImVec4 tint(1.0f, 1.0f, 1.0f, 1.0f);
        ImVec2 position = ImGui::GetCursorScreenPos();
        DrawTextureThumbnail(thumbnail, thumbnailName, &flip, &width, &position, &tint);
    }
}

void OkulDeviceItem::DrawUndistortSettings(const std::function<void()>& onUndistort,
                                           const std::function<void()>& onLens)
{
    if (CheckboxProperty("Undistort", Undistort)) onUndistort();
    if (ImGui::IsItemHovered()) DelayedTooltipLines("Undistort", {"Undistort and remap stream"}, false, 0);
    if (!Undistort.Value()) return;
    PushUiSpacing(8.0f);
    const int current = static_cast<int>(Lens.Value());
    if (ImGui::BeginCombo("Lens##streamLens", OkulLensName(current)))
    {
        for (const auto& [id, name] : OkulLensPresets)
        {
            if (ImGui::Selectable(name, id == current) && id != current)
            {
                Lens.Set(static_cast<OkulLenseType_>(id));
                onLens();
            }
        }
        ImGui::EndCombo();
    }
    PopUiSpacing();
}
