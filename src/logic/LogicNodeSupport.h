// What the logic nodes share: the clock and application frame counter that timed nodes read
// (injectable so tests step them), the undo record of a pin added or removed from a node
// body, and readers of the value inputs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "graph/nodes/TypedArithmetic.h"

class SteadyClock;
class VLayerNode;
class VNodeInput;
class VNodeInputOutput;

// The monotonic clock of timed nodes: the real steady clock unless a test installs one.
const SteadyClock& LogicClock();
void SetLogicClock(const SteadyClock* clock);
int64_t LogicNowNs();
// Records the creation (created) or removal of a pin of the node as one undo step, or as
// part of the transaction already open. Call after creating and before removing the pin.
void RecordPinEdit(VNodeInputOutput& pin, bool created);

// A Boolean input's value (the connected output's, else its own); false for any other input.
// Float and Integer inputs are read by the typed arithmetic's readers.
bool ReadBooleanInput(const VNodeInput* input);
class VNodeOutput;
// Writes an Integer output; an output of another class is left alone.
void WriteIntegerOutput(VNodeOutput* output, int32_t value);
