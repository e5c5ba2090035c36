#include "calibration/pose/PoseEditorView.h"

#include "calibration/pose/PoseOptitrackEditor.h"
#include "calibration/pose/PoseSetupEditing.h"
#include "calibration/tracker/TrackerPoints.h"
#include "core/object/UndoController.h"
#include "core/object/vocabulary/CalibrationLabelTables.h"
#include "core/util/ClusterLink.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineEntry.h"
#include "core/util/NodeTexture.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/util/StringHelpers.h"
#include "stage/StageCamera.h"
#include "stage/ViewportSettings.h"
#include "stage/VpCaptureDevice.h"
#include "stage/objects/PoseEstimationSetup.h"
#include "timeline/editor/TimelineManager.h"
#include "ui/Buttons.h"
#include "ui/KeyboardState.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"
#include "ui/VecConversions.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <cstdio>
#include <ctime>
#include <string>

namespace
{
constexpr int kKeyL = 'l';
constexpr int kKeyS = 's';
constexpr float kVirtualHitBox = 16.0f;

ImU32 Palette(int i) { return UiPalette.packed[static_cast<size_t>(i) % UiPalette.packed.size()]; }

// The owner silently back at a pose (its lens included), before a step records the change.
void RestoreOwnerPose(VpCaptureDevice& owner, const PoseOwnerPose& pose)
{
    owner.ApplyCalibratedPose(pose.position, pose.orientation, pose.vfov, pose.hshift, pose.vshift, false);
    owner.CameraChanged = true;
}

bool KeyPressed(int key, bool repeat = true) { return key >= 0 && ImGui::IsKeyPressed(key, repeat); }
int KeyOf(ImGuiKey key) { return ImGui::GetKeyIndex(key); }

bool AnyArrowHeld()
{
    const ImGuiIO& io = ImGui::GetIO();
    for (int k : {UiKey_Up, UiKey_Down, UiKey_Right, UiKey_Left})
        if (k < IM_ARRAYSIZE(io.KeysDown) && io.KeysDown[k]) return true;
    return false;
}

void Label(ImDrawList* dl, glm::vec2 at, const char* text, ImU32 box, ImU32 colour)
{
    const float s = UiScale;
    const glm::vec2 p = at + glm::vec2(12.0f, 8.0f) * s;
    const ImVec2 size = ImGui::CalcTextSize(text);
    const glm::vec2 pad(size.x * 0.25f / std::max(1.0f, size.x / size.y), size.y * 0.25f);
    dl->AddRectFilled(Im(p - pad), ImVec2(p.x + size.x + pad.x, p.y + size.y + pad.y), box);
    dl->AddText(Im(p), colour, text);
}

// The owner's capture around a selected point, enlarged beside it: 64 texels to each side in a
// 128 px square with a cross on the point.
void DrawMagnifier(ImDrawList* dl, glm::vec2 at, const NodeTexture& texture, glm::vec2 position)
{
    const glm::vec2 topLeft = at + glm::vec2(12.0f, 8.0f) * UiScale;
    const glm::vec2 bottomRight = topLeft + glm::vec2(128.0f);
    const glm::vec2 half(64.0f / float(std::max(texture.GetWidth(), 1)), 64.0f / float(std::max(texture.GetHeight(), 1)));
    // Texture rows run bottom up.
    const glm::vec2 centre(position.x, 1.0f - position.y);
    dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture.GetId())), Im(topLeft), Im(bottomRight),
                 ImVec2(centre.x - half.x, centre.y + half.y), ImVec2(centre.x + half.x, centre.y - half.y));
    dl->AddRect(Im(topLeft), Im(bottomRight), Palette(2));
    const glm::vec2 mid = (topLeft + bottomRight) * 0.5f;
    dl->AddLine(Im(mid - glm::vec2(32.0f, 0.0f)), Im(mid + glm::vec2(32.0f, 0.0f)), Palette(2), 1.0f);
    dl->AddLine(Im(mid - glm::vec2(0.0f, 32.0f)), Im(mid + glm::vec2(0.0f, 32.0f)), Palette(2), 1.0f);
}

glm::vec2 ProjectedPosition(const PoseProjectedPointData& p) { return {p.screen[0], p.screen[1]}; }

// The selection's point removed (Delete): the virtual point and the projected one of the kind
// shown.
void DeleteSelection(PoseEstimationSetup& setup, PoseSetupModel& m)
{
    if (m.SelectedVirtualIndex < 0 && m.SelectedProjectedIndex < 0) return;
    PoseSetupEdit edit(setup);
    const int v = m.SelectedVirtualIndex, p = m.SelectedProjectedIndex;
    if (p >= 0)
    {
        if (m.SelectionMode == 1)
            RemoveOptitrackPoint(m, p);
        else
            RemoveProjectedPoint(m, p);
    }
    if (v >= 0) RemoveVirtualPoint(m, v);
    m.SelectedVirtualIndex = m.SelectedProjectedIndex = -1;
    edit.SolveOnChange();
}

void AddPointAtMouse(PoseEstimationSetup& setup, PoseSetupModel& m, VpCaptureDevice& owner,
                     const PoseViewLayout& layout, glm::vec2 mouse)
{
    m.SelectedProjectedIndex = m.SelectedVirtualIndex = -1;
    const glm::vec2 vsize = layout.virtualMax - layout.virtualMin;
    // Only a place on one of the two pictures takes a point: the canvas around them is no part
    // of the owner's view or image, and a projected point there would lie off the image.
    const auto inside = [&mouse](glm::vec2 min, glm::vec2 max) {
        return mouse.x >= min.x && mouse.x <= max.x && mouse.y >= min.y && mouse.y <= max.y;
    };
    if (inside(layout.virtualMin, layout.virtualMax) && mouse.x < layout.projectedMin.x)
    {
        const glm::vec2 n = (mouse - layout.virtualMin) / glm::max(vsize, glm::vec2(1.0f));
        glm::vec3 world;
        glm::vec2 reprojected;
        if (PickOnScene(owner, n, world, reprojected))
        {
            PoseSetupEdit edit(setup);
            AddVirtualPoint(m, world, reprojected, PoseOwnerResolution(owner));
            edit.SolveOnChange();
        }
        m.SelectedVirtualIndex = static_cast<int>(m.VirtualPoints.size()) - 1;
    }
    else if (m.SelectionMode == 0 && inside(layout.projectedMin, layout.projectedMax))
    {
        {
            PoseSetupEdit edit(setup);
            AddProjectedPoint(m, m.MouseInProjected, PoseOwnerResolution(owner));
            edit.SolveOnChange();
        }
        m.SelectedProjectedIndex = static_cast<int>(m.ProjectedPoints.size()) - 1;
    }
    m.HelpersDirty = m.CalibrationViewDirty = true;
}

void RemoveLastPoint(PoseEstimationSetup& setup, PoseSetupModel& m, float midX, glm::vec2 mouse)
{
    PoseSetupEdit edit(setup);
    m.SelectedProjectedIndex = m.SelectedVirtualIndex = -1;
    if (mouse.x < midX && !m.VirtualPoints.empty())
    {
        RemoveVirtualPoint(m, static_cast<int>(m.VirtualPoints.size()) - 1);
        m.SelectedVirtualIndex = static_cast<int>(m.VirtualPoints.size()) - 1;
    }
    else if (!m.ProjectedPoints.empty())
    {
        RemoveProjectedPoint(m, static_cast<int>(m.ProjectedPoints.size()) - 1);
        m.SelectedProjectedIndex = static_cast<int>(m.ProjectedPoints.size()) - 1;
    }
    edit.SolveOnChange();
}

void DrawVirtualView(PoseEstimationSetup& setup, PoseSetupModel& m, VpCaptureDevice& owner, ImDrawList* dl,
                     glm::vec2 origin, glm::vec2 size)
{
    int removeIndex = -1;
    for (int i = 0; i < static_cast<int>(m.VirtualPoints.size()); ++i)
    {
        PoseVirtualPointData& v = m.VirtualPoints[i];
        const glm::vec2 p = origin + size * v.projection;
        // Following a tracker point only while the stored pair names one.
        const bool tracked = PairedTrackerPoint(v) != nullptr;
        const ImU32 colour = Palette(tracked ? 6 : 3);
        dl->AddCircle(Im(p), 4.0f, colour, 0, 2.0f);
        if (i == m.SelectedVirtualIndex) dl->AddCircle(Im(p), 8.0f, colour, 0, 2.0f);
        const bool inside = v.projection.x >= 0.0f && v.projection.x <= 1.0f && v.projection.y >= 0.0f &&
                            v.projection.y <= 1.0f;
        if (m.MarkerPopup && i == m.SelectedVirtualIndex && inside)
            if (const std::shared_ptr<NodeTexture> capture = owner.GetCaptureTexture())
                DrawMagnifier(dl, p, *capture, v.projection);
        if (m.MarkerLabels)
        {
            // A point that follows a tracker point is known by that point's name.
            std::string text = "[";
            text += tracked ? TrackerPointName(PairedTrackerPoint(v)) : v.name;
            text += ']';
            Label(dl, p, text.c_str(), Palette(24), Palette(2));
        }
        ImGui::PushID(i);
        ImGui::SetCursorScreenPos(Im(p - glm::vec2(kVirtualHitBox * 0.5f)));
        ImGui::InvisibleButton("point", ImVec2(kVirtualHitBox, kVirtualHitBox));
        if (ImGui::IsItemHovered())
        {
            dl->AddCircle(Im(p), 8.0f, Palette(3), 0, 2.0f);
            if (ImGui::IsMouseClicked(1) && !IsControlDown) removeIndex = i;
        }
        if (ImGui::IsItemActivated())
        {
            m.SelectedProjectedIndex = -1;
            m.SelectedVirtualIndex = i;
            if (!tracked)
            {
                m.EditStartValue = v.projection;
                m.EditStartWorld = v.World();
                m.PointMoved = false;
                m.GestureStartJson = BeginPoseSetupGesture(setup);
            }
        }
        if (ImGui::IsItemActive() && !tracked && ImGui::IsMouseDragging(0, 0.0f))
        {
            const glm::vec2 delta = Gl(ImGui::GetIO().MouseDelta);
            if (delta != glm::vec2(0.0f))
            {
                v.projection += delta / glm::max(size, glm::vec2(1.0f));
                m.PointMoved = true;
                setup.PointsRecord.NotifySecond();
            }
        }
        if (ImGui::IsItemDeactivated() && !tracked && m.PointMoved)
        {
            PoseSetupEdit edit(setup, m.GestureStartJson);
            glm::vec3 world;
            glm::vec2 reprojected;
            if (PickOnScene(owner, v.projection, world, reprojected))
            {
                for (int k = 0; k < 3; ++k) v.world[k] = PoseNumber(world[k]);
                v.projection = reprojected;
                m.OnPointsChanged();
                edit.SolveOnChange();
            }
            else
                v.projection = m.EditStartValue;
            m.PointMoved = false;
        }
        ImGui::PopID();
    }
    if (removeIndex >= 0)
    {
        PoseSetupEdit edit(setup);
        RemoveVirtualPoint(m, removeIndex);
        m.SelectedVirtualIndex = static_cast<int>(m.VirtualPoints.size()) - 1;
        edit.SolveOnChange();
    }
}

void DrawProjectedView(PoseEstimationSetup& setup, PoseSetupModel& m, VpCaptureDevice& owner, ImDrawList* dl,
                       glm::vec2 origin, glm::vec2 size)
{
    const float h = 3.0f * UiScale;
    if (m.SelectionMode == 1)
    {
        DrawOptitrackProjectedView(setup, m, owner, dl, origin, size);
        return;
    }
    int removeIndex = -1;
    for (int i = 0; i < static_cast<int>(m.ProjectedPoints.size()); ++i)
    {
        PoseProjectedPointData& q = m.ProjectedPoints[i];
        const glm::vec2 p = origin + size * ProjectedPosition(q);
        dl->AddCircle(Im(p), 4.0f, Palette(3), 0, 2.0f);
        if (i == m.SelectedProjectedIndex) dl->AddCircle(Im(p), 8.0f, Palette(3), 0, 2.0f);
        if (m.MarkerLabels)
        {
            char text[32];
            std::snprintf(text, sizeof text, "Point %d", i + 1);
            Label(dl, p, text, Palette(12), Palette(2));
        }
        ImGui::PushID(1000000 + i);
        ImGui::SetCursorScreenPos(Im(p - glm::vec2(2.0f * h)));
        ImGui::InvisibleButton("point", ImVec2(4.0f * h, 4.0f * h));
        if (ImGui::IsItemHovered())
        {
            dl->AddCircle(Im(p), 8.0f, Palette(3), 0, 2.0f);
            if (ImGui::IsMouseClicked(1) && !IsControlDown) removeIndex = i;
        }
        if (ImGui::IsItemActivated())
        {
            m.PointMoved = false;
            m.EditStartValue = ProjectedPosition(q);
            m.SelectedVirtualIndex = -1;
            m.SelectedProjectedIndex = i;
            m.GestureStartJson = BeginPoseSetupGesture(setup);
            m.OwnerStartPose = PoseOwnerPoseOf(owner);
        }
        if (ImGui::IsItemActive() && ImGui::IsMouseDragging(0, 0.0f))
        {
            const glm::vec2 delta = Gl(ImGui::GetIO().MouseDelta);
            if (delta != glm::vec2(0.0f))
            {
                const glm::vec2 moved = ProjectedPosition(q) + delta / glm::max(size, glm::vec2(1.0f));
                q.screen[0] = PoseNumber(moved.x);
                q.screen[1] = PoseNumber(moved.y);
                m.PointMoved = true;
                m.CalibrationViewDirty = true;
                // While dragging the owner follows without undo records; the release records.
                if (m.CalOnChange) CalibratePoseSetup(setup, false);
                setup.PointsRecord.NotifySecond();
            }
        }
        if (ImGui::IsItemDeactivated() && m.PointMoved)
        {
            // The quiet solves of the drag moved the owner silently: the step starts from
            // where it was before the drag.
            if (m.CalOnChange) RestoreOwnerPose(owner, m.OwnerStartPose);
            PoseSetupEdit edit(setup, m.GestureStartJson);
            m.OnPointsChanged();
            edit.SolveOnChange();
            m.PointMoved = false;
        }
        ImGui::PopID();
    }
    if (removeIndex >= 0)
    {
        PoseSetupEdit edit(setup);
        RemoveProjectedPoint(m, removeIndex);
        m.SelectedProjectedIndex = static_cast<int>(m.ProjectedPoints.size()) - 1;
        edit.SolveOnChange();
    }
}

void DrawPairLines(PoseSetupModel& m, ImDrawList* dl, const PoseViewLayout& layout)
{
    const glm::vec2 vs = layout.virtualMax - layout.virtualMin, ps = layout.projectedMax - layout.projectedMin;
    dl->PushClipRect(Im(layout.virtualMin), Im(layout.projectedMax), true);
    auto line = [&](int virtualIndex, glm::vec2 at) {
        if (virtualIndex < 0) return;
        const glm::vec2 a = layout.virtualMin + vs * m.VirtualPoints[virtualIndex].projection;
        const glm::vec2 b = layout.projectedMin + ps * at;
        dl->AddLine(Im(a), Im(b), Palette(3), 1.0f);
        dl->AddCircleFilled(Im(a), 4.0f, Palette(3));
        dl->AddCircleFilled(Im(b), 4.0f, Palette(3));
    };
    if (m.SelectionMode == 1)
    {
        // To the marker moved by its offset, where the solve takes it.
        const glm::vec2 resolution(glm::max(layout.resolution, glm::ivec2(1)));
        for (const auto& o : m.OptitrackPoints)
            if (o.marker != glm::vec2(-1.0f))
                line(m.FindVirtualPoint(o.virtualPointId),
                     o.marker + glm::vec2(static_cast<float>(o.offset[0]), static_cast<float>(o.offset[1])) / resolution);
    }
    else
        for (const auto& q : m.ProjectedPoints) line(m.FindVirtualPoint(q.virtualPointId), ProjectedPosition(q));
    dl->PopClipRect();
}

// The nudge's end records it, from where the gesture began. An edit made while the arrows are
// still held (Delete, a point added or taken away) ends it first, so that the nudge and the
// edit are two steps one after the other rather than two steps over the same change.
void EndNudge(PoseEstimationSetup& setup, PoseSetupModel& m, VpCaptureDevice& owner)
{
    if (!m.Nudging) return;
    {
        if (m.CalOnChange) RestoreOwnerPose(owner, m.OwnerStartPose);
        PoseSetupEdit edit(setup, m.GestureStartJson);
        if (m.SelectedVirtualIndex >= 0 && m.SelectedVirtualIndex < static_cast<int>(m.VirtualPoints.size()))
        {
            auto& v = m.VirtualPoints[m.SelectedVirtualIndex];
            glm::vec3 world;
            glm::vec2 reprojected;
            if (PickOnScene(owner, v.projection, world, reprojected))
            {
                for (int k = 0; k < 3; ++k) v.world[k] = PoseNumber(world[k]);
                v.projection = reprojected;
            }
            else
                v.projection = m.EditStartValue;
        }
        m.OnPointsChanged();
        edit.SolveOnChange();
    }
    m.Nudging = false;
}

// Arrow keys move the selection one pixel (ten with Shift); the release records the nudge.
void HandleNudge(PoseEstimationSetup& setup, PoseSetupModel& m, VpCaptureDevice& owner, glm::ivec2 resolution)
{
    ImVec2 nudge;
    const bool any = GetArrowKeyNudge(nudge);
    const bool selected = m.SelectedVirtualIndex >= 0 || m.SelectedProjectedIndex >= 0;
    // With nothing to nudge the arrows move the pointer itself, for placing a click pixel by pixel.
    if (any && !selected && !m.Nudging) MoveMouseCursorBy(nudge);
    if (any && selected)
    {
        if (!m.Nudging)
        {
            m.Nudging = true;
            m.GestureStartJson = BeginPoseSetupGesture(setup);
            m.OwnerStartPose = PoseOwnerPoseOf(owner);
            if (m.SelectedVirtualIndex >= 0 && m.SelectedVirtualIndex < static_cast<int>(m.VirtualPoints.size()))
            {
                m.EditStartValue = m.VirtualPoints[m.SelectedVirtualIndex].projection;
                m.EditStartWorld = m.VirtualPoints[m.SelectedVirtualIndex].World();
            }
        }
        const glm::vec2 step = Gl(nudge) / glm::vec2(glm::max(resolution, glm::ivec2(1)));
        if (m.SelectedVirtualIndex >= 0 && m.SelectedVirtualIndex < static_cast<int>(m.VirtualPoints.size()))
            m.VirtualPoints[m.SelectedVirtualIndex].projection += step;
        if (m.SelectionMode == 1)
        {
            if (m.SelectedProjectedIndex >= 0 && m.SelectedProjectedIndex < static_cast<int>(m.OptitrackPoints.size()))
            {
                auto& o = m.OptitrackPoints[m.SelectedProjectedIndex];
                o.offset[0] += static_cast<int32_t>(nudge.x);
                o.offset[1] += static_cast<int32_t>(nudge.y);
            }
        }
        else if (m.SelectedProjectedIndex >= 0 && m.SelectedProjectedIndex < static_cast<int>(m.ProjectedPoints.size()))
        {
            auto& q = m.ProjectedPoints[m.SelectedProjectedIndex];
            const glm::vec2 moved = ProjectedPosition(q) + step;
            q.screen[0] = PoseNumber(moved.x);
            q.screen[1] = PoseNumber(moved.y);
            if (m.CalOnChange) CalibratePoseSetup(setup, false);
        }
        m.HelpersDirty = m.CalibrationViewDirty = true;
        setup.RequestRedraw();
        setup.PointsRecord.NotifySecond();
        return;
    }
    if (!m.Nudging || AnyArrowHeld()) return;
    EndNudge(setup, m, owner);
}
// The owner's world pose moved without undo records while a gesture lasts.
void MoveOwner(VpCaptureDevice& owner, const glm::vec3& eye, const glm::quat& orientation)
{
    const PoseOwnerPose pose = PoseOwnerPoseOf(owner);
    owner.ApplyCalibratedPose(eye, orientation, pose.vfov, pose.hshift, pose.vshift, false);
    owner.CameraChanged = true;
}

// The gesture's end: the owner's pose recorded from where it was before the gesture.
void CommitOwnerMove(PoseEstimationSetup& setup, PoseSetupModel& m, VpCaptureDevice& owner)
{
    const PoseOwnerPose pose = PoseOwnerPoseOf(owner);
    MoveOwner(owner, m.NavigationStartPose.position, m.NavigationStartPose.orientation);
    ScopedUndoStep step("");
    owner.ApplyCalibratedPose(pose.position, pose.orientation, pose.vfov, pose.hshift, pose.vshift, true);
    owner.CameraChanged = true;
    setup.RequestRedraw();
}

// Ctrl with the wheel moves the owner along its view, with a right drag it orbits a point five
// units ahead, with a middle drag it pans.
void HandleOwnerNavigation(PoseEstimationSetup& setup, PoseSetupModel& m, VpCaptureDevice& owner, glm::vec2 half)
{
    const ImGuiIO& io = ImGui::GetIO();
    const PoseOwnerPose pose = PoseOwnerPoseOf(owner);
    const glm::vec3 forward = pose.orientation * glm::vec3(0.0f, 0.0f, -1.0f);
    const glm::vec3 right = pose.orientation * glm::vec3(1.0f, 0.0f, 0.0f);
    const glm::vec3 up = pose.orientation * glm::vec3(0.0f, 1.0f, 0.0f);
    half = glm::max(half, glm::vec2(1.0f));
    if (!m.WheelMoving && !m.Orbiting && !m.Panning) m.NavigationStartPose = pose;
    if (IsControlDown && io.MouseWheel != 0.0f)
    {
        MoveOwner(owner, pose.position + forward * io.MouseWheel, pose.orientation);
        m.WheelMoving = true;
    }
    else if (m.WheelMoving)
    {
        CommitOwnerMove(setup, m, owner);
        m.WheelMoving = false;
    }
    const glm::vec2 delta = Gl(io.MouseDelta);
    if (IsControlDown && ImGui::IsMouseDragging(1))
    {
        if (delta != glm::vec2(0.0f))
        {
            const glm::vec3 worldUp(0.0f, 1.0f, 0.0f);
            const glm::vec3 pivot = pose.position + 5.0f * forward;
            const glm::quat yaw = glm::angleAxis(-delta.x / half.x, worldUp);
            const glm::quat pitch = glm::angleAxis(delta.y / half.y, right);
            const glm::vec3 eye = pivot + (yaw * pitch) * (pose.position - pivot);
            const glm::vec3 look = glm::normalize(pivot - eye);
            if (std::fabs(glm::dot(look, worldUp)) < 0.999f)
                MoveOwner(owner, eye, glm::quatLookAt(look, worldUp));
        }
        m.Orbiting = true;
    }
    else if (m.Orbiting)
    {
        CommitOwnerMove(setup, m, owner);
        m.Orbiting = false;
    }
    if (IsControlDown && ImGui::IsMouseDragging(2))
    {
        if (delta != glm::vec2(0.0f))
        {
            const float s = 4.0f * std::tan(pose.vfov * 0.017453292f * 0.5f);
            const float aspect = owner.GetAspectRatio();
            // The eye moves as the orbit moves it: left for a drag to the right, and down its up
            // axis for a drag down the screen (y grows downwards).
            MoveOwner(owner, pose.position - (delta.x / half.x) * aspect * s * right - (delta.y / half.y) * s * up,
                      pose.orientation);
        }
        m.Panning = true;
    }
    else if (m.Panning)
    {
        CommitOwnerMove(setup, m, owner);
        m.Panning = false;
    }
}
} // namespace

void PublishPoseCursor(PoseEstimationSetup& setup, glm::vec2 position)
{
    if (setup.CursorPosition.current == position) return;
    if (GetClusterLink().IsEnabled())
    {
        const std::vector<MachineEntry*>& machines = MachineEntryList();
        const MachineEntry* local = machines.empty() ? nullptr : machines.front();
        if (local && local->NodeRole() == MachineRole_Primary)
        {
            // The Primary's mouse is what every machine's picture shows.
            setup.CursorPosition.SetSilently(position);
            setup.CursorPosition.NotifySecond();
            setup.RequestRedraw();
            return;
        }
        // A follower's link to its Primary is its own entry's (the Primary connects to it); the
        // entry it keeps of the Primary holds no link of its own.
        if (local && local->DataConnectionState() == kDataConnectionConnected)
            for (size_t i = 1; i < machines.size(); ++i)
                if (machines[i] && machines[i]->NodeRole() == MachineRole_Primary)
                    return; // the Primary's value arrives
    }
    setup.CursorPosition.SetSilently(position);
    setup.RequestRedraw();
}

const char* PoseStatusText(int status, float error, char* buffer, int size, int& colour)
{
    colour = 2;
    switch (status)
    {
    case PoseSolveStatus_Solved:
        std::snprintf(buffer, static_cast<size_t>(size), "Last reprojection error: %.3f px", error);
        colour = error > 1.0f ? 13 : 2;
        return buffer;
    case PoseSolveStatus_NoPose: colour = 14; return "Empty rotation matrix";
    case PoseSolveStatus_EmptyTranslation: colour = 14; return "Empty translate matrix";
    case PoseSolveStatus_FovOutOfRange: colour = 13; return "Fov out of range";
    case PoseSolveStatus_TooFewPoints: colour = 13; return "Insufficient number of points (<6)";
    case PoseSolveStatus_NotSolved: colour = 6; return "Click calibrate.";
    default: return "";
    }
}

void DrawPoseEditorView(PoseEstimationSetup& setup, VpCaptureDevice& owner, const PoseViewLayout& layout, bool hovered)
{
    PoseSetupModel* model = PoseModelOf(setup);
    if (!model) return;
    PoseSetupModel& m = *model;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float s = UiScale;
    const float mid = layout.projectedMin.x;
    const ImVec2 cursorBefore = ImGui::GetCursorScreenPos();

    // The names of the two halves, either side of the middle.
    const float virtualWidth = ImGui::CalcTextSize("Virtual").x;
    const float projectedWidth = ImGui::CalcTextSize("Projected").x;
    dl->AddText(ImVec2(mid - 1.5f * virtualWidth, layout.textAt.y), Palette(41), "Virtual");
    dl->AddText(ImVec2(mid + 0.5f * projectedWidth, layout.textAt.y), Palette(41), "Projected");

    // Counts, the status of the last solve and, for a projector, its lens.
    char counts[96];
    std::snprintf(counts, sizeof counts, "Virtual points: %d\nProjected points: %d", m.GetVirtualPointCount(),
                  m.GetProjectedPointCount());
    glm::vec2 at = layout.textAt;
    dl->AddText(Im(at), Palette(2), counts);
    at.y += ImGui::CalcTextSize(counts).y + 8.0f * s;
    char buffer[96];
    int colour = 2;
    const char* status = PoseStatusText(m.SolveStatus, m.ResultError, buffer, sizeof buffer, colour);
    dl->AddText(Im(at), Palette(colour), status);
    at.y += ImGui::CalcTextSize(status).y + 8.0f * s;
    if (owner.Type == ViewportActorType_Projector)
    {
        char lens[192];
        std::snprintf(lens, sizeof lens,
                      "HFOV: %.3f\nVFOV: %.2f\nThrow ratio: %.2f\nVertical shif: %.2f\nHorizontal shift: %.3f",
                      owner.HFov.current, owner.VFov.current, owner.ThrowRatio.current, owner.VShift.current,
                      owner.HShift.current);
        dl->AddText(Im(at), Palette(2), lens);
    }

    const glm::vec2 vsize = layout.virtualMax - layout.virtualMin;
    const glm::vec2 psize = layout.projectedMax - layout.projectedMin;
    m.ViewVirtualMin = layout.virtualMin;
    m.ViewVirtualMax = layout.virtualMax;
    m.ViewProjectedMin = layout.projectedMin;
    m.ViewProjectedMax = layout.projectedMax;
    DrawVirtualView(setup, m, owner, dl, layout.virtualMin, vsize);
    DrawProjectedView(setup, m, owner, dl, layout.projectedMin, psize);
    DrawPairLines(m, dl, layout);

    // A menu open over the view is not the view, though Dear ImGui counts it among the window's
    // children: over it the view keeps the place of the right click and takes no keys.
    if (hovered)
        if (const ImGuiWindow* over = GImGui->HoveredWindow; over && (over->Flags & ImGuiWindowFlags_Popup))
            hovered = false;
    if (hovered)
    {
        const ImGuiIO& io = ImGui::GetIO();
        const glm::vec2 mouse = Gl(io.MousePos);
        const ImVec2 wmin = ImGui::GetWindowPos(), wsize = ImGui::GetWindowSize();
        dl->AddLine(ImVec2(mouse.x, wmin.y), ImVec2(mouse.x, wmin.y + wsize.y), Palette(42), 1.0f);
        dl->AddLine(ImVec2(wmin.x, mouse.y), ImVec2(wmin.x + wsize.x, mouse.y), Palette(42), 1.0f);
        // The ring pulses with the timelines' blink, so the mouse is found on a busy picture.
        dl->AddCircle(Im(mouse), 4.0f + 4.0f * BlinkValue(), Palette(42), 0, 1.0f);
        m.MouseInProjected = (mouse - layout.projectedMin) / glm::max(psize, glm::vec2(1.0f));
        // The calibration picture's crosshair follows the mouse over the projected half.
        if (m.SelectionMode == 0 && owner.Type == ViewportActorType_Projector)
            PublishPoseCursor(setup, m.MouseInProjected);
        if (!ImGui::IsAnyItemHovered() && !IsControlDown)
        {
            if (ImGui::IsMouseClicked(0))
            {
                EndNudge(setup, m, owner);
                AddPointAtMouse(setup, m, owner, layout, mouse);
            }
            if (ImGui::IsMouseClicked(1)) ImGui::OpenPopup("okul_camera_menu_item");
        }
        if (!ImGui::IsAnyItemActive())
        {
            if (KeyPressed(kKeyL)) m.MarkerLabels = !m.MarkerLabels;
            if (KeyPressed(KeyOf(ImGuiKey_Backspace)))
            {
                EndNudge(setup, m, owner);
                RemoveLastPoint(setup, m, mid, mouse);
            }
            if (KeyPressed(KeyOf(ImGuiKey_Enter), false))
            {
                EndNudge(setup, m, owner);
                AddPointAtMouse(setup, m, owner, layout, mouse);
            }
            if (KeyPressed(KeyOf(ImGuiKey_Delete)))
            {
                EndNudge(setup, m, owner);
                DeleteSelection(setup, m);
            }
            if (KeyPressed(kKeyS, false) && !IsControlDown) SetVertexSnap(!GetVertexSnap());
            if (KeyPressed(KeyOf(ImGuiKey_Escape), false))
            {
                m.SelectedVirtualIndex = m.SelectedProjectedIndex = -1;
                m.CalibrationViewDirty = true;
                setup.RequestRedraw();
            }
            HandleNudge(setup, m, owner, layout.resolution);
            HandleOwnerNavigation(setup, m, owner, vsize);
        }
    }
    if (ImGui::BeginPopup("okul_camera_menu_item"))
    {
        if (ImGui::MenuItem("Add point here"))
        {
            // Where the right click was: the menu itself opens beside it, or above it near the
            // screen's foot. The right half keeps that place as the last one seen there.
            const glm::vec2 clicked = Gl(GImGui->BeginPopupStack.back().OpenMousePos);
            const glm::vec2 where = clicked.x < mid ? clicked : layout.projectedMin + m.MouseInProjected * psize;
            AddPointAtMouse(setup, m, owner, layout, where);
        }
        if (layout.refreshDeviceTexture && ImGui::MenuItem("Refresh device texture")) layout.refreshDeviceTexture();
        if (KeyPressed(KeyOf(ImGuiKey_Escape), false)) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    ImGui::SetCursorScreenPos(cursorBefore);
}

// ---- inspector ----------------------------------------------------------------------------------

namespace
{
// A virtual point as the pair lists name it: its name, and its tracker point's after it when it
// follows one.
std::string VirtualLabel(const PoseSetupModel& m, int index, bool namesTracker = true)
{
    if (index < 0 || index >= static_cast<int>(m.VirtualPoints.size())) return "None";
    const PoseVirtualPointData& v = m.VirtualPoints[static_cast<size_t>(index)];
    VXObject* tracker = namesTracker ? PairedTrackerPoint(v) : nullptr;
    return tracker ? v.name + " (" + TrackerPointName(tracker) + ")" : v.name;
}

// The name typed into a virtual point's field becomes its name, as one undo step when it
// differs; the field is done with.
void CommitVirtualPointName(PoseEstimationSetup& setup, PoseSetupModel& m)
{
    const int index = m.FindVirtualPoint(m.NameEditPoint);
    const std::string typed = m.NameEditText;
    m.NameEditPoint = -1;
    m.NameEditText.clear();
    if (index < 0 || m.VirtualPoints[static_cast<size_t>(index)].name == typed) return;
    PoseSetupEdit edit(setup);
    m.VirtualPoints[static_cast<size_t>(index)].name = typed;
}

void DrawVirtualSection(PoseEstimationSetup& setup, PoseSetupModel& m, VpCaptureDevice& owner)
{
    if (!ImGui::CollapsingHeader("Virtual points", ImGuiTreeNodeFlags_DefaultOpen)) return;
    bool helpers = m.Helpers;
    if (ImGui::Checkbox("Draw helper spheres##projector3dcal", &helpers))
    {
        PoseSetupEdit edit(setup);
        m.Helpers = helpers;
        m.HelpersDirty = true;
    }
    DelayedTooltip("Helper spheres", "See where selected points are in virtual space.", false);
    if (m.Helpers)
    {
        ImGui::Indent();
        // The viewport's own radius preference: every stage object's spheres follow it.
        DrawHelperSphereRadiusSetting();
        m.HelperRadiusFieldMin = Gl(ImGui::GetItemRectMin());
        m.HelperRadiusFieldMax = Gl(ImGui::GetItemRectMax());
        bool labels = m.HelperLabels;
        if (ImGui::Checkbox("... with labels##projector3dcal", &labels))
        {
            PoseSetupEdit edit(setup);
            m.HelperLabels = labels;
        }
        ImGui::Unindent();
    }
    bool visible = m.FilterVisiblePoints;
    if (ImGui::Checkbox("Grab only visible points##grab", &visible))
    {
        PoseSetupEdit edit(setup);
        m.FilterVisiblePoints = visible;
    }
    DelayedTooltip(nullptr, "Render depth buffer to filter visible points", false);
    int removeIndex = -1;
    const float s = UiScale;
    // The pair's combo keeps room for its header and a name beside the fixed columns: in the
    // editor's narrow panel the position fields give up what the combo would otherwise lack.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float pairRoom = ImGui::CalcTextSize("ZovAdaru pair").x + ImGui::GetFrameHeight();
    const float fixedRoom = ImGui::GetContentRegionAvail().x - 96.0f - ImGui::GetFrameHeight() -
                            8.0f * style.CellPadding.x - 5.0f - pairRoom;
    const float posWidth = std::clamp(fixedRoom, 96.0f * s, 192.0f * s);
    if (ImGui::BeginTable("##worldPointsEdit", 4,
                          ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_Borders))
    {
        ImGui::TableSetupColumn(" Name", ImGuiTableColumnFlags_WidthFixed, 96.0f);
        ImGui::TableSetupColumn("ZovAdaru pair", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("Pos", ImGuiTableColumnFlags_WidthFixed, posWidth);
        ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, ImGui::GetFrameHeight());
        ImGui::TableHeadersRow();
        for (int i = 0; i < static_cast<int>(m.VirtualPoints.size()); ++i)
        {
            PoseVirtualPointData& v = m.VirtualPoints[i];
            ImGui::PushID(i);
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            // The field's own text while it is edited; the name is set when it is left. A click
            // into another row's field above leaves this one only after that one has begun, so
            // a name still pending is set first.
            const int64_t pointRef = v.id ? static_cast<int64_t>(v.id) : -2 - static_cast<int64_t>(i);
            const bool typing = m.NameEditPoint == pointRef;
            char shown[32];
            CopyTextToBuffer(shown, sizeof shown, typing ? m.NameEditText : v.name);
            ImGui::SetNextItemWidth(-1.0f);
            if (ImGui::InputText("##name", shown, sizeof shown) && typing) m.NameEditText = shown;
            if (ImGui::IsItemActivated())
            {
                CommitVirtualPointName(setup, m);
                m.NameEditPoint = pointRef;
                m.NameEditText = shown;
            }
            if (ImGui::IsItemDeactivated() && m.NameEditPoint == pointRef) CommitVirtualPointName(setup, m);
            ImGui::TableNextColumn();
            {
                // The tracker points of the observed objects; a choice moves the point onto its pair.
                VXObject* paired = PairedTrackerPoint(v);
                const std::string preview = paired ? TrackerPointName(paired) : std::string("None");
                ImGui::SetNextItemWidth(-1.0f);
                if (BeginNameCombo("##calpoint", preview))
                {
                    if (ImGui::Selectable("None", paired == nullptr) && v.zovAdaruId >= 0)
                    {
                        PoseSetupEdit edit(setup);
                        v.zovAdaruId = -1;
                    }
                    // Points are named by the user; each row is its point's own, whatever its name holds.
                    const std::vector<VXObject*> candidates = ObservedTrackerPoints(owner);
                    for (std::size_t k = 0; k < candidates.size(); ++k)
                    {
                        VXObject* candidate = candidates[k];
                        if (NameSelectable(TrackerPointName(candidate), static_cast<int>(k), candidate == paired) &&
                            candidate != paired)
                        {
                            PoseSetupEdit edit(setup);
                            v.zovAdaruId = candidate->VXId();
                            UpdateVirtualPointFromTracker(v, owner);
                            m.OnPointsChanged();
                            m.HelpersDirty = true;
                            edit.SolveOnChange();
                        }
                    }
                    ImGui::EndCombo();
                }
            }
            ImGui::TableNextColumn();
            float world[3] = {v.world[0], v.world[1], v.world[2]};
            ImGui::SetNextItemWidth(-1.0f);
            ImGui::BeginDisabled(PairedTrackerPoint(v) != nullptr);
            const bool changed = ImGui::DragFloat3("##pos", world, 1.0f, 0.0f, 0.0f, "%.3f");
            const uint32_t posField = ImGui::GetItemID();
            if (ImGui::IsItemActivated())
            {
                m.EditStartWorld = v.World();
                // The point's projection follows its new place once the edit ends.
                BeginPoseFieldEdit(setup, posField, [&setup, pointRef](PoseSetupEdit& edit) {
                    PoseSetupModel* model = PoseModelOf(setup);
                    VpCaptureDevice* current = PoseOwnerOf(setup);
                    const int index = model ? model->FindVirtualPoint(pointRef) : -1;
                    if (index < 0 || !current) return;
                    PoseVirtualPointData& moved = model->VirtualPoints[static_cast<size_t>(index)];
                    ProjectToOwnerView(*current, moved.World(), moved.projection);
                    model->OnPointsChanged();
                    edit.SolveOnChange();
                });
            }
            if (changed)
            {
                for (int k = 0; k < 3; ++k) v.world[k] = PoseNumber(world[k]);
                NotePoseFieldChange(setup);
            }
            if (ImGui::IsItemDeactivated()) EndPoseFieldEdit(setup, posField);
            ImGui::EndDisabled();
            ImGui::TableNextColumn();
            if (DeleteIconButton(ImVec2(ImGui::GetFrameHeight(), ImGui::GetFrameHeight()), Palette(2))) removeIndex = i;
            // A remove cell explains itself with the delete icon's own tooltip, as every delete icon does.
            IconTooltip(15);
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    if (removeIndex >= 0)
    {
        PoseSetupEdit edit(setup);
        RemoveVirtualPoint(m, removeIndex);
        edit.SolveOnChange();
    }
    if (m.VirtualPoints.empty()) ImGui::TextDisabled("Click on Grab ZovAdaru points...");
    const bool updateTrackers = ImGui::Button("Update ZovAdaru points", ImVec2(-1.0f, 0.0f));
    m.UpdateTrackerButtonMin = Gl(ImGui::GetItemRectMin());
    m.UpdateTrackerButtonMax = Gl(ImGui::GetItemRectMax());
    if (updateTrackers)
    {
        if (m.VirtualPoints.empty())
        {
            LogMessage("Okul", LogLevel_Warning, "No virtual points to update.");
        }
        else
        {
            PoseSetupEdit edit(setup);
            if (UpdateTrackerPairs(m, owner) > 0)
            {
                m.HelpersDirty = true;
                edit.SolveOnChange();
            }
        }
    }
    const bool grabTrackers = ImGui::Button("Grab ZovAdaru points", ImVec2(-1.0f, 0.0f));
    m.GrabTrackerButtonMin = Gl(ImGui::GetItemRectMin());
    m.GrabTrackerButtonMax = Gl(ImGui::GetItemRectMax());
    if (grabTrackers)
    {
        PoseSetupEdit edit(setup);
        if (GrabTrackerPoints(m, owner, m.FilterVisiblePoints) > 0) m.HelpersDirty = true;
    }
}

void DrawProjectedSection(PoseEstimationSetup& setup, PoseSetupModel& m, VpCaptureDevice& owner)
{
    if (!ImGui::CollapsingHeader("Projected points", ImGuiTreeNodeFlags_DefaultOpen)) return;
    if (owner.Type != ViewportActorType_Projector)
    {
        static const auto modes = LabelTexts(PoseEstimationProjectedModeLabels);
        int mode = std::clamp(m.SelectionMode, 0, static_cast<int>(modes.size()) - 1);
        if (ImGui::Combo("Source##pts_projected", &mode, modes.data(), static_cast<int>(modes.size())) &&
            mode != m.SelectionMode)
        {
            PoseSetupEdit edit(setup);
            m.SelectionMode = mode;
            m.OnPointsChanged();
        }
    }
    if (m.SelectionMode == 1)
    {
        DrawOptitrackInspectorSection(setup, m);
        owner.DrawCalibrationOutputSection();
        return;
    }
    const char* assign[] = {"Don't auto assign", "Assign by order", "Assign by proximity"};
    int type = std::clamp(m.AutoAssignType, 0, 2);
    if (ImGui::Combo("Auto assign", &type, assign, 3) && type != m.AutoAssignType)
    {
        PoseSetupEdit edit(setup);
        m.AutoAssignType = type;
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Automatically assign virtual pair point to projected point.");
    const float s = UiScale;
    int removeIndex = -1;
    if (ImGui::BeginTable("##projectedPointsEdit", 4,
                          ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_Borders))
    {
        ImGui::TableSetupColumn(" Name", ImGuiTableColumnFlags_WidthFixed, 96.0f * s);
        ImGui::TableSetupColumn("Virtual pair", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("Pos", ImGuiTableColumnFlags_WidthFixed, 128.0f * s);
        ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, ImGui::GetFrameHeight());
        ImGui::TableHeadersRow();
        for (int i = 0; i < static_cast<int>(m.ProjectedPoints.size()); ++i)
        {
            PoseProjectedPointData& q = m.ProjectedPoints[i];
            const int pair = m.FindVirtualPoint(q.virtualPointId);
            ImGui::PushID(i);
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            char label[32];
            std::snprintf(label, sizeof label, "Point %d", i + 1);
            if (pair < 0) ImGui::PushStyleColor(ImGuiCol_Text, UiPalette.floats[13]);
            if (ImGui::Button(label, ImVec2(-1.0f, 0.0f)))
            {
                m.SelectedProjectedIndex = i;
                m.SelectedVirtualIndex = -1;
                m.CalibrationViewDirty = true;
                setup.RequestRedraw();
            }
            if (pair < 0)
            {
                ImGui::PopStyleColor();
                if (ImGui::IsItemHovered()) ImGui::SetTooltip("Unpaired point");
            }
            ImGui::TableNextColumn();
            ImGui::SetNextItemWidth(-1.0f);
            PickVirtualPointPair(setup, m, pair, q.virtualPointId, true);
            ImGui::TableNextColumn();
            float pos[2] = {q.screen[0], q.screen[1]};
            ImGui::SetNextItemWidth(-1.0f);
            const bool changed = ImGui::DragFloat2("##pos", pos, 0.01f, 0.0f, 0.0f, "%.3f");
            const uint32_t posField = ImGui::GetItemID();
            if (ImGui::IsItemActivated())
            {
                m.EditStartValue = ProjectedPosition(q);
                BeginPoseFieldEdit(setup, posField, [&setup](PoseSetupEdit& edit) {
                    if (PoseSetupModel* model = PoseModelOf(setup)) model->OnPointsChanged();
                    edit.SolveOnChange();
                });
            }
            if (changed)
            {
                q.screen[0] = PoseNumber(pos[0]);
                q.screen[1] = PoseNumber(pos[1]);
                m.CalibrationViewDirty = true;
                setup.RequestRedraw();
                NotePoseFieldChange(setup);
            }
            if (ImGui::IsItemDeactivated()) EndPoseFieldEdit(setup, posField);
            ImGui::TableNextColumn();
            if (DeleteIconButton(ImVec2(ImGui::GetFrameHeight(), ImGui::GetFrameHeight()), Palette(2))) removeIndex = i;
            IconTooltip(15);
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    if (removeIndex >= 0)
    {
        PoseSetupEdit edit(setup);
        RemoveProjectedPoint(m, removeIndex);
        edit.SolveOnChange();
    }
    if (m.ProjectedPoints.empty())
        ImGui::TextDisabled("Click on the Projected part to create some Projected points...");
    owner.DrawCalibrationOutputSection();
}

void DrawCalibrateSection(PoseEstimationSetup& setup, PoseSetupModel& m, VpCaptureDevice& owner)
{
    if (!ImGui::CollapsingHeader("Calibrate##projector3dcal", ImGuiTreeNodeFlags_DefaultOpen)) return;
    static const auto algorithms = LabelTexts(ThreeDCalAlgorithmLabels);
    int algorithm = std::clamp(m.ResolveAlgorithm, 0, static_cast<int>(algorithms.size()) - 1);
    if (ImGui::Combo("Algorithm", &algorithm, algorithms.data(), static_cast<int>(algorithms.size())) &&
        algorithm != m.ResolveAlgorithm)
    {
        PoseSetupEdit edit(setup);
        m.ResolveAlgorithm = algorithm;
        edit.SolveOnChange();
    }
    auto checkbox = [](const char* label, VXProperty<bool>& property) {
        bool value = property.current;
        if (ImGui::Checkbox(label, &value))
        {
            ScopedUndoStep step("");
            property.Set(value, PropFlag_Edit);
        }
    };
    checkbox("Lock principal point / lens shift", owner.LockPP);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Principal point\nThe center point on the image sensor where the lens axis meets the sensor.");
    if (m.ResolveAlgorithm == 0 || m.ResolveAlgorithm == 1)
    {
        checkbox("Lock focal point / throw ratio", owner.LockFL);
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("Focal length\nThe distance that defines how much of the scene is captured by the lens, "
                              "affecting magnification.");
        if (!owner.LockFL.current)
        {
            // The bound follows the field while it is edited; leaving it makes the one step from
            // the bound it had before.
            glm::vec2 range = owner.VRange.current;
            if (ImGui::DragFloat2("Valid HFOV [deg]##projector3dcal", &range.x, 0.1f, 0.0f, 180.0f, "%.1f"))
                owner.VRange.Store(range);
            if (ImGui::IsItemDeactivatedAfterEdit())
            {
                ScopedUndoStep step("");
                owner.VRange.Commit(PropFlag_Edit);
            }
            if (ImGui::IsItemHovered())
                ImGui::SetTooltip("Valid Field of View\nDesired FieldOfView range. If outside, transformation is skipped.");
        }
    }
    bool onChange = m.CalOnChange;
    if (ImGui::Checkbox("Calibrate on change##projector3dcal", &onChange))
    {
        PoseSetupEdit edit(setup);
        m.CalOnChange = onChange;
    }
    DrawVertexSnapOption();
    ImGui::Separator();
    checkbox("Adjust projected points##preferences", owner.FixProjectionPts);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Adjust projected points\nAllow algorithm to adjusts projected points (lowering reprojection "
                          "error).");
    if (owner.FixProjectionPts.current)
    {
        if (owner.ReprojectionDelta.current < 0) owner.ReprojectionDelta.SetSilently(0);
        // Each key changes the value the solve reads; leaving the field makes the one step.
        int delta = owner.ReprojectionDelta.current;
        if (ImGui::InputInt("Max delta [px]", &delta)) owner.ReprojectionDelta.Store(std::clamp(delta, 0, 512));
        if (ImGui::IsItemDeactivatedAfterEdit())
        {
            ScopedUndoStep step("");
            owner.ReprojectionDelta.Commit(PropFlag_Edit);
        }
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Max delta\nRange for applying a fix [0, value).");
    }
    const bool enough = m.GetVirtualPointCount() >= kMinPosePairs && m.GetProjectedPointCount() >= kMinPosePairs;
    ImGui::BeginDisabled(!enough);
    const bool calibrate = ImGui::Button("Calibrate##perform3DCal", ImVec2(-1.0f, ImGui::GetFrameHeight() * 2.0f));
    m.CalibrateButtonMin = Gl(ImGui::GetItemRectMin());
    m.CalibrateButtonMax = Gl(ImGui::GetItemRectMax());
    if (calibrate)
    {
        // The solve and the owner's new pose are one undo step, whether or not the setup
        // solves on change.
        PoseSetupEdit edit(setup);
        CalibratePoseSetup(setup, true);
    }
    ImGui::EndDisabled();
}

void DrawFallbackSection(PoseEstimationSetup& setup, PoseSetupModel& m, VpCaptureDevice& owner)
{
    if (!ImGui::CollapsingHeader("Fallbacks", ImGuiTreeNodeFlags_DefaultOpen)) return;
    char (&nameBuffer)[sizeof m.FallbackName] = m.FallbackName;
    std::string& renameStart = m.FallbackRenameStart;
    std::shared_ptr<PoseEntryFallback> apply;
    bool openRename = false;
    if (ImGui::BeginListBox("FallbackSetup", ImVec2(-1.0f, ImGui::GetFrameHeight() * 8.0f)))
    {
        for (size_t i = 0; i < m.Fallbacks.size(); ++i)
        {
            const auto& f = m.Fallbacks[i];
            if (NameSelectable(f->name, static_cast<int>(i), f == m.SelectedFallback, ImGuiSelectableFlags_AllowDoubleClick))
            {
                m.SelectedFallback = f;
                if (ImGui::IsMouseDoubleClicked(0)) apply = f;
            }
            if (ImGui::IsItemHovered() && ImGui::IsMouseClicked(1))
            {
                m.SelectedFallback = f;
                CopyTextToBuffer(nameBuffer, sizeof nameBuffer, f->name);
                openRename = true;
            }
        }
        ImGui::EndListBox();
    }
    // Opened where it is drawn: the list's rows are in a child window of their own.
    if (openRename) ImGui::OpenPopup("rename_your_fallback_setup");
    if (ImGui::BeginPopup("rename_your_fallback_setup"))
    {
        // Renamed as typed, one undo step when the field is left; "Delete" takes it out of the
        // list.
        const bool typed = ImGui::InputText("Name", nameBuffer, sizeof nameBuffer);
        if (ImGui::IsItemActivated()) renameStart = BeginPoseSetupGesture(setup);
        if (typed && m.SelectedFallback) m.SelectedFallback->name = nameBuffer;
        if (ImGui::IsItemDeactivatedAfterEdit() && m.SelectedFallback && !renameStart.empty())
        {
            PoseSetupEdit edit(setup, renameStart);
            renameStart.clear();
        }
        ImGui::Separator();
        if (ImGui::MenuItem("Delete") && m.SelectedFallback)
        {
            PoseSetupEdit edit(setup);
            m.Fallbacks.erase(std::remove(m.Fallbacks.begin(), m.Fallbacks.end(), m.SelectedFallback), m.Fallbacks.end());
            m.SelectedFallback.reset();
            ImGui::CloseCurrentPopup();
        }
        if (KeyPressed(KeyOf(ImGuiKey_Escape), false)) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    if (m.Fallbacks.empty()) ImGui::TextDisabled("No fallbacks ...");
    if (ImGui::Button("Save fallback", ImVec2(-1.0f, 0.0f)))
    {
        std::snprintf(nameBuffer, sizeof nameBuffer, "Fallback %d", static_cast<int>(m.Fallbacks.size()) + 1);
        ImGui::OpenPopup("name_your_fallback_setup");
    }
    ImGui::BeginDisabled(!m.SelectedFallback);
    if (ImGui::Button("Restore fallback", ImVec2(-1.0f, 0.0f))) apply = m.SelectedFallback;
    ImGui::EndDisabled();
    if (ImGui::BeginPopup("name_your_fallback_setup"))
    {
        ImGui::InputText("Name", nameBuffer, sizeof nameBuffer);
        ImGui::Separator();
        if (ImGui::Button("OK", ImVec2(120.0f * UiScale, 0.0f)))
        {
            PoseSetupEdit edit(setup);
            m.SaveFallback(PoseOwnerPoseOf(owner), nameBuffer, std::time(nullptr));
            ImGui::CloseCurrentPopup();
        }
        ImGui::SameLine();
        if (ImGui::Button("Cancel", ImVec2(120.0f * UiScale, 0.0f)) ||
            KeyPressed(KeyOf(ImGuiKey_Escape), false))
            ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    if (apply) ApplyPoseFallback(setup, *apply);
}
} // namespace

void DrawPoseInspectorSections(PoseEstimationSetup& setup, VpCaptureDevice& owner)
{
    PoseSetupModel* model = PoseModelOf(setup);
    if (!model) return;
    ImGui::PushID(&setup);
    DrawVirtualSection(setup, *model, owner);
    DrawProjectedSection(setup, *model, owner);
    DrawCalibrateSection(setup, *model, owner);
    DrawFallbackSection(setup, *model, owner);
    ImGui::PopID();
}

void PickVirtualPointPair(PoseEstimationSetup& setup, PoseSetupModel& model, int pair, int64_t& virtualPointId,
                          bool namesTracker)
{
    if (!BeginNameCombo("##vpp", VirtualLabel(model, pair, namesTracker))) return;
    int picked = -2;
    if (ImGui::Selectable("None", pair < 0)) picked = -1;
    for (int v = 0; v < static_cast<int>(model.VirtualPoints.size()); ++v)
    {
        if (NameSelectable(VirtualLabel(model, v, namesTracker), v, v == pair)) picked = v;
    }
    ImGui::EndCombo();
    if (picked == -2 || picked == pair) return;
    PoseSetupEdit edit(setup);
    if (picked < 0)
        virtualPointId = -1;
    else
    {
        // A virtual point without an id yet is named by its index, as -2 - index.
        const auto& point = model.VirtualPoints[picked];
        virtualPointId = point.id ? static_cast<int64_t>(point.id) : -2 - static_cast<int64_t>(picked);
    }
    model.OnPointsChanged();
    edit.SolveOnChange();
}
