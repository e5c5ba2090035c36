// Everything the user places and moves (nodes, timeline elements, stage objects): position,
// size and orientation as undoable properties that also reach peers while dragged, two flags,
// and dragging on the editors' grid. Beside it: the fade ramp and the selection of folders and
// stage objects.
#pragma once

#include "core/object/UpwardClasses.h"
#include "core/object/VXProperty.h"

#include <glm/vec2.hpp>
#include <vector>

class VXObjectCollection;

// The editors' grid step.
extern float gMovableGridStep;

// Snaps to the grid: truncate, floor-divide by the step, multiply, truncate (-5 -> -24).
float SnapToGrid(float value);

class VMovableElement : public VXObject
{
public:
    VMovableElement(uint32_t id, VXObjectType kind, const glm::vec3& position = glm::vec3(0.0f),
                    const glm::vec3& size = glm::vec3(0.0f));

    virtual void DrawProperties() {}

    void BeginDrag();
    glm::vec3 DragBy(const glm::vec2& delta);
    glm::vec3 ResizeBy(const glm::vec2& delta);
    void SetSizeSnapped(const glm::vec2& size);

    VXProperty<glm::vec3> Position;
    VXProperty<glm::vec3> Size;
    RotationProperty Rotation;
    VXProperty<bool> Hidden;  // id 46
    VXProperty<bool> Locked;  // id 48
    bool EditorState[11] = {true, true, false, false, false, false, false, false, false, false, false};
    glm::vec2 DragAnchorPosition{0.0f};
    glm::vec2 DragAnchorSize{0.0f};
};

// After a value of the object was applied from an undo record or a machine's live edit: a flat
// element (a node, a comment box, a timeline element; not a stage object) has its drag anchor
// follow its new position and size, so that a drag goes on from where the element now stands.
void FollowAppliedPlacement(VXObject& object);

// The selection mark of the node editors, kept in the element's editor state.
inline constexpr int kEditorStateSelected = 3;
inline bool IsElementSelected(const VMovableElement& element) { return element.EditorState[kEditorStateSelected]; }
inline void SetElementSelected(VMovableElement& element, bool selected)
{
    element.EditorState[kEditorStateSelected] = selected;
}
// The node canvas's marks: carried along with a moved selection (it lies inside a selected
// comment box), being moved by a drag or nudge, being resized.
inline constexpr int kEditorStateCarried = 4;
inline constexpr int kEditorStateMoving = 5;
inline constexpr int kEditorStateResizing = 6;
inline bool IsElementCarried(const VMovableElement& e) { return e.EditorState[kEditorStateCarried]; }
inline void SetElementCarried(VMovableElement& e, bool on) { e.EditorState[kEditorStateCarried] = on; }
inline bool IsElementMoving(const VMovableElement& e) { return e.EditorState[kEditorStateMoving]; }
inline void SetElementMoving(VMovableElement& e, bool on) { e.EditorState[kEditorStateMoving] = on; }
inline bool IsElementResizing(const VMovableElement& e) { return e.EditorState[kEditorStateResizing]; }
inline void SetElementResizing(VMovableElement& e, bool on) { e.EditorState[kEditorStateResizing] = on; }

// The 0-to-1 ramp of section and layer fades.
struct FadeTimer
{
    bool active = false;
    bool rising = true;
    bool armed = false;
    float value = 0.0f;
    float offset = 0.0f;
    int32_t frameCount = 0;
    int32_t duration = 0;   // milliseconds
    int64_t startTime = 0;  // steady clock, nanoseconds
    int32_t mode = 0;       // in mode 3 a falling fade holds 1 until it ends

    static int64_t NowNanoseconds();
    void Start(bool risingFade, int32_t durationMs);
    bool Update(bool& changed);
    // The same with an explicit time, for callers that already read the clock.
    bool UpdateAt(int64_t nowNs, bool& changed);
};

// A selection of object collections and stage objects: the two lists of the editor that holds
// it (the Objects panel, the canvas maps). Choosing a folder whole and expanding the chosen
// folders for a copy both go through Add, so every editor fills its lists alike.
struct CollectionSelection
{
    std::vector<ViewportActor*>& objects;
    std::vector<VXObjectCollection*>& collections;

    // Lists the collection once; when recursive, its sub-collections as well (before its own
    // members) and the objects they hold, each marked selected as it joins. An object listed
    // already is left as it is; each folder is walked once, however its lists lead back.
    void Add(VXObjectCollection* collection, bool recursive);
};

bool SelectionContains(const std::vector<ViewportActor*>& list, const ViewportActor* object);

// Stage-object operations the selection needs; the stage installs them.
struct SelectionHooks
{
    void (*setSelected)(ViewportActor*) = nullptr;
};
SelectionHooks& GetSelectionHooks();
