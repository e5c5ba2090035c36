// What the top status bar of the main menu bar reads of the application: the performance
// monitor's figures, the project frame rate, the vertical-sync label, the clock preference and
// the project's name, file and unsaved edits.
#include "app/Vorexa4App.h"

#include "app/PerformanceMonitor.h"
#include "app/project/ProjectManager.h"
#include "app/project/ProjectSettings.h"
#include "devices/audio/AudioDevicesRegistration.h"
#include "panels/TopStatusBar.h"

void Vorexa4App::BindTopStatusBar()
{
    TopStatusBarLinks& links = GetTopStatusBarLinks();
    // The averages over the monitor's windows: the last frame's figures alone would flicker
    // with every uneven frame and hide the rate the show actually runs at.
    links.framesPerSecond = [this] {
        return mPerformance ? mPerformance->GetSeries(PerformanceMonitor::Series_FrameRate).WindowAverage() : 0.0f;
    };
    links.loopMilliseconds = [this] {
        if (!mPerformance) return 0.0f;
        float sum = 0.0f;
        for (int slot : {PerformanceMonitor::Slot_Update, PerformanceMonitor::Slot_DrawUi, PerformanceMonitor::Slot_Sleep,
                         PerformanceMonitor::Slot_Wait})
            sum += mPerformance->GetSlot(slot).stats.WindowAverage();
        return sum;
    };
    links.projectFrameRate = [] {
        const ProjectSettings* settings = GetProjectSettings();
        if (!settings || settings->frameRateDen.Value() <= 0) return 60.0f;
        return static_cast<float>(settings->frameRateNum.Value()) / static_cast<float>(settings->frameRateDen.Value());
    };
    links.gpuMemoryPercent = [this](float& percent) {
        if (!mPerformance || !mPerformance->IsNvidia()) return false;
        percent = mPerformance->GpuMemoryLoadMean();
        return true;
    };
    links.showClock = [this] { return mPreferences.showClock; };
    links.vsyncText = [this]() -> std::string& { return mVSyncText; };
    links.vsyncTextWidth = [this]() -> float& { return mVSyncTextWidth; };
    links.projectName = [this] { return mProjectManager ? mProjectManager->projectName : std::string(); };
    links.projectPath = [] { return ProjectManager::CurrentPath(); };
    links.unsavedEdits = [this] { return mProjectManager && mProjectManager->HasUnsavedChanges(); };
    links.audioOutputDevices = [] {
        std::vector<AudioOutputVolume> list;
        for (const auto& [name, volume] : AudioOutputVolumes()) list.push_back({name, volume});
        return list;
    };
}

void UnbindTopStatusBar()
{
    TopStatusBarLinks& links = GetTopStatusBarLinks();
    links.framesPerSecond = nullptr;
    links.loopMilliseconds = nullptr;
    links.projectFrameRate = nullptr;
    links.gpuMemoryPercent = nullptr;
    links.showClock = nullptr;
    links.vsyncText = nullptr;
    links.vsyncTextWidth = nullptr;
    links.projectName = nullptr;
    links.projectPath = nullptr;
    links.unsavedEdits = nullptr;
    links.audioOutputDevices = nullptr;
}
