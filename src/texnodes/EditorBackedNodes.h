// What the texture nodes with an editor window share (crop, mask, soft edge and the warps):
// each owns one editor window, and through it one setup object that holds its edited geometry.
// These helpers give them one node body, one "Data" envelope and one status step.
#pragma once

#include "core/object/MasterObjectList.h"
#include "core/util/JsonReaders.h"
#include "graph/nodes/VLayerNode.h"

#include <memory>
#include <rapidjson/fwd.h>

class JsonWriter;
class VNodeInputOutput;
class VSetupWindow;
class VXObject;
class VTextureOutput;
using JsonValue = rapidjson::Value;

// Node flags every editor-backed node sets: bypass icon and preview icon.
inline constexpr uint32_t kEditorBackedNodeFlags = NodeFlag_BypassIcon | NodeFlag_PreviewIcon;

// The node's "Data": {windowKey: the window's JSON}.
void WriteEditorData(JsonWriter& writer, const char* windowKey, VSetupWindow& window);
// The window reads the value under windowKey; a "Data" without it leaves the current state.
void ReadEditorData(const JsonValue& data, const char* windowKey, VSetupWindow& window);
// The window's value in a node record ("Data" / windowKey) when it is an object or an array.
const JsonValue* FindEditorJson(const JsonValue& nodeRecord, const char* windowKey);

// Before a node's saved data is read into its setup object: the object keeps the id its record
// names when that id is free (or takes the pending id a paste or import gives), and a stored key,
// so that undo records and references naming it stay true.
void AdoptStoredObjectId(VXObject& object, const JsonValue& objectJson);

// ReadData of a node whose window keeps its master-list object under "Data" / windowKey /
// objectKey: the object adopts its stored id, then the window reads its value. A "Data" without
// the window key leaves the current state.
void ReadEditorDataWithObject(const JsonValue& data, const char* windowKey, const char* objectKey, VXObject* object,
                              VSetupWindow& window);

// A saved editor node around the window that makeWindow() builds (with its setup object). The
// node's stored id is held while the window is made: the setup object's constructor makes
// objects with fresh ids (a mesh's default points), and during a load the next free id can be
// the node's own, which would give the node another id on every load.
template <class Node, class MakeWindow, class... Extra>
VLayerNode* CreateEditorNodeAroundWindow(uint32_t requestedId, const glm::vec2& position, MakeWindow makeWindow,
                                         Extra&&... extra)
{
    auto window = [&] {
        ScopedObjectIdReservation held(IsObjectIdTaken(requestedId) ? kPendingObjectId : requestedId);
        return makeWindow();
    }();
    if (!window) return nullptr;
    return CreateObject<Node>(requestedId, position, std::move(window), std::forward<Extra>(extra)...);
}

// The setup object of a node made from its record: made (not yet read) from objectJson by the
// readers' id rules, or fresh with default values when it has no readable reference (or there
// is none); the node's own read of its record fills it afterwards.
template <class T>
T* MakeSetupObjectFromJson(const JsonValue* objectJson)
{
    ScopedSuppressReadJson suppress;
    T* object = objectJson ? CreateObjectFromJson<T>(*objectJson) : nullptr;
    return object ? object : CreateObjectWithNewId<T>();
}
// The stored object's record at "Data" / windowKey / objectKey of a node record; null when a
// member of the path is missing or not an object.
const JsonValue* FindStoredEditorObject(const JsonValue& nodeRecord, const char* windowKey, const char* objectKey);
// The maker of a saved node of that shape: the object made with its stored id but not read
// (the node's own read of its record fills it), the window over it, the node around the window.
// Null when "Data" / windowKey is missing or neither an object nor an array; without a readable
// object under objectKey the node is made around a fresh object with default values, so that a
// damaged setup costs the node its geometry, not its place and wires in the layer.
template <class Node, class Window, class Object>
VLayerNode* CreateEditorNodeAroundStoredObject(uint32_t requestedId, const JsonValue& json, const glm::vec2& position,
                                               const char* windowKey, const char* objectKey)
{
    if (!FindEditorJson(json, windowKey)) return nullptr;
    const JsonValue* stored = FindStoredEditorObject(json, windowKey, objectKey);
    return CreateEditorNodeAroundWindow<Node>(requestedId, position, [stored] {
        return std::make_unique<Window>(MakeSetupObjectFromJson<Object>(stored));
    });
}

// The node body: a separator, the "Setup" button (opens the editor) and, while the node runs
// with its preview on and its output wired, the output's thumbnail.
void DrawEditorNodeUi(VLayerNode& node, VSetupWindow& window, VTextureOutput* output);
// The shared start of RefreshStatus: clears the status bits; false when the node is bypassed
// (the caller releases its GPU resources and stops). Afterwards call FinishEditorStatus.
bool BeginEditorStatus(VLayerNode& node);
// Status "Rendering helper structures" while the window still builds them.
void FinishEditorStatus(VLayerNode& node, VSetupWindow& window);
// Records the creation or removal of a pin into the open undo transaction (nothing without one).
void RecordPinEvent(VNodeInputOutput& pin, bool created);
