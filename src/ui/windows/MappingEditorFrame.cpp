// The shared canvas and panel pieces of the mapping editors: placement, handles, selection,
// nudges, messages, the "UI" header and the editor JSON.
#include "ui/windows/MappingEditorFrame.h"
#include "ui/NumericFields.h"

#include "core/object/VXObject.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "ui/KeyboardState.h"
#include "ui/UiStyle.h"
#include "ui/VWindowBase.h"
#include "ui/VecConversions.h"
#include "ui/windows/VScrollableNodesWindow.h"

#include <imgui_internal.h>
#include <rapidjson/document.h>

#include <glm/common.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
constexpr int kOutlinePalette = 2;
constexpr int kMessagePalette = 13;
constexpr int kArrowKeyCodes[4] = {UiKey_Up, UiKey_Down, UiKey_Left, UiKey_Right};

void MessageAt(ImDrawList* drawList, glm::vec2 position, const char* text)
{
    drawList->AddText(Im(position), PaletteColorU32(kMessagePalette), text);
}
}  // namespace

// ---- placement ------------------------------------------------------------------------------

bool MappingImage::DeltaToUnits(glm::vec2 screenDelta, glm::vec2& out, glm::vec2 scale) const
{
    // An image without area takes no edit; a grid scaled to nothing neither. A negative scale is
    // a mirrored grid, whose values move against the mouse.
    if (!(width > 0.0f) || !(height > 0.0f)) return false;
    const float w = width * scale.x, h = height * scale.y;
    if (w == 0.0f || h == 0.0f || !std::isfinite(w) || !std::isfinite(h)) return false;
    const glm::vec2 units(screenDelta.x / w, screenDelta.y / h);
    if (!std::isfinite(units.x) || !std::isfinite(units.y)) return false;
    out = units;
    return true;
}

MappingImage PlaceMappingImage(const VScrollableNodesWindow& window, glm::vec2 canvasPosition, int textureWidth,
                               int textureHeight, bool fractional)
{
    MappingImage image;
    const glm::vec2 pan = window.view ? window.view->pan : glm::vec2(0.0f);
    image.origin = canvasPosition - pan;
    if (textureWidth <= 0 || textureHeight <= 0 || !window.view) return image;
    const float z = window.CanvasScale();
    float h = static_cast<float>(textureHeight) * z;
    if (!fractional) h = std::trunc(h);
    float w = static_cast<float>(textureWidth) / static_cast<float>(textureHeight) * h;
    if (!fractional) w = std::trunc(w);
    image.width = w;
    image.height = h;
    return image;
}

void PrepareMappingCanvas(ImDrawList* drawList)
{
    if (!drawList) return;
    if (drawList->_Splitter._Count > 1)
    {
        drawList->ChannelsSetCurrent(0);
        drawList->ChannelsMerge();
    }
}

ImTextureID MappingTextureId(unsigned glTexture)
{
    return reinterpret_cast<ImTextureID>(static_cast<intptr_t>(glTexture));
}

void DrawMappingImage(ImDrawList* drawList, const MappingImage& image, ImTextureID texture)
{
    const ImVec2 a = Im(image.origin), b = Im(image.origin + image.Size());
    if (texture) drawList->AddImage(texture, a, b, ImVec2(0, 1), ImVec2(1, 0), IM_COL32_WHITE);
    drawList->AddRect(a, b, PaletteColorU32(kOutlinePalette), 0.0f, ImDrawFlags_None, 1.0f);
}

// ---- messages -------------------------------------------------------------------------------

void DrawConnectMessage(ImDrawList* drawList, glm::vec2 canvasPosition, bool crop)
{
    MessageAt(drawList, canvasPosition, crop ? "Connect node and texture first" : "Connect node and set resolution");
}

void DrawOverriddenMessage(ImDrawList* drawList, const MappingImage& image, bool crop)
{
    MessageAt(drawList, image.origin - glm::vec2(0.0f, ImGui::GetTextLineHeightWithSpacing()),
              crop ? "One or both handles overridden with values on node input pins"
                   : "One or more handles overridden with values on node input pins");
}

void DrawBypassMessage(ImDrawList* drawList, const MappingImage& image)
{
    MessageAt(drawList, image.origin - glm::vec2(0.0f, ImGui::GetTextLineHeightWithSpacing() + 8.0f * UiScale),
              "Bypass enabled");
}

// ---- colours --------------------------------------------------------------------------------

ImU32 EditColourU32(const glm::vec3& c) { return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, 1.0f)); }

ImU32 InverseEditColourU32(const glm::vec3& c)
{
    return ImGui::ColorConvertFloat4ToU32(ImVec4(1.0f - c.r, 1.0f - c.g, 1.0f - c.b, 1.0f));
}

ImU32 OverriddenHandleU32() { return PaletteColorU32(kMessagePalette); }

// ---- handles --------------------------------------------------------------------------------

float MappingHandleRadius() { return 3.0f * UiScale; }

HandleResponse SubmitMappingHandle(glm::vec2 centre, float r, const char* label)
{
    const float side = std::max(2.0f * r, 1.0f);
    ImGui::SetCursorScreenPos(Im(centre - glm::vec2(side * 0.5f)));
    ImGui::InvisibleButton(label, ImVec2(side, side));
    HandleResponse response;
    // ImGui's own hover test is the item's rectangle only; the hovered id names the one item
    // that took the hover, the first submitted where handles overlap.
    response.hovered = ImGui::IsItemHovered() && ImGui::GetHoveredID() == ImGui::GetItemID();
    response.active = ImGui::IsItemActive();
    response.activated = ImGui::IsItemActivated();
    response.deactivated = ImGui::IsItemDeactivated();
    response.rightClicked = response.hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right);
    return response;
}

void DrawMappingHandle(ImDrawList* drawList, glm::vec2 centre, const HandleResponse& response, bool selected,
                       const HandleLook& look, ImU32 colour)
{
    const ImVec2 c = Im(centre);
    const bool filled = response.hovered || response.active || (look.fillWhenSelected && selected);
    if (filled)
    {
        if (look.filledRadius > 0.0f) drawList->AddCircleFilled(c, look.filledRadius, colour);
    }
    else if (look.outlineRadius > 0.0f)
        drawList->AddCircle(c, look.outlineRadius, colour, 0, look.outlineThickness);
    if (selected && look.ringRadius > 0.0f) drawList->AddCircle(c, look.ringRadius, colour, 0, look.ringThickness);
}

// ---- selection ------------------------------------------------------------------------------

bool HandleSelection::Contains(int32_t id) const { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

bool HandleSelection::Press(int32_t id, bool ctrl)
{
    if (ctrl)
    {
        Toggle(id);
        return true;
    }
    if (Contains(id)) return false;
    ids.assign(1, id);
    return true;
}

void HandleSelection::Toggle(int32_t id)
{
    auto it = std::find(ids.begin(), ids.end(), id);
    if (it != ids.end())
        ids.erase(it);
    else
        ids.push_back(id);
}

void HandleSelection::Add(int32_t id)
{
    if (!Contains(id)) ids.push_back(id);
}

void HandleSelection::Keep(const std::function<bool(int32_t)>& valid)
{
    ids.erase(std::remove_if(ids.begin(), ids.end(), [&](int32_t id) { return !valid(id); }), ids.end());
}

void HandleSelection::KeepBelow(int32_t count)
{
    Keep([count](int32_t id) { return id >= 0 && id < count; });
}

bool InsideSelectRect(glm::vec2 p, glm::vec2 a, glm::vec2 b)
{
    const glm::vec2 lo = glm::min(a, b), hi = glm::max(a, b);
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y;
}

// ---- the edit protocol ----------------------------------------------------------------------

glm::vec2 HandleDragDelta(bool handleActive)
{
    if (!handleActive || !ImGui::IsMouseDragging(ImGuiMouseButton_Left)) return glm::vec2(0.0f);
    const ImVec2 d = ImGui::GetIO().MouseDelta;
    return glm::vec2(d.x, d.y);
}

bool AnyArrowKeyHeld()
{
    for (int key : kArrowKeyCodes)
        if (ImGui::IsKeyDown(key)) return true;
    return false;
}

bool ArrowKeysTakenByField()
{
    const ImGuiContext& g = *GImGui;
    if (ImGui::GetIO().WantTextInput) return true;
    // A handle held on the canvas is the canvas's own; anything active elsewhere (a side-panel
    // field, a drag of a number) has the keyboard.
    return g.ActiveId != 0 && g.ActiveIdWindow != g.CurrentWindow;
}

ArrowNudgeRun::Action ArrowNudgeRun::Update(bool canvasHovered, glm::vec2& step)
{
    step = glm::vec2(0.0f);
    // Arrows typed into a field move its text cursor only, also while the pointer rests over
    // the canvas; a run under way ends there as its own step, as when the canvas is left.
    if (canvasHovered && !IsControlDown && !ArrowKeysTakenByField())
    {
        ImVec2 n(0.0f, 0.0f);
        const bool stepped = GetArrowKeyNudge(n);
        if (stepped || AnyArrowKeyHeld())
        {
            open = true;
            if (stepped) step = glm::vec2(n.x, n.y);
            return Action::Step;
        }
    }
    if (open)
    {
        open = false;
        return Action::Commit;
    }
    return Action::None;
}

std::vector<ArrowKey> CtrlArrowsPressed()
{
    std::vector<ArrowKey> keys;
    // Ctrl with an arrow in a field is its word jump.
    if (!IsControlDown || ArrowKeysTakenByField()) return keys;
    static constexpr std::pair<int, ArrowKey> kArrows[] = {
        {UiKey_Up, ArrowKey::Up}, {UiKey_Down, ArrowKey::Down}, {UiKey_Left, ArrowKey::Left}, {UiKey_Right, ArrowKey::Right}};
    for (const auto& [code, key] : kArrows)
        if (ImGui::IsKeyPressed(code, false)) keys.push_back(key);
    return keys;
}

ArrowKey CtrlArrowPressed()
{
    const std::vector<ArrowKey> keys = CtrlArrowsPressed();
    return keys.empty() ? ArrowKey::None : keys.front();
}

// ---- side panel -----------------------------------------------------------------------------

bool DrawEditColourHeader(glm::vec3& colour)
{
    if (!ImGui::CollapsingHeader("UI")) return false;
    return ColorEditFinite("Edit color", &colour.r, 3, ImGuiColorEditFlags_NoAlpha);
}

ScopedEditorPanel::ScopedEditorPanel(const VWindowBase& window) { ImGui::PushID(window.uniqueId); }

ScopedEditorPanel::~ScopedEditorPanel() { ImGui::PopID(); }

// ---- JSON -----------------------------------------------------------------------------------

void WriteEditorObject(JsonWriter& writer, const char* key, VXObject& object)
{
    writer.Key(key);
    writer.StartObject();
    WriteObjectIdentity(object, writer);
    object.WriteJson(writer);
    writer.EndObject();
}

const JsonValue* FindEditorObject(const JsonValue& editorJson, const char* key)
{
    if (!editorJson.IsObject()) return nullptr;
    const JsonValue* member = FindJsonMember(key, editorJson);
    if (!member || !(member->IsObject() || member->IsArray())) return nullptr;
    return member;
}
