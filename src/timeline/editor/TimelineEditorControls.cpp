// The controls bar at the bottom of the timeline editor: settings, zoom and jump buttons, the
// status text, the transport, the time, the group's silent state and the fade, volume and
// update-time readouts, in columns that come and go with the width.
#include "core/object/TimelineTypes.h"
#include "core/object/UndoController.h"
#include "core/util/MachineSelection.h"
#include "core/util/Timecode.h"
#include "core/util/ViewZoom.h"
#include "layers/VLayer.h"
#include "timeline/TimelineLane.h"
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
#include <cstring>
#include <string>

namespace tleditor
{
namespace
{
// The measuring in DrawControlsBar and the drawing in DrawControlColumns both take their size from
// here, so the column widths keep matching the text put in them.
float BigFontSize(const Frame& f) { return 28.0f * f.u; }

// Measures on one line: FLT_MAX sets no width limit and the 0 turns wrapping off. The font is the
// one DrawControlColumns passes to AddText; a different one there would make the text overrun its
// column or leave a gap.
ImVec2 BigTextSize(const Frame& f, const std::string& text)
{
    return ImGui::GetFont()->CalcTextSizeA(BigFontSize(f), FLT_MAX, 0.0f, text.c_str());
}

// Builds "name playhead", with the ramp added while a warmup or cooldown runs. Its measured width
// sets the width of column 2, so a longer name or an added ramp can push other columns off the
// bar.
std::string StatusText(VXTimeline& t)
{
    char text[196];
    std::string playhead;
    if (UseHmsf())
    {
        char tc[64];
        // The sign goes in as a separate flag, next to the stored timecode fields.
        t.PlayheadTimecode.Format(t.GetPlayhead(true) < 0.0, tc, sizeof(tc));
        playhead = tc;
    }
    else
    {
        char s[64];
        const double p = t.GetPlayhead(false);
        // The sign is printed apart from the absolute value: -1.25 gives "[-1.250]" and 1.25 gives
        // "[1.250]".
        std::snprintf(s, sizeof(s), "[%s%.3f]", p < 0 ? "-" : "", std::fabs(p));
        playhead = s;
    }
    // snprintf cuts the result to 195 bytes and the terminator. The ramp is appended to the
    // std::string afterwards, so that limit does not touch it.
    std::snprintf(text, sizeof(text), "%s %s", t.Name.Text(), playhead.c_str());
    std::string out = text;
    if (t.IsWarmupRunning() || t.IsCooldownRunning())
    {
        char ramp[32];
        // The value is negated and the + flag forces a sign, so ramp seconds of 1.5 read
        // "[-1.500]".
        std::snprintf(ramp, sizeof(ramp), " [%+.3f]", -t.GetRampSeconds(true));
        out += ramp;
    }
    return out;
}

// The last received timecode wins while it is valid; otherwise the column falls back to the
// playhead, so it is not left blank without timecode.
std::string TimeColumnText(VXTimeline& t)
{
    if (t.IsTimecodeValid()) return TimeText(t.LastTimecodeSeconds);
    return TimeText(t.GetPlayhead(false));
}

// Works in two steps. While the playhead is 2 px or more from the middle of the visible lanes, a
// press only pans it there, in either direction of zoom; a press with the playhead centred changes
// the zoom level. Zooming therefore happens around the playhead.
void ZoomButton(Frame& f, bool in)
{
    VXTimeline& t = *f.timeline;
    if (!t.View) return;
    // Pixels from the left edge of the lanes to the playhead. With 100 pixels per second, the
    // playhead at 10 s and a pan of 400, q is 600.
    const float q = static_cast<float>(t.GetPlayhead(true)) * f.pps - t.View->pan.x;
    const float half = State().layout.visibleWidth / 2.0f;
    if (std::fabs(q - half) < 2.0f)
    {
        // The zoom is kept as a float but stepped as a whole level. Level and pan are worked on as
        // copies and written back together, only when the step succeeds, so the view does not get
        // one without the other.
        int level = static_cast<int>(t.View->zoom);
        float pan = t.View->pan.x;
        if (StepZoomLevel(in ? 1 : -1, f.origin.x + half, f.origin.x, level, pan))
        {
            t.View->zoom = static_cast<float>(level);
            t.View->pan.x = pan;
        }
    }
    else
        t.View->pan.x = q + t.View->pan.x - half;
}

// Called every frame, open or not: BeginPopup returns false while the popup is closed. The two
// style pushes must come before it, because a window takes its padding when it begins, and they
// are popped on both paths.
void SettingsPopup(Frame& f)
{
    TimelineManager& m = *f.manager;
    VXTimeline& t = *f.timeline;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f * f.u, 8.0f * f.u));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f * f.u, 8.0f * f.u));
    if (ImGui::BeginPopup("main_viewport_sequence_context_menu"))
    {
        ImGui::TextDisabled("Edit:");
        if (ImGui::MenuItem("Duplicate timeline"))
        {
            BeginUndo("");
            m.DuplicateTimeline(&t);
            EndUndo(true);
        }
        if (ImGui::MenuItem("Delete empty tracks"))
        {
            // Candidates are gathered first and removed later, since a layer names its lane by
            // index and the test below needs the lane positions unchanged. Locked lanes are not
            // collected, even when empty.
            std::vector<TimelineLane*> empty;
            for (int i = 0; i < static_cast<int>(t.Lanes.Size()); ++i)
            {
                TimelineLane* lane = t.Lanes.Items()[i];
                if (!lane || lane->Locked.Value()) continue;
                const bool holds = std::any_of(t.Layers.Items().begin(), t.Layers.Items().end(),
                                               [&](VLayer* l) { return l && l->Lane() == i; });
                if (!holds) empty.push_back(lane);
            }
            // Keeps one lane in the timeline. With three unlocked empty lanes the first stays and
            // two go; if one of the three is locked, only two were collected, the sizes differ and
            // both go. A single empty lane leaves nothing to do, so no undo step is begun.
            if (!empty.empty() && empty.size() == t.Lanes.Size()) empty.erase(empty.begin());
            if (!empty.empty())
            {
                // One undo bracket surrounds the whole loop, so the lanes are not removed in a
                // bracket each.
                BeginUndo("");
                for (TimelineLane* lane : empty)
                {
                    // Each lane is marked and removed before the next is marked. The list holds
                    // pointers rather than indexes, so it does not depend on positions that shift
                    // during the loop.
                    MarkLaneForRemoval(t, *lane);
                    RemovePendingLane(t);
                }
                EndUndo(true);
            }
        }
        // A group keeps at least one timeline, so its last one offers no removal.
        const VXTimelineGroup* group = m.FindGroupOf(&t);
        // A timeline for which no group is found cannot be removed either.
        const bool removable = group && group->Timelines.Size() > 1;
        // A chosen menu item normally closes its popup. This one must stay open, because the
        // confirmation is a popup nested inside it and would close along with it.
        ImGui::PushItemFlag(ImGuiItemFlags_SelectableDontClosePopup, true);
        if (ImGui::MenuItem("Remove timeline", nullptr, false, removable)) ImGui::OpenPopup("openAdditionalRemovingDialogue2");
        ImGui::PopItemFlag();
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
            DelayedTooltip("Remove timeline", "Removes this timeline and everything it holds.", false);
        const ImGuiViewport* viewport = ImGui::GetMainViewport();
        // The pivot of 0.5 puts the dialog's centre, not its corner, on the middle of the main
        // viewport. BeginPopup uses up this position even when the dialog is closed, so it does
        // not pass to some later window.
        ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x + viewport->Size.x * 0.5f, viewport->Pos.y + viewport->Size.y * 0.5f),
                                ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
        // CloseCurrentPopup acts on the innermost popup that has begun. The menu can only be
        // closed after the dialog's EndPopup, so the answer is carried out in this flag.
        bool closeMenu = false;
        if (ImGui::BeginPopup("openAdditionalRemovingDialogue2"))
        {
            const int answer =
                DialogButtons(Dialog_YesNo, -1.0f, "This will also remove all content using this timeline.\nContinue?");
            if (answer == DialogResult_Yes)
            {
                // Only the id is noted here. The timeline is still used for the rest of this
                // frame, by the remaining menu rows and by JumpPopup, so it must not be destroyed
                // at this point.
                State().removeTimelineId = t.VXId();
                closeMenu = true;
                ImGui::CloseCurrentPopup();
            }
            else if (answer == DialogResult_No)
                ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
        }
        if (closeMenu) ImGui::CloseCurrentPopup();
        ImGui::Separator();
        ImGui::TextDisabled("UI:");
        ImGui::Checkbox("Show track names", &m.ShowTrackNames);
        ImGui::Checkbox("Show play times", &m.ShowPlayTimes);
        ImGui::Checkbox("Show Cue numbers", &m.ShowCueNumbers);
        ImGui::Separator();
        ImGui::TextDisabled("Behavior:");
        TimelineManager::DrawScrollOption();
        ImGui::Checkbox("Paste on playhead", &m.PasteOnPlayhead);
        ImGui::Separator();
        ImGui::TextDisabled("Curve editor:");
        ImGui::Checkbox("Show curve values", &m.CurvesExtra);
        if (ImGui::IsItemHovered()) DelayedTooltip(nullptr, "Toggles visibility of curve values in Curve editor.", false);
        // The row exists only while the curve strip has a layer. The checkbox edits a local copy,
        // and a change goes through Set followed by OnPropertyChanged, so the layer is told of it.
        if (VLayer* layer = State().curves.layer)
        {
            bool pans = layer->PanWithLayer.Value();
            if (ImGui::Checkbox("Move keyframes with layer", &pans))
            {
                layer->PanWithLayer.Set(pans);
                layer->OnPropertyChanged(kLayerPanWithLayerPropertyId);
            }
        }
        if (ImGui::IsKeyPressed(UiKey_Escape, false)) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    ImGui::PopStyleVar(2);
}

// Opens the popup on request and draws it. The request comes as a flag in the editor state, so
// OpenPopup and BeginPopup run in the same id scope whoever asked.
void JumpPopup(Frame& f)
{
    EditorState& s = State();
    VXTimeline& t = *f.timeline;
    if (s.openJump)
    {
        // Cleared at once: one request opens the popup one time, and it can then be closed without
        // reopening in the next frame.
        s.openJump = false;
        ImGui::OpenPopup("main_viewport_timeline_jump");
    }
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f * f.u, 8.0f * f.u));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f * f.u, 8.0f * f.u));
    if (ImGui::BeginPopup("main_viewport_timeline_jump"))
    {
        // Shared by both fields; takes timeline seconds. Markers are re-armed before the playhead
        // moves, and the view scrolls to the target after it.
        auto jump = [&](float time) {
            t.RearmMarkersExcept(nullptr);
            t.JumpToFromEditor(time, false);
            f.manager->ScrollToTime(time, FLT_MAX);
            ImGui::CloseCurrentPopup();
        };
        ImGui::TextDisabled("Jump to timeline time:");
        if (s.focusJumpField)
        {
            // Gives the focus to the next widget, so nothing may be put between this and the time
            // field. The flag is dropped after one use; otherwise the field would take the focus
            // back in every frame.
            ImGui::SetKeyboardFocusHere();
            s.focusJumpField = false;
        }
        DragTimeSeconds("HMSF##timelinejumpinput", true, &s.jumpTimelineTime, f.rate);
        // IsItemFocused speaks of the last item drawn, so it has to be read before the button
        // below. Enter thus triggers the jump of the field that has the focus, not both.
        const bool enter1 = ImGui::IsItemFocused() && ImGui::IsKeyPressed(UiKey_Enter, false);
        if (ImGui::Button("Jump##jump_timeline", ImVec2(-1.0f, 24.0f * f.u)) || enter1) jump(s.jumpTimelineTime);
        ImGui::Separator();
        ImGui::TextDisabled("Jump to timecode time:");
        DragTimeSeconds("HMSF##timecodejumpinput", true, &s.jumpTimecodeTime, f.rate);
        const bool enter2 = ImGui::IsItemFocused() && ImGui::IsKeyPressed(UiKey_Enter, false);
        if (ImGui::Button("Jump##timecodejump", ImVec2(-1.0f, 24.0f * f.u)) || enter2)
        {
            // A local copy, so the field keeps the entered value. When the call returns false, no
            // jump is made through the lambda and the popup stays open.
            float time = s.jumpTimecodeTime;
            if (t.JumpToTimecodeTime(time)) jump(time);
        }
        if (ImGui::IsKeyPressed(UiKey_Escape, false)) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    ImGui::PopStyleVar(2);
}

// The popups of column 1 are the bar's (drawn after its table), so the button opens the
// settings popup by the id it has in the bar's scope, not in the table's.
void Column1(Frame& f, ImGuiID settingsPopup)
{
    // Five square buttons and the four gaps between them make up widths[0] in DrawControlsBar;
    // adding or removing a button means changing that sum too.
    const ImVec2 size(f.B, f.B);
    const ImVec4 tint = PaletteColorWithAlpha(28, 1.0f);
    if (IconButton("timelineSettings", IconAtlasTexture, size, ImVec2(0, 0), 16, tint)) ImGui::OpenPopupEx(settingsPopup);
    ImGui::SameLine();
    if (IconButton("timelinezoomin", IconAtlasTexture, size, ImVec2(0, 0), 69, tint)) ZoomButton(f, true);
    if (ImGui::IsItemHovered()) DelayedTooltip(nullptr, "Zoom in", false);
    ImGui::SameLine();
    if (IconButton("timelinezoomout", IconAtlasTexture, size, ImVec2(0, 0), 70, tint)) ZoomButton(f, false);
    if (ImGui::IsItemHovered()) DelayedTooltip(nullptr, "Zoom out", false);
    ImGui::SameLine();
    if (IconButton("timelinezoomtrigger", IconAtlasTexture, size, ImVec2(0, 0), 78, tint))
        f.manager->ScrollToTime(static_cast<float>(f.timeline->GetPlayhead(false)), FLT_MAX);
    if (ImGui::IsItemHovered()) DelayedTooltip(nullptr, "Focus on playhead", false);
    ImGui::SameLine();
    // Sets the flag only: a popup opened here would get its id from the table's scope, and
    // JumpPopup would not find it.
    if (IconButton("timelinejumptrigger", IconAtlasTexture, size, ImVec2(0, 0), 84, tint)) State().openJump = true;
    if (ImGui::IsItemHovered()) DelayedTooltip(nullptr, "Jump to", false);
}

// Sends the state on only while play state editing is on for the editor. The caller has already
// changed the local timeline, so that change holds either way.
void RequestPlayState(VXTimeline& t, int32_t state)
{
    if (IsEditorPlayStateEditing()) t.SendPlayStateRequest(state);
}

void Column3(Frame& f)
{
    VXTimeline& t = *f.timeline;
    // Seven buttons of this side with six gaps give widths[2] in DrawControlsBar.
    const float side = 0.9f * f.H;
    const float blink = BlinkValue();
    // Worked out before any button is handled, as are the lit flags in the table below, so a click
    // does not change which buttons count as lit halfway through the row.
    const bool paused = !t.IsRunning() && t.PlayState == PlayheadMode_Pause;
    const bool stopped = !t.IsRunning() && t.PlayState == PlayheadMode_Stop && !t.IsCooldownRunning();
    struct Transport
    {
        const char* id;
        int icon;
        bool lit;
        int action;  // play state, -1 pause, -2 stop, -3 previous, -4 next
        const char* title;
        const char* text;
    };
    // Drawn from left to right in this order. When playback has paused at a section end, the
    // second button and Pause are lit together.
    const Transport buttons[] = {
        {"hTimelinePlay", 0, t.IsRunning() && t.PlayState == 1, 1, "Play",
         "Playhead moves forward in time and content is executing"},
        {"PlaybackPlayToTheEndOfSection", 5, (t.IsRunning() && t.PlayState == 3) || (paused && t.PausedAtSectionEnd), 3,
         "Play", "Play to the end of section and pause"},
        {"PlaybackPlayToTheEndAndLoop", 74, t.IsRunning() && t.PlayState == 4, 4, "Play",
         "Play to the end of section and loop"},
        {"hTimelinePause", 59, paused, -1, "Pause", "Playhead doesn't move but content is executing"},
        {"hTimelineStop", 4, stopped, -2, "Stop", "Playhead doesn't move and content is not executing"},
        {"timelinePrevSequenceMark", 61, false, -3, "Jump to previous landmark",
         "Jump to beginning of previous section (,). Jump to previous marker (Ctrl+,). Jump to beginning of previous "
         "layer (Shift+Ctrl+,)."},
        {"timelineNextSequenceMark", 60, false, -4, "Jump to next landmark",
         "Jump to beginning of next section (.). Jump to next marker (Ctrl+.). Jump to beginning of next layer "
         "(Shift+Ctrl+.)."},
    };
    bool firstButton = true;
    for (const Transport& b : buttons)
    {
        if (!firstButton) ImGui::SameLine();
        firstButton = false;
        ImVec4 tint = b.lit ? PaletteColorWithAlpha(2, blink) : PaletteColorWithAlpha(28, 1.0f);
        // Stop does not use the common tint: it is steady when stopped, blinks in the normal
        // colour while the cooldown runs and is plain otherwise.
        if (b.action == -2)
            tint = stopped ? PaletteColorWithAlpha(2, 1.0f)
                           : (t.IsCooldownRunning() ? PaletteColorWithAlpha(28, blink) : PaletteColorWithAlpha(28, 1.0f));
        if (IconButton(b.id, IconAtlasTexture, ImVec2(side, side), ImVec2(0, 0), b.icon, tint))
        {
            // Runs for each of the seven buttons, ahead of the action itself.
            t.EnterSilentMode();
            if (b.action > 0)
            {
                // A positive action is itself the play state, so 3 is both entered and requested
                // as 3. The negative codes mean something only in this table, which is why Pause
                // requests 2 and Stop requests 0 explicitly.
                t.EnterPlayState(b.action);
                RequestPlayState(t, b.action);
            }
            else if (b.action == -1)
            {
                t.Pause(false);
                RequestPlayState(t, 2);
            }
            else if (b.action == -2)
            {
                t.Stop(true, false);
                RequestPlayState(t, 0);
            }
            else if (t.JumpToAdjacentByModifiers(b.action == -4, false))
            {
                f.manager->ScrollToTime(static_cast<float>(t.GetPlayhead(false)), FLT_MAX);
                t.StoreJumpRequest(t.GetPlayhead(true));
            }
        }
        if (ImGui::IsItemHovered()) DelayedTooltip(b.title, b.text, false);
    }
}

// Shows a value without editing it: the click result is ignored. The whole label serves as the id,
// so the suffix after "##" keeps two readouts apart when both show the same percentage.
void ReadoutButton(const char* label, float value, ImVec2 size, const char* tooltip)
{
    const ImVec2 a = ImGui::GetCursorScreenPos();
    ImGui::InvisibleButton(label, size);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // The value is the opacity of the fill, clamped to 0..1. The text colour switches at one half
    // to stay readable: 0.75 uses colour 24, 0.3 uses colour 2.
    dl->AddRectFilled(a, ImVec2(a.x + size.x, a.y + size.y), PaletteColorU32(3, std::clamp(value, 0.0f, 1.0f)));
    // Only the part before "##" is measured and drawn, so "75%##v" shows as "75%".
    const char* end = std::strstr(label, "##");
    const ImVec2 ts = ImGui::CalcTextSize(label, end);
    dl->AddText(ImVec2(a.x + (size.x - ts.x) * 0.5f, a.y + (size.y - ts.y) * 0.5f),
                PaletteColorU32(value >= 0.5f ? 24 : 2), label, end);
    if (ImGui::IsItemHovered()) DelayedTooltip(nullptr, tooltip, false);
}

void Column6(Frame& f, float cellWidth)
{
    VXTimeline& t = *f.timeline;
    const ImVec2 start = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(ImVec2(start.x + ImGui::GetStyle().ItemSpacing.x, start.y + 5.0f * f.d));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(f.d, 0));
    // The cell is split into 5.5 shares: four readouts take one each and the update time takes
    // 1.35, leaving 0.15 toward the spacing.
    const ImVec2 size(cellWidth / 5.5f, 24.0f * f.u);
    char label[48];
    VXSection* current = t.GetCurrentSection();
    // Without a current section both section readouts show 100%.
    const float sectionFade = current ? current->MasterFade.Value() : 1.0f;
    const float sectionVolume = current ? current->MasterVol.Value() : 1.0f;
    // The cast cuts off the fraction, so 0.999 shows as 99%.
    std::snprintf(label, sizeof(label), "%d%%##v", static_cast<int>(sectionFade * 100.0f));
    ReadoutButton(label, sectionFade, size, "Section Master fade");
    ImGui::SameLine();
    std::snprintf(label, sizeof(label), "%d%%##a", static_cast<int>(sectionVolume * 100.0f));
    ReadoutButton(label, sectionVolume, size, "Section Master volume");
    ImGui::SameLine();
    std::snprintf(label, sizeof(label), "%d%%##tv", static_cast<int>(t.MasterFade.Value() * 100.0f));
    ReadoutButton(label, t.MasterFade.Value(), size, "Timeline Master fade");
    ImGui::SameLine();
    std::snprintf(label, sizeof(label), "%d%%##ta", static_cast<int>(t.MasterVolume.Value() * 100.0f));
    ReadoutButton(label, t.MasterVolume.Value(), size, "Timeline Master volume");
    ImGui::SameLine();
    std::snprintf(label, sizeof(label), "%.2fms##tl", t.GetUpdateTime());
    const ImVec2 a = ImGui::GetCursorScreenPos();
    const ImVec2 wide(size.x * 1.35f, size.y);
    ImGui::InvisibleButton(label, wide);
    // The frame's time budget in milliseconds; the floor of 1 keeps a rate of 0 from dividing by
    // zero. At 50 frames per second the budget is 20 ms: an update of 5 ms gets colour 3, 10 ms
    // gets 13 and 15 ms gets 14, with the limits at a third and two thirds.
    const float frameMs = 1000.0f / std::max(1.0f, f.rate);
    const int fill = t.GetUpdateTime() < frameMs / 3.0f ? 3 : t.GetUpdateTime() < 2.0f * frameMs / 3.0f ? 13 : 14;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(a, ImVec2(a.x + wide.x, a.y + wide.y), PaletteColorU32(fill));
    const char* end = std::strstr(label, "##");
    const ImVec2 ts = ImGui::CalcTextSize(label, end);
    dl->AddText(ImVec2(a.x + (wide.x - ts.x) * 0.5f, a.y + (wide.y - ts.y) * 0.5f), PaletteColorU32(24), label, end);
    if (ImGui::IsItemHovered()) DelayedTooltip(nullptr, "Timeline update time", false);
    ImGui::PopStyleVar();
}
// The one row of the bar's table, the columns shown in their order.
void DrawControlColumns(Frame& f, const std::vector<int>& columns, const float (&widths)[6], const std::string& status,
                        const std::string& timeText, VXTimelineGroup* group, ImGuiID settingsPopup)
{
    VXTimeline& t = *f.timeline;
    const float sw = ImGui::GetStyle().ItemSpacing.x;
    for (int c : columns)
    {
        char id[48];
        // The id carries the column's number, not its position, so a column keeps its name when
        // others come or go.
        std::snprintf(id, sizeof(id), "selectedTimeline_playControls.%d", c);
        // Columns count from 1 and widths from 0. Column 5 takes whatever room is left, so its
        // entry in widths is not read.
        if (c == 5) ImGui::TableSetupColumn(id, ImGuiTableColumnFlags_WidthStretch);
        else ImGui::TableSetupColumn(id, ImGuiTableColumnFlags_WidthFixed, widths[c - 1]);
    }
    ImGui::TableNextRow();
    for (int c : columns)
    {
        ImGui::TableNextColumn();
        const ImVec2 cell = ImGui::GetCursorScreenPos();
        ImDrawList* dl = ImGui::GetWindowDrawList();
        switch (c)
        {
        case 1: Column1(f, settingsPopup); break;
        case 2:
            dl->AddText(ImGui::GetFont(), BigFontSize(f), ImVec2(cell.x + sw, cell.y), PaletteColorU32(2), status.c_str());
            // Text put straight into the draw list takes no room in the layout; the Dummy claims
            // the width for it.
            ImGui::Dummy(ImVec2(widths[1], 1));
            break;
        case 3: Column3(f); break;
        case 4:
        {
            // Without a group there is no silent state to ask for, so a fixed colour is used.
            // Column 5 stays empty in that case but still holds its place.
            const int colour = group ? t.GetSilentButtonColour(*group, false) : 30;
            dl->AddText(ImGui::GetFont(), BigFontSize(f), ImVec2(cell.x + sw, cell.y), PaletteColorU32(colour),
                        timeText.c_str());
            ImGui::Dummy(ImVec2(widths[3], 1));
            break;
        }
        case 5:
            if (group)
            {
                ImGui::SetCursorScreenPos(ImVec2(cell.x + sw, cell.y + 5.0f * f.d));
                t.DrawSilentButton(*group);
                ImGui::SameLine();
                t.TimecodeStatusText();
            }
            break;
        case 6: Column6(f, widths[5]); break;
        }
    }
}
}  // namespace

// First serves the requests gathered in the editor state, then measures the texts, chooses the
// columns that fit, and draws the table and the popups. Both strings are built once and passed on,
// so what is drawn is exactly what was measured.
void DrawControlsBar(Frame& f)
{
    EditorState& s = State();
    VXTimeline& t = *f.timeline;
    if (s.markerAtPlayhead) f.manager->CreateMarkerAtPlayhead(static_cast<float>(t.GetPlayhead(false)));
    if (s.sectionAtPlayhead) f.manager->CreateSectionAtPlayhead(static_cast<float>(t.GetPlayhead(false)));
    // Cleared after use, so one key press creates one marker or section rather than one per frame.
    s.markerAtPlayhead = s.sectionAtPlayhead = false;
    if (s.nudge != 0)
    {
        f.manager->NudgeOrScroll(static_cast<float>(s.nudge), false, false);
        s.nudge = 0;
    }
    const float sw = ImGui::GetStyle().ItemSpacing.x;
    const std::string status = StatusText(t);
    const std::string timeText = TimeColumnText(t);
    // Indexed by column number minus one. The 0 belongs to column 5, which stretches; the room it
    // needs at least is tested on its own in the last step below.
    const float widths[6] = {5.0f * f.B + 4.0f * sw, BigTextSize(f, status).x + 2.0f * sw, 7.0f * 0.9f * f.H + 6.0f * sw,
                             BigTextSize(f, timeText).x + 2.0f * sw, 0.0f, 220.0f * f.d + 2.0f * sw};
    const float available = ImGui::GetContentRegionAvail().x;
    // The transport is in every set, so its width is taken off first.
    const float W = available - widths[2];
    // A reference into the shared layout: assigning it also publishes which columns are shown.
    std::vector<int>& columns = s.layout.controlColumns;
    // Columns give way in the order 5, 6, 4, 1, 2 as the bar narrows. With 1000 available and
    // widths of 160, 300, 250, 150 and 240 for columns 1, 2, 3, 4 and 6, W is 750 and R is 290.
    // Column 4 fits and leaves 140, column 6 does not, so the result is 1 to 4.
    if (widths[1] > W) columns = {3};
    else if (widths[0] > W - widths[1]) columns = {2, 3};
    else
    {
        const float R = W - widths[1] - widths[0];
        if (widths[3] > R) columns = {1, 2, 3};
        else if (widths[5] > R - widths[3]) columns = {1, 2, 3, 4};
        else if (96.0f * f.d + 2.0f * sw > R - widths[3] - widths[5]) columns = {1, 2, 3, 4, 6};
        else columns = {1, 2, 3, 4, 5, 6};
    }
    VXTimelineGroup* group = f.manager->FindGroupOf(&t);
    // Must be taken before BeginTable, which adds its own id scope, and from the same string that
    // SettingsPopup gives to BeginPopup.
    const ImGuiID settingsPopup = ImGui::GetID("main_viewport_sequence_context_menu");
    if (ImGui::BeginTable("selectedTimeline_playControls", static_cast<int>(columns.size()), ImGuiTableFlags_SizingFixedFit))
    {
        DrawControlColumns(f, columns, widths, status, timeText, group, settingsPopup);
        ImGui::EndTable();
    }
    // The popups belong to the bar, not to the column of their buttons: the J key opens the
    // jump popup also while the bar is too narrow for that column, and a request made then is
    // served at once rather than when the column comes back.
    SettingsPopup(f);
    JumpPopup(f);
}

}  // namespace tleditor
