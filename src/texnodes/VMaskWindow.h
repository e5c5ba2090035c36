// "Mask setup": the editor window of a Texture mask node. It owns the node's MaskBase and
// shows the rendered mask with the reference helper over it; the selected polygon's points,
// its move handle and its gradient handles are dragged and nudged on the canvas, points are
// added by double click and removed with Delete or a right click, and the side panel lists,
// adds, names and deletes the polygons. Every edit is one undo step.
#pragma once

#include "ui/windows/MappingEditorFrame.h"
#include "ui/windows/VSetupWindow.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <memory>
#include <vector>

class MaskBase;
class VPolygon;

class VMaskWindow : public VSetupWindow
{
public:
    // ownerId: the object id of the owning node (the pending id while it has none), which new
    // polygons take as their parent.
    explicit VMaskWindow(uint32_t ownerId);
    ~VMaskWindow() override;

    const char* QuickTipsTopic() override { return "Polygon Mask Node"; }
    // {"EditCol", "Overlay", "Labels", "Mask": {"Polygons": [...]}}.
    void WriteJson(JsonWriter& writer) override;
    // "EditCol", "Overlay", "Labels" when present; a "Mask" container replaces every polygon.
    void ReadJson(const JsonValue& value) override;

    // The window's frame: the canvas, the side panel and the window's keys (Delete, S).
    void Draw() { DrawEditor(); }
    void DrawAfterBody() override;
    void DrawSidePanel(unsigned options) override;
    void DrawCanvas(const glm::vec2& origin, const glm::vec2& size, ImDrawList* drawList) override;

    // ---- the edits of the panel, the canvas and the keys, each one undo step ----------------
    void AddPolygon();
    void DeleteSelectedPolygon();
    // Removes the selected points (sorted, each at most once) when more than two would stay;
    // clears the point and gradient selections either way.
    void DeleteSelectedPoints();
    // Selects the polygon (or none) and clears the point and gradient selections.
    void SelectPolygon(VPolygon* polygon);
    VPolygon* SelectedPolygon() const;
    void ClearPointSelection();
    // Drops selected indices that no longer name a point of the selected polygon.
    void DropStaleSelection();

    // Where the image lies on the canvas (screen pixels) as of the last canvas drawing.
    glm::vec2 ToScreen(glm::vec2 normalised) const { return mImage.ToScreen(normalised); }
    glm::vec2 ImageSize() const { return mImage.Size(); }

    bool labels = true;
    glm::vec2 lastClick{0.0f};
    HandleSelection selection;  // point indices of the selected polygon
    bool gradientStartSelected = false;
    bool gradientEndSelected = false;
    // The run of arrow-key nudges not yet committed (its open flag is the nudge-open state).
    ArrowNudgeRun nudge;
    float overlay = 100.0f;
    std::shared_ptr<MaskBase> mask;

private:
    void DrawPointHandles(VPolygon& polygon, ImDrawList* drawList);
    void HandleArrowKeys(VPolygon& polygon);
    // The end of a run of nudges: the gradient handles and the point list as one undo step.
    void CommitNudge(VPolygon& polygon);
    // Without the mask to edit on (the node bypassed) neither the keys nor the handles reach the
    // selected polygon: a drag of a point, of the whole polygon or of a gradient handle, and a
    // run of nudges under way, end as their own undo step.
    void EndEdits();
    void DrawMoveHandle(VPolygon& polygon, ImDrawList* drawList);
    void DrawGradientHandles(VPolygon& polygon, ImDrawList* drawList);
    void DrawImageArea(VPolygon& polygon);
    void PickPolygonAt(glm::vec2 normalised);
    void AddPointAt(VPolygon& polygon, glm::vec2 normalised);
    // The frame's drag of an active handle in normalised units, kept to an axis with Shift.
    glm::vec2 DragUnits(bool active) const;

    MappingImage mImage;
    int32_t mRemovePoint = -1;
    // A handle of the selected polygon was held in the last canvas drawn.
    bool mHandleHeld = false;
    // A click on the canvas that no item had taken while the canvas was drawn; picked after
    // the body when no later item (the quick-tips button) took it either.
    bool mPickPending = false;
};
