// Drawing one keyframe curve of a variable with its keys, and the value label of a key or an
// evaluation. The curve editor and the timeline editor's lanes draw curves through these; the
// variable-wide key operations (reset, add at a time, deselect, remove marked) are VVariable's.
#pragma once

#include "variables/V1Curve.h"

#include <glm/vec2.hpp>
#include <string>
#include <vector>

struct ImDrawList;
class VVariable;

// The text of a normalised value of curve `curveIndex` by the curve's type (at most 55
// characters): "%.2f", a list name or "Invalid", "%d", "False"/"True", an object's name or
// "None", "Unknown type". With mapToRange the value is first mapped into the component range.
std::string CurveValueLabelText(VVariable& variable, int curveIndex, const CurveEvaluation& result, bool mapToRange);
// That text in a framed box right of `at`, in the curve's colour.
void DrawCurveValueLabel(ImDrawList* drawList, VVariable& variable, int curveIndex, glm::vec2 at,
                         const CurveEvaluation& result, bool mapToRange);

// The screen points of the outline of curve `curveIndex` between top and bottom (value 1 at
// the top), consecutive duplicates dropped. layerSpan is (layer start, layer duration): with
// panWithLayer key times are fractions of it.
std::vector<glm::vec2> CurveOutlinePoints(VVariable& variable, int curveIndex, glm::vec2 origin, float top,
                                          float bottom, float scroll, float pixelsPerSecond, float visibleWidth,
                                          glm::vec2 layerSpan, bool panWithLayer);
// Draws the outline and the keys (circle, square or triangle by kind; hovered or selected keys
// framed and, with showValues, labelled).
void DrawCurve(ImDrawList* drawList, VVariable& variable, int curveIndex, glm::vec2 origin, float top, float bottom,
               float scroll, float pixelsPerSecond, float visibleWidth, glm::vec2 layerSpan, bool panWithLayer,
               bool showValues);
