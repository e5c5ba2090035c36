// Number editing widgets: a drag field, a row of drag fields for vectors and an integer field
// with step buttons. Bounds also apply to typed values, and typed input is a math expression.
#pragma once

#include <imgui.h>

struct ImRect;

// The process-wide expression parser with the constants pi, tau and e; created at start-up
// (made on first use when start-up has not done it).
void InitExpressionParser();
// Evaluates an expression; false on a parse or evaluation error.
bool EvaluateExpression(const char* text, double& result);

bool DragScalarClamped(const char* label, ImGuiDataType type, void* value, float speed,
                       const void* minimum, const void* maximum, const char* format = nullptr);
// Minimum and maximum, when given, hold one bound per component.
bool DragScalarClampedN(const char* label, ImGuiDataType type, void* value, int components,
                        float speed, const void* minimum, const void* maximum,
                        const char* format = nullptr);
bool InputIntStepper(const char* label, int* value, const int* minimum, const int* maximum,
                     const char* format = nullptr);
bool InputIntStepperRange(const char* label, int* value, int minimum, int maximum);
// The same stepper for a value written when its edit ends: true once, on the frame a typed value
// is confirmed or left, or a step button that stepped the value is let go (the repeats of a
// held button are one edit).
bool InputIntStepperReleased(const char* label, int* value, int minimum, int maximum);
// Dear ImGui's colour editor (3 or 4 components) whose number fields keep out what no float
// holds: a typed "1e39" reads as an infinity, which leaves the colour as it was.
bool ColorEditFinite(const char* label, float* colour, int components, ImGuiColorEditFlags flags = 0);

bool DragScalarTypedInput(const ImRect& frame, ImGuiID id, const char* label, ImGuiDataType type,
                          void* value, const char* format, bool clamp, const void* minimum,
                          const void* maximum);
bool ExpressionInputField(const char* label, void* value, ImGuiDataType type, bool firstFrame);
