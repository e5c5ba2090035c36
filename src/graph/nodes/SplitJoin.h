// The conversion kinds that take a composite value apart into several outputs (split) or build
// one from several inputs (join). The Explode, Join and Generate value nodes make pins of the
// right types and count and call these; the routines read and write by position, and a pin that
// is missing or of another class is skipped rather than read out of bounds.
#pragma once

#include "graph/pins/PinConversion.h"

#include <vector>

class VNodeInput;
class VNodeOutput;

// Kinds 18 Color, 19 Vec2, 20 Vec3, 21 Timecode, 24 Resolution, 31 Camera properties, 43
// Transform and 44 Transform array; false, writing nothing, for any other kind. Outputs are
// written directly, without change notification.
bool SplitPinValue(VNodeInput* input, const std::vector<VNodeOutput*>& outputs, PinConversion kind);
// Kinds 25 Color, 26 Vec2, 27 Vec3, 28 Timecode, 29 Resolution, 36 Camera properties, 42
// Transform, 45 Transform array and 49 Color from integers; false, writing nothing, for any
// other kind.
bool JoinPinValues(const std::vector<VNodeInput*>& inputs, VNodeOutput* output, PinConversion kind);
