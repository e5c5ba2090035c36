#include "app/SubsystemRegistrations.h"
#include "assets/library/AssetDetails.h"
#include "stage/StageViewport.h"
#include "stage/outputs/ContentArea.h"
#include "stage/outputs/ContentSource.h"
#include "app/Vorexa4App.h"
#include "app/MainMenuBar.h"
#include "app/DeviceAppLinks.h"

#include "app/project/ProjectManager.h"
#include "core/util/ClusterLink.h"
#include "stage/outputs/VideoOutputController.h"
#include "assets/AssetHooks.h"
#include "assets/AssetsRegistration.h"
#include "assets/library/AssetContentHooks.h"
#include "core/object/ObjectModelHooks.h"
#include "core/object/ObjectModelRegistration.h"
#include "core/util/AppHooks.h"
#include "app/project/ProjectSettings.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/util/HelpersRegistration.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "devices/bindings/BindingDeviceLinks.h"
#include "devices/bindings/BindingsRegistration.h"
#include "graph/GraphLinks.h"
#include "graph/GraphRegistration.h"
#include "graph/nodes/NodeFactories.h"
#include "catalogue/AddNodeMenu.h"
#include "catalogue/CatalogueRegistration.h"
#include "catalogue/DroppedItems.h"
#include "catalogue/LayerWindowSetup.h"
#include "catalogue/LayerWindowVariables.h"
#include "catalogue/VLayerWindow.h"
#include "graph/wires/VConnection.h"
#include "graph/pins/AssetPins.h"
#include "graph/pins/ObjectReferencePins.h"
#include "graph/pins/StageReferencePins.h"
#include "layers/LayerHooks.h"
#include "variables/LayerConnections.h"
#include "variables/VariableDmxInput.h"
#include "variables/VariablesRegistration.h"
#include "stage/canvas/MappingRegistration.h"
#include "mapping/VWarpAndBlendWindow.h"
#include "logicdata/LogicRegistration.h"
#include "logicdata/LogicAppLinks.h"
#include "logicdata/ObjectDataDeviceLinks.h"
#include "logicdata/ObjectDataDmxLinks.h"
#include "logicdata/NDisplayBridge.h"
#include "logicdata/ZelkPinTableNode.h"
#include "logic/StringNodes.h"
#include "medianodes/MediaNodeHooks.h"
#include "medianodes/MediaNodesRegistration.h"
#include "devicenodes/KeyTimecodeNodes.h"
#include "devices/audio/AudioDeviceSources.h"
#include "devicenodes/CameraReadNodes.h"
#include "devicenodes/DeviceNodesRegistration.h"
#include "devices/cameras/CameraImageLinks.h"
#include "devices/DeviceController.h"
#include "devices/DeviceMakers.h"
#include "devices/DeviceTypes.h"
#include "devices/DeviceRunOn.h"
#include "devices/DevicesRegistration.h"
#include "app/cameras/CamerasRegistration.h"
#include "app/video/VideoDevicesRegistration.h"
#include "devices/tracking/TrackingRegistration.h"
#include "devices/tracking/peopletracker/VXVortrackSensor.h"
#include "app/tracking/peopletracker/VortrackObjectRegistration.h"
#include "app/tracking/zovadaru/ZovAdaruObjectRegistration.h"
#include "contentoverride/ContentOverride.h"
#include "app/dmx/DmxRegistration.h"
#include "calibration/CalibrationRegistration.h"
#include "calibration/okul/OkulController.h"
#include "app/cluster/ClusterRegistration.h"
#include "calibration/okul/OkulRegistration.h"
#include "cluster/VornetController.h"
#include "cluster/VornetTransfer.h"
#include "app/cluster/VorsyncRegistration.h"
#include "app/cluster/MachineEntriesRegistration.h"
#include "cluster/VornetWindow.h"
#include "app/dmx/FixtureObjectRegistration.h"
#include "stage/canvas/CanvasController.h"
#include "dmx/FixtureEditor.h"
#include "app/dmx/FixtureEditorRegistration.h"
#include "devicenodes/dmx/DmxNodeLinks.h"
#include "stage/StageDmxIndex.h"
#include "devices/midi/MidiDeviceHooks.h"
#include "app/dmx/export/ExportRegistration.h"
#include "logic/SessionEventNodes.h"
#include "timeline/ElementSettings.h"
#include "timeline/TimelineAdding.h"
#include "timeline/OscBinding.h"
#include "timeline/TimelinePlayback.h"
#include "timeline/editor/TimelineManager.h"
#include "timeline/TimelineRegistration.h"
#include "timeline/TimecodeSource.h"
#include "timeline/VXMultiMovableElementFarm.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "timeline/editor/AssetIndexTable.h"
#include "timeline/editor/LayerTemplateList.h"
#include "timeline/editor/TimelineEditor.h"
#include "timeline/editor/TimelineEditorRegistration.h"
#include "timeline/editor/TimelineToolWindows.h"
#include "ui/WindowRegistry.h"
#include "stage/outputs/OutputsRegistration.h"
#include "remote_services/WebServices.h"
#include "app/remote/RemoteRegistration.h"
#include "remote/web/RestController.h"
#include "ui/UndoDebugWindow.h"
#include "app/render/RenderRegistration.h"
#include "stage/StageDragDrop.h"
#include "stage/StageInspectorPieces.h"
#include "stage/StageRegistration.h"
#include "stage/ViewportMeasures.h"
#include "stage/ViewportSettings.h"
#include "stage/ViewportActor.h"
#include "stage/ThumbnailsWindow.h"
#include "stage/objects/ProjectorCalibrationLink.h"
#include "stage/objects/StageObjectsRegistration.h"
#include "texnodes/TextureNodesRegistration.h"
#include "ui/CanvasTreeMenuHooks.h"
#include "ui/TreeContextMenus.h"
#include "ui/UiRegistration.h"
#include "treemenus/TreeMenuHooks.h"
#include "treemenus/TreeMenusRegistration.h"
#include "ui/NewObjectPopups.h"
#include "panels/AssetsWindow.h"
#include "app/panels/GlobalShortcuts.h"
#include "app/panels/PanelsRegistration.h"
#include "panels/StageObjectCreation.h"
#include "panels/TopStatusBar.h"
#include "panels/ViewportAddMenu.h"
#include "panels/ViewportMouse.h"
#include "panels/ViewportSettingsMenu.h"
#include "panels/ViewportToolbar.h"
#include "panels/ViewportWindow.h"
#include "panels/settings/PreferencesWindow.h"
#include "app/panels/settings/ProjectSettingsWindow.h"
#include "ui/ToolWindowsPass.h"
#include "ui/WindowRegistry.h"
#include "ui/windows/VScrollableNodesWindow.h"
#include "app/project/FixtureTemplates.h"
#include "app/qa/QaRegistration.h"

void RegisterShell(Registrar& registrar, Vorexa4App& app);
void UnregisterShell();

void RegisterSubsystems(Registrar& r, Vorexa4App& app)
{
    r.Register(Subsystem_ObjectModel, RegisterObjectModel, UnregisterObjectModel);
    r.Register(Subsystem_Helpers, RegisterHelpers, UnregisterHelpers);
    r.Register(Subsystem_Shell, [&app](Registrar& registrar) { RegisterShell(registrar, app); }, UnregisterShell);
    r.Register(Subsystem_UserInterface, RegisterUserInterface, UnregisterUserInterface);
    r.Register(Subsystem_NodeGraph, RegisterNodeGraph, UnregisterNodeGraph);
    r.Register(Subsystem_NodeCatalogue, RegisterNodeCatalogue, UnregisterNodeCatalogue);
    r.Register(Subsystem_Variables, RegisterVariables, UnregisterVariables);
    r.Register(Subsystem_LogicNodes, RegisterLogicNodes, UnregisterLogicNodes);
    r.Register(Subsystem_Timelines, RegisterTimelines, UnregisterTimelines);
    r.Register(Subsystem_TimelineManager, RegisterTimelineManager, UnregisterTimelineManager);
    r.Register(Subsystem_Render, RegisterRender, UnregisterRender);
    r.Register(Subsystem_TextureNodes, RegisterTextureNodes, UnregisterTextureNodes);
    r.Register(Subsystem_Assets, RegisterAssets, UnregisterAssets);
    r.Register(Subsystem_Stage, RegisterStage, UnregisterStage);
    r.Register(Subsystem_StageObjects, RegisterStageObjectsSubsystem, UnregisterStageObjectsSubsystem);
    r.Register(Subsystem_Mapping, RegisterMapping, UnregisterMapping);
    r.Register(Subsystem_Outputs, [&app](Registrar& registrar) { RegisterOutputs(registrar, &app); }, UnregisterOutputs);
    r.Register(
        Subsystem_Devices,
        [&app](Registrar& registrar) {
            RegisterDevices(registrar, {app.Launch().omittedDeviceFamilies});
            BindDeviceAppLinks();
        },
        [] {
            UnbindDeviceAppLinks();
            UnregisterDevices();
        });
    r.Register(Subsystem_MediaNodes, RegisterMediaNodes, UnregisterMediaNodes);
    r.Register(Subsystem_MediaNodes, RegisterDeviceNodes, UnregisterDeviceNodes);
    r.Register(Subsystem_Devices, RegisterBindings, UnregisterBindings);
    r.Register(
        Subsystem_Tracking,
        [](Registrar& registrar) {
            RegisterTrackingDeviceMakers();
            RegisterZovAdaruNewObjectRow();
            RegisterVortrackNewObjectRows();
            RegisterVortrackNodeLink();
            // A click on the surface while points are placed makes a tracker-follow point there.
            registrar.UndoHandlers(VXType_TransformCoordinator, ZovAdaruPointUndoHandlers());
            GetViewportMouseHooks().addSurfacePoint = [](ViewportActor& target, glm::vec3 point) {
                target.AddZovAdaruPoint(point);
            };
        },
        [] {
            GetViewportMouseHooks().addSurfacePoint = nullptr;
            UnregisterZovAdaruNewObjectRow();
            UnregisterVortrackNewObjectRows();
            UnregisterVortrackNodeLink();
            UnregisterTrackingDevices();
        });
    r.Register(Subsystem_VideoDevices, RegisterVideoDevices, UnregisterVideoDevices);
    r.Register(Subsystem_Cameras, RegisterCameras, UnregisterCameras);
    r.Register(Subsystem_Panels, RegisterPanels, UnregisterPanels);
    r.Register(Subsystem_Panels, RegisterProjectSettingsWindow, UnregisterProjectSettingsWindow);
    r.Register(Subsystem_UserInterface, RegisterTreeMenus, UnregisterTreeMenus);
    r.Register(Subsystem_Remote, RegisterRemote, UnregisterRemote);
    r.Register(Subsystem_Dmx, RegisterDmx, UnregisterDmx);
    r.Register(Subsystem_Dmx, RegisterDmxExports, UnregisterDmxExports);
    r.Register(Subsystem_Cluster, [&app](Registrar& registrar) { RegisterCluster(registrar, app); }, UnregisterCluster);
    r.Register(Subsystem_Okul, RegisterCalibration, UnregisterCalibration);
    r.Register(Subsystem_OkulV2, RegisterCalibrationV2, UnregisterCalibrationV2);
    r.Register(Subsystem_QA, RegisterQA, UnregisterQA);
}

namespace
{
template <typename Hook>
std::function<bool()> Bound(Hook& hook)
{
    return [&hook] { return static_cast<bool>(hook); };
}

// A hook of the project manager, which exists from its row of the creation order on.
template <typename Hook>
std::function<bool()> BoundOnProjectManager(Hook ProjectManagerHooks::*hook)
{
    return [hook] {
        const ProjectManager* pm = GetProjectManager();
        return pm && static_cast<bool>(pm->hooks.*hook);
    };
}
#define REMOVAL_SEAM(step, owner) {"removal: " #step, owner, [] { return HasRemovalListener(RemovalStep::step); }}
#define SELECTION_SEAM(set, owner) \
    {"selection clearer: " #set, owner, [] { return HasSelectionClearer(SelectionSet_##set); }}
// A row of the new-object maker table, bound when the kind has filled it.
#define VX_MAKER_SEAM(kind, awaiting)                                                                 \
    {"new-object maker: " #kind, Subsystem_StageObjects,                                              \
     [] { return HasNewStageObjectMaker(ViewportActorType_##kind); }, awaiting}
// A step of the tool windows pass: bound when its owner's slot draws it or, for a step that
// begins registry windows, when every one of them has a body.
bool ToolWindowStepDrawn(int number)
{
    if (IsToolWindowStepBound(number)) return true;
    const ToolWindowStepRow& row = kToolWindowSteps[number - 1];
    bool any = false;
    for (int index : row.windows)
    {
        if (index < 0) continue;
        if (!HasRegistryWindowDrawer(index)) return false;
        any = true;
    }
    return any;
}
#define VX_STEP_SEAM(number, name, owner, awaiting)                                                      \
    {"tool window step " #number ": " name, owner, [] { return ToolWindowStepDrawn(number); }, awaiting}
// A step whose owner binds its slot and draws its window whole; until then the registry window
// is drawn at the step with the body it has.
#define VX_STEP_SLOT_SEAM(number, name, owner, awaiting)                                                 \
    {"tool window step " #number ": " name, owner, [] { return IsToolWindowStepBound(number); }, awaiting}
#define VX_PM_SEAM(name, owner) {"ProjectManagerHooks." #name, owner, BoundOnProjectManager(&ProjectManagerHooks::name)}
#define VX_PM_SEAM_AWAITING(name, owner, part) \
    {"ProjectManagerHooks." #name, owner, BoundOnProjectManager(&ProjectManagerHooks::name), part}
// A step of the project reset: bound when the project manager, which runs the reset, holds a
// body for it.
bool ResetStepBound(int step)
{
    const ProjectManager* pm = GetProjectManager();
    return pm && pm->HasResetStep(step);
}
// A link of the cluster's received commands: bound once the controller holds it.
template <typename Link>
bool ReceivedLinkBound(Link VornetController::ReceivedCommandLinks::*link)
{
    const VornetController* controller = GetVornetController();
    return controller && static_cast<bool>(controller->receivedLinks.*link);
}
#define VX_RESET_SEAM(step, what, owner) {"reset step " #step ": " what, owner, [] { return ResetStepBound(step); }}
}

const std::vector<SeamRow>& ProgramSeams()
{
    ObjectModelHooks& om = GetObjectModelHooks();
    AppHooks& app = GetAppHooks();
    AssetHooks& assets = GetAssetHooks();
    AssetContentHooks& content = GetAssetContentHooks();
    LayerHooks& layer = GetLayerHooks();
    PreferencesWindowLinks& prefs = GetPreferencesWindowLinks();
    static const std::vector<SeamRow> seams = {
        // The object model reaches up into the stage, variables, timelines and the shell.
        {"ObjectModelHooks.beforePropertyApply", Subsystem_Stage, Bound(om.beforePropertyApply)},
        {"ObjectModelHooks.afterPropertyApply", Subsystem_Variables, Bound(om.afterPropertyApply)},
        {"ObjectModelHooks.afterOwnerNotified", Subsystem_Stage, Bound(om.afterOwnerNotified)},
        {"ObjectModelHooks.isVariable", Subsystem_Variables, Bound(om.isVariable)},
        {"ObjectModelHooks.clampVariableToRange", Subsystem_Variables, Bound(om.clampVariableToRange)},
        {"ObjectModelHooks.onVariableInputRecorded", Subsystem_Variables, Bound(om.onVariableInputRecorded)},
        {"ObjectModelHooks.requestContentRefresh", Subsystem_TimelineManager, Bound(om.requestContentRefresh)},
        {"ObjectModelHooks.isProjectBusy", Subsystem_Shell, Bound(om.isProjectBusy)},
        {"ObjectModelHooks.setApplicationFrameRate", Subsystem_Shell, Bound(om.setApplicationFrameRate)},
        {"ObjectModelHooks.setVerticalSyncMode", Subsystem_Shell, Bound(om.setVerticalSyncMode)},
        {"ObjectModelHooks.setFrameRateLimiting", Subsystem_Shell, Bound(om.setFrameRateLimiting)},
        {"ObjectModelHooks.onPreviewDownsamplingChanged", Subsystem_StageObjects, Bound(om.onPreviewDownsamplingChanged)},
        {"ObjectModelHooks.onBlendGammaChanged", Subsystem_OkulV2, Bound(om.onBlendGammaChanged)},
        {"ObjectModelHooks.onAssetsFolderChanged", Subsystem_Shell, Bound(om.onAssetsFolderChanged)},
        // Okul 1.0's "Grab images" lets the Okul v2 window's system go.
        {"OkulV2Links.releaseSystem", Subsystem_OkulV2, Bound(GetOkulV2Links().releaseSystem)},
        {"ObjectModelHooks.onProjectionStudyCollectionsChanged", Subsystem_Stage, Bound(om.onProjectionStudyCollectionsChanged)},
        // The shared helpers reach the shell, the stage and the cluster.
        {"AppHooks.reportAccessPermissionIssue", Subsystem_Shell, Bound(app.reportAccessPermissionIssue)},
        {"AppHooks.notifyOperator", Subsystem_Shell, Bound(app.notifyOperator)},
        {"AppHooks.drawProjectorNodeOutputs", Subsystem_StageObjects, Bound(app.drawProjectorNodeOutputs)},
        {"AppHooks.writeContentScreenshots", Subsystem_StageObjects, Bound(app.writeContentScreenshots)},
        {"AppHooks.localMachineColour", Subsystem_Cluster, Bound(app.localMachineColour)},
        {"AppHooks.systemSummary", Subsystem_Shell, Bound(app.systemSummary)},
        {"AppHooks.applicationFrameNumber", Subsystem_Shell, Bound(app.applicationFrameNumber)},
        {"AppHooks.applicationElapsedSeconds", Subsystem_Shell, Bound(app.applicationElapsedSeconds)},
        // The assets reach the shell's project settings, the timeline manager and Notch.
        {"AssetHooks.projectSettingBool", Subsystem_Shell, Bound(assets.projectSettingBool)},
        {"AssetHooks.setProjectSettingBool", Subsystem_Shell, Bound(assets.setProjectSettingBool)},
        {"AssetHooks.projectSettingString", Subsystem_Shell, Bound(assets.projectSettingString)},
        {"AssetHooks.projectFrameRate", Subsystem_Shell, Bound(assets.projectFrameRate)},
        {"AssetHooks.notify", Subsystem_Shell, Bound(assets.notify)},
        {"AssetHooks.pushBusyMessage", Subsystem_Shell, Bound(assets.pushBusyMessage)},
        {"AssetHooks.popBusyMessage", Subsystem_Shell, Bound(assets.popBusyMessage)},
        {"AssetHooks.openProjectFile", Subsystem_Shell, Bound(assets.openProjectFile)},
        {"AssetHooks.copyLayerTemplates", Subsystem_Shell, Bound(assets.copyLayerTemplates)},
        {"AssetHooks.deferClusterAssignmentRefresh", Subsystem_TimelineManager, Bound(assets.deferClusterAssignmentRefresh)},
        {"AssetHooks.preloadNotchBlock", Subsystem_Render, Bound(assets.preloadNotchBlock)},
        {"AssetHooks.isRemoteSupportMode", Subsystem_Shell, Bound(assets.isRemoteSupportMode)},
        {"AssetHooks.drawStillPicture", Subsystem_Assets, Bound(assets.drawStillPicture)},
        // The asset upkeep asks the content above it what it uses.
        {"AssetContentHooks.timelines", Subsystem_Timelines, Bound(content.timelines)},
        {"AssetContentHooks.globalVariables", Subsystem_Variables, Bound(content.globalVariables)},
        {"AssetContentHooks.projectors", Subsystem_StageObjects, Bound(content.projectors)},
        {"AssetContentHooks.modelObjectAssets", Subsystem_StageObjects, Bound(content.modelObjectAssets), "3D model objects"},
        {"AssetContentHooks.unrealProjectAsset", Subsystem_Render, Bound(content.unrealProjectAsset),
         "Unreal Engine bridge"},
        {"AssetContentHooks.purgeReloadingContent", Subsystem_MediaNodes, Bound(content.purgeReloadingContent)},
        {"AssetContentHooks.registerNumberedCollection", Subsystem_TimelineManager, Bound(content.registerNumberedCollection),
         "asset collection index table"},
        {"AssetContentHooks.refreshTimelineContent", Subsystem_TimelineManager, Bound(content.refreshTimelineContent)},
        {"AssetContentHooks.requestTimelineRebuild", Subsystem_TimelineManager, Bound(content.requestTimelineRebuild)},
        {"AssetContentHooks.unrealAssetRemoved", Subsystem_Render, Bound(content.unrealAssetRemoved),
         "Unreal Engine bridge"},
        {"AssetContentHooks.markAssetUpdate", Subsystem_Cluster, Bound(content.markAssetUpdate), "Vornet commands"},
        {"AssetContentHooks.stageDropPoint", Subsystem_Stage, Bound(content.stageDropPoint), "stage viewport"},
        {"AssetContentHooks.createModelObjectsForAsset", Subsystem_StageObjects, Bound(content.createModelObjectsForAsset), "3D model objects"},
        {"AssetContentHooks.clearBatchesAwaitingModel", Subsystem_StageObjects, Bound(content.clearBatchesAwaitingModel), "3D model objects"},
        // Layers reach the shell's settings, the timeline manager, the outputs, the canvases
        // and the media nodes.
        {"TemplateVersionCheck", Subsystem_Shell, [] { return static_cast<bool>(GetTemplateVersionCheck()); }},
        {"LayerHooks.defaultCrossfadeTime", Subsystem_Shell, Bound(layer.defaultCrossfadeTime)},
        // The object-data nodes: the performance figures come from the shell and the device kinds
        // from the device nodes; the camera parameters of Set data and the DMX send switch wait
        // for their owners and write nothing.
        {"LogicAppLinks.frameFigures", Subsystem_Shell, Bound(GetLogicAppLinks().frameFigures)},
        {"ObjectDataDeviceLinks.read", Subsystem_Devices, Bound(GetObjectDataDeviceLinks().read)},
        {"Set data: Prime camera params", Subsystem_Cameras, Bound(GetObjectDataDeviceLinks().writePrimeCameraParams),
         "the OptiTrack camera receiver"},
        {"Set data: Send DMX", Subsystem_Dmx,
         [] { return GetObjectDataDmxLinks().sendDmx && GetObjectDataDmxLinks().setSendDmx; }},
        // The DMX channel nodes read and write through the DMX controller.
        {"DmxNodeLinks.readInput", Subsystem_Dmx, Bound(GetDmxNodeLinks().readInput)},
        {"DmxNodeLinks.queueWrite", Subsystem_Dmx, Bound(GetDmxNodeLinks().queueWrite)},
        {"DmxNodeLinks.receiverEnabled", Subsystem_Dmx, Bound(GetDmxNodeLinks().receiverEnabled)},
        {"DmxNodeLinks.setReceiverEnabled", Subsystem_Dmx, Bound(GetDmxNodeLinks().setReceiverEnabled)},
        {"LayerHooks.isQuitting", Subsystem_Shell, Bound(layer.isQuitting)},
        {"LayerHooks.loadedProjectVersion", Subsystem_Shell, Bound(layer.loadedProjectVersion)},
        {"LayerHooks.useHmsf", Subsystem_Shell, Bound(layer.useHmsf)},
        {"LayerHooks.scheduleRunOnRedistribution", Subsystem_TimelineManager, Bound(layer.scheduleRunOnRedistribution)},
        {"LayerHooks.outputMasterVolume", Subsystem_Outputs, Bound(layer.outputMasterVolume)},
        {"LayerHooks.renderTargetMachines", Subsystem_Mapping, Bound(layer.renderTargetMachines)},
        {"LayerHooks.handMachinesToAsset", Subsystem_MediaNodes, Bound(layer.handMachinesToAsset)},
        // Asset pins ask the media nodes what kind an asset read from a record is.
        {"AssetPins.assetKindQuery", Subsystem_MediaNodes, Bound(GetAssetKindQuery())},
        // Object-reference variables pick their object by DMX index through the stage.
        {"StagePinLinks.findByDmxIndex", Subsystem_Stage, Bound(GetStagePinLinks().findByDmxIndex)},
        // The Trigger volume node asks a primitive for its shape and placement.
        {"StagePinLinks.primitiveShape", Subsystem_StageObjects, Bound(GetStagePinLinks().primitiveShape)},
        // A VX Object reference lets go of a removed timeline's sections, layers and markers,
        // and reads the typed removal payloads of the timeline parts.
        {"ObjectPinLinks.timelineOf", Subsystem_TimelineManager, Bound(GetObjectPinLinks().timelineOf)},
        {"ObjectPinLinks.removedObject", Subsystem_TimelineManager, Bound(GetObjectPinLinks().removedObject)},
        // Variables with DMX input read the DMX controller's DMX-in universes in place.
        {"GetVariableDmxInput", Subsystem_Dmx, [] { return GetVariableDmxInput().HasSource(); }, "the DMX-in buffer"},
        {"VariableDmxInput.globalsBase", Subsystem_Dmx, Bound(GetVariableDmxInput().globalsBase)},
        // Get texture, Texture resolution and Set texture read stage objects, video outputs and
        // devices; the device slots wait for the device nodes.
        {"StagePinLinks.contentTexture", Subsystem_StageObjects, Bound(GetStagePinLinks().contentTexture)},
        {"StagePinLinks.contentResolution", Subsystem_StageObjects, Bound(GetStagePinLinks().contentResolution)},
        {"StagePinLinks.videoOutputDelayedTexture", Subsystem_Outputs, Bound(GetStagePinLinks().videoOutputDelayedTexture)},
        {"StagePinLinks.deviceType", Subsystem_Devices, Bound(GetStagePinLinks().deviceType)},
        {"StagePinLinks.deviceTexture", Subsystem_Devices, Bound(GetStagePinLinks().deviceTexture)},
        {"StagePinLinks.deviceIsSender", Subsystem_Devices, Bound(GetStagePinLinks().deviceIsSender)},
        {"StagePinLinks.deviceSetFrame", Subsystem_Devices, Bound(GetStagePinLinks().deviceSetFrame)},
        // The devices: the content override's card, drops of devices, their names and their
        // DMX index (kind 18); what the controller asks of the shell and of the cluster, and
        // the device layers whose scanners fill the source lists.
        {"ContentOverrideOwnerReaders.deviceName", Subsystem_Devices, Bound(GetContentOverrideOwnerReaders().deviceName)},
        // Without these readers every stage object's and output's content override reads as "None".
        {"ContentOverrideOwnerReaders.stageObject", Subsystem_Outputs, Bound(GetContentOverrideOwnerReaders().stageObject)},
        {"ContentOverrideOwnerReaders.output", Subsystem_Outputs, Bound(GetContentOverrideOwnerReaders().output)},
        {"StageDragDropHooks.deviceNodeType", Subsystem_Devices, Bound(GetStageDragDropHooks().deviceNodeType)},
        {"SetObjectNameSource kind 3", Subsystem_Devices, [] { return HasObjectNameSource(VXType_Device); }},
        {"SetObjectNameSource kind 9", Subsystem_Dmx, [] { return HasObjectNameSource(VXType_DmxNode); }},
        // The camera trackers' classes in the device class table.
        {"device class 10013: PSN receiver", Subsystem_Tracking, [] { return FindDeviceMaker(DeviceType_PsnReceiver) != nullptr; }},
        {"device class 10016: Stype receiver", Subsystem_Tracking, [] { return FindDeviceMaker(DeviceType_StypeReceiver) != nullptr; }},
        {"device class 10017: FreeD receiver", Subsystem_Tracking, [] { return FindDeviceMaker(DeviceType_FreeDReceiver) != nullptr; }},
        {"device class 10018: MoSys receiver", Subsystem_Tracking, [] { return FindDeviceMaker(DeviceType_MoSysReceiver) != nullptr; }},
        {"StageDmxDeviceLinks (kind 18)", Subsystem_Devices, Bound(GetStageDmxDeviceLinks().indexOf)},
        // The tracker-follow section names and types the tracking devices.
        {"TrackerDeviceHooks.name", Subsystem_Tracking, Bound(GetTrackerDeviceHooks().name)},
        {"TrackerDeviceHooks.type", Subsystem_Tracking, Bound(GetTrackerDeviceHooks().type)},
        {"TrackerDeviceHooks.trackableLeds", Subsystem_Tracking, Bound(GetTrackerDeviceHooks().trackableLeds)},
        {"TrackerDeviceHooks.hasTrackableData", Subsystem_Tracking, Bound(GetTrackerDeviceHooks().hasTrackableData)},
        {"TrackerDeviceHooks.positionByName", Subsystem_Tracking, Bound(GetTrackerDeviceHooks().positionByName)},
        {"TrackerDeviceHooks.orientationByName", Subsystem_Tracking, Bound(GetTrackerDeviceHooks().orientationByName)},
        {"TrackerDeviceHooks.running", Subsystem_Tracking, Bound(GetTrackerDeviceHooks().running)},
        {"DeviceControllerHooks.noVornetEntry", Subsystem_Shell, Bound(GetDeviceControllerHooks().noVornetEntry)},
        {"DeviceControllerHooks.pushBusyMessage", Subsystem_Shell, Bound(GetDeviceControllerHooks().pushBusyMessage)},
        {"DeviceControllerHooks.projectCommandPending", Subsystem_Shell, Bound(GetDeviceControllerHooks().projectCommandPending)},
        {"DeviceControllerHooks.writeMachineEntries", Subsystem_Cluster, Bound(GetDeviceControllerHooks().writeMachineEntries)},
        {"DeviceControllerHooks.readMachineEntries", Subsystem_Cluster, Bound(GetDeviceControllerHooks().readMachineEntries)},
        {"DeviceControllerHooks.createLocalMachineEntry", Subsystem_Cluster,
         Bound(GetDeviceControllerHooks().createLocalMachineEntry)},
        {"DeviceControllerHooks.forgetAudioDevice", Subsystem_Devices, Bound(GetDeviceControllerHooks().forgetAudioDevice)},
        {"DeviceRunOnHooks.peerSources", Subsystem_Cluster, Bound(GetDeviceRunOnHooks().peerSources)},
        {"DeviceSourceScanners.announceDevicesChanged", Subsystem_Cluster, Bound(GetDeviceSourceScanners().announceDevicesChanged),
         "discovery"},
        {"DeviceSourceScanners.midiInputs", Subsystem_Devices, Bound(GetDeviceSourceScanners().midiInputs)},
        {"DeviceSourceScanners.midiOutputs", Subsystem_Devices, Bound(GetDeviceSourceScanners().midiOutputs)},
        {"DeviceSourceScanners.audioOutputs", Subsystem_Devices, Bound(GetDeviceSourceScanners().audioOutputs)},
        {"DeviceSourceScanners.audioInputs", Subsystem_Devices, Bound(GetDeviceSourceScanners().audioInputs)},
        {"DeviceSourceScanners.spoutSenders", Subsystem_VideoDevices, Bound(GetDeviceSourceScanners().spoutSenders)},
        {"MediaNodeHooks.liveSound", Subsystem_VideoDevices, Bound(GetMediaNodeHooks().liveSound)},
        {"device class 10001: NDI sender", Subsystem_VideoDevices, [] { return FindDeviceMaker(DeviceType_NdiSender) != nullptr; }},
        {"device class 10002: Spout receiver", Subsystem_VideoDevices, [] { return FindDeviceMaker(DeviceType_SpoutReceiver) != nullptr; }},
        {"device class 10003: Spout sender", Subsystem_VideoDevices, [] { return FindDeviceMaker(DeviceType_SpoutSender) != nullptr; }},
        {"DeviceSourceScanners.startCameraScan", Subsystem_Cameras, Bound(GetDeviceSourceScanners().startCameraScan)},
        {"DeviceSourceScanners.cameraScanRunning", Subsystem_Cameras, Bound(GetDeviceSourceScanners().cameraScanRunning)},
        {"DeviceSourceScanners.attachedCameras", Subsystem_Cameras, Bound(GetDeviceSourceScanners().attachedCameras)},
        {"device class 10038: SICK Visionary camera receiver", Subsystem_Cameras,
         [] { return FindDeviceMaker(DeviceType_SickVisionaryReceiver) != nullptr; }},
        // The Blackmagic receiver's class and its card scan of family 8.
        {"DeviceSourceScanners.blackmagicCards", Subsystem_VideoDevices, Bound(GetDeviceSourceScanners().blackmagicCards)},
        {"device class 10027: Blackmagic receiver", Subsystem_VideoDevices,
         [] { return FindDeviceMaker(DeviceType_BlackmagicReceiver) != nullptr; }},
        // The depth cameras hand their frames, range and invert to the Vortrack sensors.
        {"VortrackSourceHooks.feed", Subsystem_Tracking, Bound(GetVortrackSourceHooks().feed), "the depth camera devices"},
        {"VortrackSourceHooks.counter", Subsystem_Tracking, Bound(GetVortrackSourceHooks().counter),
         "the depth camera devices"},
        {"VortrackSourceHooks.depthRange", Subsystem_Tracking, Bound(GetVortrackSourceHooks().depthRange),
         "the depth camera devices"},
        {"VortrackSourceHooks.inverted", Subsystem_Tracking, Bound(GetVortrackSourceHooks().inverted),
         "the depth camera devices"},
        // The received commands reach the device controller directly once the cluster's
        // controller is there; the project manager and the calibration through its links.
        {"cluster command DDD: relayed device data", Subsystem_Cluster,
         [] { return GetVornetController() && GetDeviceController(); }},
        {"cluster command DRT: device-source refresh", Subsystem_Cluster,
         [] { return GetVornetController() && GetDeviceController(); }},
        {"cluster commands 0, 6, 21-23, 34, 35: project commands", Subsystem_Cluster,
         [] { return ReceivedLinkBound(&VornetController::ReceivedCommandLinks::projectCommand); }},
        {"cluster command OpenProject: the project to open", Subsystem_Cluster,
         [] { return ReceivedLinkBound(&VornetController::ReceivedCommandLinks::openProjectForCluster); }},
        {"cluster command Okul (9): calibration requests", Subsystem_Cluster,
         [] { return ReceivedLinkBound(&VornetController::ReceivedCommandLinks::okulRequest); }},
        {"cluster command Okul (9): projector requests", Subsystem_Cluster,
         [] { return ReceivedLinkBound(&VornetController::ReceivedCommandLinks::okulProjectorRequest); }},
        // A Primary lost mid-run leaves no projector here in its calibration output.
        {"VornetConnectionLinks.primaryGone: the Primary's served calibration run ends", Subsystem_Okul,
         [] { return OkulPrimaryGoneLinkBound(); }},
        {"cluster command AutoBlend (11): blend scene", Subsystem_Cluster,
         [] { return ReceivedLinkBound(&VornetController::ReceivedCommandLinks::blendScene); }},
        {"cluster command RoleSwap (32): a new role from the Primary", Subsystem_Cluster,
         [] { return GetVornetController() != nullptr; }},
        // A link lost without warning is resolved: the takeover on a Backup, the failover on
        // the Primary.
        {"VornetController.takeOver: a lost Primary", Subsystem_Cluster,
         [] { return GetVornetController() && static_cast<bool>(GetVornetController()->takeOver); }},
        {"VornetController.forceBackup: a lost machine of the group", Subsystem_Cluster,
         [] { return GetVornetController() && static_cast<bool>(GetVornetController()->forceBackup); }},
        {"cluster commands 12-15: nDisplay", Subsystem_Render,
         [] { return ReceivedLinkBound(&VornetController::ReceivedCommandLinks::nDisplayCommand); }, "UnrealEngineBridge"},
        {"cluster command QAR (42): remote QA command", Subsystem_QA,
         [] { return ReceivedLinkBound(&VornetController::ReceivedCommandLinks::qaRemoteCommand); }},
        // Peers' records are applied with their sender named (ScopedUndoRecordSender), so that
        // the repository's file events can tell who asked.
        {"ScopedUndoRecordSender: peers' records", Subsystem_Cluster, [] { return GetVornetController() != nullptr; }},
        {"cluster command QAP (43): remote QA report", Subsystem_QA,
         [] { return ReceivedLinkBound(&VornetController::ReceivedCommandLinks::qaRemoteReport); }, "QA player command"},
        VX_RESET_SEAM(24, "the OSC and MIDI binding tables", Subsystem_Devices),
        VX_RESET_SEAM(30, "the default OSC addresses", Subsystem_Devices),
        {"StagePinLinks.deviceAudio", Subsystem_Devices, Bound(GetStagePinLinks().deviceAudio)},
        {"StagePinLinks.deviceImage", Subsystem_Cameras, Bound(GetStagePinLinks().deviceImage), "the camera receivers"},
        // The camera read nodes reach the cameras' image holders and the Prime camera's marker
        // search, Get Vortrack data the Vortrack system.
        {"CameraImageLinks.imageSlot", Subsystem_Cameras, Bound(GetCameraImageLinks().imageSlot), "the camera receivers"},
        {"CameraImageLinks.primeVideoType", Subsystem_Cameras, Bound(GetCameraImageLinks().primeVideoType),
         "the OptiTrack camera receiver"},
        {"CameraImageLinks.findPrimeMarker", Subsystem_Cameras, Bound(GetCameraImageLinks().findPrimeMarker),
         "the OptiTrack camera receiver"},
        {"VortrackNodeLinks.read", Subsystem_Tracking, Bound(GetVortrackNodeLinks().read), "the Vortrack system"},
        // The audio devices hand disconnected devices to the device controller for release and
        // ask source discovery for a fresh list of their families.
        {"AudioDeviceReleaseHook", Subsystem_Devices, Bound(AudioDeviceReleaseHook())},
        {"AudioSourceRefreshHook", Subsystem_Devices, Bound(AudioSourceRefreshHook())},
        // Send PJLink command reaches the PJLink controller's twinned projectors.
        {"PJLinkNodeLinks.hasTwin", Subsystem_Remote, Bound(GetPJLinkNodeLinks().hasTwin), "PJLink"},
        {"PJLinkNodeLinks.sendCommand", Subsystem_Remote, Bound(GetPJLinkNodeLinks().sendCommand), "PJLink"},
        VX_RESET_SEAM(38, "the PJLink projector connections", Subsystem_Remote),
        {"AssetPinLinks.repositoryAssets", Subsystem_Assets, Bound(GetAssetPinLinks().repositoryAssets)},
        {"AssetPinLinks.dispersedAssets", Subsystem_Assets, Bound(GetAssetPinLinks().dispersedAssets)},
        {"AssetPinLinks.isStillImage", Subsystem_Assets, Bound(GetAssetPinLinks().isStillImage)},
        {"AssetPinLinks.watchLines", Subsystem_Assets, Bound(GetAssetPinLinks().watchLines)},
        {"AssetPinLinks.announcedAsset", Subsystem_Assets, Bound(GetAssetPinLinks().announcedAsset)},
        // Asset to Texture and Asset to Audio read a picture asset's thumbnail and a sound
        // file's decoded samples.
        {"AssetPinLinks.assetTexture", Subsystem_Assets, Bound(GetAssetPinLinks().assetTexture)},
        {"AssetPinLinks.assetAudio", Subsystem_Assets, Bound(GetAssetPinLinks().assetAudio)},
        // The media nodes reach the shell's preferences and the audio output devices.
        {"MediaNodeHooks.scrollTimeoutMs", Subsystem_Shell, Bound(GetMediaNodeHooks().scrollTimeoutMs)},
        {"MediaNodeHooks.notchDownsamplingLevel", Subsystem_Shell, Bound(GetMediaNodeHooks().notchDownsamplingLevel)},
        {"MediaNodeHooks.audioOutputDevice", Subsystem_Devices, Bound(GetMediaNodeHooks().audioOutputDevice)},
        {"MediaNodeHooks.audioNodes", Subsystem_Devices, Bound(GetMediaNodeHooks().audioNodes)},
        {"MediaNodeHooks.liveInputNode", Subsystem_Devices, Bound(GetMediaNodeHooks().liveInputNode)},
        {"MediaNodeHooks.audioVolume", Subsystem_Devices, Bound(GetMediaNodeHooks().audioVolume)},
        // Set string hands its text to a TCP sender device.
        {"StringNodeDeviceLinks.sendText", Subsystem_Devices, Bound(GetStringNodeDeviceLinks().sendText)},
        // The project manager reaches the timelines, the stage, the outputs, DMX and the cluster.
        VX_PM_SEAM(openStartProjectBlank, Subsystem_TimelineManager),
        VX_PM_SEAM(qaProjectLoaded, Subsystem_QA),
        VX_PM_SEAM(qaStartLaunchTests, Subsystem_QA),
        VX_PM_SEAM(applyLegacyVideoSettings, Subsystem_TimelineManager),
        VX_PM_SEAM(projectOpened, Subsystem_TimelineManager),
        VX_PM_SEAM(markedForRemoval, Subsystem_StageObjects),
        {"ProjectManagerHooks.resetViewportView", Subsystem_Stage,
         BoundOnProjectManager(&ProjectManagerHooks::resetViewportView), "stage viewport"},
        {"ProjectSettingsHooks.getCamera", Subsystem_Stage,
         [] { return GetProjectSettings() && static_cast<bool>(GetProjectSettings()->hooks.getCamera); }, "stage viewport"},
        {"ProjectSettingsHooks.setCamera", Subsystem_Stage,
         [] { return GetProjectSettings() && static_cast<bool>(GetProjectSettings()->hooks.setCamera); }, "stage viewport"},
        {"window 20: VIEWPORT", Subsystem_Panels, [] { return HasRegistryWindowDrawer(Window_Viewport); }},
        {"window 10: PREFERENCES", Subsystem_Panels, [] { return HasRegistryWindowDrawer(Window_Preferences); }},
        {"window 23: ASSETS", Subsystem_Panels, [] { return HasRegistryWindowDrawer(23); }},
        // A new helper sphere radius reaches the calibration's point spheres.
        {"ViewportSettingsHooks.rebuildCalibrationSpheres", Subsystem_Okul,
         Bound(GetViewportSettingsHooks().rebuildCalibrationSpheres)},
        // A measure snaps to the object under the cursor once picking names it.
        {"MeasureSnapHooks.actorAt", Subsystem_Stage, Bound(GetMeasureSnapHooks().actorAt), "viewport picking"},
        {"AppHooks.writeViewportScreenshot", Subsystem_Stage, Bound(GetAppHooks().writeViewportScreenshot)},
        VX_PM_SEAM(resolveStageObjects, Subsystem_Stage),
        VX_PM_SEAM(refreshProjectionStudy, Subsystem_Stage),
        VX_PM_SEAM(modelLoadsOutstanding, Subsystem_StageObjects),
        VX_PM_SEAM(addPersonProp, Subsystem_StageObjects),
        {"ProjectManagerHooks.notifyEdidFolder", Subsystem_Outputs,
         BoundOnProjectManager(&ProjectManagerHooks::notifyEdidFolder), "EDID"},
        VX_PM_SEAM(setCsvFixtureFile, Subsystem_Dmx),
        VX_PM_SEAM(drawFixturePlacementDialog, Subsystem_Dmx),
        // The project manager reads fixture files with the DMX subsystem's reader.
        {"SetFixtureModelReader", Subsystem_Dmx, [] { return HasFixtureModelReader(); }},
        VX_PM_SEAM_AWAITING(transferFolder, Subsystem_Cluster, "project transfer"),
        VX_PM_SEAM_AWAITING(clusterFileAccessTest, Subsystem_Cluster, "project transfer"),
        {"TransferHooks.saveProject", Subsystem_Cluster, Bound(GetTransferHooks().saveProject)},
        {"TransferHooks.notify", Subsystem_Cluster, Bound(GetTransferHooks().notify)},
        {"TransferHooks.restartTransfer", Subsystem_Cluster, Bound(GetTransferHooks().restartTransfer)},
        {"TransferHooks.unrealConfigFile", Subsystem_Cluster, Bound(GetTransferHooks().unrealConfigFile),
         "Unreal Engine bridge"},
        VX_PM_SEAM_AWAITING(beginClusterOpen, Subsystem_Cluster, "per-frame Vornet step"),
        VX_PM_SEAM_AWAITING(setClusterAfterLoad, Subsystem_Cluster, "per-frame Vornet step"),
        VX_PM_SEAM_AWAITING(leadsCluster, Subsystem_Cluster, "per-frame Vornet step"),
        VX_PM_SEAM_AWAITING(assignClusterRoles, Subsystem_Cluster, "cluster establishment"),
        VX_PM_SEAM_AWAITING(convertLegacyMachineLists, Subsystem_Cluster, "run-on assignment"),
        VX_PM_SEAM(setClusterEnabled, Subsystem_Shell),
        {"ProjectManagerHooks.updateCrashDumpPath", Subsystem_Shell,
         BoundOnProjectManager(&ProjectManagerHooks::updateCrashDumpPath), "crash reporter"},
        VX_PM_SEAM(clearAutosave, Subsystem_Shell),
        VX_PM_SEAM(autosaveRecoveryOpen, Subsystem_Shell),
        VX_PM_SEAM(drawWelcomeWindow, Subsystem_Shell),
        // The node editor window reaches the project manager, the pin conversion matrix and the
        // reference nodes; wires take their pulse from the timeline manager.
        {"VLayerWindow.projectModifiedSink", Subsystem_Shell, Bound(GetProjectModifiedSink())},
        {"VLayerWindow.pinConversionQuery", Subsystem_NodeCatalogue, Bound(GetPinConversionQuery())},
        {"VLayerWindow.selfRunningReferenceQuery", Subsystem_LogicNodes, Bound(GetSelfRunningReferenceQuery())},
        {"VLayerWindow.referenceRepointQuery", Subsystem_LogicNodes, Bound(GetReferenceRepointQuery())},
        {"VConnection.wirePulseSource", Subsystem_TimelineManager, Bound(GetWirePulseSource())},
        {"VLayerWindow.referencedVariableQuery", Subsystem_LogicNodes, Bound(GetReferencedVariableQuery())},
        // A variable dropped on a node window, or a wire started as a reference, makes its
        // reference node through this maker.
        {"ReferenceNodeMaker", Subsystem_LogicNodes, [] { return FindReferenceNodeMaker() != nullptr; }},
        // Items dropped on a node window: what the assets and the stage tell of them, the
        // variables made for them, and the layer a timeline drop makes.
        {"DroppedItemQueries.assetKind", Subsystem_Assets, Bound(GetDroppedItemQueries().assetKind)},
        {"DroppedItemQueries.assetMode", Subsystem_Assets, Bound(GetDroppedItemQueries().assetMode)},
        {"DroppedItemQueries.actorType", Subsystem_Stage, Bound(GetDroppedItemQueries().actorType)},
        {"DroppedItemQueries.resolution", Subsystem_Stage, Bound(GetDroppedItemQueries().resolution)},
        {"LayerWindowVariableHooks.createVariablesForItem", Subsystem_Variables,
         Bound(GetLayerWindowVariableHooks().createVariablesForItem)},
        // A node window's variable list is stepped, numbered from the layer's DMX address and told
        // of removals through these.
        {"LayerWindowVariableHooks.updateVariables", Subsystem_Variables,
         Bound(GetLayerWindowVariableHooks().updateVariables)},
        {"LayerWindowVariableHooks.applyDmxAddress", Subsystem_Variables,
         Bound(GetLayerWindowVariableHooks().applyDmxAddress)},
        {"LayerWindowVariableHooks.removeItem", Subsystem_Variables, Bound(GetLayerWindowVariableHooks().removeItem)},
        // Deleting a node takes the variable group made for it, a node made again keeps it, and
        // a window that goes takes its own variable list along through these.
        {"LayerWindowVariableHooks.groupsOfNodes", Subsystem_Variables,
         Bound(GetLayerWindowVariableHooks().groupsOfNodes)},
        {"LayerWindowVariableHooks.announceGroupsRemoved", Subsystem_Variables,
         Bound(GetLayerWindowVariableHooks().announceGroupsRemoved)},
        {"LayerWindowVariableHooks.bindGroupToNode", Subsystem_Variables,
         Bound(GetLayerWindowVariableHooks().bindGroupToNode)},
        {"LayerWindowVariableHooks.removeList", Subsystem_Variables, Bound(GetLayerWindowVariableHooks().removeList)},
        {"LayerWindowVariableHooks.variablesOfPayload", Subsystem_Variables,
         Bound(GetLayerWindowVariableHooks().variablesOfPayload)},
        {"TimelineAddingHooks.addNodeForItem", Subsystem_Timelines, Bound(GetTimelineAddingHooks().addNodeForItem)},
        // The node editor's side panel and drops reach the variables tables.
        {"LayerWindowVariableHooks.drawVariableList", Subsystem_Variables,
         Bound(GetLayerWindowVariableHooks().drawVariableList), "variable list panel"},
        {"LayerWindowVariableHooks.groupLists", Subsystem_Variables, Bound(GetLayerWindowVariableHooks().groupLists),
         "variable list panel"},
        {"LayerWindowVariableHooks.groupLabel", Subsystem_Variables, Bound(GetLayerWindowVariableHooks().groupLabel),
         "variable list panel"},
        {"LayerWindowVariableHooks.variablesOfGroupItem", Subsystem_Variables,
         Bound(GetLayerWindowVariableHooks().variablesOfGroupItem), "variable list panel"},
        {"LayerWindowVariableHooks.createSubList", Subsystem_Variables,
         Bound(GetLayerWindowVariableHooks().createSubList), "variable list panel"},
        {"LayerWindowVariableHooks.drawGlobalVariables", Subsystem_Variables,
         Bound(GetLayerWindowVariableHooks().drawGlobalVariables), "variable list panel"},
        {"LayerWindowVariableHooks.drawDmxSection", Subsystem_Dmx, Bound(GetLayerWindowVariableHooks().drawDmxSection)},
        {"LayerWindowVariableHooks.defaultDuration", Subsystem_Shell, Bound(GetLayerWindowVariableHooks().defaultDuration)},
        // The DMX exports' workers, finished by the project manager's per-frame step.
        {"ProjectExportHooks.gdtfExportFinished", Subsystem_Dmx, Bound(GetProjectExportHooks().gdtfExportFinished)},
        {"ProjectExportHooks.personalityPdfFinished", Subsystem_Dmx,
         Bound(GetProjectExportHooks().personalityPdfFinished)},
        // Layer connections reach the timeline manager: the deferred scene-link refresh and the
        // timelines and layers their table lists.
        {"LayerConnectionHooks.requestSceneLinkRefresh", Subsystem_TimelineManager,
         Bound(GetLayerConnectionHooks().requestSceneLinkRefresh)},
        {"LayerConnectionBrowse.timelines", Subsystem_TimelineManager, Bound(GetLayerConnectionBrowse().timelines)},
        {"LayerConnectionBrowse.layersOf", Subsystem_TimelineManager, Bound(GetLayerConnectionBrowse().layersOf)},
        // A removed timeline or layer reaches the connections' removal slot as the object their
        // ends hold.
        {"LayerConnectionHooks.removedTimelineOrLayer", Subsystem_Timelines,
         Bound(GetLayerConnectionHooks().removedTimelineOrLayer)},
        // The timeline editor's properties window shows the focused timeline's own panel; a
        // dropped item reaches the layers' reference variables, which ask the stage for the
        // type of a dropped device node.
        {"MultiObjectEditHooks.timelinePanel", Subsystem_TimelineManager, Bound(GetMultiObjectEditHooks().timelinePanel)},
        {"TimelineAddingHooks.takeReference", Subsystem_Timelines, Bound(GetTimelineAddingHooks().takeReference)},
        {"TimelineAddingHooks.deviceTypeOf", Subsystem_Devices, Bound(GetTimelineAddingHooks().deviceTypeOf)},
        // A clip dropped on the timeline editor's lanes gives a layer of the clip's length.
        {"TimelineAddingHooks.assetLengthOf", Subsystem_Shell, Bound(GetTimelineAddingHooks().assetLengthOf)},
        {"TimelineAddingHooks.assetFormatOf", Subsystem_Shell, Bound(GetTimelineAddingHooks().assetFormatOf)},
        // The lanes take only the asset kinds a layer plays.
        {"TimelineAddingHooks.assetKindOf", Subsystem_Shell, Bound(GetTimelineAddingHooks().assetKindOf)},
        // Node programs reach the shell (project files, launch arguments, frame figures), the
        // cluster's sender of a relayed event, the Unreal Engine bridge and 3D model objects.
        {"LogicAppLinks.requestOpenProject", Subsystem_Shell, Bound(GetLogicAppLinks().requestOpenProject)},
        {"LogicAppLinks.saveProjectCopy", Subsystem_Shell, Bound(GetLogicAppLinks().saveProjectCopy)},
        {"LogicAppLinks.launchArguments", Subsystem_Shell, Bound(GetLogicAppLinks().launchArguments)},
        {"LogicAppLinks.performance", Subsystem_Shell, Bound(GetLogicAppLinks().performance)},
        {"LogicAppLinks.objectEventSender", Subsystem_Cluster, Bound(GetLogicAppLinks().objectEventSender)},
        {"NDisplayBridge", Subsystem_Render, [] { return IsNDisplayBridgeInstalled(); }, "UnrealEngineBridge"},
        {"ModelMeshLinks.replaceMesh", Subsystem_StageObjects, Bound(GetModelMeshLinks().replaceMesh), "3D model objects"},
        // The node readers ask the shell which project version is being loaded.
        {"GraphLinks.loadingProjectVersion", Subsystem_Shell, [] { return static_cast<bool>(GetLoadingProjectVersionSource()); }},
        {"WarpAndBlendFileVersion", Subsystem_Shell, [] { return static_cast<bool>(GetWarpAndBlendFileVersionSource()); }},
        // The removal broadcast: each holder of object references is told before an object goes.
        REMOVAL_SEAM(OscController, Subsystem_Devices),
        REMOVAL_SEAM(MidiController, Subsystem_Devices),
        REMOVAL_SEAM(Devices, Subsystem_Devices),
        // The bindings read the OSC and MIDI receivers through these.
        {"BindingDeviceLinks.findOscMessage", Subsystem_Devices, Bound(GetBindingDeviceLinks().findOscMessage),
         "OSC receiver device"},
        {"BindingDeviceLinks.midiControlValue", Subsystem_Devices, Bound(GetBindingDeviceLinks().midiControlValue),
         "MIDI receiver device"},
        // A record taking an OSC binding away asks the OSC control's lists through this.
        {"OscBindingReleaseHook", Subsystem_Devices, Bound(OscBindingReleaseHook())},
        {"removal: UnrealBridge", Subsystem_Render, [] { return HasRemovalListener(RemovalStep::UnrealBridge); },
         "Unreal Engine bridge"},
        VX_RESET_SEAM(13, "the Unreal link's settings", Subsystem_Render),
        REMOVAL_SEAM(DmxController, Subsystem_Dmx),
        VX_RESET_SEAM(12, "the DMX controller", Subsystem_Dmx),
        REMOVAL_SEAM(DmxExportSelection, Subsystem_Dmx),
        {"removal: OkulController", Subsystem_Okul, [] { return HasRemovalListener(RemovalStep::OkulController); }},
        REMOVAL_SEAM(LayerConnections, Subsystem_Variables),
        REMOVAL_SEAM(CanvasController, Subsystem_Mapping),
        REMOVAL_SEAM(StageObjects, Subsystem_StageObjects),
        REMOVAL_SEAM(ProjectionStudy, Subsystem_Stage),
        {"removal: OkulV2Controller", Subsystem_OkulV2, [] { return HasRemovalListener(RemovalStep::OkulV2Controller); }},
        {"removal: Autoblend", Subsystem_OkulV2, [] { return HasRemovalListener(RemovalStep::Autoblend); }},
        VX_RESET_SEAM(4, "the autoblend settings", Subsystem_OkulV2),
        VX_RESET_SEAM(18, "the Okul calibration settings", Subsystem_Okul),
        VX_RESET_SEAM(19, "the Okul v2 run log", Subsystem_OkulV2),
        {"removal: LatencyTool", Subsystem_VideoDevices, [] { return HasRemovalListener(RemovalStep::LatencyTool); }},
        VX_RESET_SEAM(6, "the latency tool", Subsystem_VideoDevices),
        VX_RESET_SEAM(35, "the latency tool again", Subsystem_VideoDevices),
        REMOVAL_SEAM(ProjectTimelineLists, Subsystem_TimelineManager),
        REMOVAL_SEAM(TimelineGroups, Subsystem_Timelines),
        REMOVAL_SEAM(GlobalVariables, Subsystem_Variables),
        REMOVAL_SEAM(VideoOutputs, Subsystem_Outputs),
        // The sets that Escape and the project reset clear, each by its owner's clearer.
        SELECTION_SEAM(Objects, Subsystem_Stage),
        SELECTION_SEAM(TimelineElements, Subsystem_TimelineManager),
        SELECTION_SEAM(Assets, Subsystem_Assets),
        SELECTION_SEAM(OutputMaps, Subsystem_Outputs),
        SELECTION_SEAM(GlobalVariables, Subsystem_Variables),
        SELECTION_SEAM(CanvasMaps, Subsystem_Mapping),
        REMOVAL_SEAM(QaRunner, Subsystem_QA),
        // The output maps' undo events and the application's output windows.
        {"RecordStageHandlers.outputMapRecreate", Subsystem_Outputs, Bound(GetRecordStageHandlers().outputMapRecreate)},
        {"RecordStageHandlers.outputMapRemove", Subsystem_Outputs, Bound(GetRecordStageHandlers().outputMapRemove)},
        {"RecordStageHandlers.machineProperty", Subsystem_Cluster, Bound(GetRecordStageHandlers().machineProperty)},
        {"RecordStageHandlers.afterRecordApplied", Subsystem_Stage, Bound(GetRecordStageHandlers().afterRecordApplied)},
        {"draw: output windows", Subsystem_Outputs, Bound(GetOutputsAppSeams().drawWindow)},
        // The timeline manager draws the timeline editor's body.
        {"window 19: TIMELINE EDITOR", Subsystem_TimelineManager, [] { return HasRegistryWindowDrawer(19); }},
        {"TimelineEditorHooks.videoLengthOf", Subsystem_MediaNodes, Bound(GetTimelineEditorHooks().videoLengthOf)},
        {"PerformanceWindow: Outputs count", Subsystem_Outputs, Bound(GetOutputsAppSeams().outputCount)},
        {"main window: full screen", Subsystem_Outputs, Bound(GetOutputsAppSeams().setMainWindowFullScreen)},
        {"main window: dialogs over output windows", Subsystem_Outputs, Bound(GetOutputsAppSeams().mainWindowDialog)},
        {"main window: viewport", Subsystem_Panels, Bound(GetPanelsAppSeams().drawViewportPanel)},
        {"main window: assets", Subsystem_Panels, Bound(GetPanelsAppSeams().drawAssetsWindow)},
        {"TreeMenuAppSeams.clearAssetsMenuActed", Subsystem_Panels, Bound(GetTreeMenuAppSeams().clearAssetsMenuActed)},
        // The Assets window's presence check, transfers and machine lists on a Primary.
        {"AssetsClusterHooks.checkPresence", Subsystem_Cluster, Bound(GetAssetsClusterHooks().checkPresence), "asset presence check"},
        {"AssetsClusterHooks.transferAllAssets", Subsystem_Cluster, Bound(GetAssetsClusterHooks().transferAllAssets), "project transfer"},
        {"AssetsClusterHooks.transferAsset", Subsystem_Cluster, Bound(GetAssetsClusterHooks().transferAsset), "project transfer"},
        {"AssetsClusterHooks.transfersQueued", Subsystem_Cluster, Bound(GetAssetsClusterHooks().transfersQueued), "project transfer"},
        {"AssetsClusterHooks.transferState", Subsystem_Cluster, Bound(GetAssetsClusterHooks().transferState), "project transfer"},
        {"AssetsClusterHooks.transferProgress", Subsystem_Cluster, Bound(GetAssetsClusterHooks().transferProgress), "project transfer"},
        {"AssetsClusterHooks.settleTransfer", Subsystem_Cluster, Bound(GetAssetsClusterHooks().settleTransfer), "project transfer"},
        {"AssetsClusterHooks.drawRunOnList", Subsystem_Cluster, Bound(GetAssetsClusterHooks().drawRunOnList), "run-on assignment"},
        {"AssetsClusterHooks.drawRunOnSection", Subsystem_Cluster, Bound(GetAssetsClusterHooks().drawRunOnSection), "run-on assignment"},
        {"main window: drag tooltip", Subsystem_Panels, Bound(GetPanelsAppSeams().drawDragTooltip)},
        // The menu bar's frame also draws the workspace manager's new-workspace popup; its QA
        // group raises the QA harness's requests.
        {"MainMenuBarSeams.drawNewWorkspacePopup", Subsystem_UserInterface, Bound(GetMainMenuBarSeams().drawNewWorkspacePopup)},
        // The top status bar reads the shell's figures and project; the cluster and the audio
        // devices fill their parts when they come.
        {"TopStatusBarLinks.framesPerSecond", Subsystem_Shell, Bound(GetTopStatusBarLinks().framesPerSecond)},
        {"TopStatusBarLinks.gpuMemoryPercent", Subsystem_Shell, Bound(GetTopStatusBarLinks().gpuMemoryPercent)},
        {"TopStatusBarLinks.vsyncText", Subsystem_Shell, Bound(GetTopStatusBarLinks().vsyncText)},
        {"TopStatusBarLinks.projectName", Subsystem_Shell, Bound(GetTopStatusBarLinks().projectName)},
        {"TopStatusBarLinks.vorsyncSessionActive", Subsystem_Cluster, Bound(GetTopStatusBarLinks().vorsyncSessionActive)},
        {"TopStatusBarLinks.drawClusterQuickSettings", Subsystem_Cluster, Bound(GetTopStatusBarLinks().drawClusterQuickSettings)},
        {"TopStatusBarLinks.audioOutputDevices", Subsystem_Devices, Bound(GetTopStatusBarLinks().audioOutputDevices)},
        {"MainMenuBarSeams.qaCreateTestCase", Subsystem_QA, Bound(GetMainMenuBarSeams().qaCreateTestCase)},
        {"MainMenuBarSeams.qaCreateTestRun", Subsystem_QA, Bound(GetMainMenuBarSeams().qaCreateTestRun)},
        {"MainMenuBarSeams.qaUpdateTestCategories", Subsystem_QA, Bound(GetMainMenuBarSeams().qaUpdateTestCategories)},
        {"MainMenuBarSeams.qaStartSingleTest", Subsystem_QA, Bound(GetMainMenuBarSeams().qaStartSingleTest)},
        {"MainMenuBarSeams.qaStartTestRun", Subsystem_QA, Bound(GetMainMenuBarSeams().qaStartTestRun)},
        // The tool windows pass: the steps drawn by owners' slots, and the registry windows
        // whose bodies their owners give at their steps.
        VX_STEP_SEAM(6, "node-layer editors", Subsystem_TimelineManager, nullptr),
        VX_STEP_SEAM(7, "Okul progress popups", Subsystem_Okul, nullptr),
        VX_STEP_SEAM(8, "Okul 1.0", Subsystem_Okul, nullptr),
        VX_STEP_SEAM(9, "Okul 2.0 (Beta)", Subsystem_OkulV2, nullptr),
        VX_STEP_SEAM(10, "Okul 2.0 progress popup", Subsystem_OkulV2, nullptr),
        VX_STEP_SEAM(11, "lens calibration", Subsystem_Okul, nullptr),
        VX_STEP_SEAM(13, "keyboard notice of Secondary machines", Subsystem_Outputs, nullptr),
        VX_STEP_SLOT_SEAM(14, "Preferences", Subsystem_Panels, nullptr),
        VX_STEP_SEAM(16, "Project settings", Subsystem_Panels, nullptr),
        VX_STEP_SLOT_SEAM(17, "GDTF export overview", Subsystem_Dmx, nullptr),
        VX_STEP_SEAM(18, "editor windows of stage objects", Subsystem_Panels, nullptr),
        VX_STEP_SEAM(19, "Devices", Subsystem_Devices, nullptr),
        VX_STEP_SEAM(20, "Unreal Engine link", Subsystem_Render, "Unreal Engine bridge"),
        // The feedback window is a registry window: the pass begins it at its step and draws the
        // body the web services registered.
        {"tool window step 21: Send feedback", Subsystem_Remote, [] { return HasRegistryWindowDrawer(17); }},
        VX_STEP_SEAM(22, "latency measurement", Subsystem_VideoDevices, nullptr),
        VX_STEP_SEAM(23, "DMX window", Subsystem_Dmx, "DMX fixture editor"),
        VX_STEP_SEAM(24, "DMX in", Subsystem_Dmx, "DMX in window"),
        VX_STEP_SEAM(25, "DMX out", Subsystem_Dmx, "DMX out window"),
        VX_STEP_SEAM(26, "Control by DMX", Subsystem_Dmx, nullptr),
        {"tool window step 24: Escape clears the DMX In node", Subsystem_Dmx, [] { return static_cast<bool>(ToolWindowStep(24).escape); },
         "DMX in window"},
        {"tool window step 25: Escape clears the DMX Out node", Subsystem_Dmx, [] { return static_cast<bool>(ToolWindowStep(25).escape); },
         "DMX out window"},
        {"tool window step 28: PJLink controller", Subsystem_Remote, Bound(GetPJLinkWindowLinks().drawWindow), "PJLink"},
        VX_STEP_SEAM(29, "OSC bindings and OSC control", Subsystem_Devices, "OSC control window"),
        VX_STEP_SEAM(30, "MIDI bindings", Subsystem_Devices, "MIDI binding window"),
        VX_STEP_SEAM(31, "cluster windows", Subsystem_Cluster, "workload and project-transfer windows"),
        {"window 28: VORNET MANAGEMENT", Subsystem_Cluster, [] { return HasRegistryWindowDrawer(28); }},
        {"VornetWindowLinks.enabledChanged", Subsystem_Cluster, Bound(GetVornetWindowLinks().enabledChanged)},
        VX_STEP_SEAM(33, "Autoblend", Subsystem_OkulV2, nullptr),
        VX_STEP_SLOT_SEAM(34, "help and shortcuts", Subsystem_Panels, nullptr),
        VX_STEP_SEAM(35, "QA windows", Subsystem_QA, "QA windows"),
        VX_STEP_SLOT_SEAM(36, "undo debug window", Subsystem_UserInterface, nullptr),
        {"window 21: PROPERTIES", Subsystem_Panels, [] { return HasRegistryWindowDrawer(21); }},
        // The Project settings window's parts owned elsewhere.
        {"ProjectSettingsWindowHooks.drawSnapshotsPanel", Subsystem_Shell,
         Bound(GetProjectSettingsWindowHooks().drawSnapshotsPanel), "project snapshots panel"},
        {"ProjectSettingsWindowHooks.drawRemoteRepositorySettings", Subsystem_Shell,
         Bound(GetProjectSettingsWindowHooks().drawRemoteRepositorySettings), "remote repository settings"},
        {"ProjectSettingsWindowHooks.drawDmxTab", Subsystem_Dmx, Bound(GetProjectSettingsWindowHooks().drawDmxTab),
         "DMX project settings tab"},
        {"ProjectSettingsWindowHooks.vorsyncSessionActive", Subsystem_Cluster,
         Bound(GetProjectSettingsWindowHooks().vorsyncSessionActive)},
        {"ProjectSettingsWindowHooks.unrealEngineLaunched", Subsystem_Render,
         Bound(GetProjectSettingsWindowHooks().unrealEngineLaunched), "Unreal Engine bridge"},
        // Projectors' calibration output, blend maps and pose setup reach the calibration.
        {"ProjectorCalibrationLink", Subsystem_Okul, [] { return IsProjectorCalibrationLinkInstalled(); },
         "calibration"},
        // The Okul camera's class in the device class table (kept as read while it has none).
        {"device class 10024: Okul camera", Subsystem_Okul, [] { return FindDeviceMaker(DeviceType_OkulCamera) != nullptr; }},
        {"device class 10037: OptiTrack camera receiver", Subsystem_Cameras,
         [] { return FindDeviceMaker(DeviceType_PrimeCameraReceiver) != nullptr; }},
        {"device class 10015: BlackTrax receiver", Subsystem_Tracking,
         [] { return FindDeviceMaker(DeviceType_RttrpReceiver) != nullptr; }},
        {"device class 10036: OAK receiver", Subsystem_Cameras,
         [] { return FindDeviceMaker(DeviceType_DepthAiReceiver) != nullptr; }},
        {"device class 10034: ZED receiver", Subsystem_Cameras, [] { return FindDeviceMaker(DeviceType_ZedReceiver) != nullptr; }},
        {"device class 10035: RealSense receiver", Subsystem_Cameras,
         [] { return FindDeviceMaker(DeviceType_RealSenseReceiver) != nullptr; }},
        {"device class 10039: DirectShow capture", Subsystem_Cameras,
         [] { return FindDeviceMaker(DeviceType_DirectShowCapture) != nullptr; }},
        // The Viewport window's toolbar and picture reach the creation of objects, its popups,
        // the measuring tool, picking, the gizmo, warnings and the editing commands.
        {"ViewportToolbarHooks.addObjectAt", Subsystem_Panels, Bound(GetViewportToolbarHooks().addObjectAt)},
        {"ViewportToolbarHooks.prepareNewObjectRequest", Subsystem_Panels, Bound(GetViewportToolbarHooks().prepareNewObjectRequest)},
        {"ViewportToolbarHooks.drawPopups", Subsystem_Panels, Bound(GetViewportToolbarHooks().drawPopups)},
        {"ViewportToolbarHooks.addPerson", Subsystem_Panels, Bound(GetViewportToolbarHooks().addPerson)},
        {"ViewportToolbarHooks.modelAssetCount", Subsystem_Panels, Bound(GetViewportToolbarHooks().modelAssetCount)},
        {"ViewportToolbarHooks.peopleModelCount", Subsystem_Panels, Bound(GetViewportToolbarHooks().peopleModelCount)},
        {"ViewportToolbarHooks.gridHalfExtent", Subsystem_Panels, Bound(GetViewportToolbarHooks().gridHalfExtent)},
        {"ViewportToolbarHooks.sectionFlags", Subsystem_Panels, Bound(GetViewportToolbarHooks().sectionFlags)},
        {"ViewportToolbarHooks.fixtureModelCount", Subsystem_Dmx, Bound(GetViewportToolbarHooks().fixtureModelCount),
         "DMX fixture models"},
        {"ViewportToolbarHooks.requestFixturePlacement", Subsystem_Dmx,
         Bound(GetViewportToolbarHooks().requestFixturePlacement), "fixture placement import"},
        // The canvas maps mark a fixture's pixels from its model.
        {"CanvasMapsHooks.fixturePixels", Subsystem_Dmx, Bound(GetCanvasMapsHooks().fixturePixels), "DMX fixtures"},
        {"ViewportToolbarHooks.toggleMeasureTool", Subsystem_Panels, Bound(GetViewportToolbarHooks().toggleMeasureTool)},
        {"ViewportWindowHooks.projectionStudyActive", Subsystem_Stage,
         Bound(GetViewportWindowHooks().projectionStudyActive)},
        {"window 29: PROJECTION STUDY", Subsystem_Stage, [] { return HasRegistryWindowDrawer(29); }},
        {"ViewportWindowHooks.pointPickState", Subsystem_Panels, Bound(GetViewportWindowHooks().pointPickState)},
        {"ViewportWindowHooks.objectsDraggedOut", Subsystem_Panels, Bound(GetViewportWindowHooks().objectsDraggedOut)},
        {"ViewportWindowHooks.groupSelection", Subsystem_Panels, Bound(GetViewportWindowHooks().groupSelection)},
        {"ViewportWindowHooks.toggleFovLock", Subsystem_Panels, Bound(GetViewportWindowHooks().toggleFovLock)},
        // The tree menus: drawn by the main window after its dialogs; the object menu's entries
        // that act through the stage's clipboard, deletion, framing and picking, the DMX window
        // and the 3D models.
        {"main window: tree menus", Subsystem_UserInterface, Bound(GetTreeMenuAppSeams().drawTreeMenus)},
        {"main window: file dialog", Subsystem_UserInterface, Bound(GetUiAppSeams().drawFileDialog)},
        {"ObjectTreeMenuHooks.deleteSelected", Subsystem_Stage, Bound(GetObjectTreeMenuHooks().deleteSelected)},
        {"ObjectTreeMenuHooks.copySelectionToClipboard", Subsystem_Stage,
         Bound(GetObjectTreeMenuHooks().copySelectionToClipboard)},
        {"ObjectTreeMenuHooks.pasteFromClipboard", Subsystem_Stage, Bound(GetObjectTreeMenuHooks().pasteFromClipboard)},
        {"ObjectTreeMenuHooks.frameSelection", Subsystem_Stage, Bound(GetObjectTreeMenuHooks().frameSelection),
         "viewport framing"},
        {"ObjectTreeMenuHooks.objectAtViewportPixel", Subsystem_Stage,
         Bound(GetObjectTreeMenuHooks().objectAtViewportPixel), "viewport picking"},
        {"ObjectTreeMenuHooks.surfacePickActive", Subsystem_Stage, Bound(GetObjectTreeMenuHooks().surfacePickActive),
         "viewport pick mode"},
        {"ObjectTreeMenuHooks.showFixtureModel", Subsystem_Dmx, Bound(GetObjectTreeMenuHooks().showFixtureModel), "DMX"},
        // The fixture editor: window 4, drawn by the editor at step 23; the stage fixtures tell
        // it their models and rebuild their pixels when it changes one.
        {"window 4: FIXTURE EDITOR", Subsystem_Dmx, [] { return HasRegistryWindowDrawer(4); }, "DMX fixture editor"},
        {"FixtureEditorLinks.markFixturesUsingModel", Subsystem_Dmx, Bound(GetFixtureEditorLinks().markFixturesUsingModel),
         "DMX fixtures"},
        {"FixtureModelOfStageFixture", Subsystem_Dmx, Bound(FixtureModelOfStageFixture()), "DMX fixtures"},
        {"ObjectTreeMenuHooks.reloadModel", Subsystem_StageObjects, Bound(GetObjectTreeMenuHooks().reloadModel),
         "3D model objects"},
        // The canvas maps' window and its browser of canvases.
        {"window 0: CANVAS MAPS", Subsystem_Mapping, [] { return HasRegistryWindowDrawer(0); }},
        {"window 44: CANVASES", Subsystem_Mapping, [] { return HasRegistryWindowDrawer(44); }},
        // The canvas tree menu's "Duplicate" entries go through the canvas maps' clipboard.
        {"CanvasTreeMenuHooks.duplicateSelected", Subsystem_Mapping, Bound(GetCanvasTreeMenuHooks().duplicateSelected)},
        // Reset steps whose owners are not built yet.
        VX_RESET_SEAM(11, "the cluster stopped (Vorsync, then Vornet)", Subsystem_Cluster),
        VX_RESET_SEAM(20, "the local machine entry made afresh", Subsystem_Cluster),
        VX_RESET_SEAM(36, "the local machine's cluster role", Subsystem_Cluster),
        VX_RESET_SEAM(37, "the network interfaces of the machine preferences", Subsystem_Cluster),
        VX_RESET_SEAM(40, "the frame-sync counter", Subsystem_Cluster),
        // The per-frame housekeeping between frames waits for the timelines (the run marks of
        // the active layers' nodes), the devices, the outputs and the WebUI.
        {"housekeeping: node frame flags", Subsystem_Timelines, [] { return HasNodeFrameFlagsResetHook(); }},
        {"housekeeping: devices' after-draw queues", Subsystem_Devices, Bound(GetDevicesAppSeams().frameHousekeeping)},
        {"housekeeping: per-output request flags", Subsystem_Outputs, Bound(GetOutputsAppSeams().frameHousekeeping)},
        {"housekeeping: WebUI state", Subsystem_Remote, Bound(GetRemoteAppSeams().webUiHousekeeping)},
        {"housekeeping: front-panel overview", Subsystem_Remote, Bound(GetRemoteAppSeams().frontPanelHousekeeping)},
        {"UndoDebugLcdLinks.send", Subsystem_Remote, Bound(GetUndoDebugLcdLinks().send)},
        VX_RESET_SEAM(1, "the front-panel display's normal state", Subsystem_Remote),
        VX_RESET_SEAM(38, "the front-panel display's pages", Subsystem_Remote),
        {"housekeeping: removal of marked outputs", Subsystem_Outputs, Bound(GetOutputsAppSeams().removeMarkedOutputs)},
        {"AssetDetailsLinks.drawDmxIndexField", Subsystem_Stage, Bound(GetAssetDetailsLinks().drawDmxIndexField)},
        {"load end: the outputs' windows re-applied", Subsystem_Outputs, Bound(GetOutputsAppSeams().reapplyAfterLoad)},
        {"post-draw: Vorsync frame send", Subsystem_Cluster, Bound(GetAppHooks().afterFrameDrawn)},
        {"caption press and release: Vorsync control frames", Subsystem_Cluster, Bound(GetAppHooks().sendSyncControlFrame)},
        // Playback, the event nodes, the outputs and the timeline manager read the session.
        {"SetTimelineSyncSource: applied Vorsync frames", Subsystem_Cluster,
         [] { return GetTimelineSyncSource() != nullptr; }},
        {"SetSyncRoleProvider: the Vorsync session and role", Subsystem_Cluster,
         [] { return GetSyncRoleProvider() != nullptr; }},
        // A link to the Primary that drops ends the session it carried; a machine entry that
        // goes leaves the session first.
        {"VornetConnectionLinks.endSessionWithPrimary", Subsystem_Cluster, [] { return EndSessionWithPrimaryBound(); }},
        {"MachineList.leaveSession", Subsystem_Cluster, [] { return MachineLeavesSessionBound(); }},
        // Free-running video players hand out and take in their play time.
        {"MediaNodeHooks.freeRun", Subsystem_Cluster, [] { return FreeRunMediaBound(); }},
        {"TimelineManager::SessionCounter", Subsystem_Cluster, [] {
             const TimelineManager* manager = GetTimelineManager();
             return manager && static_cast<bool>(manager->SessionCounter);
         }},
        {"TimelineManager::SessionExists", Subsystem_Cluster, [] {
             const TimelineManager* manager = GetTimelineManager();
             return manager && static_cast<bool>(manager->SessionExists);
         }},
        // One cluster switch, the Vornet controller's: the send seam, the outputs and the
        // Preferences window read it; the same link hands every command to the controller.
        {"ClusterLink: the Vornet controller's switch and its commands to peers", Subsystem_Cluster,
         [] { return &GetClusterLink() != &DefaultClusterLink(); }},
        // The machine entries are the program's list of machines, and their connections are
        // kept up on every device frame.
        {"MachineEntryList: the cluster's machine entries", Subsystem_Cluster, [] { return MachineEntriesPublished(); }},
        {"device frame: the machine entries' connections", Subsystem_Cluster, [] { return MachineConnectionsKeptUp(); }},
        {"VornetConnectionLinks.connectedToPrimary", Subsystem_Cluster, [] { return ConnectedToPrimaryLinkBound(); }},
        {"VideoOutputEnvironment.clusterEnabled", Subsystem_Cluster, [] {
             const VideoOutputController* outputs = GetVideoOutputController();
             return outputs && static_cast<bool>(outputs->Environment.clusterEnabled);
         }},
        {"VideoOutputEnvironment.collapseGuiOnSecondaries", Subsystem_Cluster, [] {
             const VideoOutputController* outputs = GetVideoOutputController();
             return outputs && static_cast<bool>(outputs->Environment.collapseGuiOnSecondaries);
         }},
        // The node canvases reach the add-node menu, the quick tips, the variable list's
        // selection and the desktop cursor of the stage viewport.
        {"NodeCanvas.nodeMenuBuilder", Subsystem_NodeCatalogue, Bound(NodeMenuBuilder)},
        // The add-node menu's "Create reference" lists the Objects window's selection.
        {"NodeMenuLinks.selectedStageObjects", Subsystem_Stage, Bound(GetNodeMenuLinks().selectedStageObjects)},
        // The Objects window: its tool window and the drags of its selection.
        {"window 22: OBJECTS", Subsystem_Stage, [] { return HasRegistryWindowDrawer(22); }},
        {"window 24: THUMBNAILS", Subsystem_Stage, [] { return HasRegistryWindowDrawer(24); }},
        {"StageDragDropHooks.objectsWindowSelection", Subsystem_Stage,
         Bound(GetStageDragDropHooks().objectsWindowSelection)},
        // The mapping windows' selections, as drags of them carry them.
        {"StageDragDropHooks.canvasMapsSelection", Subsystem_Mapping, Bound(GetStageDragDropHooks().canvasMapsSelection)},
        {"StageDragDropHooks.outputMapsSelection", Subsystem_Outputs, Bound(GetStageDragDropHooks().outputMapsSelection)},
        {"NodeCanvas.quickTipsOpener", Subsystem_Panels, Bound(QuickTipsOpener)},
        {"NodeCanvas.variableSelectionClearer", Subsystem_Variables, Bound(VariableSelectionClearer)},
        {"DesktopCursorReader", Subsystem_Shell, Bound(DesktopCursorReader)},
        // An asset read from a record asks the stage's asset lists whether its DMX index is taken.
        {"AssetHooks.videoAssetHoldsDmxIndex", Subsystem_Stage, Bound(GetAssetHooks().videoAssetHoldsDmxIndex)},
        // A project's "Workspace": the workspace it was saved with, switched to on its read.
        {"ProjectSettingsHooks.listedWorkspaceIndex", Subsystem_UserInterface,
         [] { return GetProjectSettings() && static_cast<bool>(GetProjectSettings()->hooks.listedWorkspaceIndex); }},
        {"ProjectSettingsHooks.setRequestedWorkspace", Subsystem_UserInterface,
         [] { return GetProjectSettings() && static_cast<bool>(GetProjectSettings()->hooks.setRequestedWorkspace); }},
        {"ContentSourceHooks.findMapsInputAreaByText", Subsystem_Outputs,
         Bound(GetContentSourceHooks().findMapsInputAreaByText)},
        {"ViewportInteractionLinks.addStateHoldsItem", Subsystem_Panels,
         [] { return GetStageViewport() && static_cast<bool>(GetStageViewport()->links.addStateHoldsItem); }},
        {"VornetController.announcementFacts", Subsystem_Cluster,
         [] { return GetVornetController() && static_cast<bool>(GetVornetController()->announcementFacts); }},
        {"VideoOutputEnvironment.onMainWindowDisplay", Subsystem_Outputs,
         [] { return GetVideoOutputController() &&
                     static_cast<bool>(GetVideoOutputController()->Environment.onMainWindowDisplay); }},
        // Ctrl+S of an output window saves through the project manager; the areas of the maps
        // snap by the preference; markers hold while the editor's playhead is dragged.
        {"VideoOutputEnvironment.saveProject", Subsystem_Shell,
         [] { return GetVideoOutputController() && static_cast<bool>(GetVideoOutputController()->Environment.saveProject); }},
        {"ContentAreaHooks.snappingPixels", Subsystem_Shell, Bound(GetContentAreaHooks().snappingPixels)},
        {"TimelineElementHooks.playheadDragged", Subsystem_TimelineManager, Bound(GetTimelineElementHooks().playheadDragged)},
        // What the viewport's mouse hands on: the tracker-follow points.
        {"ViewportMouseHooks.addSurfacePoint", Subsystem_Tracking, Bound(GetViewportMouseHooks().addSurfacePoint),
         "tracker-follow points"},
        // The timeline manager's tool windows (and "Properties" until the panels own it), the
        // Performance window's video table, the template questions the shell answers, the
        // index manager's view of the stage, and what waits for DMX and the devices.
        {"window 18: CUE LIST", Subsystem_TimelineManager, [] { return HasRegistryWindowDrawer(18); }},
        {"window 35: INDEX MANAGER", Subsystem_TimelineManager, [] { return HasRegistryWindowDrawer(35); }},
        {"window 40: TIMECODE MONITOR", Subsystem_TimelineManager, [] { return HasRegistryWindowDrawer(40); }},
        {"AppHooks.drawVideoPlaybackSection", Subsystem_TimelineManager, Bound(app.drawVideoPlaybackSection)},
        {"TimelineToolWindowHooks.videoPlaybackStats", Subsystem_MediaNodes, Bound(GetTimelineToolWindowHooks().videoPlaybackStats)},
        {"TimelineToolWindowHooks.resetVideoCounters", Subsystem_MediaNodes, Bound(GetTimelineToolWindowHooks().resetVideoCounters)},
        {"TimelineToolWindowHooks.globalCueDmxBase", Subsystem_Dmx, Bound(GetTimelineToolWindowHooks().globalCueDmxBase)},
        {"TimelineGdtfExportHook", Subsystem_Dmx, Bound(TimelineGdtfExportHook())},
        {"TimelineGroupHooks.exportPersonality", Subsystem_Dmx, Bound(GetTimelineGroupHooks().exportPersonality)},
        {"TimecodeSourceDirectory.artNetInputs", Subsystem_Dmx, Bound(GetTimecodeSourceDirectory().artNetInputs)},
        {"TimecodeSourceDirectory.receiverDevices", Subsystem_Devices, Bound(GetTimecodeSourceDirectory().receiverDevices),
         "audio and MIDI receivers"},
        {"MidiDeviceHooks.isPortUsedElsewhere", Subsystem_Devices, Bound(GetMidiDeviceHooks().isPortUsedElsewhere),
         "the device controller's IsMidiPortUsedElsewhere"},
        {"LayerTemplateHooks.reload", Subsystem_Shell, Bound(GetLayerTemplateHooks().reload)},
        {"LayerTemplateHooks.userFolder", Subsystem_Shell, Bound(GetLayerTemplateHooks().userFolder)},
        {"LayerTemplateHooks.versionText", Subsystem_Shell, Bound(GetLayerTemplateHooks().versionText)},
        {"LayerTemplateHooks.beginVersionedRead", Subsystem_Shell, Bound(GetLayerTemplateHooks().beginVersionedRead)},
        {"LayerTemplateHooks.endVersionedRead", Subsystem_Shell, Bound(GetLayerTemplateHooks().endVersionedRead)},
        {"AssetIndexHooks.findByIndex", Subsystem_Stage, Bound(GetAssetIndexHooks().findByIndex)},
        {"AssetIndexHooks.setIndex", Subsystem_Stage, Bound(GetAssetIndexHooks().setIndex)},
        {"AssetIndexHooks.indexOf", Subsystem_Stage, Bound(GetAssetIndexHooks().indexOf)},
        {"AssetIndexHooks.items", Subsystem_Stage, Bound(GetAssetIndexHooks().items)},
        {"AssetIndexHooks.accepts", Subsystem_Stage, Bound(GetAssetIndexHooks().accepts)},
        {"AssetIndexHooks.devices", Subsystem_Devices, Bound(GetAssetIndexHooks().devices)},
        {"AssetIndexHooks.thumbnail", Subsystem_Stage, Bound(GetAssetIndexHooks().thumbnail)},
        {"AssetIndexHooks.assetState", Subsystem_Stage, Bound(GetAssetIndexHooks().assetState)},
        // What the web-service client asks of others once their parts exist.
        {"WebServicesHooks.loadTemplateProjectsCache", Subsystem_Shell, Bound(GetWebServicesHooks().loadTemplateProjectsCache)},
        {"WebServicesHooks.loadShortcutsList", Subsystem_Panels, Bound(GetWebServicesHooks().loadShortcutsList)},
        {"WebServicesHooks.initCrashReporter", Subsystem_Shell, Bound(GetWebServicesHooks().initCrashReporter), "the crash reporter's contact details"},
        // The Preferences window: its body, what the shell gives it, and the controllers whose
        // operations its rows wait for (the rows store their preferences all the same).
        {"PreferencesWindowLinks.pixelEpsilon", Subsystem_Shell, Bound(prefs.pixelEpsilon)},
        {"PreferencesWindowLinks.clearCache", Subsystem_Shell, Bound(prefs.clearCache)},
        {"PreferencesWindowLinks.writeTemplate", Subsystem_Shell, Bound(prefs.writeTemplate)},
        {"PreferencesWindowLinks.uiScaleInUse", Subsystem_Shell, Bound(prefs.uiScaleInUse)},
        {"PreferencesWindowLinks.networkInterfaces", Subsystem_Cluster, Bound(prefs.networkInterfaces)},
        {"PreferencesWindowLinks.localDataAddress", Subsystem_Shell, Bound(prefs.localDataAddress)},
        {"PreferencesWindowLinks.localSyncAddress", Subsystem_Cluster, Bound(prefs.localSyncAddress)},
        {"PreferencesWindowLinks.clusterEnabled", Subsystem_Cluster, Bound(prefs.clusterEnabled)},
        {"PreferencesWindowLinks.restartCluster", Subsystem_Cluster, Bound(prefs.restartCluster)},
        {"PreferencesWindowLinks.reopenSyncPorts", Subsystem_Cluster, Bound(prefs.reopenSyncPorts)},
        {"PreferencesWindowLinks.syncSessionRunning", Subsystem_Cluster, Bound(prefs.syncSessionRunning)},
        {"PreferencesWindowLinks.stopSyncSession", Subsystem_Cluster, Bound(prefs.stopSyncSession)},
        {"PreferencesWindowLinks.selectNetworkInterface", Subsystem_Cluster, Bound(prefs.selectNetworkInterface)},
        {"PreferencesWindowLinks.clusterProjectsFolderChosen", Subsystem_Cluster, Bound(prefs.clusterProjectsFolderChosen)},
        {"PreferencesWindowLinks.requestDeviceRefresh", Subsystem_Devices, Bound(prefs.requestDeviceRefresh)},
        {"PreferencesWindowLinks.setLogoBrightness", Subsystem_Remote, Bound(prefs.setLogoBrightness),
         "the front-panel display"},
        {"PreferencesWindowLinks.setTransparencyGrid", Subsystem_Shell, Bound(prefs.setTransparencyGrid)},
        {"PreferencesWindowLinks.openProjectSettingsUeTab", Subsystem_Panels, Bound(prefs.openProjectSettingsUeTab)},
        // The WebUI's version document reads the release check.
        {"RestController.latestVersion", Subsystem_Remote,
         [] { return GetRestController() && static_cast<bool>(GetRestController()->latestVersion); }},
        {"RestController.downloadLink", Subsystem_Remote,
         [] { return GetRestController() && static_cast<bool>(GetRestController()->downloadLink); }},
        // What the main window's keys ask of the UI lock, the menus' questions and QA.
        {"GlobalShortcutsHooks.uiLocked", Subsystem_Panels, Bound(GetGlobalShortcutsHooks().uiLocked)},
        {"GlobalShortcutsHooks.requestNewProject", Subsystem_Panels, Bound(GetGlobalShortcutsHooks().requestNewProject)},
        {"GlobalShortcutsHooks.qaRecording", Subsystem_QA, Bound(GetGlobalShortcutsHooks().qaRecording)},
        {"GlobalShortcutsHooks.qaEscape", Subsystem_QA, Bound(GetGlobalShortcutsHooks().qaEscape)},
        // The remote repository's browse button asks the project manager's folder dialog, whose
        // answer the project manager's start-up takes.
        {"file dialog: remote repository", Subsystem_Shell, [] {
             const ProjectManager* pm = GetProjectManager();
             return pm && pm->remoteRepositoryDialogDone.HandlerCount() > 0 &&
                    static_cast<bool>(GetProjectSettingsWindowHooks().drawRemoteRepositorySettings);
         }},
        // File dialogs that nothing requests yet.
        {"file dialog: CSV fixtures", Subsystem_Dmx, [] { return HasCsvFixtureDialog(); }, "DMX fixture placement import"},
        // The import dialog's chosen files reach the project manager's import, connected at its
        // start-up.
        {"file dialog: import files", Subsystem_Shell, [] {
             const ProjectManager* pm = GetProjectManager();
             return pm && pm->importFilesChosen.HandlerCount() > 0;
         }},
        // The viewport's creation menus: what they ask of the stage, the assets and the parts
        // still to come, and the stage-object kinds whose new-object makers are not there yet.
        {"NewObjectPopupHooks.countObjectsOfType", Subsystem_Panels, Bound(GetNewObjectPopupHooks().countObjectsOfType)},
        {"NewObjectPopupHooks.modelAssetNames", Subsystem_Panels, Bound(GetNewObjectPopupHooks().modelAssetNames)},
        {"StageCreationHooks.requestFixturePlacement", Subsystem_Panels,
         Bound(GetStageCreationHooks().requestFixturePlacement), "DMX"},
        {"StageCreationHooks.fixtureModels", Subsystem_Panels, Bound(GetStageCreationHooks().fixtureModels), "DMX"},
        {"StageCreationHooks.peopleModels", Subsystem_Panels, Bound(GetStageCreationHooks().peopleModels), "people props"},
        {"ViewportMenuHooks.storedCameras", Subsystem_Panels, Bound(GetViewportMenuHooks().storedCameraCount)},
        {"ViewportMenuHooks.toggleMeasureTool", Subsystem_Panels, Bound(GetViewportMenuHooks().toggleMeasureTool)},
        {"ViewportMenuHooks.gizmoAxesGlobal", Subsystem_Panels, Bound(GetViewportMenuHooks().setGizmoAxesGlobal)},
        {"ViewportMenuHooks.openPreferences", Subsystem_Panels, Bound(GetViewportMenuHooks().openPreferences)},
        VX_MAKER_SEAM(VideoScreen, nullptr),
        VX_MAKER_SEAM(CurvedVideoScreen, nullptr),
        VX_MAKER_SEAM(Fixture, "DMX fixtures"),
        VX_MAKER_SEAM(NullObject, nullptr),
        VX_MAKER_SEAM(Model3D, "3D model objects"),
        VX_MAKER_SEAM(Marker, nullptr),
        VX_MAKER_SEAM(Okul, nullptr),
        VX_MAKER_SEAM(Prop, "props"),
        VX_MAKER_SEAM(ZovAdaruSystem, nullptr),
        VX_MAKER_SEAM(VortrackSensor, nullptr),
        VX_MAKER_SEAM(VortrackSystem, nullptr),
        VX_MAKER_SEAM(OkulSystem, nullptr),
        VX_MAKER_SEAM(Thrower, nullptr),
        VX_MAKER_SEAM(Projector, nullptr),
        VX_MAKER_SEAM(Primitive, nullptr),
    };
    return seams;
}

const std::vector<DefaultedHook>& ProgramDefaultedHooks()
{
    static const std::vector<DefaultedHook> hooks = {
        {"ProjectManagerHooks.steadyNanos", "the steady clock"},
        {"ProjectManagerHooks.wallClock", "the system clock"},
        {"MachineList.nowNs", "the steady clock"},
        {"VornetController.nowNs", "the steady clock"},
        {"VornetReplyFacts.nowNs", "the steady clock"},
        {"VornetWindowLinks.nowNs", "the steady clock"},
        {"VorsyncHost.nowNs", "the steady clock"},
        {"TextureShareReceiverHooks.nowNs", "the steady clock"},
        {"TextureShareReceiverHooks.sleepUntilNs", "a sleep on the steady clock"},
        {"VXZovAdaruSystemObject.clockMs", "the steady clock"},
        {"VSubtractNode.threadStarter", "a std::thread member"},
        {"VCVWorkerNode.threadStarter", "a std::thread member"},
        {"VCVCombineNode.passRunner", "the combine pass itself"},
        {"VideoCaptureTestLayer.painter", "the test layer's own moving pattern"},
        {"TimelineClocks.nanoseconds", "the steady clock"},
        {"FileWatcher.duringSettle", "nothing: a test holds a settling change with it"},
        {"FileWatcher.beforeSettle", "nothing: a test knows the scan is settling with it"},
        {"VornetController.networkAdapters", "the machine's own network adapters"},
        {"SickVisionaryDiscovery.scanAdapter", "the AutoIP scan of the adapter"},
        {"EdidPlatformHooks.randrOutputs", "the window system's RandR outputs"},
        {"EdidPlatformHooks.displayNameAt", "the connector found by its EDID through RandR"},
        {"WarpHost.windowSize", "the GL viewport of the window being drawn"},
        {"SetKeyboardClock()", "the steady clock"},
        {"SetTooltipClock()", "the steady clock"},
        {"SetToolbarRandom()", "the program's own random numbers"},
        {"SetShaderSourceProvider()", "the embedded shader files"},
        {"VorsyncHost.statisticsOn", "statistics sampled in every session"},
        {"VorsyncHost.sendCommand", "the Vornet controller's command to the machine"},
        {"VornetSyncConnection.SetFrameHandler()", "the Vorsync controller's handler of connection frames"},
        {"Vorexa4App.SetLaunchKeySource()", "the modifier keys held as the program starts"},
        {"VXVortrackSystem.clockNs", "the steady clock"},
        {"VXSection.clock", "the timelines' ramp clock"},
        {"GetObjectEventSender()", "the cluster link, while the cluster is enabled"},
    };
    return hooks;
}
