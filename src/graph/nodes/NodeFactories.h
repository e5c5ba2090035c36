// Making layer nodes by catalogue type id. Each node class registers one maker for its type
// id; the factory picks the maker, gives it an object id and sets what every new node needs.
#pragma once

#include <cstdint>
#include <glm/vec2.hpp>
#include <rapidjson/fwd.h>

class VLayerNode;
class LayerNodeWindow;
class VXObject;
using JsonValue = rapidjson::Value;

// Layer-node type ids run from 0 to kLayerNodeTypeCount - 1.
inline constexpr int kLayerNodeTypeCount = 215;

// Builds the node of its type with the requested object id (through CreateObject, which takes
// the pending id when the requested one is in use) at a canvas position. startingPins tells
// the node whether to add the pins a fresh node starts with; a saved node of a type whose pins
// come from its saved pin list gets false (NodeTypeRecreatesWithoutStartingPins). Makers of
// the other types build the same node either way.
using LayerNodeMaker = VLayerNode* (*)(uint32_t requestedId, const glm::vec2& position, bool startingPins);

// Registers the maker of a type id; a later registration replaces an earlier one. False (and
// nothing registered) for an id outside the table.
bool RegisterLayerNodeMaker(int typeId, LayerNodeMaker maker);
// The maker of a type id; null when none is registered or the id is outside the table.
LayerNodeMaker FindLayerNodeMaker(int typeId);
// Forgets the maker of a type id only while it is still `maker`, so a subsystem that leaves
// does not take away a maker another one registered over it.
void UnregisterLayerNodeMaker(int typeId, LayerNodeMaker maker);
// Forgets every registered maker, editor-node makers included.
void ClearLayerNodeMakers();

// The record form of the maker of a node type that owns an editor window: builds the window and
// the object it edits from the record's "Data" (the object keeps its stored id by the readers'
// rule) and the node around them with the requested id, without reading the record into the
// node. Null when the record lacks the editor data. A type with one is re-created through it.
using EditorNodeJsonMaker = VLayerNode* (*)(uint32_t requestedId, const JsonValue& json, const glm::vec2& position);
bool RegisterEditorNodeJsonMaker(int typeId, EditorNodeJsonMaker maker);
EditorNodeJsonMaker FindEditorNodeJsonMaker(int typeId);

// A new layer node of the type with a fresh object id (the pending id while objects are being
// loaded or pasted), owned by the window, with its starting pins. Null, with a log line, for a
// type id outside 0-214 or one whose class has no maker.
VLayerNode* CreateNodeOfType(int typeId, LayerNodeWindow* window, const glm::vec2& position);

// Whether a saved node of the type is re-created without the pins a new one starts with,
// because the pins it has depend on its wires and its saved pin list brings them back.
bool NodeTypeRecreatesWithoutStartingPins(int typeId);

// Re-creates a saved node: the type's maker gets the stored id as the requested id (the pending
// id when it is taken) and, for the types above, no starting pins; the node is listed, then
// reads its record (unless JSON reads are suppressed) and gets its window. A type with an
// editor-node maker is made by it and always reads its record; a record without the editor
// data makes no node. Null, with a log line, as for CreateNodeOfType.
VLayerNode* CreateNodeWithId(uint32_t requestedId, const JsonValue& json, int typeId, LayerNodeWindow* window,
                             const glm::vec2& position);

// The variable form of the reference node's maker: a reference node (type 8) for the item (a
// variable) at a position, a getter or a setter, with the requested id; null when the item is
// not one the maker can stand for. The reference nodes register it.
using ReferenceNodeMaker = VLayerNode* (*)(uint32_t requestedId, const glm::vec2& position, VXObject* item,
                                           bool getter);
void RegisterReferenceNodeMaker(ReferenceNodeMaker maker);
ReferenceNodeMaker FindReferenceNodeMaker();

// A new reference node for the item with a fresh object id (the pending id while objects are
// being loaded or pasted), owned by the window. Null, with a log line, while no maker is
// registered, and null when the maker refuses the item.
VLayerNode* CreateReferenceNode(const glm::vec2& position, LayerNodeWindow* window, VXObject* item, bool getter);
