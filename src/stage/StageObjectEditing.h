// The life of a stage object on the stage side: made from its JSON (a load, a paste, an undo),
// added to the scene root, removed again by an undo or redo, the folder undo events, the commit
// of a transform edit as one undo step and the removal of every stage object on a reset.
#pragma once

#include "stage/ViewportActor.h"

#include <string>
#include <vector>

class VXObjectCollection;

// Makes a stage object from its JSON with the id rules of the situation: asCopy opens a remap
// scope and gives a fresh id; a running paste gives a fresh id; a load that defers ids the
// pending id; otherwise the element's "VXId" (only an "ID" key: the pending id and the key).
// Null when the element holds no usable reference or names no known kind.
ViewportActor* CreateStageObject(const JsonValue& json, bool asCopy);

// The undo machinery's removal of a stage object named by "VXId" (the event must carry a
// "Type"): the removal broadcast, the selection, the log line and the removal itself.
bool ApplyActorUndoEvent(const JsonValue& event);
// Object folders (kind 24) rebuilt from or removed by an undo record.
bool ApplyCollectionUndoEvent(const JsonValue& event, bool remove);

// True at the first selected ancestor.
bool IsAncestorSelected(const ViewportActor* object);
// One undo step for a transform edit of the selection (0 translate, 1 rotate, 2 scale): every
// selected object without a selected ancestor commits its position and the edited property,
// and every Locked child held in place against a moving parent its position (and rotation).
void CommitTransformEdit(int mode, const std::vector<ViewportActor*>& selection);

// Every canvas and stage object removed and the lists emptied (the project reset).
void RemoveAllStageObjects();
// Every object folder and canvas folder removed and both lists emptied.
void RemoveAllStageCollections();

// The input area an older file names by text: a canvas's default area when the text is that
// area's name or the canvas's key or name, else the first input area of a canvas with that
// name; null for an empty text or when no canvas has such an area.
InputContentArea* FindCanvasAreaByName(const std::string& text);

// Content routing is rebuilt two frames later.
void RequestStageRoutingRefresh();
