// The world the timeline-side fuzz targets share: the node catalogue with its undo handlers,
// the variables, the logic nodes, the timeline model and the timeline manager registered once;
// and for every input a fresh object world with the manager's default content (one group, one
// timeline with its lanes and section), so that ids in the seeds name the same objects.
#pragma once

#include "FuzzChecks.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/util/Timecode.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "catalogue/CatalogueRegistration.h"
#include "catalogue/NodeCatalogue.h"
#include "layers/VLayer.h"
#include "variables/VariablesRegistration.h"
#include "logicdata/LogicRegistration.h"
#include "timeline/TimelineRegistration.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "timeline/editor/TimelineEditorPointer.h"
#include "timeline/editor/TimelineEditorRegistration.h"
#include "timeline/editor/TimelineManager.h"
#include "ui/UiStyle.h"

#include <rapidjson/document.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace fuzzworld
{
using fuzzchecks::CheckParses;
struct TimelineWorld
{
    std::unique_ptr<Registrar> registrar;
    std::unique_ptr<UndoController> undo;
    TimelineManager* manager = nullptr;
    VXTimeline* timeline = nullptr;
    VXTimelineGroup* group = nullptr;
};

inline TimelineWorld*& WorldSlot()
{
    static TimelineWorld* world = nullptr;
    return world;
}

// Everything made for the inputs is released before leak checking, and before the
// process-wide lists are destroyed.
inline void TearDownTimelineWorld()
{
    TimelineWorld*& w = WorldSlot();
    if (!w) return;
    DestroyTimelineManager();
    ReleaseAllObjects();
    w->registrar.reset();
    SetUndoController(nullptr);
    w->undo.reset();
    FreeNodeCatalogue();
    delete w;
    w = nullptr;
}

inline TimelineWorld& SetupTimelineWorld()
{
    TimelineWorld*& w = WorldSlot();
    if (w) return *w;
    w = new TimelineWorld;
    UiScale = 1.0f;
    BuildPinDataTypeTable();
    if (!BuildNodeCatalogue({})) std::abort();
    SetProjectTimecodeRate(30.0f);
    w->registrar = std::make_unique<Registrar>();
    Registrar& r = *w->registrar;
    r.Register(Subsystem_NodeCatalogue, RegisterNodeCatalogue, UnregisterNodeCatalogue);
    r.Register(Subsystem_Variables, RegisterVariables, UnregisterVariables);
    r.Register(Subsystem_LogicNodes, RegisterLogicNodes, UnregisterLogicNodes);
    r.Register(Subsystem_Timelines, RegisterTimelines, UnregisterTimelines);
    r.Register(Subsystem_TimelineManager, RegisterTimelineManager, UnregisterTimelineManager);
    // The master list exists before the exit handler is registered, so it is still there when
    // the handler releases the objects (exit handlers run in reverse order).
    MasterObjectCount();
    std::atexit(TearDownTimelineWorld);
    return *w;
}

// A fresh object world with the manager's default content, its timeline focused.
inline void OpenInput(TimelineWorld& w)
{
    ReleaseAllObjects();
    ResetObjectIdCounter();
    w.undo = std::make_unique<UndoController>();
    SetUndoController(w.undo.get());
    CreateGlobalObject();
    w.manager = CreateTimelineManager();
    w.manager->CreateDefaultContent();
    w.timeline = w.manager->GetFocusedTimeline();
    w.group = w.manager->FindGroupOf(w.timeline);
    if (!w.timeline || !w.group) std::abort();
    GetTimelineEditorPointer() = TimelineEditorPointer{};
}

inline void CloseInput(TimelineWorld& w)
{
    SetClipboardText("");
    GetTimelineEditorPointer() = TimelineEditorPointer{};
    DestroyTimelineManager();
    ReleaseAllObjects();
    SetUndoController(nullptr);
    w.undo.reset();
    w.manager = nullptr;
    w.timeline = nullptr;
    w.group = nullptr;
}

// A layer made as the editor makes one, in a step of its own.
inline VLayer* AddLayer(TimelineWorld& w, float start, float duration, int lane)
{
    w.undo->BeginTransaction("add");
    VLayer* layer = w.timeline->CreateLayerAt(nullptr, start, duration, lane);
    w.undo->EndTransaction(layer != nullptr);
    return layer;
}

// The last `steps` steps undone, then redone, as a user's Ctrl+Z and Ctrl+Y would.
inline void UndoAndRedo(TimelineWorld& w, int steps)
{
    int undone = 0;
    while (undone < steps && w.undo->Undo()) ++undone;
    while (undone-- > 0) w.undo->Redo();
}

}  // namespace fuzzworld
