// Performance window drawing: the frame rate and loop period of this machine, or of every
// connected machine on the Primary of a running cluster; the profiler slots; the Vorsync
// statistics; the loads; the project counts and the machine summary.
#include "app/PerformanceWindow.h"

#include "core/util/AppHooks.h"

#include "app/PerformanceMonitor.h"
#include "core/util/FrameBudget.h"
#include "core/util/JsonReaders.h"
#include "ui/Plots.h"
#include "ui/UiStyle.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>

namespace
{
constexpr float kPlotHeight = 80.0f;
// The style's standard widget height: 24 pixels at scale 1.
float WidgetHeight() { return 24.0f * UiScale; }

ImU32 PaletteColour(int index) { return PaletteColorU32(index); }

struct PlotSeries
{
    std::vector<float> values;
    std::string label;
    ImU32 colour;
};

// Several series in one frame, over count samples each, scale lo..hi: the widget set's plot,
// with its hover read-out of every series by name.
void PlotSeriesLines(const char* id, const std::vector<PlotSeries>& series, size_t count, float lo, float hi,
                     float width)
{
    std::vector<const float*> values;
    std::vector<std::string> names;
    std::vector<ImU32> colours;
    for (const PlotSeries& s : series)
    {
        // Every series handed to the plot holds at least count samples.
        values.push_back(s.values.size() >= count ? s.values.data() : nullptr);
        names.push_back(s.label);
        colours.push_back(s.colour);
    }
    PlotLinesMulti(id, values, names, colours, static_cast<int>(count), lo, hi, ImVec2(std::max(width, 1.0f), kPlotHeight));
}

size_t ShortestLength(const std::vector<PlotSeries>& series)
{
    size_t n = series.empty() ? 0 : series.front().values.size();
    for (const PlotSeries& s : series) n = std::min(n, s.values.size());
    return n;
}

void Legend(const std::vector<PlotSeries>& series)
{
    for (size_t i = 0; i < series.size(); ++i)
    {
        if (i) ImGui::SameLine();
        ImGui::PushStyleColor(ImGuiCol_Text, series[i].colour);
        ImGui::TextUnformatted(series[i].label.c_str());
        ImGui::PopStyleColor();
    }
}

void DimText(const char* text) { ImGui::TextDisabled("%s", text); }

void RightAlignedDim(const char* text, float width, float factor = 1.0f)
{
    ImGui::SameLine(std::max(0.0f, width - factor * ImGui::CalcTextSize(text).x));
    DimText(text);
}

// The label text of a machine: its name put into the pattern as plain text.
std::string MachineLabel(const char* pattern, const std::string& name)
{
    char buf[256];
    std::snprintf(buf, sizeof(buf), pattern, name.c_str());
    return buf;
}

// Step 4 and 5 in cluster mode: the local machine's own series, then the history of every
// other machine whose data connection is up.
std::vector<PlotSeries> MachineSeries(const PerformanceClusterView& view, const std::vector<float>& localValues,
                                      bool frameRates)
{
    std::vector<PlotSeries> out;
    for (const PerformanceMachineRow& m : view.machines)
    {
        if (!m.local && !m.dataConnected) continue;
        out.push_back({m.local ? localValues : (frameRates ? m.frameRates : m.loopTimes),
                       MachineLabel(frameRates ? "%s (FPS)" : "%s (ms)", m.name), m.colour});
    }
    return out;
}

void SyncTable(const PerformanceClusterView& view, const std::vector<const PerformanceMachineRow*>& rows)
{
    constexpr ImGuiTableFlags kFlags = ImGuiTableFlags_RowBg;
    if (!ImGui::BeginTable("sync_table_machines", 5, kFlags)) return;
    const float avail = ImGui::GetContentRegionAvail().x;
    static const char* const kPrimaryHeads[5] = {" Server", "Missed packets", "Buffer", "Roundtrip (Avg)(Var)", "Change in 10s"};
    static const char* const kFollowerHeads[5] = {" Server", "Missed", "Buffer", "Pacing (Avg)(Var)", "Change in 10s"};
    const char* const* heads = view.localPrimary ? kPrimaryHeads : kFollowerHeads;
    for (int c = 0; c < 5; ++c)
        ImGui::TableSetupColumn(heads[c], ImGuiTableColumnFlags_WidthFixed, c == 0 ? avail / 6.0f * 2.0f : avail / 6.0f);
    ImGui::TableHeadersRow();
    for (const PerformanceMachineRow* m : rows)
    {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::Text("%s (%c)(%s)", m->name.c_str(), m->roleLetter, m->dataAddress.c_str());
        ImGui::TableNextColumn();
        if (m->missedCount >= 97)
        {
            ImGui::TableSetBgColor(ImGuiTableBgTarget_CellBg, PaletteColour(13));
            ImGui::PushStyleColor(ImGuiCol_Text, PaletteColour(24));
            ImGui::Text("%d", m->missedCount);
            ImGui::PopStyleColor();
        }
        else
            ImGui::Text("%d", m->missedCount);
        ImGui::TableNextColumn();
        if (view.localPrimary && m->bufferFade != 0.0f)
            ImGui::TableSetBgColor(ImGuiTableBgTarget_CellBg, PaletteColorU32(13, m->bufferFade));
        ImGui::Text("%d", m->bufferValue);
        ImGui::TableNextColumn();
        ImGui::Text("%.2f (%.2f)(%.2f) ms", m->tripCurrent, m->tripAverage, m->tripJitter);
        ImGui::TableNextColumn();
        ImGui::Text("%.2f ms", m->tripLongChange);
    }
    ImGui::EndTable();
}

void DrawSyncSection(const PerformanceClusterView& view, float W, float rate)
{
    if (!view.hasSession)
    {
        DimText("No active session");
        return;
    }
    char buf[64];
    DimText("Sync stats:");
    std::snprintf(buf, sizeof(buf), "Var (%d)", 5);
    RightAlignedDim(buf, W, 2.0f);
    const PerformanceMachineRow* local = nullptr;
    for (const PerformanceMachineRow& m : view.machines)
        if (m.local) local = &m;
    if (!local) return;
    // The machines of the session as this Primary sees them.
    std::vector<const PerformanceMachineRow*> members;
    for (const PerformanceMachineRow& m : view.machines)
        if (!m.local && m.syncConnected && m.inSession) members.push_back(&m);

    std::vector<PlotSeries> stats;
    if (view.localPrimary)
    {
        stats.push_back({local->frameProgression, "Local frame progression", PaletteColour(3)});
        for (const PerformanceMachineRow* m : members)
            stats.push_back({m->buffer, MachineLabel("%s Buffer", m->name), m->colour});
    }
    else
    {
        stats.push_back({local->frameProgression, "Frame progression", PaletteColour(3)});
        stats.push_back({local->buffer, "Buffer", local->colour});
        stats.push_back({local->missed, "Missed", PaletteColour(13)});
    }
    if (const size_t n = ShortestLength(stats); n > 0)
    {
        ImGui::PushID("stats");
        PlotSeriesLines("##msroundtrips", stats, n, 0.0f, 5.0f, W);
        ImGui::PopID();
        Legend(stats);
    }

    if (view.localPrimary)
    {
        DimText("Message roundtrips:");
        std::snprintf(buf, sizeof(buf), "%d ms", 3);
        RightAlignedDim(buf, W, 2.0f);
        std::vector<PlotSeries> trips;
        for (const PerformanceMachineRow* m : members)
            trips.push_back({m->tripTime, MachineLabel("%s Trip time (ms)", m->name), m->colour});
        if (!members.empty() && ShortestLength(trips) > 0)
        {
            PlotSeriesLines("##msroundtrips", trips, ShortestLength(trips), 0.0f, 3.0f, W);
            for (const PlotSeries& t : trips)
            {
                ImGui::PushStyleColor(ImGuiCol_Text, t.colour);
                ImGui::TextUnformatted(MachineLabel("%s:", members[&t - trips.data()]->name).c_str());
                ImGui::SameLine();
                ImGui::TextUnformatted(t.label.c_str());
                ImGui::PopStyleColor();
            }
            SyncTable(view, members);
        }
        return;
    }
    DimText("Sync times:");
    const float pacing = rate > 0.0f ? 2.0f * 1000.0f / rate : 0.0f;
    std::snprintf(buf, sizeof(buf), "%d ms", SaturatingInt32(pacing));
    RightAlignedDim(buf, W, 2.0f);
    std::vector<PlotSeries> own = {{local->tripTime, "Pacing (ms)", local->colour}};
    PlotSeriesLines("##msroundtrips", own, own[0].values.size(), 0.0f, pacing, W);
    Legend(own);
    SyncTable(view, {local});
}
}

std::vector<int> ShownProfilerSlots(const PerformanceMonitor& monitor)
{
    std::vector<int> out;
    for (int i = 0; i < PerformanceMonitor::SlotCount; ++i)
        if (monitor.GetSlot(i).listed && monitor.GetSlot(i).shown) out.push_back(i);
    return out;
}

std::vector<int> ListedProfilerSlots(const PerformanceMonitor& monitor)
{
    std::vector<int> out;
    for (int i = 0; i < PerformanceMonitor::SlotCount; ++i)
        if (monitor.GetSlot(i).listed) out.push_back(i);
    return out;
}

std::string ProfilerSlotLine(const PerformanceMonitor& monitor, int slot)
{
    const float loop = monitor.GetSeries(PerformanceMonitor::Series_LoopPeriod).Current();
    const float total = loop > 0.0f ? loop : 1.0f;
    const ProfilerSlot& s = monitor.GetSlot(slot);
    const float current = s.stats.Current();
    char buf[160];
    std::snprintf(buf, sizeof(buf), "%s: %.3f ms (%.1f%%)", s.name, current, current / total * 100.0f);
    return buf;
}

void DrawFrameBudgetSection(const FrameBudget& budget)
{
    if (!ImGui::CollapsingHeader("Frame budget", ImGuiTreeNodeFlags_DefaultOpen)) return;
    const std::vector<FrameBudget::PassFigures>& passes = budget.SecondPasses();
    if (passes.empty() && budget.SecondRows().empty())
    {
        DimText("Measuring: the first second is not over yet.");
        return;
    }
    ImGui::Text("Last second: %.1f FPS, per frame:", budget.SecondFps());
    constexpr ImGuiTableFlags kFlags = ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV | ImGuiTableFlags_SizingStretchProp;
    if (ImGui::BeginTable("frame_budget_passes", 4, kFlags))
    {
        ImGui::TableSetupColumn("Pass", ImGuiTableColumnFlags_WidthStretch, 3.0f);
        ImGui::TableSetupColumn("GPU ms");
        ImGui::TableSetupColumn("Pixels");
        ImGui::TableSetupColumn("Draws");
        ImGui::TableHeadersRow();
        for (const FrameBudget::PassFigures& pass : passes)
        {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(pass.name.c_str());
            ImGui::TableNextColumn();
            if (pass.gpuKnown)
                ImGui::Text("%.3f", pass.gpuMs);
            else
                DimText("-");
            ImGui::TableNextColumn();
            ImGui::Text("%.0f", pass.pixels);
            ImGui::TableNextColumn();
            ImGui::Text("%.1f", pass.draws);
        }
        ImGui::EndTable();
    }
    if (ImGui::BeginTable("frame_budget_rows", 2, kFlags))
    {
        ImGui::TableSetupColumn("Update row", ImGuiTableColumnFlags_WidthStretch, 3.0f);
        ImGui::TableSetupColumn("CPU ms");
        ImGui::TableHeadersRow();
        for (const FrameBudget::RowFigures& row : budget.SecondRows())
        {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(row.name.c_str());
            ImGui::TableNextColumn();
            ImGui::Text("%.3f", row.cpuMs);
        }
        ImGui::EndTable();
    }
}

void DrawPerformanceWindowContents(PerformanceMonitor& monitor, const PerformanceWindowInputs& inputs)
{
    const ImVec2 region = ImGui::GetContentRegionAvail();
    const float W = region.x;
    const float rate = inputs.frameRateDenominator != 0
                           ? static_cast<float>(inputs.frameRateNumerator) / static_cast<float>(inputs.frameRateDenominator)
                           : 0.0f;
    const float budget = rate > 0.0f ? 2.0f * 1000.0f / rate : 0.0f;
    char buf[160];

    if (ImGui::Button(monitor.IsPaused() ? "Resume graphs" : "Pause graphs", ImVec2(W, WidgetHeight())))
        monitor.SetPaused(!monitor.IsPaused());

    const float childHeight = region.y - (WidgetHeight() + ImGui::GetStyle().ItemSpacing.y);
    ImGui::BeginChild("performance_graphs_and_stats", ImVec2(W, std::max(childHeight, 1.0f)), false);
    // Once the graphs are taller than the region, its scrollbar takes its share of the width.
    const float inner = ImGui::GetContentRegionAvail().x;

    // Frame rate.
    DimText("Project framerate:");
    std::snprintf(buf, sizeof(buf), "%02d FPS", SaturatingInt32(rate));
    RightAlignedDim(buf, inner);
    const PerformanceClusterView& cluster = inputs.cluster;
    if (cluster.clusterMode)
    {
        std::vector<PlotSeries> s =
            MachineSeries(cluster, monitor.GetSeries(PerformanceMonitor::Series_FrameRate).CopyWindow(), true);
        PlotSeriesLines("##fps", s, ShortestLength(s), 0.0f, rate, inner);
        Legend(s);
    }
    else
    {
        const TimingStats& fps = monitor.GetSeries(PerformanceMonitor::Series_FrameRate);
        std::vector<float> values = fps.CopyWindow();
        std::snprintf(buf, sizeof(buf), "%d FPS", SaturatingInt32(fps.Current()));
        PlotLinesEx("##fps", values.data(), static_cast<int>(values.size()), 0, buf, 0.0f, rate,
                    ImVec2(std::max(inner, 1.0f), kPlotHeight));
    }

    // Loop period.
    DimText("Application loop:");
    std::snprintf(buf, sizeof(buf), "%.2f ms", budget);
    RightAlignedDim(buf, inner);
    if (cluster.clusterMode)
    {
        std::vector<PlotSeries> s =
            MachineSeries(cluster, monitor.GetSeries(PerformanceMonitor::Series_LoopPeriod).CopyWindow(), false);
        PlotSeriesLines("##msfm", s, ShortestLength(s), 0.0f, budget, inner);
        Legend(s);
    }
    else
    {
        std::vector<PlotSeries> s = {{monitor.GetSeries(PerformanceMonitor::Series_LoopPeriod).CopyWindow(), "ms",
                                      ImGui::GetColorU32(ImGuiCol_Text)}};
        PlotSeriesLines("##msfm_local", s, s[0].values.size(), 0.0f, budget, inner);
    }

    if (ImGui::CollapsingHeader("Times", ImGuiTreeNodeFlags_DefaultOpen))
    {
        DimText("Frame times:");
        std::snprintf(buf, sizeof(buf), "%.2f ms", budget);
        RightAlignedDim(buf, inner);
        std::vector<PlotSeries> slots;
        for (int i : ShownProfilerSlots(monitor))
        {
            const ProfilerSlot& slot = monitor.GetSlot(i);
            slots.push_back({slot.stats.CopyWindow(), std::string(slot.name) + " (ms)", PaletteColour(slot.colour)});
        }
        PlotSeriesLines("##frameinfo", slots, ShortestLength(slots), 0.0f, budget, inner);
        Legend(slots);
        for (int i : ListedProfilerSlots(monitor))
        {
            ImGui::PushID(i);
            ImGui::Checkbox("##chk", &monitor.GetSlot(i).shown);
            ImGui::SameLine();
            ImGui::TextUnformatted(ProfilerSlotLine(monitor, i).c_str());
            ImGui::PopID();
        }
        const float loop = monitor.GetSeries(PerformanceMonitor::Series_LoopPeriod).Current();
        ImGui::Text("Total: %.3f ms", loop > 0.0f ? loop : 1.0f);
    }

    if (inputs.budget) DrawFrameBudgetSection(*inputs.budget);

    if (ImGui::CollapsingHeader("Sync")) DrawSyncSection(cluster, inner, rate);

    if (ImGui::CollapsingHeader("Loads", ImGuiTreeNodeFlags_DefaultOpen))
    {
        const std::string gpuName = monitor.GpuName();
        std::snprintf(buf, sizeof(buf), "GPU load (%s):", gpuName.c_str());
        DimText(buf);
        RightAlignedDim("100%", inner);
        const TimingStats& memLoad = monitor.GetSeries(PerformanceMonitor::Series_GpuMemoryLoad);
        const TimingStats& util = monitor.GetSeries(PerformanceMonitor::Series_GpuUtilisation);
        const TimingStats& total = monitor.GetSeries(PerformanceMonitor::Series_GpuTotalMemory);
        std::vector<PlotSeries> gpu = {{memLoad.CopyWindow(), "Load (%)", PaletteColour(41)},
                                       {util.CopyWindow(), "Utilization (%)", PaletteColour(42)}};
        PlotSeriesLines("##frameinfo", gpu, ShortestLength(gpu), 0.0f, 100.0f, inner);
        ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(PaletteColour(41)), "VRAM Load: %02d%% (%.2f/%.2f GB)",
                           SaturatingInt32(memLoad.Current()), memLoad.Current() * (total.Current() / 1024.0f) * 0.01f,
                           total.Current() / 1024.0f);
        ImGui::SameLine();
        ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(PaletteColour(42)), "Utilization: %02d%%",
                           SaturatingInt32(util.Current()));

        const TimingStats& disk = monitor.GetSeries(PerformanceMonitor::Series_DiskRead);
        std::vector<PlotSeries> diskSeries = {{disk.CopyWindow(), "MB/s", PaletteColour(2)}};
        float peak = 0.0f;
        for (float v : diskSeries[0].values) peak = std::max(peak, v);
        DimText("Disk read speed");
        std::snprintf(buf, sizeof(buf), "%d MB/sec", SaturatingInt32(peak));
        RightAlignedDim(buf, inner);
        PlotSeriesLines("##discread", diskSeries, diskSeries[0].values.size(), 0.0f, peak, inner);
        ImGui::Text("Disk read speed: %d MB/sec", SaturatingInt32(disk.Current()));

        const float totalRam = static_cast<float>(monitor.TotalRamMiB());
        DimText("Memory");
        std::snprintf(buf, sizeof(buf), "%d MB", SaturatingInt32(static_cast<double>(monitor.TotalRamMiB())));
        RightAlignedDim(buf, inner);
        const TimingStats& ram = monitor.GetSeries(PerformanceMonitor::Series_UsedRam);
        std::vector<PlotSeries> ramSeries = {{ram.CopyWindow(), "MB", PaletteColour(2)}};
        PlotSeriesLines("##memory", ramSeries, ramSeries[0].values.size(), 0.0f, totalRam, inner);
        ImGui::Text("Memory: %.2f GB / %.2f GB", ram.Current() / 1024.0f, totalRam / 1024.0f);
    }

    if (ImGui::CollapsingHeader("Video playback", ImGuiTreeNodeFlags_DefaultOpen))
    {
        // The video playback panel belongs to the timeline manager and is drawn here by it.
        if (const auto& draw = GetAppHooks().drawVideoPlaybackSection) draw();
    }

    if (ImGui::CollapsingHeader("Project stats"))
    {
        ImGui::TextDisabled("Timelines: %d", inputs.timelines);
        ImGui::TextDisabled("All layers: %d", inputs.layers);
        ImGui::TextDisabled("Assets: %d", inputs.assets);
        ImGui::TextDisabled("Viewport objects: %d", inputs.viewportObjects);
        ImGui::TextDisabled("Device nodes: %d", inputs.deviceNodes);
        ImGui::TextDisabled("Outputs: %d", inputs.outputs);
    }

    const SystemSummaryLists& summary = inputs.summary;
    const bool hasLists = summary.size() >= 5 && std::any_of(summary.begin(), summary.end(),
                                                             [](const auto& list) { return !list.empty(); });
    if (hasLists && ImGui::CollapsingHeader("Machine data"))
    {
        static const char* const kHeadings[3] = {"CPU:", "GPU:", "RAM:"};
        for (int list = 0; list < 3; ++list)
        {
            if (summary[list].empty()) continue;
            DimText(kHeadings[list]);
            ImGui::Indent();
            for (const std::string& line : summary[list])
            {
                if (list == SystemSummary_Ram)
                    ImGui::BulletText("%s GB", line.c_str());
                else
                    ImGui::BulletText("%s", line.c_str());
            }
            ImGui::Unindent();
        }
        const size_t drives = std::min(summary[SystemSummary_DriveNames].size(), summary[SystemSummary_DriveSizes].size());
        if (drives > 0)
        {
            DimText("Drives:");
            ImGui::Indent();
            for (size_t i = 0; i < drives; ++i)
                ImGui::BulletText("%s (%s)", summary[SystemSummary_DriveNames][i].c_str(),
                                  summary[SystemSummary_DriveSizes][i].c_str());
            ImGui::Unindent();
        }
    }

    ImGui::EndChild();
}

void DrawPerformanceWindow(PerformanceMonitor& monitor, const PerformanceWindowInputs& inputs, bool* open)
{
    if (ImGui::Begin("PERFORMANCE", open, ImGuiWindowFlags_NoScrollbar))
        DrawPerformanceWindowContents(monitor, inputs);
    ImGui::End();
}
