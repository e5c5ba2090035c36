// The node window's variable parts, installed into the window's hooks at start-up.
#pragma once

#include <rapidjson/fwd.h>

class JsonWriter;
class VLayerWindow;
class VVariable;
class VVariableList;
using JsonValue = rapidjson::Value;

void ReadWindowVariableList(VLayerWindow& window, const JsonValue& setup);
bool WriteWindowVariableList(VLayerWindow& window, JsonWriter& writer);
void RemoveWindowVariableList(VLayerWindow& window);
// The window's own list, made empty for its owner when it has none yet (the program of a new
// output content area reads no setup until it is saved and read again); null without an owner.
VVariableList* EnsureWindowVariableList(VLayerWindow& window);
void BindWindowLayerVariables(VLayerWindow& window);
// u x 512 + c - 1 from "Universe" and "Channel" (u >= 0, c >= 1), else -1, into the list.
void ApplyWindowDmxAddress(VLayerWindow& window);
void UpdateWindowVariables(VLayerWindow& window);
void ResolveWindowGroupsAfterRead(VLayerWindow& window);
// "Universe" (0) or "Channel" (1) of a layer window's built-in "DMX" group; null when absent.
VVariable* BuiltInDmxVariable(VLayerWindow& window, int position);

void InstallWindowVariableHooks();
void RemoveWindowVariableHooks();
