// The properties panel of one timeline (general settings and fades, the element list, timecode
// sync, the DMX control patch, video preload and notes) and the trigger list it shares with the
// cue browser. Numbers change live while dragged and are committed (one undo record) when the
// field is left; checkboxes, combos and radio buttons are set at once.
#include "core/object/UndoController.h"
#include "core/util/LogMessage.h"
#include "core/util/Timecode.h"
#include "layers/LayerHooks.h"
#include "layers/VLayer.h"
#include "graph/nodes/VLayerNode.h"
#include "timeline/VMarker.h"
#include "timeline/VXSection.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "timeline/editor/TimelineManager.h"
#include "ui/Buttons.h"
#include "ui/DrawingHelpers.h"
#include "ui/NumericFields.h"
#include "ui/PropertyEditors.h"
#include "ui/TextFields.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"
#include "ui/VWindowBase.h"

#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
constexpr int kPlayVideoNodeTypeId = 60;

std::function<void(VXTimeline&)>& GdtfExportHook()
{
    static std::function<void(VXTimeline&)> hook;
    return hook;
}

void Tooltip(const char* text) { DelayedTooltip(nullptr, text, false); }

void DragClamped(const char* label, VXProperty<float>& property, float speed, float minimum, float maximum,
                 const char* tooltip)
{
    DragFloatProperty(label, property, speed, &minimum, &maximum, "%.3f");
    Tooltip(tooltip);
}

void Checkbox(const char* label, VXProperty<bool>& property, const char* tooltip)
{
    CheckboxProperty(label, property);
    Tooltip(tooltip);
}

void Stepper(const char* label, VXProperty<int32_t>& property, int minimum, int maximum)
{
    int value = property.current;
    if (InputIntStepperRange(label, &value, minimum, maximum)) property.Set(std::clamp(value, minimum, maximum));
}

bool StateCombo(const char* label, VXProperty<int32_t>& property, const std::vector<int32_t>& states)
{
    const char* shown = PlayheadModeStateLabel(property.current);
    bool changed = false;
    if (ImGui::BeginCombo(label, shown ? shown : "?"))
    {
        for (int32_t state : states)
            if (ImGui::Selectable(PlayheadModeStateLabel(state), state == property.current))
            {
                property.Set(state);
                changed = true;
            }
        ImGui::EndCombo();
    }
    return changed;
}

// "[%s%.3f]" or the project-rate timecode of a time.
std::string TimeText(float seconds)
{
    char text[48];
    if (LayerUseHmsf())
    {
        timecodeHMSF t;
        const int sign = SecondsToTimecodeF(seconds, GetProjectTimecodeRate(), t);
        t.Format(sign < 0, text, sizeof text);
    }
    else
        std::snprintf(text, sizeof text, "[%s%.3f]", seconds < 0.0f ? "-" : "", std::fabs(seconds));
    return text;
}

struct TriggerEntry
{
    VXTimelineElement* element = nullptr;
    float time = 0.0f;
    int32_t state = PlayheadMode_NoChange;
    int kind = 0;  // 29 layer, 30 marker, 31 section
    bool outside = false;
    float duration = 0.0f;
};

int StateIcon(int32_t state)
{
    switch (state)
    {
    case 0: return 4;
    case 1: return 0;
    case 2: return 59;
    case 3: return 5;
    case 4: return 74;
    case 5: return 60;
    default: return 72;
    }
}
} // namespace

std::function<void(VXTimeline&)>& TimelineGdtfExportHook() { return GdtfExportHook(); }

void VXTimeline::DrawProperties(VXTimelineGroup* group)
{
    ImGui::PushID(this);
    if (ImGui::CollapsingHeader("General", ImGuiTreeNodeFlags_DefaultOpen))
    {
        InputSizedString32("Name##timeline_name", Name);
        {
            const float minimum = 0.0f, maximum = 10.0f;
            if (DragFloatProperty("Speed multiplier", SpeedMultiplier, 0.01f, &minimum, &maximum, "%.3f"))
            {
                // Playback goes on from here at the new speed.
                AnchorPlayhead = Playhead;
                if (const auto& clock = GetTimelineClocks().elapsedSeconds) AnchorTime = clock();
            }
            Tooltip("Determines the speed of this timeline's playback.\n1 means Normal speed.");
        }
        if (group) ImGui::Text("Group: %s", group->Name.Text());
        ImGui::Text("Update: %.1f ms", FrameTimeMs);
        ImGui::Separator();
        if (CheckboxProperty("Auto duration", AutoDuration)) CachedLength = Duration.current;
        Tooltip("If checked, the duration of the timeline adjusts to the layers in it.");
        if (!AutoDuration.current)
        {
            const bool hmsf = LayerUseHmsf();
            // A timeline lasts at least a second: a shorter length is raised before its one
            // commit, so that undo goes back to the length the edit started from.
            float seconds = Duration.current;
            if (DragTimeSeconds(hmsf ? "Duration (HMSF)" : "Duration (Sec)", hmsf, &seconds, GetProjectTimecodeRate()))
            {
                Duration.Store(std::max(0.0f, seconds));
                Duration.InvokeCallback(true);
                Duration.NotifyEdited();
            }
            if (ImGui::IsItemDeactivatedAfterEdit())
            {
                if (!(Duration.current >= 1.0f)) Duration.Store(1.0f);
                Duration.Commit(PropFlag_Edit);
            }
            Tooltip("Timeline duration.");
        }
        Checkbox("Snap playhead", SnapPlayhead, "If checked playhead is going to snap at snap points such as layer beginnings.");
        SeparatorWithText("Fades");
        DragClamped("Master fade", MasterFade, 0.01f, 0.0f, 1.0f, "Master fade of this timeline.\nAffects all layers in this timeline.");
        DragClamped("Master volume", MasterVolume, 0.01f, 0.0f, 1.0f,
                    "Master volume of this timeline.\nAffects all layers in this timeline.");
        DragClamped("Fade in [s]", StartWarmup, 1.0f, 0.0f, 32767.0f,
                    "Time for the timeline to fade into full timeline opacity. This is triggered when the timeline "
                    "enters play mode.");
        DragClamped("Fade out [s]", StopCooldown, 1.0f, 0.0f, 32767.0f,
                    "Time for the timeline to fade out to zero timeline opacity. This is triggered when the timeline "
                    "enters stop mode.");
        Checkbox("Apply fade to Pause", PauseFade,
                 "If checked, Fade in time is going to apply when the timeline enters pause mode as well not only play mode.");
        StateCombo("On open##marker", BehOnOpen, {0, 1, 2, 3, 4, 5});
        Tooltip("Timeline state on project open");
    }

    if (ImGui::CollapsingHeader("Elements", ImGuiTreeNodeFlags_DefaultOpen))
    {
        char filter[128] = {};
        std::strncpy(filter, ElementFilter.c_str(), sizeof(filter) - 1);
        bool focus = ElementSearchFocusRequest;
        if (focus) ImGui::SetScrollHereY();
        if (SearchField("timelineElementBrowser", filter, sizeof filter, IconAtlasTexture, &focus))
        {
            ElementFilter = filter;
            ApplyElementFilter();
        }
        ElementSearchFocusRequest = false;
        DrawTriggerList(true);
    }

    if (ImGui::CollapsingHeader("Sync sections", ImGuiTreeNodeFlags_DefaultOpen))
    {
        const char* modes[3] = {"Sync in all sections", "Sync in selected sections", "Sync in unselected sections"};
        const char* tips[3] = {"If selected, all of the sections of this timeline will be synced to the incoming TC.",
                               "If selected, only the selected sections of this timeline will be synced to the incoming TC.",
                               "If selected, only the unselected sections of this timeline will be synced to the incoming TC."};
        for (int mode = 0; mode < 3; ++mode)
        {
            if (ImGui::RadioButton(modes[mode], FollowSectionsMode.current == mode)) FollowSectionsMode.Set(mode);
            Tooltip(tips[mode]);
        }
        if (FollowSectionsMode.current == 1 || FollowSectionsMode.current == 2) DrawFollowedSectionsTable();
        ImGui::Checkbox("Show start TC labels", &ShowOffsetLabels);
        Tooltip("If checked, matching timecode marks will be shown below every synced section.");
        StateCombo("On no TC", OnNoTC, OnNoTcChoices);
        Tooltip("Determines the play state this timeline will sync to if the Source timecode stops arriving.");
        SeparatorWithText("Section TC marks");
        const float w = ImGui::GetContentRegionAvail().x / UiScale;
        if (w >= 96.0f)
        {
            const int columns = w <= 192.0f ? 1 : w <= 288.0f ? 2 : w <= 384.0f ? 3 : 4;
            if (ImGui::BeginTable("dynamic_offset_container", columns, ImGuiTableFlags_RowBg))
            {
                ImGui::TableSetupColumn("Name");
                if (columns == 4) ImGui::TableSetupColumn("Type");
                if (columns >= 2) ImGui::TableSetupColumn("Start TC");
                if (columns >= 3) ImGui::TableSetupColumn("End TC");
                ImGui::TableHeadersRow();
                for (VXSection* section : GetFollowedSections())
                {
                    ImGui::PushID(section);
                    ImGui::TableNextRow();
                    ImGui::TableNextColumn();
                    ImGui::SetNextItemWidth(-1);
                    ImGui::InputText("##mname", section->Name.Buffer(), 96);
                    if (ImGui::IsItemDeactivatedAfterEdit()) section->Name.Commit();
                    if (columns == 4)
                    {
                        ImGui::TableNextColumn();
                        section->DrawTimecodeStartMode("##dynOffType");
                    }
                    if (columns >= 2)
                    {
                        ImGui::TableNextColumn();
                        section->DrawTimecodeStartValue("##tc_offset_time");
                    }
                    if (columns >= 3)
                    {
                        ImGui::TableNextColumn();
                        const std::string end = FormatTimecodeBracketed(section->OffsetStart.current + section->Duration(),
                                                                        GetProjectTimecodeRate());
                        // In the colour of the section's overlap mark.
                        TextPaletteColor(section->OverlapMark, "%s", end.c_str());
                        if (section->OverlapMark == kSectionOverlapping)
                            DelayedTooltip(nullptr, "Section coverage overlap", false);
                    }
                    ImGui::PopID();
                }
                ImGui::EndTable();
            }
        }
    }

    if (ImGui::CollapsingHeader("DMX", ImGuiTreeNodeFlags_DefaultOpen))
    {
        Stepper("Universe", DMX_U, -1, 32767);
        Stepper("Channel", DMX_C, -1, 512);
        if (ImGui::Button("Unmap from DMX", ImVec2(-1, 0)))
        {
            UndoController* undo = GetUndoController();
            const bool own = undo && !undo->InTransaction();
            if (own) undo->BeginTransaction("");
            DMX_U.Set(-1);
            DMX_C.Set(-1);
            if (own) undo->EndTransaction(true);
        }
        if (ImGui::BeginTable("timeline_base_dmx_properties", 3, ImGuiTableFlags_RowBg))
        {
            ImGui::TableSetupColumn(" Property");
            ImGui::TableSetupColumn("Channel offset");
            ImGui::TableSetupColumn("Enabled");
            ImGui::TableHeadersRow();
            struct Row
            {
                const char* label;
                VXProperty<int32_t>* offset;
                const char* stepper;
                int minimum, maximum;
                const char* enable;
                int mask;
            };
            const Row rows[] = {
                {"Play states", &DMX_PS, "##tl.dmx.psoffset", 0, 512, "##tl.dmx.channeloffset.enable", 1},
                {"Master fade", &DMX_Fade, "##tl.dmx.fadeoffset", 0, 512, "##tl.dmx.fadeoffset.enable", 2},
                {"Master volume", &DMX_Vol, "##tl.dmx.voloffset", 0, 512, "##tl.dmx.voloffset.enable", 4},
                {"Engaged", &DMX_Engaged, "##tl.dmx.engaged", 0, 512, "##tl.dmx.engaged.enable", 8},
                {"CueX channel", &DMX_CueX, "##tl.dmx.cuex", -1, 255, "##tl.dmx.cuex.enable", 16},
                {"CueY channel", &DMX_CueY, "##tl.dmx.cuey", -1, 255, "##tl.dmx.cuey.enable", 32},
                {"CueZ channel", &DMX_CueZ, "##tl.dmx.cuez", -1, 255, "##tl.dmx.cuez.enable", 64},
            };
            for (const Row& row : rows)
            {
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                ImGui::TextUnformatted(row.label);
                ImGui::TableNextColumn();
                ImGui::SetNextItemWidth(-1);
                Stepper(row.stepper, *row.offset, row.minimum, row.maximum);
                ImGui::TableNextColumn();
                bool on = (DMX_Enables.current & row.mask) != 0;
                if (ImageCheckbox(row.enable, &on, IconAtlasTexture, 49, ImVec4(1, 1, 1, 1)))
                    DMX_Enables.Set(on ? (DMX_Enables.current | row.mask) : (DMX_Enables.current & ~row.mask));
            }
            ImGui::EndTable();
        }
        SeparatorWithText("Timeline state channel value ranges");
        const glm::ivec2 low(0), high(512);
        VXProperty<glm::ivec2>* ranges[7] = {&DMX_Play, &DMX_PlayPause, &DMX_PlayLoop, &DMX_Pause, &DMX_Stop, &DMX_Prev, &DMX_Next};
        const char* labels[7] = {"Play##tl.dmx.play",       "Play to the end of section##tl.dmx.playstop",
                                 "Loop section##tl.dmx.playloop", "Pause##tl.dmx.pause",
                                 "Stop##tl.dmx.stop",       "Jump to previous landmark##tl.dmx.prev",
                                 "Jump to next landmark##tl.dmx.next"};
        for (int i = 0; i < 7; ++i) DragIVec2Property(labels[i], *ranges[i], 1.0f, &low, &high);
        if (DmxRangesOverlap()) TextPaletteColor(13, "Overlapping address");
        SeparatorWithText("DMX Personality");
        if (ImGui::Button("Export GDTF (Beta)", ImVec2(-1, 0)))
            if (const auto& exportHook = GdtfExportHook()) exportHook(*this);
    }

    if (ImGui::CollapsingHeader("Video playback", ImGuiTreeNodeFlags_DefaultOpen))
    {
        DragIntProperty("Video buffer", Video_Size, 1.0f, 6, 32);
        Tooltip("Number of frames stored by individual Play video node.\nChange is applied on video load.");
        const char* buffers[8] = {"100%", "50%", "33%", "25%", "20%", "10%", "5%", "0%"};
        const int pre = std::clamp(Video_Pre.current, 0, 7);
        if (ImGui::BeginCombo("Always ready buffer", buffers[pre]))
        {
            for (int i = 0; i < 8; ++i)
                if (ImGui::Selectable(buffers[i], i == pre)) Video_Pre.Set(i);
            ImGui::EndCombo();
        }
        Tooltip("Percentage of Video buffer that will always be ready regardless of playhead's position.");
        const char* modes[2] = {"By time", "By section"};
        const int mode = std::clamp(Video_Mode.current, 0, 1);
        if (ImGui::BeginCombo("Preload mode", modes[mode]))
        {
            for (int i = 0; i < 2; ++i)
                if (ImGui::Selectable(modes[i], i == mode)) Video_Mode.Set(i);
            ImGui::EndCombo();
        }
        Tooltip("Preload mode determines if video assets get preloaded when the playhead reaches\na certain time "
                "before the layer start or when it reaches a preceding section.");
        if (Video_Mode.current == 0)
            DragClamped("Video preload time [s]", Video_Time, 1.0f, 5.0f, 32.0f,
                        "Determines how many seconds before playhead reaches video layer, Play video node will start "
                        "loading frames.");
        if (ImGui::Button("Reload all video players", ImVec2(-1, 0)))
            if (TimelineManager* manager = GetTimelineManager())
                for (VXTimeline* timeline : manager->AllTimelines())
                    for (VLayer* layer : timeline->Layers.Items())
                        for (VLayerNode* node : layer->nodes)
                            if (node->TypeId() == kPlayVideoNodeTypeId) node->PurgeContent(true);
    }

    if (ImGui::CollapsingHeader("Notes"))
    {
        ImGui::InputTextMultiline("##timelinenotes", Notes.Buffer(), 520,
                                  ImVec2(-1, ImGui::GetTextLineHeight() * 4.0f + ImGui::GetStyle().FramePadding.y * 2.0f));
        if (ImGui::IsItemDeactivatedAfterEdit()) Notes.Commit();
    }
    ImGui::PopID();
}

bool VXTimeline::DmxRangesOverlap() const
{
    const glm::ivec2 ranges[7] = {DMX_Play.current, DMX_PlayPause.current, DMX_PlayLoop.current, DMX_Pause.current,
                                  DMX_Stop.current, DMX_Prev.current, DMX_Next.current};
    for (int i = 0; i + 1 < 7; ++i)
        if (!(ranges[i].y < ranges[i + 1].x)) return true;
    return false;
}

int VXTimeline::DrawTriggerList(bool elements)
{
    int rows = 0;
    ImGui::PushID(elements ? "panel" : "cues");
    if (ImGui::BeginTable("timeline_next_trigger", 2))
    {
        ImGui::TableSetupColumn("_prev");
        ImGui::TableSetupColumn("_next");
        const bool chasing = IsChasingTimecode();
        ImGui::TableNextColumn();
        if (chasing) ImGui::BeginDisabled();
        if (ImGui::Button("Previous", ImVec2(-1, 0))) JumpToAdjacent(false, 2 | 4, true);
        ImGui::TableNextColumn();
        if (ImGui::Button("Next", ImVec2(-1, 0))) JumpToAdjacent(true, 2 | 4, true);
        if (chasing) ImGui::EndDisabled();
        ImGui::EndTable();
    }

    // The search holds for every element the list shows, also those made or renamed since its
    // text last changed.
    if (elements) ApplyElementFilter();
    std::vector<TriggerEntry> entries;
    const float duration = Duration.current;
    auto shown = [elements](const VXTimelineElement* e) { return elements ? e->matchesSearch : e->matchesCueSearch; };
    for (VXSection* s : Sections.Items())
        if (s->Cue.current && shown(s)) entries.push_back({s, s->Start(), s->State.current, 31, s->Start() > duration, s->Duration()});
    for (VMarker* m : Markers.Items())
        if (m->Cue.current && shown(m)) entries.push_back({m, m->Time(), m->State.current, 30, m->Time() > duration, 0.0f});
    if (elements)
        for (VLayer* l : Layers.Items())
            if (shown(l)) entries.push_back({l, l->Start(), PlayheadMode_NoChange, 29, l->Start() > duration, l->Duration()});
    std::stable_sort(entries.begin(), entries.end(), [](const TriggerEntry& a, const TriggerEntry& b) { return a.time < b.time; });

    const float s = UiScale;
    const float w = ImGui::GetContentRegionAvail().x;
    const bool timeColumn = w > 144.0f * s, positionColumn = w > 304.0f * s, typeColumn = w > 368.0f * s;
    const bool wide = w > 528.0f * s, cueColumns = !elements && w > 576.0f * s;
    const int columns = 1 + timeColumn + positionColumn + typeColumn + wide + (cueColumns ? 3 : 0);
    const float playhead = static_cast<float>(Playhead);
    if (ImGui::BeginTable("timelineMarkerList", columns, ImGuiTableFlags_RowBg))
    {
        ImGui::TableSetupColumn(" Trigger", ImGuiTableColumnFlags_WidthFixed, 48.0f * s);
        if (timeColumn) ImGui::TableSetupColumn("Time point");
        if (positionColumn) ImGui::TableSetupColumn("Position");
        if (typeColumn) ImGui::TableSetupColumn("Type", ImGuiTableColumnFlags_WidthFixed, 64.0f * s);
        if (wide) ImGui::TableSetupColumn(elements ? "Update" : "Play state change", ImGuiTableColumnFlags_WidthFixed, 160.0f * s);
        if (cueColumns)
            for (const char* name : {"CueX", "CueY", "CueZ"}) ImGui::TableSetupColumn(name, ImGuiTableColumnFlags_WidthFixed, 48.0f * s);
        ImGui::TableHeadersRow();
        // The cue browser's keyboard selection runs over the rows of every list it draws.
        TimelineManager* manager = elements ? nullptr : GetTimelineManager();
        const int firstRow = manager ? manager->CueRowCount : 0;
        for (const TriggerEntry& e : entries)
        {
            const int row = firstRow + rows;
            ++rows;
            ImGui::PushID(e.element);
            ImGui::TableNextRow();
            if (manager)
            {
                const int low = std::min(manager->CueAnchorRow, manager->CueCurrentRow);
                const int high = std::max(manager->CueAnchorRow, manager->CueCurrentRow);
                if (row >= low && row <= high)
                    ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg1, PaletteColorU32(3, 0.35f));
                if (row == manager->CueCurrentRow && manager->CueScrollRequest) ImGui::SetScrollHereY();
            }
            ImGui::TableNextColumn();
            const bool inside = e.kind != 30 && e.time <= playhead && playhead < e.time + e.duration;
            const ImVec4 tint = inside ? PaletteColorWithAlpha(3, 1.0f) : ImVec4(1, 1, 1, 1);
            if (IconButton("jump", IconAtlasTexture, ImVec2(20.0f * s, 20.0f * s), ImVec2(0, 0), StateIcon(e.state), tint))
            {
                if (e.kind == 30)
                {
                    LogMessage("Cue", LogLevel_Info, "Triggering \"%s\" Cue manually", e.element->Name.Text());
                    EnterSilentMode();
                    static_cast<VMarker*>(e.element)->TriggerAction();
                }
                else if (e.kind == 31)
                {
                    LogMessage("Cue", LogLevel_Info, "Triggering \"%s\" Cue manually", e.element->Name.Text());
                    for (VMarker* m : Markers.Items()) VMarker::RefreshTime(m, false);
                    EnterSilentMode();
                    if (TimelineScrollDuringPlay()) ScrollToPlayhead = true;
                    JumpTo(static_cast<double>(e.time) + 0.0001);
                    SetPlayState(e.state);
                }
                else
                {
                    LogMessage("Cue", LogLevel_Info, "Triggering \"%s\" layer jump", e.element->Name.Text());
                    EnterSilentMode();
                    for (VMarker* m : Markers.Items()) VMarker::RefreshTime(m, false);
                    if (TimelineScrollDuringPlay()) ScrollToPlayhead = true;
                    JumpTo(e.time);
                }
            }
            DelayedTooltip(nullptr, IsChasingTimecode() ? "This timeline is synced" : PlayheadModeStateLabel(e.state), false);
            if (timeColumn)
            {
                ImGui::TableNextColumn();
                ImGui::SetNextItemWidth(-1);
                ImGui::InputText("##cue_name", e.element->Name.Buffer(), 96);
                if (ImGui::IsItemDeactivatedAfterEdit()) e.element->Name.Commit();
            }
            if (positionColumn)
            {
                ImGui::TableNextColumn();
                std::string text = TimeText(e.time);
                if (playhead < e.time)
                    text += " " + TimeText(playhead - e.time);
                else if (inside)
                    text += " " + TimeText(playhead - e.time);
                if (e.outside)
                {
                    TextPaletteColor(14, "%s", text.c_str());
                    DelayedTooltip(nullptr, "Cue out of Timeline duration", false);
                }
                else if (inside)
                    TextPaletteColor(3, "%s", text.c_str());
                else
                    ImGui::TextUnformatted(text.c_str());
            }
            if (typeColumn)
            {
                ImGui::TableNextColumn();
                ImGui::TextUnformatted(e.kind == 31 ? "Section" : e.kind == 29 ? "Layer" : "Marker");
            }
            if (wide)
            {
                ImGui::TableNextColumn();
                if (elements)
                {
                    if (e.kind == 30)
                        ImGui::TextUnformatted("NA");
                    else if (inside && e.kind == 31)
                        ImGui::Text("%.3f ms", FrameTimeMs);
                    else if (inside)
                        ImGui::Text("%.3f ms", static_cast<VLayer*>(e.element)->tickMilliseconds);
                    else
                        ImGui::TextUnformatted("Inactive");
                }
                else if (e.kind == 29)
                {
                    ImGui::TextUnformatted("NA");
                    DelayedTooltip(nullptr, "Not available", false);
                }
                else
                {
                    VXProperty<int32_t>& state =
                        e.kind == 31 ? static_cast<VXSection*>(e.element)->State : static_cast<VMarker*>(e.element)->State;
                    ImGui::SetNextItemWidth(-1);
                    StateCombo("##section", state, {0, 1, 2, 3, 4, 5});
                }
            }
            if (cueColumns)
            {
                const char* ids[3] = {"##dmxcuevalue.x", "##dmxcuevalue.y", "##dmxcuevalue.z"};
                for (int i = 0; i < 3; ++i)
                {
                    ImGui::TableNextColumn();
                    if (e.kind == 29) continue;
                    ImGui::SetNextItemWidth(-1);
                    if (e.kind == 31)
                    {
                        VXSection* section = static_cast<VXSection*>(e.element);
                        VXProperty<int32_t>* cue[3] = {&section->CueX, &section->CueY, &section->CueZ};
                        if (DragIntProperty(ids[i], *cue[i], 1.0f, -1, 255)) section->RefreshCueLabel();
                    }
                    else
                    {
                        VMarker* marker = static_cast<VMarker*>(e.element);
                        VXProperty<int32_t>* cue[3] = {&marker->CueX, &marker->CueY, &marker->CueZ};
                        if (DragIntProperty(ids[i], *cue[i], 1.0f, -1, 255)) marker->RefreshCueLabel();
                    }
                }
            }
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    ImGui::PopID();
    return rows;
}
