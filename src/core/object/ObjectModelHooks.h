// Calls from the object model up into higher subsystems (stage, variables, timelines, the
// project manager, the application). Each is empty until its subsystem fills it in at
// start-up; an empty hook means "nothing to do here".
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class VXObject;

struct ObjectModelHooks
{
    // ---- applying a property value from a record or a peer -------------------------------
    // Before: a stage object keeps its parent while its parent reference (63) is applied.
    std::function<void(VXObject&, uint32_t propId)> beforePropertyApply;
    // After the value was applied (ok tells whether it could be): variables mark range changes
    // and asset variables count the change. (Flat elements reset their drag anchor in core.)
    // fromUndo is false for live edits from peers.
    std::function<void(VXObject&, uint32_t propId, bool ok, bool fromUndo)> afterPropertyApply;
    // After the owner's OnPropertyChanged: the stage clears the kept parent.
    std::function<void(VXObject&, uint32_t propId)> afterOwnerNotified;

    // ---- variables ----------------------------------------------------------------------
    // True when the object is a variable that remote value requests may set: an exposed
    // variable of an exposable type in the global list. Anything else is refused.
    std::function<bool(VXObject&)> isVariable;
    std::function<void(VXObject&)> clampVariableToRange;
    // A change of a variable's embedded input value (property 147) while its layer plays:
    // re-anchors the variable's curve at the layer's current time.
    std::function<void(VXObject&)> onVariableInputRecorded;

    // ---- timelines, project, application -----------------------------------------------
    // Layers, outputs and stage objects rebuild their content routing two frames later.
    std::function<void()> requestContentRefresh;
    // The project manager shows a busy message or fades it out (its busy count above 0 or
    // its fading flag set); undo and redo are refused meanwhile. Unbound: never busy.
    std::function<bool()> isProjectBusy;

    std::function<void(float fps)> setApplicationFrameRate;
    std::function<void(int mode)> setVerticalSyncMode;
    std::function<void(bool on)> setFrameRateLimiting;
    // Preview downsampling changed: stage objects with a content override rebuild content.
    std::function<void()> onPreviewDownsamplingChanged;
    std::function<void()> onBlendGammaChanged;
    // "AssetsRemoteRepository" or "RemoteRepositoryPath" changed by an undo, a redo or a peer:
    // the file watcher follows the folder the project now takes its assets from. Unbound, the
    // watcher only stops.
    std::function<void()> onAssetsFolderChanged;
    std::function<void()> onProjectionStudyCollectionsChanged;
};

ObjectModelHooks& GetObjectModelHooks();
