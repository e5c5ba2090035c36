// What a node window asks of the variables that sit above it: its variable list made from the
// stored "Setup", written back and removed with the window, the binding of a layer's built-in
// variables and their per-frame step. The variables install these at start-up; until then a
// window keeps the stored "Variables" as it read them.
#pragma once

#include <functional>
#include <rapidjson/fwd.h>

class JsonWriter;
class VLayerWindow;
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
};

LayerWindowVariableHooks& GetLayerWindowVariableHooks();
