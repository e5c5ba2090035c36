// The three fixed orders of the program: controller creation at start-up, the per-frame update
// and the shut-down. Each row names its step and the subsystem that owns it; the owner binds
// the row's body in its registration file. A row whose owner is not built is a placeholder:
// it keeps its place in the order and runs nothing.
#pragma once

#include <cstddef>

enum class ControllerRow : int
{
    ClipboardText, DebuggerText, ConsoleWindowList, FileDialogRecord, UndoController,
    TimelineManager, NotchHost, LatencyRecord, GlobalVariables, DeviceController,
    VorsyncController, VideoOutputController, VornetController, PrimeDiscovery, SickDiscovery,
    DeviceSourceRefresh, PerformanceMonitor, ProjectSettings, ProjectManager, FileWatcher,
    AutosaveRecord, WorkspaceManager, TransformGizmo, WebServices, ObjectsWindow,
    DragState, DragPayload, ProjectionStudy, ViewportPickMode, OkulController,
    OkulV2Controller, LensCalibrator, DmxController, LayerConnectionsTable, BlendController,
    CanvasController, KeyboardState, HelpState, OscController, MidiController,
    SharedObjectSlots, PjLinkController, NvApiFlag, UnrealBridge, RandomSeed,
    FloatingWindowRequest,
    Count
};

enum class UpdateRow : int
{
    NetworkPoll, VorsyncFrame, WebUiSwitch, WebUiStoppedServer, Timelines, UnrealTimecode,
    GenlockWait, FinishedFileDialog, StageFrameStart, PerformanceMonitor, DeviceFrame,
    UnrealLink, StageNameList, DeviceRemovalsAndHealth, ClusterTakeover, VorsyncInvite,
    ProjectionStudy, ProjectManager, Okul, OkulV2, CameraDiscovery,
    WebServices, CollectionReferences, ContextMenuFlags, ModelLoads, TransformGizmo,
    PjLink, DeviceUpdates, OscAndBindings, VariablesAndLayers, CanvasesAndTransforms,
    Dmx, Autoblend, LateDeviceUpdates, DeviceRemovals, OutputWindows,
    LoggerTick, RunDataPublisher, LiveEdits, UnrealStopRequest, LatencyMeasurement,
    PlaybackStatistics, LensCalibration, AutomaticBackup, ViewportMode, FileWatcher,
    QA,
    Count
};

enum class ShutdownRow : int
{
    FrontPanelDisplay, PerformanceMonitor, RunDataPublisher, DmxReset, AutosaveFolder, VornetStop,
    VorsyncStop, ProjectionStudy, CalibrationCameras, DevicesOff, ClusterConnections,
    RemoveDevices, WebUiStop, CameraDiscovery, VideoOutputs, UnrealProcess, FileDialog,
    Workspace, MainWindowGeometry, LogFlush, ClosingLine, FileWatcher,
    NvApi, Pause, Sockets, StartupTables, ConsoleClosingLine,
    ConsoleStop, TimerResolution, Quit,
    Count
};

// When an update row runs and which profiler slot times it.
enum StepFlags : unsigned
{
    Step_Always = 0,
    Step_DeviceFrame = 1,  // only on device frames
    Step_Untimed = 2,      // never measured by the profiler
};

struct StepRowInfo
{
    const char* name;
    int owner;        // SubsystemId
    int profilerSlot; // update rows: the performance monitor's slot; -1 otherwise
    unsigned flags;
};

const StepRowInfo& RowInfo(ControllerRow row);
const StepRowInfo& RowInfo(UpdateRow row);
const StepRowInfo& RowInfo(ShutdownRow row);

template <typename Row>
constexpr std::size_t RowCount() { return static_cast<std::size_t>(Row::Count); }
