#include "stage/ViewportMeasures.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/LogMessage.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/util/StringHelpers.h"
#include "core/wiring/Registrar.h"
#include "stage/ObjectsWindow.h"
#include "stage/StageHierarchy.h"
#include "stage/StagePicking.h"
#include "stage/StageViewport.h"
#include "stage/ViewportActor.h"
#include "ui/KeyboardState.h"
#include "ui/NumericFields.h"
#include "ui/UiStyle.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>

namespace
{
MeasureObject*& PendingSlot()
{
    static MeasureObject* pending = nullptr;
    return pending;
}

// The palette entries the measures are drawn in.
constexpr int kPaletteLabelText = 2;
constexpr int kPaletteSelected = 3;
constexpr int kPaletteOther = 5;
constexpr int kPaletteMarker = 13;
constexpr int kPaletteLabelBox = 65;

ImU32 PaletteWithAlpha(int index, float alpha)
{
    ImVec4 c = UiPalette.floats[static_cast<std::size_t>(index)];
    c.w = alpha;
    return ImGui::GetColorU32(c);
}

ImVec2 ToIm(glm::vec2 v) { return ImVec2(v.x, v.y); }

// For an end behind the camera: the point where the measure's line comes into view, just in
// front of the near plane on its way from the end in front. Its projection gives the line and
// the arrow head their direction on the screen.
glm::vec3 PointComingIntoView(const StageViewport& viewport, const glm::vec3& inFront, const glm::vec3& behind)
{
    const glm::vec3 view = viewport.camera.ViewDirection();
    const float depthFront = glm::dot(inFront - viewport.camera.eye, view);
    const float depthBehind = glm::dot(behind - viewport.camera.eye, view);
    const float wanted = std::max(viewport.camera.nearClip * 1.01f, 1e-4f);
    if (!(depthFront > wanted) || !(depthFront > depthBehind)) return inFront;
    const float t = (depthFront - wanted) / (depthFront - depthBehind);
    return inFront + (behind - inFront) * t;
}

// The part of the segment a-b within the rectangle lo-hi (Liang-Barsky); false when none is. An
// end far beside the picture thus reaches the draw list as the picture's border, not as a
// coordinate too large for the line's own arithmetic.
bool ClipSegment(glm::vec2& a, glm::vec2& b, glm::vec2 lo, glm::vec2 hi)
{
    const glm::vec2 d = b - a;
    float t0 = 0.0f, t1 = 1.0f;
    const float p[4] = {-d.x, d.x, -d.y, d.y};
    const float q[4] = {a.x - lo.x, hi.x - a.x, a.y - lo.y, hi.y - a.y};
    for (int i = 0; i < 4; ++i)
    {
        if (p[i] == 0.0f)
        {
            if (q[i] < 0.0f) return false;
            continue;
        }
        const float t = q[i] / p[i];
        if (p[i] < 0.0f) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    const glm::vec2 start = a;
    a = start + d * t0;
    b = start + d * t1;
    return true;
}

bool ReadPoint(const JsonValue& json, const char* key, glm::vec3& out)
{
    // A number beyond what a float holds would be an infinite point: the point is not read.
    return ReadJsonFloats(key, json, &out[0], 3);
}

void WritePoint(JsonWriter& w, const char* key, const glm::vec3& p)
{
    w.Key(key);
    w.StartArray();
    for (int i = 0; i < 3; ++i) w.Float(p[i]);
    w.EndArray();
}

// A listed measure leaving the list keeps the selected index on the same measure.
void TakeOutOfList(int index)
{
    MeasureList& list = GetMeasureList();
    if (index < 0 || index >= static_cast<int>(list.items.size())) return;
    if (list.selected == index) list.selected = -1;
    else if (index < list.selected) --list.selected;
    list.items.erase(list.items.begin() + index);
}

int IndexOfMeasure(uint32_t id)
{
    const MeasureList& list = GetMeasureList();
    for (int i = 0; i < static_cast<int>(list.items.size()); ++i)
        if (list.items[static_cast<std::size_t>(i)]->VXId() == id) return i;
    return -1;
}

bool RecreateMeasure(const JsonValue& data)
{
    MeasureObject* m = ReadMeasureObject(data);
    if (!m) return false;
    GetMeasureList().items.push_back(m);
    RefreshObjectsSearch(kSearchContextObjects);
    return true;
}

bool RemoveMeasureByRecord(const JsonValue& data)
{
    unsigned id = 0;
    if (!ReadJsonUint("VXId", data, id)) return false;
    const int index = IndexOfMeasure(id);
    if (index < 0) return false;
    MeasureObject* m = GetMeasureList().items[static_cast<std::size_t>(index)];
    TakeOutOfList(index);
    RemoveObject(m);
    return true;
}
}  // namespace

// ---- the measure object --------------------------------------------------------------------------

MeasureObject::MeasureObject(uint32_t id)
    : VXObject(id, VXType_Measure),
      Hidden(this, kPropHidden, false, RecordPropertyChange),
      Point1(this, kPropPoint1, glm::vec3(0.0f), RecordPropertyChange),
      Point2(this, kPropPoint2, glm::vec3(0.0f), RecordPropertyChange),
      Name(this, kPropName, "", RecordPropertyChange)
{
    AddProperty(&Hidden);
    AddProperty(&Point1);
    AddProperty(&Point2);
    AddProperty(&Name);
}

void MeasureObject::WriteJson(JsonWriter& w)
{
    w.Key("Name");
    w.String(Name.Text());
    w.Key("Visible");
    w.Bool(!Hidden.Value());
    WritePoint(w, "Pt1", Point1.Value());
    WritePoint(w, "Pt2", Point2.Value());
}

void MeasureObject::ReadJson(const JsonValue& json)
{
    std::string name;
    if (ReadJsonString("Name", json, name)) Name.SetText(name);
    else SetDefaultName();
    if (const JsonValue* visible = FindJsonMember("Visible", json)) Hidden.SetSilently(!visible->IsTrue());
    for (int point = 1; point <= 2; ++point)
    {
        const char* key = point == 1 ? "Pt1" : "Pt2";
        glm::vec3 p;
        if (ReadPoint(json, key, p))
        {
            (point == 1 ? Point1 : Point2).SetSilently(p);
            (point == 1 ? point1Placed : point2Placed) = true;
        }
        else if (FindJsonMember(key, json))
        {
            LogMessage("Viewport", LogLevel_Warning, "Measure \"%s\": \"%s\" is not three numbers a float holds, left unplaced",
                       Name.Text(), key);
        }
    }
    UpdateLabel();
}

void MeasureObject::OnPropertyChanged(int propertyId)
{
    if (propertyId == static_cast<int>(kPropPoint1) || propertyId == static_cast<int>(kPropPoint2)) UpdateLabel();
}

void MeasureObject::SetDefaultName() { Name.SetFormatted("Measure %d", CountMeasures() + 1); }

float MeasureObject::Distance() const { return glm::length(Point2.Value() - Point1.Value()); }

void MeasureObject::UpdateLabel()
{
    char text[32];
    std::snprintf(text, sizeof text, "%.5f m", static_cast<double>(Distance()));
    labelText = text;
    labelPosition = (Point1.Value() + Point2.Value()) * 0.5f;
    if (ImGui::GetCurrentContext() && ImGui::GetFont())
    {
        const ImVec2 size = ImGui::CalcTextSize(text);
        labelSize = glm::vec2(size.x, size.y);
    }
}

void MeasureObject::DrawOverlay(StageViewport& viewport, ImDrawList* draw, int index)
{
    // An end's handle is drawn only while the end is in the picture, the measure is shown and
    // no measure is being placed. A drag that loses it (the end taken out of the picture, the
    // measure hidden by a peer's edit or an undo step) would never see the release that commits
    // the point: it ends here, where it got to, as its one undo step.
    struct EndLostDrag
    {
        MeasureObject& measure;
        int dragged;
        ~EndLostDrag()
        {
            if (dragged != 0 && measure.endPointDragMark == 0) (dragged == 1 ? measure.Point1 : measure.Point2).Commit();
        }
    } endLostDrag{*this, endPointDragMark};
    endPointDragMark = 0;
    if (Hidden.Value()) return;
    const glm::vec2 origin(viewport.screenOrigin);
    glm::vec2 a(0.0f), b(0.0f);
    // In the picture (seen), or at least in front of the camera (projected).
    const bool projectedA = point1Placed && viewport.ProjectInFront(Point1.Value(), a);
    const bool projectedB = point2Placed && viewport.ProjectInFront(Point2.Value(), b);
    const glm::vec2 size(static_cast<float>(viewport.width), static_cast<float>(viewport.height));
    auto inPicture = [&size](glm::vec2 p) { return p.x >= 0.0f && p.x <= size.x && p.y >= 0.0f && p.y <= size.y; };
    const bool seenA = projectedA && inPicture(a);
    const bool seenB = projectedB && inPicture(b);
    // An end behind the camera stands in as the point where the line comes into view.
    bool lineProjected = projectedA && projectedB;
    if (point1Placed && point2Placed && projectedA != projectedB)
    {
        const glm::vec3 front = projectedA ? Point1.Value() : Point2.Value();
        const glm::vec3 back = projectedA ? Point2.Value() : Point1.Value();
        lineProjected = viewport.ProjectInFront(PointComingIntoView(viewport, front, back), projectedA ? b : a);
    }
    glm::vec2 lineA = a, lineB = b;
    a += origin;
    b += origin;
    if (index < 0)
    {
        // The point that follows the cursor.
        const bool followsB = point2Placed;
        if (followsB ? seenB : seenA)
            draw->AddCircleFilled(ToIm(followsB ? b : a), 5.0f, PaletteWithAlpha(kPaletteMarker, 1.0f));
    }
    if (!point1Placed || !point2Placed || (!seenA && !seenB)) return;
    const bool selected = index >= 0 && index == GetMeasureList().selected;
    if (index >= 0 && !PendingMeasure())
    {
        if (seenA) DrawEndpointHandle(viewport, draw, index, 1, a, b);
        if (seenB) DrawEndpointHandle(viewport, draw, index, 2, b, a);
    }
    else
    {
        const ImU32 arrow = PaletteWithAlpha(selected ? kPaletteSelected : kPaletteOther, 0.8f);
        for (const auto& [tip, other] : {std::pair{a, b}, std::pair{b, a}})
        {
            if ((tip == a && !seenA) || (tip == b && !seenB)) continue;
            const glm::vec2 d = other - tip;
            const float len = glm::length(d);
            if (len < 1e-3f) continue;
            const glm::vec2 u = d / len;
            // A plain copy: older compilers cannot capture a structured binding.
            const glm::vec2 point = tip;
            auto turned = [&](float angle) {
                const float c = std::cos(angle), s = std::sin(angle);
                return point + 16.0f * glm::vec2(u.x * c - u.y * s, u.x * s + u.y * c);
            };
            draw->AddTriangleFilled(ToIm(tip), ToIm(turned(0.3f)), ToIm(turned(-0.3f)), arrow);
        }
    }
    // The line runs from the end in view toward the other one also where that end lies beside
    // the picture or behind the camera, cut to the picture.
    if (lineProjected && ClipSegment(lineA, lineB, glm::vec2(-1.0f), size + 1.0f))
        draw->AddLine(ImVec2(lineA.x + origin.x + 0.5f, lineA.y + origin.y + 0.5f),
                      ImVec2(lineB.x + origin.x + 0.5f, lineB.y + origin.y + 0.5f),
                      selected ? PaletteWithAlpha(kPaletteSelected, 0.8f) : PaletteWithAlpha(kPaletteOther, 0.5f), 1.0f);
}

void MeasureObject::DrawEndpointHandle(StageViewport& viewport, ImDrawList* draw, int index, int point, glm::vec2 tip,
                                       glm::vec2 other)
{
    const glm::vec2 d = other - tip;
    const float len = glm::length(d);
    const glm::vec2 u = len > 1e-3f ? d / len : glm::vec2(1.0f, 0.0f);
    auto turned = [&](float angle) {
        const float c = std::cos(angle), s = std::sin(angle);
        return tip + 16.0f * glm::vec2(u.x * c - u.y * s, u.x * s + u.y * c);
    };
    const glm::vec2 c1 = turned(0.3f), c2 = turned(-0.3f);
    const glm::vec2 lo = glm::min(tip, glm::min(c1, c2)), hi = glm::max(tip, glm::max(c1, c2));
    ImGui::PushID(this);
    ImGui::SetCursorScreenPos(ToIm(lo));
    ImGui::InvisibleButton(point == 1 ? "ptBtn1" : "ptBtn2", ImVec2(std::max(1.0f, hi.x - lo.x), std::max(1.0f, hi.y - lo.y)));
    const bool hovered = ImGui::IsItemHovered(), held = ImGui::IsItemActive();
    const bool selected = index == GetMeasureList().selected;
    ImU32 colour = PaletteWithAlpha(selected ? kPaletteSelected : kPaletteOther, 0.8f);
    if (hovered || held) colour = ImGui::GetColorU32(UiPalette.floats[kPaletteSelected]);
    VXProperty<glm::vec3>& property = point == 1 ? Point1 : Point2;
    bool& placed = point == 1 ? point1Placed : point2Placed;
    const bool otherPlaced = point == 1 ? point2Placed : point1Placed;
    if (ImGui::IsItemActivated())
    {
        // Selecting a measure lets go of every other selection, as a click on its row does.
        ResetSelectionForProjectChange(index);
        endPointDragMark = point;
    }
    if (held)
    {
        endPointDragMark = point;
        if (ImGui::IsKeyPressed(UiKey_Escape, false))
        {
            // Back where the drag started.
            property.Store(property.committed);
            placed = true;
            if (otherPlaced) UpdateLabel();
            ImGui::ClearActiveID();
        }
        else if (ImGui::IsMouseDragging(ImGuiMouseButton_Left))
        {
            const ImVec2 mouse = ImGui::GetIO().MousePos;
            glm::vec3 snapped;
            const glm::vec2 local(mouse.x - static_cast<float>(viewport.screenOrigin.x),
                                  mouse.y - static_cast<float>(viewport.screenOrigin.y));
            if (SnapMeasurePoint(viewport, local, snapped))
            {
                property.Store(snapped);
                placed = true;
                if (otherPlaced) UpdateLabel();
            }
        }
        draw->AddCircleFilled(ToIm(tip), 5.0f, PaletteWithAlpha(kPaletteMarker, 1.0f));
    }
    // One undo record per drag.
    if (ImGui::IsItemDeactivated()) property.Commit();
    ImGui::PopID();
    draw->AddTriangleFilled(ToIm(tip), ToIm(c1), ToIm(c2), colour);
}

void MeasureObject::DrawLabel(StageViewport& viewport, ImDrawList* draw)
{
    if (Hidden.Value() || labelText.empty()) return;
    glm::vec2 at;
    if (!viewport.ProjectToScreen(labelPosition, at)) return;
    if (labelSize == glm::vec2(0.0f)) UpdateLabel();
    const glm::vec2 centre = at + glm::vec2(viewport.screenOrigin) + glm::vec2(0.0f, 20.0f);
    const glm::vec2 half = labelSize * 0.5f;
    draw->AddRectFilled(ToIm(centre - half - 2.0f), ToIm(centre + half + 2.0f), PaletteWithAlpha(kPaletteLabelBox, 1.0f));
    draw->AddText(ToIm(centre - half), ImGui::GetColorU32(UiPalette.floats[kPaletteLabelText]), labelText.c_str());
}

void MeasureObject::DrawInspector()
{
    if (!ImGui::CollapsingHeader("General", ImGuiTreeNodeFlags_DefaultOpen)) return;
    // At most 30 characters are edited here; a longer name is shown cut before a character
    // that does not fit whole, so that an edit of it stays UTF-8.
    char name[31] = {};
    const std::string_view held(Name.Text());
    held.copy(name, CharacterCutLength(held, sizeof name - 1));
    if (ImGui::InputText("Name", name, sizeof name))
    {
        // Shown as it is typed, but the committed name stays the one before the edit, so that
        // leaving the field records one undo step from it.
        std::memset(Name.Buffer(), 0, Name.current.size());
        std::memcpy(Name.Buffer(), name, strnlen(name, sizeof name - 1));
    }
    if (ImGui::IsItemDeactivatedAfterEdit()) Name.Commit();
    ImGui::Separator();
    for (int point = 1; point <= 2; ++point)
    {
        VXProperty<glm::vec3>& property = point == 1 ? Point1 : Point2;
        glm::vec3 value = property.Value();
        // The widget set's field: expressions are worked out, and a typed value no float holds
        // leaves the point where it was (the writer has no infinity and would save it as 1).
        if (DragScalarClampedN(point == 1 ? "Point 1" : "Point 2", ImGuiDataType_Float, &value.x, 3, 1.0f, nullptr,
                               nullptr, "%.3f"))
        {
            property.Store(value);
            UpdateLabel();
        }
        if (ImGui::IsItemDeactivatedAfterEdit()) property.Commit();
    }
    const glm::vec3 d = glm::abs(Point2.Value() - Point1.Value());
    ImGui::Text("Distance %.3f m", static_cast<double>(Distance()));
    ImGui::Text("Distance over x: %.3f m", static_cast<double>(d.x));
    ImGui::Text("Distance over y: %.3f m", static_cast<double>(d.y));
    ImGui::Text("Distance over z: %.3f m", static_cast<double>(d.z));
    ImGui::Separator();
    bool hidden = Hidden.Value();
    if (ImGui::Checkbox("Hidden", &hidden)) Hidden.Set(hidden);
}

// ---- the list and the mode -----------------------------------------------------------------------

MeasureList& GetMeasureList()
{
    static MeasureList list;
    return list;
}

int CountMeasures() { return static_cast<int>(GetMeasureList().items.size()); }

MeasureObject* PendingMeasure() { return PendingSlot(); }

MeasureObject* CreateMeasureObject(uint32_t requestedId) { return CreateObject<MeasureObject>(requestedId); }

void ToggleMeasureMode()
{
    MeasureObject*& pending = PendingSlot();
    if (pending)
    {
        CancelMeasureMode();
        return;
    }
    pending = CreateObjectWithNewId<MeasureObject>();
    // Only this machine has it until it is finished: the other machines of a cluster must not
    // find this project out of step with theirs while it is placed.
    SetHeldByLocalTool(pending, true);
}

void CancelMeasureMode()
{
    MeasureObject*& pending = PendingSlot();
    if (!pending) return;
    MeasureObject* m = pending;
    pending = nullptr;
    if (IsObjectListed(m)) RemoveObject(m);
}

bool IsMeasureModeActive() { return PendingSlot() != nullptr; }

namespace
{
// The interface frame of the tool's last click. Frame numbers start again with another
// interface (and a test's), so a project change forgets it with the measures.
int gMeasureClickFrame = -1;
}

bool MeasureTookClickThisFrame() { return ImGui::GetCurrentContext() && gMeasureClickFrame == ImGui::GetFrameCount(); }

bool IsMeasurePointDragged()
{
    const MeasureList& list = GetMeasureList();
    if (list.selected < 0 || list.selected >= static_cast<int>(list.items.size())) return false;
    return list.items[static_cast<std::size_t>(list.selected)]->endPointDragMark != 0;
}

void PlaceMeasurePoint(bool click, const glm::vec3& point)
{
    MeasureObject* m = PendingSlot();
    if (!m) return;
    if (!click)
    {
        if (m->point2Placed) m->Point2.Store(point);
        else
        {
            m->Point1.Store(point);
            m->point1Placed = true;
        }
        if (m->point1Placed && m->point2Placed) m->UpdateLabel();
        return;
    }
    if (!m->point2Placed)
    {
        // A click without a hover before it fixes point 1 where it is.
        if (!m->point1Placed)
        {
            m->Point1.Store(point);
            m->point1Placed = true;
        }
        m->Point2.Store(point);
        m->point2Placed = true;
        m->UpdateLabel();
        return;
    }
    UndoController* undo = GetUndoController();
    const bool opened = undo && !undo->InTransaction();
    if (opened) undo->BeginTransaction("");
    m->Point2.Store(point);
    m->UpdateLabel();
    m->Point1.Accept();
    m->Point2.Accept();
    m->SetDefaultName();
    SetHeldByLocalTool(m, false);
    GetMeasureList().items.push_back(m);
    RefreshObjectsSearch(kSearchContextObjects);
    if (undo && undo->InTransaction()) undo->RecordObjectCreated(*m);
    PendingSlot() = nullptr;
    if (opened) undo->EndTransaction(true);
}

void RemoveMeasure(int index)
{
    MeasureList& list = GetMeasureList();
    if (index < 0 || index >= static_cast<int>(list.items.size())) return;
    MeasureObject* m = list.items[static_cast<std::size_t>(index)];
    UndoController* undo = GetUndoController();
    const bool opened = undo && !undo->InTransaction();
    if (opened) undo->BeginTransaction("");
    if (undo && undo->InTransaction()) undo->RecordObjectRemoved(*m);
    TakeOutOfList(index);
    RemoveObject(m);
    if (opened) undo->EndTransaction(true);
}

MeasureObject* ReadMeasureObject(const JsonValue& element)
{
    if (!element.IsObject()) return nullptr;
    MeasureObject* m = CreateObjectFromJson<MeasureObject>(element);
    if (m) m->ReadJson(element);
    return m;
}

void ClearMeasures()
{
    CancelMeasureMode();
    gMeasureClickFrame = -1;
    MeasureList& list = GetMeasureList();
    for (MeasureObject* m : list.items)
        if (IsObjectListed(m)) RemoveObject(m);
    list.items.clear();
    list.selected = -1;
}

// ---- snapping and the overlay --------------------------------------------------------------------

MeasureSnapHooks& GetMeasureSnapHooks()
{
    static MeasureSnapHooks hooks;
    return hooks;
}

bool SnapMeasurePoint(const StageViewport& viewport, glm::vec2 cursor, glm::vec3& out)
{
    if (viewport.width <= 0 || viewport.height <= 0) return false;
    const PickView view{&viewport.camera, glm::vec2(viewport.width, viewport.height)};
    if (const MeasureSnapHooks& hooks = GetMeasureSnapHooks(); hooks.actorAt)
        if (ViewportActor* actor = hooks.actorAt(cursor))
        {
            const int32_t type = actor->Type;
            if (type == ViewportActorType_VideoScreen || type == ViewportActorType_Fixture ||
                type == ViewportActorType_Primitive || type == ViewportActorType_Model3D)
                return PickActorsAtCursor(view, cursor, actor, out);
            out = actor->GetWorldPosition();
            return true;
        }
    FloorGrid grid;
    grid.drawFloor = viewport.look.drawFloor;
    grid.tileSize = viewport.look.tileSize;
    grid.tileCount = viewport.look.tileCount;
    return PickGridPoint(view, grid, cursor, out);
}

void DrawViewportMeasures(StageViewport& viewport, glm::vec2 origin, bool hovered, bool pointing)
{
    ImDrawList* draw = ImGui::GetWindowDrawList();
    if (MeasureObject* pending = PendingMeasure())
    {
        const ImVec2 mouse = ImGui::GetIO().MousePos;
        const glm::vec2 cursor(mouse.x - origin.x, mouse.y - origin.y);
        if (hovered && ImGui::IsKeyPressed(UiKey_Escape, false))
        {
            CancelMeasureMode();
        }
        else if (hovered && pointing)
        {
            // The pick target follows a camera move from the next frame on: a click reads it
            // first, so that its point lands on what is under the cursor now, also when the
            // camera moved earlier in this frame.
            const bool click = ImGui::IsMouseClicked(ImGuiMouseButton_Left);
            if (click) viewport.ReadPickBuffer();
            glm::vec3 point;
            if (SnapMeasurePoint(viewport, cursor, point))
            {
                PlaceMeasurePoint(false, point);
                if (click)
                {
                    gMeasureClickFrame = ImGui::GetFrameCount();
                    PlaceMeasurePoint(true, point);
                }
            }
        }
        (void)pending;
    }
    // Stored measures are helpers like the markers: hidden with the virtual objects. The one
    // being placed is the tool in hand and still shows.
    const MeasureList& list = GetMeasureList();
    if (viewport.look.hideVirtualObjects)
        for (MeasureObject* m : list.items)
        {
            // A drag whose handle goes with them ends where it got to, as its one undo step,
            // so that it neither stays held nor moves the point without a record.
            if (!m || m->endPointDragMark == 0) continue;
            m->Point1.Commit();
            m->Point2.Commit();
            m->endPointDragMark = 0;
        }
    const std::vector<MeasureObject*> items =
        viewport.look.hideVirtualObjects ? std::vector<MeasureObject*>{} : list.items;
    for (int i = 0; i < static_cast<int>(items.size()); ++i)
    {
        items[static_cast<std::size_t>(i)]->DrawOverlay(viewport, draw, i);
        items[static_cast<std::size_t>(i)]->DrawLabel(viewport, draw);
    }
    if (MeasureObject* pending = PendingMeasure())
    {
        pending->DrawOverlay(viewport, draw, -1);
        if (pending->point1Placed && pending->point2Placed) pending->DrawLabel(viewport, draw);
    }
}

void RegisterViewportMeasures(Registrar& registrar)
{
    registrar.UndoHandlers(VXType_Measure, ObjectUndoHandlers{&RecreateMeasure, &RemoveMeasureByRecord});
}
