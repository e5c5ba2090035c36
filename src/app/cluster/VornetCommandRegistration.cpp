// The application's answers to the cluster's replies and reports: the open project's name,
// the program's version, the displays, the device sources, the frame counter and rates, and
// the project's heartbeat setting.
#include "app/cluster/VornetCommandRegistration.h"

#include "app/PerformanceMonitor.h"
#include "app/Vorexa4App.h"
#include "app/project/ProjectManager.h"
#include "app/project/ProjectSettings.h"
#include "cluster/MachineEntry.h"
#include "cluster/VornetController.h"
#include "cluster/VornetPayloads.h"
#include "core/util/VersionInfo.h"
#include "devices/DeviceController.h"
#include "stage/outputs/VideoOutputController.h"

namespace
{
std::string OpenProjectName()
{
    const ProjectManager* projects = GetProjectManager();
    return projects ? projects->projectName : std::string();
}
std::string VersionText() { return ProgramVersion().Build.empty() ? std::string("Unknown") : ProgramVersion().Build; }
const DeviceSourceList* LiveSources()
{
    DeviceController* devices = GetDeviceController();
    return devices ? &devices->sources : nullptr;
}
}  // namespace

void RegisterVornetCommands(Registrar&, Vorexa4App& app)
{
    VornetReplyFacts& facts = GetVornetReplyFacts();
    facts.projectName = OpenProjectName;
    facts.versionText = VersionText;
    facts.sources = LiveSources;
    facts.displays = [&app](std::vector<DisplayInfo>& out, int32_t& gui) {
        const VideoOutputControllerHooks& hooks = GetVideoOutputControllerHooks();
        if (!hooks.enumerateDisplays || !hooks.enumerateDisplays(out)) out.clear();
        gui = app.MainWindowDisplayIndex();
    };
    facts.frameCounter = [&app] { return static_cast<uint32_t>(app.getElapsedFrames()); };
    // The frame profiler's own figures, which the Primary plots beside its own: the drawing rate
    // and the loop period in milliseconds (the frame rate setting in its place stood far off
    // the Primary's millisecond scale), each averaged over its window as the status bar shows
    // them: the Primary's rate check would otherwise judge the machine by its last frame.
    facts.drawRate = [&app] {
        const PerformanceMonitor* monitor = app.Performance();
        return monitor ? static_cast<double>(monitor->GetSeries(PerformanceMonitor::Series_FrameRate).WindowAverage())
                       : 0.0;
    };
    facts.loopRate = [&app] {
        const PerformanceMonitor* monitor = app.Performance();
        return monitor ? static_cast<double>(monitor->GetSeries(PerformanceMonitor::Series_LoopPeriod).WindowAverage())
                       : 1.0;
    };
    facts.heartbeatSetting = [] {
        const ProjectSettings* settings = GetProjectSettings();
        return settings ? settings->heartbeatInterval.Value() : 2;
    };

    // The local entry's own JSON, its announcement and the establishment's checks read the same
    // answers: the open project's file name with its extension, and the version the peers compare.
    // Its cluster switch and live sources are the machine entries' (bound before these).
    LocalMachineFacts& local = GetLocalMachineFacts();
    local.versionText = VersionText;
    local.projectName = OpenProjectName;
}

void UnregisterVornetCommands()
{
    GetVornetReplyFacts() = VornetReplyFacts{};
    GetLocalMachineFacts() = LocalMachineFacts{};
}
