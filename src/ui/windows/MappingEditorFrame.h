// What the six mapping editors (crop, mask, soft edge, warp and blend, perspective, mesh warp)
// share on their canvas and side panel: where the input image lies and how screen pixels become
// normalised image units, the handles' button, look and multi-selection, the edit protocol that
// turns a drag or a run of arrow-key nudges into one undo entry, the canvas messages, the "UI"
// header of the side panel and the editor's part of the node JSON.
//
// A typical DrawCanvas of an editor:
//
//     PrepareMappingCanvas(drawList);
//     mCanvasOrigin = origin;
//     if (!texture) { DrawConnectMessage(drawList, origin, false); return; }
//     const MappingImage image = PlaceMappingImage(*this, origin, texW, texH);
//     DrawMappingImage(drawList, image, textureId);
//     if (!active) { DrawBypassMessage(drawList, image); return; }
//     for each point i:
//         ImGui::PushID(i);
//         HandleResponse h = SubmitMappingHandle(image.ToScreen(p), MappingHandleRadius());
//         if (h.activated) mSelection.Press(i, IsControlDown);
//         DrawMappingHandle(drawList, centre, h, mSelection.Contains(i), look, EditColourU32(colour));
//         ImGui::PopID();
//     if (anyHandleActive) { glm::vec2 step; if (image.DeltaToUnits(HandleDragDelta(true), step)) move live; }
//     if (released) commit in one ScopedUndoStep("");
//     switch (mNudge.Update(ImGui::IsWindowHovered(), n)) { Step: move live; Commit: commit; }
//     if (ArrowKey k = CtrlArrowPressed(); k != ArrowKey::None && mSelection.ids.size() == 1) neighbour;
//
// Edits use the properties' two-step protocol: Store + NotifySecond while the gesture runs (no
// undo record), then Commit (or FlushChanges for a point list) when it ends; ScopedUndoStep("")
// groups several commits into one entry. A gesture without movement records nothing, because
// Commit skips an unchanged value and an empty batch records nothing.
#pragma once

#include <imgui.h>
#include <rapidjson/fwd.h>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <functional>
#include <vector>

class JsonWriter;
class VScrollableNodesWindow;
class VWindowBase;
class VXObject;
using JsonValue = rapidjson::Value;

// ---- image placement and coordinates ------------------------------------------------------------

// The input image on the canvas: top-left corner O and displayed size W x H in screen pixels.
// Geometry is kept in normalised image units: (0, 0) top-left, (1, 1) bottom-right, y down.
struct MappingImage
{
    glm::vec2 origin{0.0f};
    float width = 0.0f;
    float height = 0.0f;

    // W and H both positive: the only case in which screen deltas can be turned into units.
    bool HasArea() const { return width > 0.0f && height > 0.0f; }
    glm::vec2 Size() const { return {width, height}; }
    // O + (p.x x W, p.y x H).
    glm::vec2 ToScreen(glm::vec2 p) const { return origin + p * Size(); }
    // A screen delta as normalised units of a sub-area drawn `scale` times the image size
    // (the mesh warp grid, mirrored by a negative scale); false, with `out` untouched, while the
    // image has no area or W x scale.x or H x scale.y is 0, because the quotient would be
    // infinite or not a number and would be stored.
    bool DeltaToUnits(glm::vec2 screenDelta, glm::vec2& out, glm::vec2 scale = glm::vec2(1.0f)) const;
};

// z = the view's zoom level / 12; H = int(texture height x z); W = int(texture width /
// texture height x H) (both left fractional with `fractional`, as the warp-and-blend editor
// has them); O = canvas position - the view's pan. A texture without a height gives no area.
MappingImage PlaceMappingImage(const VScrollableNodesWindow& window, glm::vec2 canvasPosition, int textureWidth,
                               int textureHeight, bool fractional = false);

// The first step of every DrawCanvas: channel 0 of the base's splitter, channels merged, so that
// the editor's drawing lands in submission order above the canvas grid.
void PrepareMappingCanvas(ImDrawList* drawList);
// A GL texture name as the draw list's texture id.
ImTextureID MappingTextureId(unsigned glTexture);
// The texture from O to O + (W, H), bottom-up (the stored image is), tinted white, with a
// one-pixel outline in palette colour 2.
void DrawMappingImage(ImDrawList* drawList, const MappingImage& image, ImTextureID texture);

// ---- canvas messages (palette colour 13) --------------------------------------------------------

// No input texture: "Connect node and texture first" (crop) or "Connect node and set
// resolution" at the canvas position.
void DrawConnectMessage(ImDrawList* drawList, glm::vec2 canvasPosition, bool crop);
// A node pin overrides handle values: one text line above O ("One or both ..." for the crop,
// "One or more ..." for the others).
void DrawOverriddenMessage(ImDrawList* drawList, const MappingImage& image, bool crop);
// The node is bypassed: "Bypass enabled" at O - (0, line height with spacing + 8s).
void DrawBypassMessage(ImDrawList* drawList, const MappingImage& image);

// ---- colours ------------------------------------------------------------------------------------

ImU32 EditColourU32(const glm::vec3& colour);
// (1 - r, 1 - g, 1 - b, 1): lines that must stand out from the handles.
ImU32 InverseEditColourU32(const glm::vec3& colour);
// Handles whose value a node input pin overrides (palette colour 13).
ImU32 OverriddenHandleU32();

// ---- handles ------------------------------------------------------------------------------------

// r = 3 x the UI scale.
float MappingHandleRadius();

struct HandleResponse
{
    bool hovered = false;
    bool active = false;
    bool activated = false;    // pressed this frame
    bool deactivated = false;  // released this frame
    bool rightClicked = false;
};

// An invisible button `label` of 2r x 2r centred on `centre`, under the id the caller pushed for
// the handle. Items submitted earlier win the hover where handles overlap.
HandleResponse SubmitMappingHandle(glm::vec2 centre, float r, const char* label = "warp_point");

// Per-editor sizes of the one drawing scheme: hovered or active handles are filled circles,
// idle ones outlines, selected ones also get a ring. A radius of 0 draws nothing of that part.
struct HandleLook
{
    float filledRadius = 0.0f;
    float outlineRadius = 0.0f;
    float outlineThickness = 1.0f;
    float ringRadius = 0.0f;
    float ringThickness = 1.0f;
    // The mesh warp's points fill when selected instead of getting a ring.
    bool fillWhenSelected = false;
};
void DrawMappingHandle(ImDrawList* drawList, glm::vec2 centre, const HandleResponse& response, bool selected,
                       const HandleLook& look, ImU32 colour);

// ---- selection ----------------------------------------------------------------------------------

// Selected handle ids in the order they were selected.
class HandleSelection
{
public:
    bool Contains(int32_t id) const;
    bool Empty() const { return ids.empty(); }
    // A press on a handle: without Ctrl an unselected handle becomes the selection alone while a
    // selected one keeps the group (so a group drags by any member); with Ctrl it toggles.
    // Returns true when the selection changed.
    bool Press(int32_t id, bool ctrl);
    void Toggle(int32_t id);
    void Add(int32_t id);
    void Clear() { ids.clear(); }
    // Drops every id the predicate rejects (ids past a list that shrank, by undo or a new
    // grid), so that no later edit indexes past the end.
    void Keep(const std::function<bool(int32_t)>& valid);
    // The plain case: keeps ids in 0 .. count - 1.
    void KeepBelow(int32_t count);

    std::vector<int32_t> ids;
};

// Whether p lies in the rectangle spanned by a and b, edges included.
bool InsideSelectRect(glm::vec2 p, glm::vec2 a, glm::vec2 b);

// ---- the edit protocol --------------------------------------------------------------------------

// The frame's mouse delta in screen pixels while `handleActive` and ImGui reports a drag of the
// left button (default threshold); zero otherwise.
glm::vec2 HandleDragDelta(bool handleActive);

bool AnyArrowKeyHeld();
// Whether this frame's keys belong to a field rather than to the canvas being drawn: a field
// takes typing, or an item of another window is active. A handle held on the canvas is not.
bool ArrowKeysTakenByField();

// A run of arrow-key nudges that ends as one undo entry.
class ArrowNudgeRun
{
public:
    enum class Action
    {
        None,    // nothing to do (Ctrl+arrow selection moves may follow)
        Step,    // apply `step` (display pixels; may be zero while a key is held) live
        Commit,  // the run ended: commit what it changed as one undo entry
    };
    // Once per frame. While the canvas is hovered, Ctrl is up and no field has the keys
    // (`ArrowKeysTakenByField`), a press or repeat gives a step of 1 display pixel per axis
    // (10 with Shift, Up is -y) and opens the run; the first later frame with no arrow key held
    // (or Ctrl down, or the canvas left, or a field taking the keys) asks for the commit.
    Action Update(bool canvasHovered, glm::vec2& step);
    bool open = false;
};

// A canvas drawn without its picture (the input gone, the node bypassed) reaches neither its
// handles nor the arrow keys: a drag under way never sees its release, a run of nudges never
// sees its key come up. Each such return ends them: the run is closed and, when it or a drag
// was open, `commit` hands what they changed on as one undo step, so that no batch or stored
// value is left for a later edit (or an undo) to run into.
template <class Commit>
void EndCutShortEdit(ArrowNudgeRun& run, bool dragOpen, Commit&& commit)
{
    const bool open = run.open || dragOpen;
    run.open = false;
    if (open) commit();
}

enum class ArrowKey
{
    None,
    Up,
    Down,
    Left,
    Right
};
// With Ctrl held, the arrow key pressed this frame (no repeat): the editors move a single
// selection to a neighbouring handle with it. None while the keys belong to a field.
ArrowKey CtrlArrowPressed();
// Every arrow key pressed with Ctrl this frame, in the order Up, Down, Left, Right; empty while
// the keys belong to a field.
std::vector<ArrowKey> CtrlArrowsPressed();

// ---- side panel ---------------------------------------------------------------------------------

// The collapsing header "UI" with the colour editor "Edit color" (r, g, b, no alpha); true when
// the colour changed. Call it first inside ScopedEditorPanel.
bool DrawEditColourHeader(glm::vec3& colour);
// Pushes the window's id for the side panel's widgets, pops it when it ends.
class ScopedEditorPanel
{
public:
    explicit ScopedEditorPanel(const VWindowBase& window);
    ~ScopedEditorPanel();
    ScopedEditorPanel(const ScopedEditorPanel&) = delete;
    ScopedEditorPanel& operator=(const ScopedEditorPanel&) = delete;
};

// ---- the editor JSON ----------------------------------------------------------------------------

// `key`: {"VXId", "VXType", the object's own members}.
void WriteEditorObject(JsonWriter& writer, const char* key, VXObject& object);
// The object member of an editor JSON when it is an object or an array (anything else, or
// nothing, leaves the object unchanged).
const JsonValue* FindEditorObject(const JsonValue& editorJson, const char* key);
