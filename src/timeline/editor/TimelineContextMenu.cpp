// The right-click menu of the timeline editor's empty lane area (template search, new layers,
// markers and sections, paste, selection by time) and the small creation operations it and the
// lane editor's shortcuts call: a marker or section at a time, a layer stretched to its
// neighbour.
#include "timeline/editor/TimelineManager.h"

#include "core/object/UndoController.h"
#include "core/util/LogMessage.h"
#include "core/util/ObjectHousekeeping.h"
#include "layers/VLayer.h"
#include "timeline/TimelineLane.h"
#include "timeline/VMarker.h"
#include "timeline/VXSection.h"
#include "timeline/VXTimeline.h"
#include "timeline/editor/LayerTemplateList.h"
#include "timeline/editor/TimelineClipboard.h"
#include "timeline/editor/TimelineEditorParts.h"
#include "timeline/editor/TimelineEditorPointer.h"
#include "ui/Buttons.h"
#include "ui/KeyboardState.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr const char* kPopup = "timeline_context_menu";
constexpr float kBlankLayerLength = 30.0f;
// The largest time an element is made at: half the float range, so start + length stays finite.
constexpr float kLatestTime = 1.7014117e38f;

float ClampCreationTime(float time)
{
    if (!(time >= 0.0f)) return 0.0f;
    return std::min(time, kLatestTime);
}

std::string ShortcutHint(const LayerTemplateInfo& info, bool withAlt)
{
    if (info.shortcut < 0 || info.shortcut > 25) return std::string();
    const char letter = static_cast<char>('A' + info.shortcut);
    char hint[32];
    if (withAlt)
        std::snprintf(hint, sizeof(hint), "%c+LMB or ALT+%c", letter, letter);
    else
        std::snprintf(hint, sizeof(hint), "%c+LMB", letter);
    return hint;
}

bool ClipboardHasTimelineContent()
{
    const std::string& text = GetClipboardText();
    // A cheap look that the paste itself confirms: the menu only greys the entry out.
    return !text.empty() && text.find(kTimelineContentClipboardSource) != std::string::npos;
}
} // namespace

void TimelineManager::ClearTemplateSearch()
{
    std::memset(TemplateSearchText, 0, sizeof(TemplateSearchText));
    TemplateSearchRemembered.clear();
}

void TimelineManager::OpenContextMenu()
{
    ClearTemplateSearch();
    ScoreLayerTemplates(std::string());
    FocusTemplateSearch = true;
    HighlightedTemplate = 0;
    ImGui::OpenPopup(kPopup);
}

bool TimelineManager::CreateMarkerAtPlayhead(float time)
{
    time = ClampCreationTime(time);
    ClearSelections(63);
    VXTimeline* timeline = FocusedTimeline;
    UndoController* undo = GetUndoController();
    const bool own = undo && !undo->InTransaction();
    if (own) undo->BeginTransaction("Creating marker");
    VMarker* marker = timeline ? timeline->AddMarkerAt(time) : nullptr;
    if (marker) timeline->SelectElement(marker);
    if (own) undo->EndTransaction(marker != nullptr);
    return true;
}

bool TimelineManager::CreateSectionAtPlayhead(float time)
{
    ClearSelections(63);
    VXTimeline* timeline = FocusedTimeline;
    UndoController* undo = GetUndoController();
    const bool own = undo && !undo->InTransaction();
    if (own) undo->BeginTransaction("Creating section");
    time = ClampCreationTime(time);
    VXSection* section = timeline ? timeline->CreateSectionAt(time) : nullptr;
    if (section)
    {
        // A new section runs ten minutes, as a new timeline's first one does.
        glm::vec3 position = section->Position.current;
        position.x = time;
        position.y = 600.0f;
        section->Position.SetSilently(position);
        section->BeginDrag();
        if (undo && undo->InTransaction()) undo->RecordObjectCreated(*section);
        timeline->Sections.PushBack(section);
        timeline->SortSections();
        LogMessage("Section", LogLevel_Info, "New section added.");
        timeline->SelectElement(section);
        timeline->ResolveSectionOverlaps();
    }
    if (own) undo->EndTransaction(section != nullptr);
    return true;
}

void TimelineManager::ExtendLayerToNeighbour(VLayer* layer, bool toRight)
{
    VXTimeline* timeline = layer ? dynamic_cast<VXTimeline*>(layer->OwningTimeline()) : nullptr;
    if (!timeline) return;
    // A click selects a locked layer too; the lock keeps its place and length.
    if (tleditor::LayerOrLaneLocked(*timeline, *layer)) return;
    std::vector<VLayer*> byStart = timeline->Layers.Items();
    std::stable_sort(byStart.begin(), byStart.end(), [](const VLayer* a, const VLayer* b) { return a->Start() < b->Start(); });
    const float start = layer->Start();
    const float end = start + layer->Duration();
    const float playhead = static_cast<float>(timeline->Playhead);
    const bool snap = timeline->SnapPlayhead.current;
    glm::vec3 position = layer->Position.current;
    glm::vec3 size = layer->Size.current;
    if (toRight)
    {
        float newEnd = timeline->Duration.current;
        for (VLayer* other : byStart)
            if (other != layer && other->Lane() == layer->Lane() && other->Start() >= end)
            {
                newEnd = other->Start();
                break;
            }
        if (snap && playhead > end && playhead < newEnd) newEnd = playhead;
        size.x = std::max(newEnd - start, layer->Duration());
    }
    else
    {
        float newStart = 0.0f;
        for (auto it = byStart.rbegin(); it != byStart.rend(); ++it)
        {
            VLayer* other = *it;
            if (other != layer && other->Lane() == layer->Lane() && other->Start() + other->Duration() <= start)
            {
                newStart = other->Start() + other->Duration();
                break;
            }
        }
        if (snap && playhead < start && playhead > newStart) newStart = playhead;
        newStart = std::min(newStart, start);
        size.x = start + layer->Duration() - newStart;
        position.x = newStart;
    }
    layer->Position.Set(position);
    layer->Size.Set(size);
}

void TimelineManager::DrawContextMenu()
{
    VXTimeline* timeline = FocusedTimeline;
    if (!timeline) return;
    PushUiSpacing(8.0f);
    if (MenuPositionX != -1.0f)
    {
        ImGui::SetNextWindowPos(ImVec2(MenuPositionX, MenuPositionY), ImGuiCond_Always);
        MenuPositionX = -1.0f;
    }
    if (!ImGui::BeginPopup(kPopup, ImGuiWindowFlags_NoMove))
    {
        PopUiSpacing();
        return;
    }
    UndoController* undo = GetUndoController();
    auto begin = [undo](const char* name) {
        if (undo && !undo->InTransaction()) undo->BeginTransaction(name);
    };
    auto end = [undo](bool commit) {
        if (undo && undo->InTransaction()) undo->EndTransaction(commit);
    };
    const TimelineEditorPointer& pointer = GetTimelineEditorPointer();
    LayerTemplateList& templates = GetLayerTemplates();

    ImGui::TextUnformatted("Search:");
    if (FocusTemplateSearch) ImGui::SetKeyboardFocusHere();
    if (ImGui::InputText("##timelinetemplatessearch", TemplateSearchText, sizeof(TemplateSearchText),
                         ImGuiInputTextFlags_AutoSelectAll))
    {
        TemplateSearchRemembered = TemplateSearchText;
        ScoreLayerTemplates(TemplateSearchRemembered);
        const ImVec2 at = ImGui::GetWindowPos();
        MenuPositionX = at.x;
        MenuPositionY = at.y;
    }
    if (ImGui::IsItemActive()) FocusTemplateSearch = false;

    if (TemplateSearchText[0] != '\0')
    {
        ImGui::TextUnformatted("[Templates]");
        std::vector<LayerTemplateInfo*> rows;
        for (auto& info : templates)
            if (info->searchScore != 0) rows.push_back(info.get());
        const LayerTemplateInfo* chosen = nullptr;
        for (size_t i = 0; i < rows.size(); ++i)
        {
            const std::string hint = ShortcutHint(*rows[i], true);
            const bool highlighted = static_cast<int>(i) == HighlightedTemplate;
            // Template names are file names: drawn whole, a "##" in one no label markup.
            if (MenuItemHighlighted(rows[i]->name, static_cast<int>(i), hint.c_str(), highlighted)) chosen = rows[i];
            if (highlighted && ImGui::IsKeyPressed(UiKey_Enter, true)) chosen = rows[i];
        }
        if (rows.empty()) ImGui::TextUnformatted("Nothing found.");
        if (ImGui::IsKeyPressed(UiKey_Up, false)) HighlightedTemplate = std::max(0, HighlightedTemplate - 1);
        if (ImGui::IsKeyPressed(UiKey_Down, false))
            HighlightedTemplate = std::min(static_cast<int>(rows.size()) - 1, HighlightedTemplate + 1);
        if (chosen)
        {
            const std::filesystem::path path = chosen->path;
            ImGui::CloseCurrentPopup();
            begin("");
            end(CreateLayerFromTemplate(path));
        }
    }
    else
    {
        ImGui::Separator();
        ImGui::TextUnformatted("Add layer:");
        if (templates.empty())
        {
            ImGui::Separator();
            ImGui::TextUnformatted("No templates available");
        }
        else
        {
            std::vector<std::string> categories;
            for (const auto& info : templates)
                if (info->stock && !info->category.empty() &&
                    std::find(categories.begin(), categories.end(), info->category) == categories.end())
                    categories.push_back(info->category);
            std::filesystem::path chosen;
            auto group = [&](const char* title, auto belongs) {
                bool any = false;
                for (const auto& info : templates) any = any || belongs(*info);
                if (!any || !ImGui::BeginMenu(title)) return;
                for (const auto& info : templates)
                {
                    if (!belongs(*info)) continue;
                    const std::string hint = ShortcutHint(*info, info->stock);
                    ImGui::PushID(info.get());
                    if (NameMenuItem(info->name, 0, true, hint.empty() ? nullptr : hint.c_str())) chosen = info->path;
                    ImGui::PopID();
                }
                ImGui::EndMenu();
            };
            for (const std::string& category : categories)
                group(category.c_str(), [&](const LayerTemplateInfo& t) { return t.stock && t.category == category; });
            group("Uncategorized stock templates", [](const LayerTemplateInfo& t) { return t.stock && t.category.empty(); });
            group("User templates", [](const LayerTemplateInfo& t) { return !t.stock; });
            if (!chosen.empty())
            {
                begin("Creating layer from template");
                end(CreateLayerFromTemplate(chosen));
            }
        }
        if (ImGui::MenuItem("Blank Layer", "LMB dbl clk"))
        {
            ClearSelections(63);
            begin("Creating blank layer");
            const int lane = std::max(0, static_cast<int>(pointer.lane));
            VLayer* layer = timeline->CreateLayerAt(nullptr, ClampCreationTime(pointer.time), kBlankLayerLength, lane);
            end(layer != nullptr);
            ImGui::CloseCurrentPopup();
        }
        ImGui::Separator();
        ImGui::TextUnformatted("Add timepoint:");
        if (ImGui::MenuItem("Marker"))
        {
            CreateMarkerAtPlayhead(ClampCreationTime(pointer.time));
            ImGui::CloseCurrentPopup();
        }
        if (ImGui::MenuItem("Section"))
        {
            CreateSectionAtPlayhead(pointer.time);
            ImGui::CloseCurrentPopup();
        }
        ImGui::Separator();
        if (ImGui::MenuItem("Paste", nullptr, false, ClipboardHasTimelineContent()))
        {
            begin("");
            end(PasteTimelineContent());
        }
        ImGui::Separator();
        ImGui::TextUnformatted("Select:");
        const float t = pointer.time;
        const int lane = static_cast<int>(pointer.lane);
        const std::vector<int> layers{VXType_Layer}, markers{VXType_Marker};
        if (ImGui::MenuItem("Select all layers", "Ctrl+A")) timeline->SelectByTime(t, -1, true, true, layers);
        if (ImGui::MenuItem("Select layers to the left")) timeline->SelectByTime(t, -1, true, false, layers);
        if (ImGui::MenuItem("Select layers to the right")) timeline->SelectByTime(t, -1, false, true, layers);
        if (ImGui::MenuItem("Select all layers on this track")) timeline->SelectByTime(t, lane, true, true, layers);
        if (ImGui::MenuItem("Select layers to the left on this track")) timeline->SelectByTime(t, lane, true, false, layers);
        if (ImGui::MenuItem("Select layers to the right on this track")) timeline->SelectByTime(t, lane, false, true, layers);
        if (ImGui::BeginMenu("Select markers"))
        {
            if (ImGui::MenuItem("Select all markers")) timeline->SelectByTime(t, -1, true, true, markers);
            if (ImGui::MenuItem("Select markers to the left")) timeline->SelectByTime(t, -1, true, false, markers);
            if (ImGui::MenuItem("Select markers to the right")) timeline->SelectByTime(t, -1, false, true, markers);
            ImGui::EndMenu();
        }
    }
    EndPopupOnEscape();
    PopUiSpacing();
}
