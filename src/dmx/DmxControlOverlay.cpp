// The marks of controlled channels over the DMX-in universe grid.
#include "dmx/DmxControlOverlay.h"

#include "dmx/DmxController.h"
#include "dmx/DmxWire.h"
#include "layers/VLayer.h"
#include "variables/VVariable.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"
#include "stage/outputs/VideoOutput.h"
#include "stage/outputs/VideoOutputController.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "timeline/editor/TimelineManager.h"

#include <algorithm>
#include <string>
#include <vector>

namespace vxdmx
{
namespace
{
constexpr ImU32 kControllerColour = IM_COL32(255, 196, 0, 255);
constexpr ImU32 kOutputColour = IM_COL32(0, 190, 255, 255);
constexpr ImU32 kGlobalsColour = IM_COL32(210, 90, 255, 255);
constexpr ImU32 kGroupColour = IM_COL32(60, 230, 120, 255);
constexpr ImU32 kTimelineColour = IM_COL32(255, 120, 40, 255);
constexpr ImU32 kQuarterAlpha = 0x40;

// The lines of the tooltip, gathered while the marks are drawn; the first hovered mark wins.
struct Hover
{
    int channel = -1;
    std::vector<std::string> lines;
    void Take(int hovered, std::vector<std::string> text)
    {
        if (hovered < 0 || channel >= 0) return;
        channel = hovered;
        lines = std::move(text);
    }
};

// The channels the variable's DMX numbering gives it (none for the kinds DMX does not drive).
int VariableChannels(VVariable& v) { return std::max(v.DmxChannelCount(), 0); }

// The run index of the hovered channel: how far it lies from the run's start.
int64_t RunIndex(int hovered, int start, int64_t universe, int64_t viewed)
{
    return (viewed - universe) * kUniverseSize + hovered - start;
}
}  // namespace

int HighlightDmxChannelRun(int count, int start, int64_t universe, ImU32 colour, ImDrawList* drawList,
                           const DmxGridGeometry& grid, bool outline)
{
    if (count <= 0 || start < 1 || grid.columns < 1) return -1;
    const int64_t end = int64_t(start) + count - 1;  // last channel, counted on from the start universe
    int first = 0, last = 0;
    if (universe == grid.viewedUniverse)
    {
        first = start;
        last = int(std::min<int64_t>(end, kUniverseSize));
    }
    else if (universe + 1 == grid.viewedUniverse && end > kUniverseSize)
    {
        first = 1;
        last = int(std::min<int64_t>(end - kUniverseSize, kUniverseSize));
    }
    else
        return -1;
    if (first > last) return -1;
    const float stepX = grid.cell.x + grid.spacing, stepY = grid.cell.y + grid.spacing;
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const bool windowHovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    int hovered = -1;
    const ImU32 fill = (colour & ~IM_COL32_A_MASK) | (kQuarterAlpha << IM_COL32_A_SHIFT);
    for (int a = first; a <= last;)
    {
        const int row = (a - 1) / grid.columns;
        const int b = std::min(last, (row + 1) * grid.columns);  // the row's last channel of the run
        const int colA = (a - 1) % grid.columns, colB = (b - 1) % grid.columns;
        const ImVec2 min(grid.origin.x + colA * stepX, grid.origin.y + row * stepY);
        const ImVec2 max(grid.origin.x + colB * stepX + grid.cell.x, grid.origin.y + row * stepY + grid.cell.y);
        if (drawList)
        {
            drawList->AddRectFilled(min, max, fill);
            if (outline) drawList->AddRect(min, max, colour, 0.0f, 0, 2.0f);
        }
        if (windowHovered && hovered < 0 && mouse.x >= min.x && mouse.x < max.x && mouse.y >= min.y && mouse.y < max.y)
            hovered = row * grid.columns + std::min(colB, int((mouse.x - grid.origin.x) / stepX)) + 1;
        a = b + 1;
    }
    return hovered;
}

void DrawDmxControlOverlay(ImDrawList* drawList, const DmxGridGeometry& grid, DMXController& dmx)
{
    const DmxControlChannels& c = dmx.Control();
    Hover hover;
    if (c.cmdEnable)
    {
        hover.Take(HighlightDmxChannelRun(1, c.cmd, c.universe, kControllerColour, drawList, grid, true),
                   {"Master control", "Master fade"});
        // The volume channel may be the first of the next universe.
        const int64_t at = int64_t(c.universe) * kUniverseSize + c.cmd;  // 0-based slot of CMD + 1
        hover.Take(HighlightDmxChannelRun(1, int(at % kUniverseSize) + 1, at / kUniverseSize, kControllerColour, drawList,
                                          grid, true),
                   {"Master control", "Master volume"});
    }
    if (c.outputfadeEnable)
        if (VideoOutputController* outputs = GetVideoOutputController(); outputs && !outputs->Outputs.empty())
        {
            const int n = int(outputs->Outputs.size());
            const int h = HighlightDmxChannelRun(n, c.outputfade, c.universe, kOutputColour, drawList, grid, true);
            if (h >= 0)
            {
                const int64_t k = RunIndex(h, c.outputfade, c.universe, grid.viewedUniverse);
                std::vector<std::string> lines{"Video output fade"};
                if (k >= 0 && k < n && outputs->Outputs[std::size_t(k)])
                    lines.push_back(std::string(outputs->Outputs[std::size_t(k)]->Name.Text()) + " fade");
                hover.Take(h, std::move(lines));
            }
        }
    if (c.globalsEnable)
        if (VVariableList* globals = GetGlobalVariableList())
        {
            std::vector<std::pair<VVariable*, int>> runs;
            int total = 0;
            for (VVariableSubList* g : globals->GroupList())
                for (VVariable* v : g->Variables())
                    if (v && v->IncludeInDMX.current)
                    {
                        runs.push_back({v, VariableChannels(*v)});
                        total += VariableChannels(*v);
                    }
            const int h = HighlightDmxChannelRun(total, c.globals, c.universe, kGlobalsColour, drawList, grid, true);
            if (h >= 0)
            {
                int64_t k = RunIndex(h, c.globals, c.universe, grid.viewedUniverse);
                std::vector<std::string> lines{"Global variables"};
                for (const auto& [v, n] : runs)
                {
                    if (k < n)
                    {
                        lines.push_back(std::string("Variable: ") + v->NameText());
                        break;
                    }
                    k -= n;
                }
                hover.Take(h, std::move(lines));
            }
        }
    if (TimelineManager* manager = GetTimelineManager())
    {
        for (VXTimelineGroup* group : manager->Groups)
        {
            if (!group || group->DMXU.current < 0 || group->DMXC.current < 1) continue;
            const std::string title = std::string("Group: ") + group->Name.Text();
            const int64_t base = int64_t(group->DMXU.current) * kUniverseSize + group->DMXC.current - 1;
            auto mark = [&](int32_t offset, bool on, const char* property) {
                const int64_t at = base + offset;
                hover.Take(HighlightDmxChannelRun(1, int(at % kUniverseSize) + 1, at / kUniverseSize, kGroupColour, drawList,
                                                  grid, on),
                           {title, property});
            };
            mark(group->DMXPS.current, group->DMXEnables.current & kGroupDmxEnablePlayStates, "Property: Play state");
            mark(group->DMXEngaged.current, group->DMXEnables.current & kGroupDmxEnableEngaged, "Property: Engaged");
        }
        for (VXTimelineGroup* group : manager->Groups)
            for (VXTimeline* t : group ? group->Timelines.Items() : std::vector<VXTimeline*>{})
            {
                if (!t || t->DMX_U.current < 0 || t->DMX_C.current < 1) continue;
                const std::string title = std::string("Timeline: ") + t->Name.Text();
                const int64_t base = int64_t(t->DMX_U.current) * kUniverseSize + t->DMX_C.current - 1;
                const int32_t enables = t->DMX_Enables.current;
                auto mark = [&](int32_t offset, int bit, const char* property) {
                    if (offset == -1) return;
                    const int64_t at = base + offset;
                    hover.Take(HighlightDmxChannelRun(1, int(at % kUniverseSize) + 1, at / kUniverseSize, kTimelineColour,
                                                      drawList, grid, (enables & bit) != 0),
                               {title, property});
                };
                mark(t->DMX_PS.current, 1, "Property: Play state");
                mark(t->DMX_Fade.current, 2, "Property: Master fade");
                mark(t->DMX_Vol.current, 4, "Property: Master volume");
                mark(t->DMX_Engaged.current, 8, "Property: Engaged");
                mark(t->DMX_CueX.current, 16, "Property: CueX");
                mark(t->DMX_CueY.current, 32, "Property: CueY");
                mark(t->DMX_CueZ.current, 64, "Property: CueZ");
            }
        // The DMX variables of those timelines' layers, in their edit colours.
        for (VXTimelineGroup* group : manager->Groups)
            for (VXTimeline* t : group ? group->Timelines.Items() : std::vector<VXTimeline*>{})
                for (VLayer* layer : t ? t->Layers.Items() : std::vector<VLayer*>{})
                {
                    if (!layer || !layer->variables || layer->dmxUniverse < 0 || layer->dmxChannel < 1) continue;
                    const glm::vec4 e = layer->EditColor.current;
                    const ImU32 colour = ImGui::GetColorU32(ImVec4(e.r, e.g, e.b, 1.0f));
                    for (VVariableSubList* g : layer->variables->GroupList())
                        for (VVariable* v : g->Variables())
                        {
                            // The offset is the variable's own slot in the DMX-in buffer, counted
                            // from the layer's address already: marked where it is read.
                            if (!v || !v->IncludeInDMX.current || v->VarOffset < 0) continue;
                            const int64_t at = v->VarOffset;
                            const int h = HighlightDmxChannelRun(VariableChannels(*v), int(at % kUniverseSize) + 1,
                                                                 at / kUniverseSize, colour, drawList, grid,
                                                                 (v->InputSource.current & InputSource_Dmx) != 0);
                            hover.Take(h, {std::string("Timeline: ") + t->Name.Text(),
                                           std::string("Layer: ") + layer->Name.Text(),
                                           std::string("Variable: ") + v->NameText()});
                        }
                }
    }
    if (hover.channel < 0) return;
    ImGui::BeginTooltip();
    ImGui::Text("Channel: %d", hover.channel);
    for (const std::string& line : hover.lines) ImGui::TextUnformatted(line.c_str());
    ImGui::EndTooltip();
}
}  // namespace vxdmx
