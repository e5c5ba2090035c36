// Pin edits made from a node body ("Add pair", "Remove item" ...): each added or removed pin is
// recorded for undo, wires of a removed pin go with it, and a caller that edits several pins
// opens one undo step around them (ScopedUndoStep) so that they undo together.
#pragma once

#include <cstdint>

class VLayerNode;
class VNodeInput;
class VNodeOutput;

// Appends a pin of the type through the pin factories and records its creation; null (nothing
// recorded) for a type the factories do not know.
VNodeInput* AddInputRecorded(VLayerNode& node, int32_t dataTypeId, const char* name);
VNodeOutput* AddOutputRecorded(VLayerNode& node, int32_t dataTypeId, const char* name);
// Removes the last input (output) together with its wires, recording the wires and then the pin
// so that an undo brings the pin back before its wires. False when the list is empty.
bool RemoveLastInputRecorded(VLayerNode& node);
bool RemoveLastOutputRecorded(VLayerNode& node);

// Deletes every input (and, with outputsToo, every output) of a wildcard node that is being
// typed; nothing is recorded: the retyping is part of the wire's own step.
void ClearPinsForRetyping(VLayerNode& node, bool outputsToo);
