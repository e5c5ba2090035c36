// Distance measures: a pair of stage points with the distance between them shown as a label in
// the viewport. The measuring mode places a pending measure with two clicks (each snapped to an
// object's surface, an object's position or the floor grid); the finished measure joins the
// project's measure list, is saved in the "Viewport" section and is covered by undo. Listed
// measures' end points can be dragged in the viewport.
//
// Contents: the measure object; the list and the pending measure; placing, removing and
// reading; the snap; the viewport overlay; the registration.
#pragma once

#include "core/object/VXProperty.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <functional>
#include <string>
#include <vector>

class Registrar;
class StageViewport;
class ViewportActor;
struct ImDrawList;

class MeasureObject : public VXObject
{
public:
    static constexpr uint32_t kPropHidden = 220;
    static constexpr uint32_t kPropPoint1 = 221;
    static constexpr uint32_t kPropPoint2 = 222;
    static constexpr uint32_t kPropName = 71;

    explicit MeasureObject(uint32_t id);

    void WriteJson(JsonWriter& writer) override;
    void ReadJson(const JsonValue& json);
    void OnPropertyChanged(int propertyId) override;
    const char* GetName() override { return Name.Text(); }

    // "Measure %d" with the list length + 1.
    void SetDefaultName();
    // Distance, "%.5f m" text, midpoint and text size.
    void UpdateLabel();
    float Distance() const;

    // The end points, arrows and line over the viewport (index: list position, -1 pending).
    void DrawOverlay(StageViewport& viewport, ImDrawList* drawList, int index);
    void DrawLabel(StageViewport& viewport, ImDrawList* drawList);
    void DrawInspector();

    bool point1Placed = false;
    bool point2Placed = false;
    std::string labelText;
    glm::vec2 labelSize{0.0f};
    glm::vec3 labelPosition{0.0f};
    VXProperty<bool> Hidden;
    VXProperty<glm::vec3> Point1;
    VXProperty<glm::vec3> Point2;
    VXSizedStringProperty<32> Name;
    int endPointDragMark = 0;

private:
    void DrawEndpointHandle(StageViewport& viewport, ImDrawList* drawList, int index, int point, glm::vec2 tip,
                            glm::vec2 other);
};

struct MeasureList
{
    std::vector<MeasureObject*> items;
    int selected = -1;
};
MeasureList& GetMeasureList();
int CountMeasures();
// The measure being placed while the measuring mode is on (not in the list), or null.
MeasureObject* PendingMeasure();

// With the requested id when it is free, else the pending id.
MeasureObject* CreateMeasureObject(uint32_t requestedId);
// Ends the mode (removing the pending measure) or starts it with a new pending measure.
void ToggleMeasureMode();
void CancelMeasureMode();
bool IsMeasureModeActive();
bool IsMeasurePointDragged();
// True in the UI frame in which the measuring tool took a left click (the click that finishes a
// measure ends the mode in that frame): the viewport's own click handling leaves that press and
// its release alone.
bool MeasureTookClickThisFrame();
// Hover (click false) moves the point that follows the cursor; the first click fixes point 1,
// the second finishes the measure as one undo step.
void PlaceMeasurePoint(bool click, const glm::vec3& point);
// Selection kept right, removal recorded for undo, the object removed and taken out.
void RemoveMeasure(int index);
// Null when the element has no usable reference.
MeasureObject* ReadMeasureObject(const JsonValue& element);
// A project change: the list and the pending measure are let go of (the objects are removed).
void ClearMeasures();

// What a measure snaps to needs the object under the cursor; picking answers it. Unbound, the
// floor grid is the only target.
struct MeasureSnapHooks
{
    std::function<ViewportActor*(glm::vec2 cursor)> actorAt;
};
MeasureSnapHooks& GetMeasureSnapHooks();
// The stage point a cursor (viewport pixels) snaps to: the surface of a screen, fixture,
// primitive or 3D model under it, the position of any other object, else the floor grid.
bool SnapMeasurePoint(const StageViewport& viewport, glm::vec2 cursor, glm::vec3& out);

// The viewport window's part: while the mode is on the pending measure follows the cursor and
// takes clicks (Esc cancels); every measure is drawn with its label, the stored ones only while
// virtual objects are shown. origin: the picture's top-left corner on screen; hovered: the
// picture is under the mouse (Esc counts); pointing: the cursor is also far enough inside it
// for its point and clicks to count.
void DrawViewportMeasures(StageViewport& viewport, glm::vec2 origin, bool hovered, bool pointing);

// The measures' undo handlers (object kind 27).
void RegisterViewportMeasures(Registrar& registrar);
