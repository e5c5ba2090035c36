// What a node window asks of the variables that sit above it: its variable list made from the
// stored "Setup", written back and removed with the window, the binding of a layer's built-in
// variables and their per-frame step. The variables install these at start-up; until then a
// window keeps the stored "Variables" as it read them.
#pragma once

#include <functional>
#include <cstdint>
#include <rapidjson/fwd.h>
#include <string>
#include <vector>

class JsonWriter;
class VDragDropItem;
class VLayerWindow;
class VVariableSubList;
class VXObject;
using JsonValue = rapidjson::Value;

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
    // After the whole setup was read (still inside a paste's scope): dynamic groups find the
    // nodes they were made by.
    std::function<void(VLayerWindow& window)> afterSetupRead;
    // The groups made by the given nodes (the window's own list first, else the global list),
    // and, once the nodes are gone, the announcement that those groups and their variables go.
    std::function<std::vector<uint32_t>(VLayerWindow& window, const std::vector<uint32_t>& nodeIds)> groupsOfNodes;
    std::function<void(const std::vector<uint32_t>& groupIds)> announceGroupsRemoved;

    // ---- the side panel and the canvas's variable drops --------------------------------------
    // The window's variables table (the "Layer variables" / "Local variables" body).
    std::function<void(VLayerWindow& window)> drawVariableList;
    // A new group of the window's list; the caller brackets the undo step.
    std::function<void(VLayerWindow& window, const std::string& name)> createGroup;
    // The body of the side panel's "Global variables" (the table with "Add group##global").
    std::function<void(VLayerWindow& window)> drawGlobalVariables;
    // The DMX personality rows below the window's table.
    std::function<void(VLayerWindow& window)> drawDmxSection;
    // Whether a dropped variable may be referenced in the window: it is global or belongs to
    // the window's owner. Unset: every variable may.
    std::function<bool(VLayerWindow& window, VXObject* variable)> acceptsVariable;
    // The variables of a dropped group, in order.
    std::function<std::vector<VXObject*>(VDragDropItem* group)> variablesOfGroup;
    // One menu item per group of the window's own list (global false) or of the global list;
    // the group clicked this frame, else null.
    std::function<VVariableSubList*(VLayerWindow& window, bool global)> groupMenuItems;
};

LayerWindowVariableHooks& GetLayerWindowVariableHooks();
