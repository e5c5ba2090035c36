// What a node window asks of the variables that sit above it: its variable list made from the
// stored "Setup", written back and removed with the window, the binding of a layer's built-in
// variables and their per-frame step. The variables install these at start-up; until then a
// window keeps the stored "Variables" as it read them.
#pragma once

#include "core/util/ObjectHousekeeping.h"

#include <cstdint>
#include <functional>
#include <rapidjson/fwd.h>
#include <string>
#include <vector>

class JsonWriter;
class VDragDropItem;
class VLayerNode;
class VLayerWindow;
class VVariableSubList;
class VXObject;
using JsonValue = rapidjson::Value;

// A variable made for a dropped item, with its data type.
struct ItemVariable
{
    VXObject* variable = nullptr;
    int32_t dataType = 0;
};

struct LayerWindowVariableHooks
{
    // Makes the window's list from the setup by the reader's id rule (the window has none yet).
    std::function<void(VLayerWindow& window, const JsonValue& setup)> readList;
    // "VXId" and "Variables" of the window's list; false when the window has no list.
    std::function<bool(VLayerWindow& window, JsonWriter& writer)> writeList;
    // Removes the window's list with the window.
    std::function<void(VLayerWindow& window)> removeList;
    std::function<void(VLayerWindow& window)> bindLayerVariables;
    std::function<void(VLayerWindow& window)> updateVariables;
    std::function<void(VLayerWindow& window)> applyDmxAddress;
    // The seconds over which the built-in start and duration of a window without an owning
    // layer (a stage object's program) range: the default section duration of the preferences.
    std::function<float()> defaultDuration;
    // After the whole setup was read (still inside a paste's scope): dynamic groups find the
    // nodes they were made by.
    std::function<void(VLayerWindow& window)> afterSetupRead;
    // The groups made by the given nodes (the window's own list first, else the global list),
    // and, once the nodes are gone, the announcement that those groups and their variables go.
    std::function<std::vector<uint32_t>(VLayerWindow& window, const std::vector<uint32_t>& nodeIds)> groupsOfNodes;
    std::function<void(const std::vector<uint32_t>& groupIds)> announceGroupsRemoved;
    // Binds the group to another node (0: to none), recorded for undo inside a transaction.
    std::function<void(uint32_t groupId, uint32_t nodeId)> bindGroupToNode;

    // ---- dropped items ---------------------------------------------------------------------
    // The variables for a dropped item in the item group of the window's list (made when
    // missing), recorded for undo; none for an item without a rule or a window without a list.
    std::function<std::vector<ItemVariable>(VLayerWindow& window, VDragDropItem* item)> createVariablesForItem;
    // One variable of the data type holding the dropped object, in the item group; null when
    // the window has no owner or the type makes no variable.
    std::function<VXObject*(VLayerWindow& window, VDragDropItem* item, int32_t dataType)> createObjectReferenceVariable;
    // The variables a removal payload takes: the variable itself, or every variable of a group.
    std::function<std::vector<VXObject*>(const RemovalPayload& payload)> variablesOfPayload;
    // The window's own list lets go of the removed variable or group.
    std::function<void(VLayerWindow& window, const RemovalPayload& payload)> removeItem;

    // ---- variable groups of nodes ------------------------------------------------------------
    std::function<bool(VLayerWindow& window, VLayerNode* node, bool dynamic)> createNodeVariableGroup;
    // Announces the removal of the variables of the group bound to the node; false when none.
    std::function<bool(VLayerWindow& window, VLayerNode* node)> announceNodeGroupRemoved;

    // ---- clipboard -------------------------------------------------------------------------------
    // Whether the variable belongs to a list with an owner (layer, stage object, area).
    std::function<bool(VXObject* variable)> isLocalVariable;
    // "CopyVariables" of a clipboard into the window's last editable group (or a new one).
    std::function<void(VLayerWindow& window, const JsonValue& copied)> pasteVariables;

    // ---- the variables tables ----------------------------------------------------------------
    // The window's own variables table (the global list's with global) drawn into the current
    // window; hidePrivate leaves out the private groups.
    std::function<void(VLayerWindow* window, bool global, bool hidePrivate)> drawVariableList;
    // The groups of the window's list (the global list's with global), in order.
    std::function<std::vector<VVariableSubList*>(VLayerWindow& window, bool global)> groupLists;
    // The label of a group.
    std::function<std::string(VVariableSubList* group)> groupLabel;
    // A variable of the data type appended to the group (recorded inside a transaction), its
    // curves following the layer's time when the list is a layer's; null for a type that makes
    // no variable.
    std::function<VXObject*(VVariableSubList* group, int32_t dataType)> addVariableToGroup;
    // The variables of a dragged group (drag kind 11), in order.
    std::function<std::vector<VXObject*>(VDragDropItem* group)> variablesOfGroupItem;
    // A new group of that name at the end of the window's list (the global list's with global).
    std::function<VVariableSubList*(VLayerWindow& window, const std::string& name, bool global)> createSubList;

    // ---- the side panel ----------------------------------------------------------------------
    // The body of the side panel's "Global variables": the global table with its
    // "Add group##global" button.
    std::function<void(VLayerWindow& window)> drawGlobalVariables;
    // The DMX personality rows below the window's table.
    std::function<void(VLayerWindow& window)> drawDmxSection;
};

LayerWindowVariableHooks& GetLayerWindowVariableHooks();
