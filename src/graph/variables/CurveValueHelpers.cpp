// Variable-wide curve operations and the drawing of one curve with its keys and value labels.
#include "graph/variables/CurveValueHelpers.h"

#include "graph/variables/VVariable.h"

void VVariable::ResetCurves() {}
void VVariable::AddKeyAtTime(float) {}
void VVariable::DeselectOtherCurves(V1Curve*) {}
void VVariable::RemoveMarkedKeys() {}

std::string CurveValueLabelText(VVariable&, int, const CurveEvaluation&, bool) { return {}; }
void DrawCurveValueLabel(ImDrawList*, VVariable&, int, glm::vec2, const CurveEvaluation&, bool) {}
std::vector<glm::vec2> CurveOutlinePoints(VVariable&, int, glm::vec2, float, float, float, float, float, glm::vec2,
                                          bool)
{
    return {};
}
void DrawCurve(ImDrawList*, VVariable&, int, glm::vec2, float, float, float, float, float, glm::vec2, bool, bool) {}
