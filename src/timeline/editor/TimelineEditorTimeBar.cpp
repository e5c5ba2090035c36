// The time of the timeline editor: the duration strip at the top of the lanes and, below the
// lanes, the sections strip and the ruler with its ticks, the playhead handle, the Duration
// handle and the zoom scale; scrubbing, section editing, the keys and menus of the time bar and
// inserting time.
#include "core/object/TimelineTypes.h"
#include "core/object/UndoController.h"
#include "core/util/ColorHelpers.h"
#include "core/util/MachineSelection.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/util/StringHelpers.h"
#include "core/util/Timecode.h"
#include "layers/VLayer.h"
#include "timeline/VMarker.h"
#include "timeline/VXSection.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "timeline/editor/TimelineEditorParts.h"
#include "ui/Buttons.h"
#include "ui/KeyboardState.h"
#include "ui/PropertyEditors.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"
#include "ui/VWindowBase.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

std::string TimelineScaleLabel(float s, float rate)
{
    char text[32];
    if (s >= 3600.0f) std::snprintf(text, sizeof(text), "= %d hr", static_cast<int>(std::round(s / 3600.0f)));
    else if (s >= 60.0f) std::snprintf(text, sizeof(text), "= %d min", static_cast<int>(std::round(s / 60.0f)));
    else if (s < 1.0f) std::snprintf(text, sizeof(text), "= %d fr", static_cast<int>(std::round(s * rate)));
    else std::snprintf(text, sizeof(text), "= %d sec", static_cast<int>(s));
    return text;
}

namespace tleditor
{
namespace
{
constexpr int kTimeBarDeleteKey = 127;
constexpr int kKeyF = 'f';
constexpr int kKeyI = 'i';
constexpr int kKeyJ = 'j';
constexpr int kKeyM = 'm';
constexpr int kKeyS = 's';

bool InsertKeysHeld()
{
    return ImGui::IsKeyDown(kKeyM) || ImGui::IsKeyDown(kKeyS) || ImGui::IsKeyDown(kKeyI);
}

// The duration's text: "[%s%02d:%02d:%02d:%02d]" or "[%s%.3f]".
std::string DurationText(double seconds) { return TimeText(seconds); }

// Black text on a light band, white on a dark one.
ImU32 Contrast(const glm::vec3& c)
{
    return ContrastTextColor(ImGui::ColorConvertFloat4ToU32(ImVec4(c.x, c.y, c.z, 1.0f)));
}

void CommitSectionPlacement(VXSection& s, float start, float duration)
{
    glm::vec3 p = s.Position.Value();
    p.x = start;
    p.y = duration;
    s.Position.Store(p);
    s.Position.NotifyEdited();
}

void SectionClick(Frame& f, VXSection& section)
{
    if (IsControlDown) ToggleSelection(*f.timeline, &section);
    else if (!section.selected) SelectOnly(*f.timeline, &section);
}

void NotesTooltip(const VXSection& s)
{
    if (s.Notes.Text()[0]) DelayedTooltip(nullptr, s.Notes.Text(), false);
}

// The ends of a section's drags, at the release of their handle or when the handle is gone
// from the frame (the section out of view): the frame snap and the positions to confirm.
void EndSectionResize(const Frame& f, VXSection& section, ElementMarks& mk)
{
    if (SnapToFrame())
        CommitSectionPlacement(section, RoundToFrameNearest(section.Start(), f.rate),
                               std::max(1.0f, RoundToFrameNearest(section.Duration(), f.rate)));
    mk.rawStart = section.Start();
    mk.rawEnd = section.End();
    State().positionsChanged = true;
}

void EndSectionMove(const Frame& f, VXSection& section, ElementMarks& mk)
{
    if (SnapToFrame()) CommitSectionPlacement(section, RoundToFrameNearest(section.Start(), f.rate), section.Duration());
    mk.rawStart = section.Start();
    mk.rawEnd = section.End();
    State().positionsChanged = true;
}

void SectionHandles(Frame& f, VXSection& section, ElementMarks& mk, float x0, float width, float y0)
{
    EditorState& st = State();
    const ImGuiIO& io = ImGui::GetIO();
    for (int side = 0; side < 2; ++side)
    {
        const bool left = side == 0;
        if (left ? !f.TimeVisible(section.Start()) : !f.TimeVisible(section.End())) continue;
        ImGui::SetCursorScreenPos(ImVec2(left ? x0 : x0 + width - 2.0f * f.E, y0));
        ImGui::InvisibleButton(left ? "sectionArea.Left" : "sectionArea.Right", ImVec2(2.0f * f.E, f.L));
        bool& hovered = left ? mk.leftHovered : mk.rightHovered;
        bool& active = left ? mk.leftActive : mk.rightActive;
        if (ImGui::IsItemHovered()) hovered = true;
        if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) SectionClick(f, section);
        if (ImGui::IsItemActivated())
        {
            f.manager->BeginElementDrag(f.timeline, kElementSnapKinds, &section);
            section.BeginDrag();
            mk.rawStart = section.Start();
            mk.rawEnd = section.End();
            active = true;
        }
        if (ImGui::IsItemActive() && active)
        {
            st.timeBarInteraction = true;
            if (ElementDragStepDue(f))
            {
                const float end = section.End();
                float snap = 0.0f;
                if (left)
                {
                    mk.rawStart = std::max(0.0f, mk.rawStart + io.MouseDelta.x / f.pps);
                    float start = mk.rawStart;
                    if (SnapTime(f, mk.rawStart, snap))
                    {
                        NoteSnap(snap);
                        start = snap;
                    }
                    else if (SnapToFrame())
                        start = FloorToFrame(mk.rawStart, f.rate);
                    start = std::max(0.0f, std::min(start, end - 1.0f));
                    CommitSectionPlacement(section, start, end - start);
                    const float scroll = AutoScroll(f);
                    mk.rawStart += scroll;
                }
                else
                {
                    mk.rawEnd += io.MouseDelta.x / f.pps;
                    float duration = mk.rawEnd - section.Start();
                    if (SnapTime(f, mk.rawEnd, snap))
                    {
                        NoteSnap(snap);
                        duration = snap - section.Start();
                    }
                    else if (SnapToFrame())
                        duration = FloorToFrame(duration, f.rate);
                    CommitSectionPlacement(section, section.Start(), std::max(1.0f, duration));
                    mk.rawEnd += AutoScroll(f);
                }
            }
        }
        if (ImGui::IsItemDeactivated() && active)
        {
            active = false;
            EndSectionResize(f, section, mk);
        }
        mk.drawn |= left ? ElementHandle_Left : ElementHandle_Right;
    }
}

void SectionBody(Frame& f, VXSection& section, ElementMarks& mk, float x0, float width, float y0)
{
    EditorState& st = State();
    VXTimeline& t = *f.timeline;
    const ImGuiIO& io = ImGui::GetIO();
    ImGui::SetCursorScreenPos(ImVec2(x0, y0));
    ImGui::InvisibleButton("sectionArea.full", ImVec2(std::max(1.0f, width), f.L),
                           ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
    const bool hovered = ImGui::IsItemHovered();
    if (hovered)
    {
        mk.bodyHovered = true;
        NotesTooltip(section);
    }
    if (hovered && IsControlDown && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left) && !IsTimelineDrivenExternally(&t))
    {
        t.EnterSilentMode();
        t.JumpToFromEditor(section.Start(), true);
    }
    if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) SectionClick(f, section);
    if (ImGui::IsItemClicked(ImGuiMouseButton_Right))
    {
        SelectOnly(t, &section);
        f.manager->PointerToTimeAndLane(f.origin, f.pps);
        // Opened with the menus, outside this section's id.
        st.openSectionMenu = true;
    }
    if (ImGui::IsItemActivated() && ImGui::IsMouseDown(ImGuiMouseButton_Left))
    {
        if (IsShiftDown)
        {
            // The section's content comes along.
            for (VLayer* l : t.Layers.Items())
                if (l && l->Start() >= section.Start() && l->Start() + l->Duration() <= section.End() && !l->selected)
                    t.SelectElement(l);
            for (VMarker* m : t.Markers.Items())
                if (m && m->Time() >= section.Start() && m->Time() <= section.End() && !m->selected) t.SelectElement(m);
        }
        f.manager->BeginElementDrag(f.timeline, kElementSnapKinds, &section);
        section.BeginDrag();
        mk.rawStart = section.Start();
        mk.bodyActive = true;
    }
    if (ImGui::IsItemActive() && mk.bodyActive)
    {
        st.timeBarInteraction = true;
        if (ElementDragStepDue(f))
        {
            mk.rawStart += io.MouseDelta.x / f.pps;
            const float duration = section.Duration();
            float start = mk.rawStart, snap = 0.0f;
            if (SnapTime(f, mk.rawStart, snap))
            {
                NoteSnap(snap);
                start = snap;
            }
            else if (SnapTime(f, mk.rawStart + duration, snap))
            {
                NoteSnap(snap);
                start = snap - duration;
            }
            else if (SnapToFrame())
                start = FloorToFrame(mk.rawStart, f.rate);
            CommitSectionPlacement(section, std::max(0.0f, start), duration);
            FollowDrag(f, &section);
            mk.rawStart += AutoScroll(f);
        }
    }
    if (ImGui::IsItemDeactivated() && mk.bodyActive)
    {
        mk.bodyActive = false;
        EndSectionMove(f, section, mk);
    }
    mk.drawn |= ElementHandle_Body;
}

void DrawSection(Frame& f, VXSection& section, const ElementMarks& mk, float x0, float y0)
{
    VXTimeline& t = *f.timeline;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float x1 = f.X(section.End());
    glm::vec3 c = section.Color.Value();
    const bool dim = section.Locked.Value() || IsTimelineDrivenExternally(&t);
    if (dim) c *= 0.5f;
    const float blink = (&section == t.GetCurrentSection() && t.PlayState != PlayheadMode_Stop) ? 0.25f * BlinkValue() : 0.0f;
    dl->PushClipRect(ImVec2(x0 - 1.0f, y0 - 1.0f), ImVec2(x1 + 2.0f, y0 + f.L + 1.0f), true);
    const float alpha = (mk.bodyHovered || section.selected ? 0.75f : 0.5f) + blink;
    dl->AddRectFilled(ImVec2(x0, y0), ImVec2(x1, y0 + f.L), ImGui::GetColorU32(ImVec4(c.x, c.y, c.z, alpha)));
    if (section.FadeIn.Value() > 0.0f)
        dl->AddTriangleFilled(ImVec2(x0, y0), ImVec2(x0 + section.FadeIn.Value() * f.pps, y0), ImVec2(x0, y0 + f.L),
                              PaletteColorU32(24));
    if (section.FadeOut.Value() > 0.0f)
        dl->AddTriangleFilled(ImVec2(x1 - section.FadeOut.Value() * f.pps, y0), ImVec2(x1, y0), ImVec2(x1, y0 + f.L),
                              PaletteColorU32(24));
    if (section.Disabled()) dl->AddRect(ImVec2(x0, y0), ImVec2(x1, y0 + f.L), PaletteColorU32(13));
    else if (section.selected) dl->AddRect(ImVec2(x0, y0), ImVec2(x1, y0 + f.L), PaletteColorU32(3));
    std::string label(section.Notes.Text()[0] ? "*" : "");
    label += section.Name.Text();
    const bool chase = t.IsSectionFollowed(&section) && &section == t.GetCurrentSection();
    if (chase)
    {
        if (f.manager->ShowPlayTimes)
        {
            label += ' ';
            label += TimeText(t.GetPlayhead(false) - section.Start());
        }
    }
    else if (f.manager->ShowCueNumbers)
    {
        label += " (";
        label += section.CueLabel;
        label += ')';
    }
    // At most 63 bytes, cut before a letter and never inside one.
    if (label.size() > 63) label = CutTextAtCharacter(label, 63);
    const ImVec2 size = ImGui::CalcTextSize(label.c_str());
    const float pad = 12.0f * f.u;
    const bool labelFits = f.TimeVisible(section.Start()) && (x1 - x0) > size.x + 3.0f * pad;
    if (labelFits) dl->AddText(ImVec2(x0 + pad, y0 + (f.L - size.y) * 0.5f), Contrast(c), label.c_str());
    if (f.manager->ShowPlayTimes && labelFits)
    {
        const std::string remaining = TimeText(-(section.Duration() - (t.GetPlayhead(false) - section.Start())));
        const ImVec2 rs = ImGui::CalcTextSize(remaining.c_str());
        if ((x1 - x0) > size.x + rs.x + 4.0f * pad)
            dl->AddText(ImVec2(x1 - pad - rs.x, y0 + (f.L - rs.y) * 0.5f), Contrast(c), remaining.c_str());
    }
    if (section.selected && !section.Locked.Value() && !section.Disabled())
    {
        auto handle = [&](bool on) {
            return on ? PaletteColorU32(3, 0.5f) : ImGui::GetColorU32(ImVec4(c.x, c.y, c.z, 0.25f));
        };
        dl->AddRectFilled(ImVec2(x0, y0), ImVec2(x0 + 2.0f * f.E, y0 + f.L), handle(mk.leftHovered || mk.leftActive));
        dl->AddRectFilled(ImVec2(x1 - 2.0f * f.E, y0), ImVec2(x1, y0 + f.L), handle(mk.rightHovered || mk.rightActive));
    }
    if (t.HasTimecodeSource() && chase)
    {
        VXTimelineGroup* group = f.manager->FindGroupOf(&t);
        const int colour = group ? t.GetSilentButtonColour(*group, false) : 30;
        dl->AddRectFilled(ImVec2(x0, y0 + f.L - f.L / 8.0f), ImVec2(x1, y0 + f.L), PaletteColorU32(colour));
    }
    dl->PopClipRect();
}

void AddMarkerAtTime(Frame& f, float time) { f.manager->CreateMarkerAtPlayhead(time); }

void AddSectionAtTime(Frame& f, float time) { f.manager->CreateSectionAtPlayhead(time); }

void SelectEntries(Frame& f)
{
    const float time = GetTimelineEditorPointer().time;
    if (ImGui::MenuItem("Select all")) f.timeline->SelectByTime(time, -1, true, true, {VXType_Section});
    if (ImGui::MenuItem("Select sections to the left")) f.timeline->SelectByTime(time, -1, true, false, {VXType_Section});
    if (ImGui::MenuItem("Select sections to the right")) f.timeline->SelectByTime(time, -1, false, true, {VXType_Section});
}

void TimeBarMenus(Frame& f, VXSection* menuSection)
{
    EditorState& s = State();
    VXTimeline& t = *f.timeline;
    const float time = GetTimelineEditorPointer().time;
    int add = 0, deleteMode = 0;
    if (s.openSectionMenu)
    {
        s.openSectionMenu = false;
        ImGui::OpenPopup("timeline_section_edit_context_menu");
    }
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f * f.u, 8.0f * f.u));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f * f.u, 8.0f * f.u));
    if (ImGui::BeginPopup("timeline_section_edit_context_menu"))
    {
        ImGui::TextDisabled("Add:");
        if (ImGui::MenuItem("Marker", "M+LMB")) add = 1;
        if (ImGui::MenuItem("Section", "S+LMB")) add = 2;
        ImGui::Separator();
        ImGui::TextDisabled("Delete:");
        if (ImGui::MenuItem("Delete", "Del")) deleteMode = 1;
        if (ImGui::MenuItem("Delete & shift sections", "Shift+Del")) deleteMode = 2;
        if (ImGui::MenuItem("Delete & shift timeline", "Shift+Ctrl+Del")) deleteMode = 3;
        ImGui::Separator();
        ImGui::TextDisabled("Select:");
        SelectEntries(f);
        ImGui::Separator();
        ImGui::TextDisabled("Timeline:");
        const bool external = IsTimelineDrivenExternally(&t);
        if (ImGui::MenuItem("Jump here", nullptr, false, !external))
        {
            t.EnterSilentMode();
            t.JumpToFromEditor(time, false);
        }
        if (ImGui::MenuItem("Jump to section", "Ctrl+DblClk", false, !external))
        {
            VXSection* section = menuSection;
            for (VXSection* x : t.Sections.Items())
                if (x && x->selected) section = x;
            if (section)
            {
                t.EnterSilentMode();
                t.JumpToFromEditor(section->Start(), true);
            }
        }
        if (ImGui::IsKeyPressed(UiKey_Escape, false)) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    ImGui::PushID("timeline-bar-events");
    if (ImGui::BeginPopup("timeline_no-section_edit_context_menu"))
    {
        ImGui::TextDisabled("Add:");
        if (ImGui::MenuItem("Marker", "M+LMB")) add = 1;
        if (ImGui::MenuItem("Section", "S+LMB")) add = 2;
        ImGui::Separator();
        ImGui::TextDisabled("Modify:");
        if (ImGui::MenuItem("Insert time", "I+LMB")) s.openInsertTime = true;
        ImGui::Separator();
        ImGui::TextDisabled("Select:");
        SelectEntries(f);
        ImGui::Separator();
        ImGui::TextDisabled("Timeline:");
        if (ImGui::MenuItem("Jump here", "LMB", false, !IsTimelineDrivenExternally(&t)))
        {
            t.EnterSilentMode();
            t.RearmMarkersExcept(nullptr);
            t.JumpToFromEditor(time, false);
        }
        if (ImGui::IsKeyPressed(UiKey_Escape, false)) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    ImGui::PopID();
    if (s.openInsertTime)
    {
        s.openInsertTime = false;
        s.insertTime = InsertTimeRecord{};
        s.insertTime.time = RoundToFrameNearest(time, f.rate);
        ImGui::OpenPopup("timeline_modify_add_time_context_menu");
    }
    s.insertTime.open = false;
    if (ImGui::BeginPopup("timeline_modify_add_time_context_menu"))
    {
        s.insertTime.open = true;
        DragTimeSeconds("Time [HMSF]", true, &s.insertTime.amount, f.rate);
        ImGui::Checkbox("Negative", &s.insertTime.negative);
        if (ImGui::IsKeyPressed(UiKey_Enter, false))
        {
            InsertTimelineTime(t, s.insertTime.time, s.insertTime.negative ? -s.insertTime.amount : s.insertTime.amount);
            ImGui::CloseCurrentPopup();
        }
        // Ends the popup too (after closing it on Escape).
        EndPopupOnEscape();
    }
    ImGui::PopStyleVar(2);
    if (add == 1) AddMarkerAtTime(f, time);
    if (add == 2) AddSectionAtTime(f, time);
    if (deleteMode)
    {
        BeginUndo("");
        const bool deleted = DeleteSelection(f, deleteMode);
        EndUndo(deleted);
    }
}

void DrawPlayhead(Frame& f, float rulerTop, float B)
{
    EditorState& s = State();
    VXTimeline& t = *f.timeline;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImGuiIO& io = ImGui::GetIO();
    const float px = f.X(t.GetPlayhead(true));
    const bool external = IsTimelineDrivenExternally(&t);
    const float areaLeft = f.origin.x;
    if (!external && !InsertKeysHeld() && f.TimeVisible(t.GetPlayhead(true)))
    {
        ImGui::SetCursorScreenPos(ImVec2(px - B / 2.0f, rulerTop));
        ImGui::InvisibleButton("TimelineScrollLocation", ImVec2(B, B));
        const ImGuiID id = ImGui::GetItemID();
        s.playheadId = id;
        if (s.grabPlayhead)
        {
            ImGui::SetActiveID(id, ImGui::GetCurrentWindow());
            GImGui->ActiveIdMouseButton = ImGuiMouseButton_Left;
            ImGui::SetHoveredID(id);
            s.grabPlayhead = false;
        }
        if (ImGui::IsItemHovered()) s.playheadHovered = true;
        if (ImGui::IsItemActivated())
        {
            s.ranBeforeDrag = t.IsRunning();
            if (s.ranBeforeDrag)
            {
                t.EnterSilentMode();
                s.playStateBeforeDrag = t.PlayState;
                t.Pause(false);
            }
            f.manager->BeginElementDrag(&t, {VXType_Timeline, VXType_Section, VXType_Layer, VXType_Marker}, nullptr);
            s.playheadDrag = true;
        }
        if (ImGui::IsItemActive())
        {
            s.timeBarInteraction = true;
            // A playhead held still at the edge of the view goes on scrolling it, as a dragged
            // element does.
            if (ImGui::IsItemActivated() || ElementDragStepDue(f))
            {
                const float x = std::clamp(io.MousePos.x, areaLeft + 8.0f, areaLeft + f.visibleWidth - 8.0f);
                float time = std::clamp((x - areaLeft + f.pan) / f.pps, 0.0f, kLargestTime);
                float snap = 0.0f;
                if (t.SnapPlayhead.Value() && SnapTime(f, time, snap))
                {
                    NoteSnap(snap);
                    time = snap;
                }
                else if (SnapToFrame())
                    time = FloorToFrame(time, f.rate);
                AutoScroll(f);
                t.StoreJumpRequest(time);
                // One step of the scrub; its end says where the playhead came to rest.
                t.JumpToFromEditor(time, true, false);
            }
        }
        if (ImGui::IsItemDeactivated())
        {
            t.JumpToFromEditor(static_cast<float>(t.GetPlayhead(false)), true);
            if (t.GetPlayhead(true) < 0.0) t.JumpToFromEditor(0.0f, true);
            if (s.ranBeforeDrag) t.EnterPlayState(s.playStateBeforeDrag);
            s.ranBeforeDrag = false;
            s.playheadDrag = false;
        }
    }
    int colour = 3;
    if (external) colour = t.Engaged.Value() && t.IsChasingSection() ? 13 : 2;
    const float handleX = f.X(t.GetPlayhead(true));
    if (colour == 3)
    {
        if (s.playheadHovered)
            dl->AddRect(ImVec2(handleX - B / 2.0f, rulerTop), ImVec2(handleX + B / 2.0f, rulerTop + B), PaletteColorU32(3), 0.0f,
                        0, 2.0f);
        if (s.playheadDrag)
        {
            const std::string text = TimeText(t.GetPlayhead(true));
            const ImVec2 size = ImGui::CalcTextSize(text.c_str());
            const float sy = ImGui::GetStyle().ItemSpacing.y;
            const ImVec2 a(handleX + 2.0f * sy, rulerTop + 0.1f * B);
            const ImVec2 b(a.x + size.x + 24.0f * f.u, rulerTop + 0.9f * B);
            dl->AddRectFilled(a, b, PaletteColorU32(24));
            dl->AddRect(a, b, PaletteColorU32(3));
            dl->AddText(ImVec2(a.x + 12.0f * f.u, (a.y + b.y - size.y) * 0.5f), PaletteColorU32(3), text.c_str());
            // Scrubbing a section the timeline chases: the timecode this point of it stands for
            // (the time into it plus its timecode start), so the operator finds a cue's
            // timecode by ear and eye. A section with no timecode start yet gives no box.
            VXSection* current = t.GetCurrentSection();
            float timecodeStart = 0.0f;
            if (current && t.HasTimecodeSource() && t.IsSectionFollowed(current) && current->GetTimecodeStart(timecodeStart))
            {
                const std::string into = TimeText(t.GetPlayhead(true) - current->Start() + timecodeStart);
                const ImVec2 is = ImGui::CalcTextSize(into.c_str());
                const ImVec2 d(handleX - 2.0f * sy, rulerTop + 0.9f * B);
                const ImVec2 c(d.x - is.x - 24.0f * f.u, rulerTop + 0.1f * B);
                dl->AddRectFilled(c, d, PaletteColorU32(24));
                dl->AddRect(c, d, PaletteColorU32(13));
                dl->AddText(ImVec2(c.x + 12.0f * f.u, (c.y + d.y - is.y) * 0.5f), PaletteColorU32(13), into.c_str());
            }
            colour = 34;
        }
    }
    int icon = 4;
    if (t.IsRunning()) icon = t.PlayState == PlayheadMode_LoopSection ? 74 : t.PlayState == PlayheadMode_PlaySectionThenPause ? 5 : 0;
    else if (t.PlayState == PlayheadMode_Pause) icon = 59;
    const float iconSize = 0.75f * B;
    DrawAtlasIcon(IconAtlasTexture, ImVec2(handleX - iconSize / 2.0f, rulerTop + 0.125f * B), ImVec2(iconSize, iconSize),
                  ImVec2(0, 0), icon, PaletteColorU32(colour));
}

void DrawRuler(Frame& f, float rulerTop, float B)
{
    EditorState& s = State();
    VXTimeline& t = *f.timeline;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float sy = ImGui::GetStyle().ItemSpacing.y;
    const float duration = t.GetDuration();
    s.playheadHovered = false;
    DrawPlayhead(f, rulerTop, B);
    if (f.TimeVisible(duration))
        s.durationHandleState =
            f.manager->DrawDurationEdit(&t, ImVec2(f.X(duration) - 2.0f * f.E, rulerTop), ImVec2(f.X(duration), rulerTop + B),
                                        f.pps, 1)
                ? 2
                : (ImGui::IsItemHovered() ? 1 : 0);
    // Ticks at the multiples of the tick spacing; every ticksPerLabel-th one is labelled.
    const float spacing = f.pixelsPerTick / f.pps;
    if (spacing > 0.0f)
    {
        const long first = static_cast<long>(std::floor(f.VisibleStart() / spacing));
        const long last = static_cast<long>(std::ceil(f.VisibleEnd() / spacing));
        for (long i = first; i <= last; ++i)
        {
            const float time = static_cast<float>(i) * spacing;
            const float x = f.X(time);
            if (x < f.origin.x || x > f.origin.x + f.visibleWidth) continue;
            const bool labelled = i % f.ticksPerLabel == 0;
            dl->AddLine(ImVec2(x, rulerTop + 0.25f * B), ImVec2(x, rulerTop + 0.75f * B), PaletteColorU32(2, labelled ? 1.0f : 0.25f),
                        labelled ? 4.0f : 1.0f);
            if (!labelled) continue;
            char text[48];
            if (UseHmsf())
            {
                const float a = std::fabs(time);
                const int total = static_cast<int>(a);
                std::snprintf(text, sizeof(text), "%s%02d:%02d:%02d", time < 0 ? "-" : "", total / 3600, (total / 60) % 60,
                              total % 60);
            }
            else
                std::snprintf(text, sizeof(text), time < 0 ? "-%.3f" : "%.3f", std::fabs(time));
            const ImVec2 size = ImGui::CalcTextSize(text);
            dl->AddText(ImVec2(x + 2.0f * sy, rulerTop + (B - size.y) * 0.5f), PaletteColorU32(2), text);
        }
    }
    dl->AddRectFilled(ImVec2(f.X(0), rulerTop), ImVec2(f.X(duration), rulerTop + B), PaletteColorU32(2, 0.05f));
    const int durationColour = t.AutoDuration.Value() ? 8 : s.durationHandleState == 2 ? 34 : s.durationHandleState == 1 ? 33 : 32;
    dl->AddRectFilled(ImVec2(f.X(duration) - 2.0f * f.E, rulerTop), ImVec2(f.X(duration), rulerTop + B),
                      PaletteColorU32(durationColour));
    // The zoom scale at the right end.
    const std::string scaleText = TimelineScaleLabel(f.pixelsPerTick / f.pps, f.rate);
    const char* scale = scaleText.c_str();
    const ImVec2 ss = ImGui::CalcTextSize(scale);
    const float pad = 12.0f * f.u;
    const float right = f.origin.x + f.visibleWidth;
    const ImVec2 a(right - ss.x - 2.0f * pad, rulerTop);
    dl->AddRectFilled(a, ImVec2(right, rulerTop + B), PaletteColorU32(24));
    dl->AddLine(a, ImVec2(a.x, rulerTop + B), PaletteColorU32(30), 2.0f);
    dl->AddText(ImVec2(a.x + pad, rulerTop + (B - ss.y) * 0.5f), PaletteColorU32(30), scale);
    // Where each followed section's timecode starts, while "Show start TC labels" is checked: the
    // operator lays out the timecode of a show before any timecode arrives.
    const std::vector<VXSection*> followed = t.ShowOffsetLabels ? t.GetFollowedSections() : std::vector<VXSection*>{};
    if (!followed.empty())
    {
        VXTimelineGroup* group = f.manager->FindGroupOf(&t);
        const ImU32 colour = PaletteColorU32(group ? t.GetSilentButtonColour(*group, false) : 30);
        for (VXSection* section : followed)
        {
            if (!section || !f.TimeVisible(section->Start())) continue;
            float start = 0.0f;
            const std::string text = section->GetTimecodeStart(start) ? TimeText(start) : std::string();
            const ImVec2 ts = ImGui::CalcTextSize(text.c_str());
            const ImVec2 a(f.X(section->Start()), rulerTop + 0.1f * B);
            const ImVec2 b(a.x + ts.x + 2.0f * pad, rulerTop + 0.9f * B);
            dl->AddRectFilled(a, b, PaletteColorU32(24));
            dl->AddRect(a, b, colour);
            dl->AddText(ImVec2(a.x + pad, (a.y + b.y - ts.y) * 0.5f), colour, text.c_str());
        }
    }
    if (InsertKeysHeld())
    {
        const float x = ImGui::GetIO().MousePos.x;
        dl->AddTriangleFilled(ImVec2(x, rulerTop + 0.75f * B), ImVec2(x - 0.25f * B, rulerTop + B),
                              ImVec2(x + 0.25f * B, rulerTop + B), PaletteColorU32(3));
    }
}

void TimeAreaKeys(Frame& f)
{
    EditorState& s = State();
    VXTimeline& t = *f.timeline;
    if (!ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) || ImGui::IsAnyItemActive()) return;
    if (ImGui::IsKeyPressed(kTimeBarDeleteKey, true))
    {
        BeginUndo("");
        const bool deleted = DeleteSelection(f, IsShiftDown ? (IsControlDown ? 3 : 2) : 1);
        EndUndo(deleted);
    }
    PointerToTimeAndLane(f);
    const float time = GetTimelineEditorPointer().time;
    if (ImGui::IsKeyDown(kKeyM))
    {
        if (ImGui::IsKeyPressed(UiKey_Enter, false)) AddMarkerAtTime(f, static_cast<float>(t.GetPlayhead(false)));
        if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) AddMarkerAtTime(f, time);
    }
    else if (ImGui::IsKeyDown(kKeyS))
    {
        if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) AddSectionAtTime(f, time);
    }
    else if (ImGui::IsKeyDown(kKeyI))
    {
        if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) s.openInsertTime = true;
    }
    if (IsControlDown && !ImGui::GetIO().WantTextInput && ImGui::IsKeyPressed('c', false)) f.manager->CopyTimelineContent();
    if (IsControlDown && !ImGui::GetIO().WantTextInput && ImGui::IsKeyPressed('v', false))
    {
        PointerToTimeAndLane(f);
        BeginUndo("");
        const bool pasted = f.manager->PasteTimelineContent();
        EndUndo(pasted);
    }
    if (!IsControlDown && ImGui::IsKeyPressed(kKeyF, false))
        f.manager->ScrollToTime(static_cast<float>(t.GetPlayhead(false)), FLT_MAX);
    if (ImGui::IsKeyPressed(kKeyJ, false))
    {
        s.openJump = true;
        s.focusJumpField = true;
    }
    ImVec2 nudge;
    if (GetArrowKeyNudge(nudge) && nudge.x != 0.0f) s.nudge = nudge.x > 0.0f ? 1 : -1;
}
}  // namespace

void DrawDurationStrip(Frame& f)
{
    VXTimeline& t = *f.timeline;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float top = f.origin.y + f.verticalScroll;
    const float duration = t.GetDuration();
    const float sx = ImGui::GetStyle().ItemSpacing.x;
    dl->PushClipRect(ImVec2(f.origin.x, top), ImVec2(f.origin.x + f.width, top + f.L), true);
    if (f.manager->DrawDurationEdit(&t, ImVec2(f.X(0), top), ImVec2(f.X(0) + duration * f.pps, top + f.L), f.pps, 1))
        State().timeBarInteraction = true;
    dl->AddRectFilled(ImVec2(f.X(0), top), ImVec2(f.X(duration), top + f.L), PaletteColorU32(8));
    const float barWidth = duration * f.pps;
    const std::string left = DurationText(duration);
    const ImVec2 leftSize = ImGui::CalcTextSize(left.c_str());
    const float textY = top + f.L / 2.0f - ImGui::GetFontSize() / 2.0f - 1.0f;
    int colour = 2;
    if (t.AutoDuration.Value()) colour = 30;
    else if (t.SyncRecord.stateCode != 7) colour = 3;
    else if (t.GetLength() > duration) colour = 13;
    if (barWidth > leftSize.x + sx) dl->AddText(ImVec2(f.X(0) + sx, textY), PaletteColorU32(colour), left.c_str());
    const std::string right = TimeText(-(duration - t.GetPlayhead(false)));
    const ImVec2 rightSize = ImGui::CalcTextSize(right.c_str());
    if (barWidth > leftSize.x + rightSize.x + 2.0f * sx)
        dl->AddText(ImVec2(f.X(duration) - sx - rightSize.x, textY), PaletteColorU32(colour), right.c_str());
    const float length = t.GetLength();
    if (!t.AutoDuration.Value() && length > duration)
    {
        dl->AddRectFilled(ImVec2(f.X(duration), top), ImVec2(f.X(length), top + f.L), PaletteColorU32(13));
        if (f.X(length) - f.X(duration) > 1.0f)
        {
            ImGui::SetCursorScreenPos(ImVec2(f.X(duration), top));
            ImGui::InvisibleButton("outOfRangeContentRectangleTimeline", ImVec2(f.X(length) - f.X(duration), f.L));
            if (ImGui::IsItemHovered()) DelayedTooltip(nullptr, "Content out of Timeline duration", false);
        }
    }
    dl->AddLine(ImVec2(f.X(0), top), ImVec2(f.X(0), top + f.L), PaletteColorU32(2));
    dl->AddLine(ImVec2(f.X(duration), top), ImVec2(f.X(duration), top + f.L), PaletteColorU32(2));
    dl->PopClipRect();
    const float icon = 18.0f * f.d;
    DrawAtlasIcon(IconAtlasTexture, ImVec2(f.origin.x + f.width - 23.0f * f.d - f.scrollbar, top), ImVec2(icon, icon),
                  ImVec2(0, 0), 47, PaletteColorU32(28));
}

void DrawTimeArea(Frame& f)
{
    EditorState& s = State();
    VXTimeline& t = *f.timeline;
    const ImVec2 top = ImGui::GetCursorScreenPos();
    s.layout.timeAreaOrigin = top;
    s.timeBarInteraction = false;
    TimeAreaKeys(f);
    // Sections, each with its input first.
    VXSection* menuSection = nullptr;
    if (!InsertKeysHeld())
        for (VXSection* section : t.Sections.Items())
        {
            if (!section || !f.SpanVisible(section->Start(), section->End())) continue;
            ImGui::PushID(section);
            ElementMarks& mk = MarksOf(section);
            const float x0 = f.X(section->Start());
            const float width = section->Duration() * f.pps;
            if (section->Locked.Value())
            {
                ImGui::SetCursorScreenPos(ImVec2(x0, top.y));
                ImGui::InvisibleButton("sectionArea.full", ImVec2(std::max(1.0f, width), f.L));
                if (ImGui::IsItemHovered()) NotesTooltip(*section);
                if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) SelectOnly(t, section);
            }
            else
            {
                if (section->selected) SectionHandles(f, *section, mk, x0, width, top.y);
                SectionBody(f, *section, mk, x0, width, top.y);
                if (mk.bodyHovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) menuSection = section;
            }
            DrawSection(f, *section, mk, x0, top.y);
            ImGui::PopID();
        }
    const float rulerTop = top.y + f.L;
    DrawRuler(f, rulerTop, f.B);
    // The empty time bar: a click jumps there and goes on as a playhead drag; a right click opens
    // its menu.
    ImGui::SetCursorScreenPos(top);
    ImGui::InvisibleButton("timeAreaBackground", ImVec2(std::max(1.0f, f.visibleWidth), f.L + f.B),
                           ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
    if (ImGui::IsItemClicked(ImGuiMouseButton_Left) && !InsertKeysHeld() && !IsTimelineDrivenExternally(&t))
    {
        float time = std::clamp(f.T(ImGui::GetIO().MousePos.x), 0.0f, kLargestTime);
        if (SnapToFrame()) time = RoundToFrameNearest(time, f.rate);
        t.ClampPointerTime(time);
        t.StoreJumpRequest(time);
        t.EnterSilentMode();
        // The press goes on as a playhead drag, whose release logs the jump.
        t.JumpToFromEditor(time, true, false);
        s.grabPlayhead = true;
    }
    if (ImGui::IsItemClicked(ImGuiMouseButton_Right))
    {
        PointerToTimeAndLane(f);
        ImGui::PushID("timeline-bar-events");
        ImGui::OpenPopup("timeline_no-section_edit_context_menu");
        ImGui::PopID();
    }
    // A held handle that went undrawn ends its drag.
    for (VXSection* section : t.Sections.Items())
    {
        const auto marks = s.marks.find(section);
        if (!section || marks == s.marks.end()) continue;
        ElementMarks& mk = marks->second;
        const int lost = TakeLostHandles(mk);
        if (lost & ElementHandle_Body)
        {
            mk.bodyActive = false;
            EndSectionMove(f, *section, mk);
        }
        if (lost & (ElementHandle_Left | ElementHandle_Right))
        {
            mk.leftActive = mk.rightActive = false;
            EndSectionResize(f, *section, mk);
        }
    }
    TimeBarMenus(f, menuSection);
}
}  // namespace tleditor
