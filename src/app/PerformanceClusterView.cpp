// The cluster's figures for the performance monitor and the Performance window, read from the
// machine list and the Vorsync statistics of each entry's sync connection.
#include "app/PerformanceClusterView.h"

#include "app/PerformanceMonitor.h"
#include "cluster/MachineEntry.h"
#include "cluster/MachineList.h"
#include "cluster/VornetSyncConnection.h"
#include "cluster/VorsyncController.h"
#include "core/util/ClusterLink.h"
#include "core/util/MachineSelection.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>

namespace
{
// The statistics of a sync connection by their index in the timing bank.
constexpr int kBufferStat = 2;
constexpr int kTripStat = 3;

bool ClusterRunning() { return GetClusterLink().IsEnabled(); }

char RoleLetter(int32_t role)
{
    switch (role)
    {
    case MachineRole_Secondary: return 'S';
    case MachineRole_Backup: return 'B';
    case MachineRole_Editor: return 'E';
    default: return 'P';
    }
}

int64_t SteadyNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

void FeedClusterPerformance(int64_t frameCounter)
{
    MachineList& list = GetMachineList();
    VorexaDeviceNode& local = list.Local();
    AddFrameProgression(local.frameProgression, local.lastSeenFrame, frameCounter);
    if (local.info.role != MachineRole_Primary || !ClusterRunning()) return;
    for (const auto& entry : list.Entries())
    {
        if (!entry || entry.get() == &local || !entry->IsConnected(false)) continue;
        AppendBoundedHistory(entry->frameRateHistory, static_cast<float>(entry->reportedRateFps));
        AppendBoundedHistory(entry->loopTimeHistory, entry->reportedRateLoop);
    }
}

PerformanceClusterView CollectPerformanceClusterView()
{
    PerformanceClusterView view;
    MachineList& list = GetMachineList();
    VorexaDeviceNode& local = list.Local();
    view.localPrimary = local.info.role == MachineRole_Primary;
    view.clusterMode = view.localPrimary && ClusterRunning();
    VorsyncController* vorsync = GetVorsyncController();
    VorsyncSession* session = vorsync ? vorsync->Session() : nullptr;
    view.hasSession = session != nullptr;
    const int64_t now = SteadyNowNs();
    // The local entry first, then the others in list order.
    std::vector<VorexaDeviceNode*> order{&local};
    for (const auto& entry : list.Entries())
        if (entry && entry.get() != &local) order.push_back(entry.get());
    for (VorexaDeviceNode* machine : order)
    {
        PerformanceMachineRow row;
        row.name = machine->GetDragLabel();
        const glm::vec3 c = machine->EditColor();
        row.colour = ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, 1.0f));
        row.local = machine == &local;
        row.dataConnected = machine->IsConnected(false);
        row.syncConnected = machine->IsConnected(true);
        row.inSession = machine->inVorsyncSession || (session && session->HasMember(*machine));
        row.roleLetter = RoleLetter(machine->info.role);
        row.dataAddress = machine->info.DataAddr;
        row.frameRates.assign(machine->frameRateHistory.begin(), machine->frameRateHistory.end());
        row.loopTimes.assign(machine->loopTimeHistory.begin(), machine->loopTimeHistory.end());
        if (row.local) row.frameProgression = machine->frameProgression.CopyWindow();
        if (machine->syncConnection)
        {
            VorsyncStats& stats = machine->syncConnection->stats;
            row.buffer = stats.roundTrip[kBufferStat].CopyWindow();
            row.tripTime = stats.roundTrip[kTripStat].CopyWindow();
            row.missed = stats.loss[kTripStat].CopyWindow();
            const TimingStats& trip = stats.roundTrip[kTripStat];
            row.tripCurrent = trip.Current();
            row.tripAverage = trip.WindowAverage();
            row.tripJitter = trip.WindowChange();
            row.tripLongChange = trip.LongChange();
            row.missedCount = stats.missedReplies.load();
            // A peer's reply may carry any int, which its float sample rounds beyond int's top.
            const double buffer = stats.roundTrip[kBufferStat].Current();
            row.bufferValue = !(buffer == buffer) ? 0
                              : buffer >= 2147483647.0 ? 2147483647
                              : buffer <= -2147483648.0 ? -2147483647 - 1
                                                         : static_cast<int>(buffer);
        }
        row.bufferFade = machine->GetGapHighlight(now);
        view.machines.push_back(std::move(row));
    }
    return view;
}
