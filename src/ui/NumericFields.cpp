// Drag fields, step fields and the expression input they share.
#include "ui/NumericFields.h"

#include "core/object/UndoController.h"

#include <imgui_internal.h>
#include <muParser.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

namespace
{
std::unique_ptr<mu::Parser>& ParserSlot()
{
    static std::unique_ptr<mu::Parser> parser;
    return parser;
}

// The text buffer of the typed input; kept by the text field for the length of the edit.
char gExpressionBuffer[32];

// The number of the last press of any step button (0: none yet).
uint64_t gStepPress = 0;

// Typed values are clamped only for the two types the program edits, and only with a
// proper range (minimum below maximum).
bool ShouldClampTyped(ImGuiDataType type, const void* minimum, const void* maximum)
{
    if (!minimum || !maximum) return false;
    if (type != ImGuiDataType_S32 && type != ImGuiDataType_Float) return false;
    return ImGui::DataTypeCompare(type, minimum, maximum) < 0;
}

void ClampTyped(ImGuiDataType type, void* value, const void* minimum, const void* maximum)
{
    if (type == ImGuiDataType_S32)
    {
        int32_t v = *static_cast<int32_t*>(value);
        v = std::max(v, *static_cast<const int32_t*>(minimum));
        v = std::min(v, *static_cast<const int32_t*>(maximum));
        *static_cast<int32_t*>(value) = v;
    }
    else if (type == ImGuiDataType_Float)
    {
        float v = *static_cast<float*>(value);
        v = std::max(v, *static_cast<const float*>(minimum));
        v = std::min(v, *static_cast<const float*>(maximum));
        *static_cast<float*>(value) = v;
    }
}

void WriteValueText(char* buf, size_t size, ImGuiDataType type, const void* value)
{
    switch (type)
    {
    case ImGuiDataType_S8: std::snprintf(buf, size, "%d", *static_cast<const int8_t*>(value)); break;
    case ImGuiDataType_U8: std::snprintf(buf, size, "%u", *static_cast<const uint8_t*>(value)); break;
    case ImGuiDataType_S16: std::snprintf(buf, size, "%d", *static_cast<const int16_t*>(value)); break;
    case ImGuiDataType_U16: std::snprintf(buf, size, "%u", *static_cast<const uint16_t*>(value)); break;
    case ImGuiDataType_S32: std::snprintf(buf, size, "%d", *static_cast<const int32_t*>(value)); break;
    case ImGuiDataType_U32: std::snprintf(buf, size, "%u", *static_cast<const uint32_t*>(value)); break;
    case ImGuiDataType_S64: std::snprintf(buf, size, "%" PRId64, *static_cast<const int64_t*>(value)); break;
    case ImGuiDataType_U64: std::snprintf(buf, size, "%" PRIu64, *static_cast<const uint64_t*>(value)); break;
    case ImGuiDataType_Float: std::snprintf(buf, size, "%g", static_cast<double>(*static_cast<const float*>(value))); break;
    case ImGuiDataType_Double: std::snprintf(buf, size, "%g", *static_cast<const double*>(value)); break;
    default: buf[0] = 0; break;
    }
}

// Conversions that stay defined for any double (out-of-range results saturate, NaN gives 0).
int64_t ToInt64(double d)
{
    if (std::isnan(d)) return 0;
    if (d >= 9223372036854775807.0) return INT64_MAX;
    if (d <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(d);
}
// A typed whole number past 32 bits lands on the end of the range on its side, so that a
// bounded field clamps it to the near bound instead of the wrapped value's.
int32_t ToInt32(double d)
{
    const int64_t v = ToInt64(d);
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}
uint64_t ToUint64(double d)
{
    if (std::isnan(d) || d <= 0.0) return static_cast<uint64_t>(ToInt64(d));
    if (d >= 18446744073709551615.0) return UINT64_MAX;
    if (d >= 9223372036854775808.0)
        return static_cast<uint64_t>(static_cast<int64_t>(d - 9223372036854775808.0)) | (1ull << 63);
    return static_cast<uint64_t>(static_cast<int64_t>(d));
}

void StoreResult(double r, ImGuiDataType type, void* value)
{
    switch (type)
    {
    case ImGuiDataType_S8: *static_cast<int8_t*>(value) = static_cast<int8_t>(ToInt32(r) & 0xff); break;
    case ImGuiDataType_U8: *static_cast<uint8_t*>(value) = static_cast<uint8_t>(ToInt32(r) & 0xff); break;
    case ImGuiDataType_S16: *static_cast<int16_t*>(value) = static_cast<int16_t>(ToInt32(r) & 0xffff); break;
    case ImGuiDataType_U16: *static_cast<uint16_t*>(value) = static_cast<uint16_t>(ToInt32(r) & 0xffff); break;
    case ImGuiDataType_S32: *static_cast<int32_t*>(value) = ToInt32(r); break;
    case ImGuiDataType_U32: *static_cast<uint32_t*>(value) = static_cast<uint32_t>(ToInt64(r)); break;
    case ImGuiDataType_S64: *static_cast<int64_t*>(value) = ToInt64(r); break;
    case ImGuiDataType_U64: *static_cast<uint64_t*>(value) = ToUint64(r); break;
    case ImGuiDataType_Float:
        // Past the float range the value is an infinity of its sign (the plain cast is undefined).
        *static_cast<float*>(value) = std::fabs(r) <= std::numeric_limits<float>::max()
                                          ? static_cast<float>(r)
                                          : static_cast<float>(std::copysign(HUGE_VAL, r));
        break;
    case ImGuiDataType_Double: *static_cast<double*>(value) = r; break;
    default: break;
    }
}

// Whether typed input starts on this frame for a submitted item.
bool TypedInputRequested(ImGuiID id, bool hovered)
{
    ImGuiContext& g = *GImGui;
    const bool tabFocused = (g.LastItemData.StatusFlags & ImGuiItemStatusFlags_FocusedByTabbing) != 0;
    const bool doubleClicked = hovered && g.IO.MouseClickedCount[0] == 2;
    return tabFocused || doubleClicked || g.NavActivateInputId == id;
}
}  // namespace

void InitExpressionParser()
{
    auto& slot = ParserSlot();
    if (slot) return;
    try
    {
        auto parser = std::make_unique<mu::Parser>();
        parser->DefineConst("pi", 3.14159265359);
        parser->DefineConst("tau", 6.28318530718);
        parser->DefineConst("e", 2.71828182846);
        slot = std::move(parser);
    }
    catch (const mu::Parser::exception_type&)
    {
        slot.reset();
    }
}

bool EvaluateExpression(const char* text, double& result)
{
    InitExpressionParser();
    mu::Parser* parser = ParserSlot().get();
    if (!parser) return false;
    try
    {
        parser->SetExpr(text);
        result = parser->Eval();
        return true;
    }
    catch (const mu::Parser::exception_type&)
    {
        return false;
    }
}

bool ExpressionInputField(const char* label, void* value, ImGuiDataType type, bool firstFrame)
{
    if (firstFrame) WriteValueText(gExpressionBuffer, sizeof(gExpressionBuffer), type, value);
    const ImGuiInputTextFlags flags = ImGuiInputTextFlags_AutoSelectAll | ImGuiInputTextFlags_EnterReturnsTrue |
                                      ImGuiInputTextFlags_NoMarkEdited | ImGuiInputTextFlags_MergedItem;
    ImGui::SetNextItemWidth(ImGui::CalcItemWidth());
    const bool enter = ImGui::InputText(label, gExpressionBuffer, sizeof(gExpressionBuffer), flags);
    const bool evaluate = enter || GImGui->NavMoveSubmitted || ImGui::IsItemDeactivated();
    if (!evaluate) return false;
    double result = 0.0;
    // A result that is not a number (0/0, the root of -1) is no value: no bound holds it back,
    // since every comparison with it is false.
    if (!EvaluateExpression(gExpressionBuffer, result) || std::isnan(result)) return false;
    StoreResult(result, type, value);
    return true;
}

bool DragScalarTypedInput(const ImRect& frame, ImGuiID id, const char* label, ImGuiDataType type,
                          void* value, const char* format, bool clamp, const void* minimum,
                          const void* maximum)
{
    (void)format;
    ImGuiContext& g = *GImGui;
    const size_t size = ImGui::DataTypeGetInfo(type)->Size;
    unsigned char before[8];
    std::memcpy(before, value, size);
    const bool first = g.TempInputId != id;
    if (first) ImGui::ClearActiveID();
    ImGui::SetCursorScreenPos(frame.Min);
    // The text field takes the same id as the widget (same label, same id scope).
    const bool evaluated = ExpressionInputField(label, value, type, first);
    if (first) g.TempInputId = g.ActiveId;
    if (!evaluated) return false;
    // Without bounds to hold it, an infinite value leaves the field as it was: a position or an
    // angle of infinity would poison every matrix made from it.
    const bool infinite = (type == ImGuiDataType_Float && !std::isfinite(*static_cast<const float*>(value))) ||
                          (type == ImGuiDataType_Double && !std::isfinite(*static_cast<const double*>(value)));
    if (infinite && !clamp)
    {
        std::memcpy(value, before, size);
        return false;
    }
    const bool changed = std::memcmp(before, value, size) != 0;
    if (changed)
    {
        if (clamp) ClampTyped(type, value, minimum, maximum);
        ImGui::MarkItemEdited(id);
    }
    return changed;
}

bool DragScalarClamped(const char* label, ImGuiDataType type, void* value, float speed,
                       const void* minimum, const void* maximum, const char* format)
{
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    ImGuiContext& g = *GImGui;
    const ImGuiStyle& style = g.Style;
    const ImGuiID id = window->GetID(label);
    const float w = ImGui::CalcItemWidth();
    const ImVec2 labelSize = ImGui::CalcTextSize(label, nullptr, true);
    const ImRect frame(window->DC.CursorPos,
                       window->DC.CursorPos + ImVec2(w, labelSize.y + style.FramePadding.y * 2.0f));
    const ImRect total(frame.Min, frame.Max + ImVec2(labelSize.x > 0.0f ? style.ItemInnerSpacing.x + labelSize.x : 0.0f, 0.0f));
    const bool tempActive = ImGui::TempInputIsActive(id);
    ImGui::ItemSize(total, style.FramePadding.y);
    if (!ImGui::ItemAdd(total, id, &frame, ImGuiItemFlags_Inputable)) return false;
    if (!format) format = ImGui::DataTypeGetInfo(type)->PrintFmt;

    const bool hovered = ImGui::ItemHoverable(frame, id);
    bool typed = tempActive;
    if (!typed)
    {
        const bool clicked = hovered && ImGui::IsMouseClicked(0, false);
        const bool requested = TypedInputRequested(id, hovered);
        const bool tabFocused = (g.LastItemData.StatusFlags & ImGuiItemStatusFlags_FocusedByTabbing) != 0;
        if (clicked || requested || tabFocused || g.NavActivateId == id || g.NavActivateInputId == id)
        {
            ImGui::SetActiveID(id, window);
            ImGui::SetFocusID(id, window);
            ImGui::FocusWindow(window);
            g.ActiveIdUsingNavDirMask = (1 << ImGuiDir_Left) | (1 << ImGuiDir_Right);
            if (requested) typed = true;
            else if (clicked && g.IO.ConfigDragClickToInputText) g.DragCurrentAccumDirty = false;
        }
        if (g.IO.ConfigDragClickToInputText && g.ActiveId == id && hovered && g.IO.MouseReleased[0] &&
            !ImGui::IsMouseDragPastThreshold(0, g.IO.MouseDragThreshold * 0.5f))
            typed = true;
    }
    if (typed)
    {
        const bool clamp = ShouldClampTyped(type, minimum, maximum);
        return DragScalarTypedInput(frame, id, label, type, value, format, clamp, minimum, maximum);
    }

    const ImU32 bg = ImGui::GetColorU32(g.ActiveId == id ? ImGuiCol_FrameBgActive
                                        : hovered       ? ImGuiCol_FrameBgHovered
                                                        : ImGuiCol_FrameBg);
    ImGui::RenderNavHighlight(frame, id);
    ImGui::RenderFrame(frame.Min, frame.Max, bg, true, style.FrameRounding);
    const bool changed = ImGui::DragBehavior(id, type, value, speed, minimum, maximum, format, 0);
    if (changed) ImGui::MarkItemEdited(id);
    char text[64];
    const char* end = text + ImGui::DataTypeFormatString(text, sizeof(text), type, value, format);
    ImGui::RenderTextClipped(frame.Min, frame.Max, text, end, nullptr, ImVec2(0.5f, 0.5f));
    if (labelSize.x > 0.0f)
        ImGui::RenderText(ImVec2(frame.Max.x + style.ItemInnerSpacing.x, frame.Min.y + style.FramePadding.y), label);
    return changed;
}

bool DragScalarClampedN(const char* label, ImGuiDataType type, void* value, int components,
                        float speed, const void* minimum, const void* maximum, const char* format)
{
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    const size_t size = ImGui::DataTypeGetInfo(type)->Size;
    bool changed = false;
    ImGui::BeginGroup();
    ImGui::PushID(label);
    ImGui::PushMultiItemsWidths(components, ImGui::CalcItemWidth());
    for (int i = 0; i < components; ++i)
    {
        ImGui::PushID(i);
        if (i > 0) ImGui::SameLine(0, GImGui->Style.ItemInnerSpacing.x);
        const void* mn = minimum ? static_cast<const char*>(minimum) + i * size : nullptr;
        const void* mx = maximum ? static_cast<const char*>(maximum) + i * size : nullptr;
        changed |= DragScalarClamped("", type, static_cast<char*>(value) + i * size, speed, mn, mx, format);
        ImGui::PopID();
        ImGui::PopItemWidth();
    }
    ImGui::PopID();
    const char* labelEnd = ImGui::FindRenderedTextEnd(label);
    if (label != labelEnd)
    {
        ImGui::SameLine(0, GImGui->Style.ItemInnerSpacing.x);
        ImGui::TextEx(label, labelEnd);
    }
    ImGui::EndGroup();
    return changed;
}

namespace
{
bool StepperCore(const char* label, int* value, const int* minimum, const int* maximum, const char* format,
                 bool* stepsEnded);
}

bool InputIntStepper(const char* label, int* value, const int* minimum, const int* maximum,
                     const char* format)
{
    return StepperCore(label, value, minimum, maximum, format, nullptr);
}

bool InputIntStepperReleased(const char* label, int* value, int minimum, int maximum)
{
    bool stepsEnded = false;
    StepperCore(label, value, &minimum, &maximum, "%d", &stepsEnded);
    return stepsEnded || ImGui::IsItemDeactivatedAfterEdit();
}

namespace
{
bool StepperCore(const char* label, int* value, const int* minimum, const int* maximum, const char* format,
                 bool* stepsEnded)
{
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    ImGuiContext& g = *GImGui;
    const ImGuiStyle& style = g.Style;
    if (!format) format = "%d";
    const ImGuiID id = window->GetID(label);
    const float button = ImGui::GetFrameHeight();
    const float itemW = ImGui::CalcItemWidth();
    const ImVec2 labelSize = ImGui::CalcTextSize(label, nullptr, true);
    const float frameW = std::max(1.0f, itemW - 2.0f * (button + style.ItemInnerSpacing.x));
    const ImVec2 pos = window->DC.CursorPos;
    const ImRect frame(pos, pos + ImVec2(frameW, button));
    const ImRect fullFrame(pos, pos + ImVec2(itemW, button));
    const ImRect total(pos, fullFrame.Max + ImVec2(labelSize.x > 0.0f ? style.ItemInnerSpacing.x + labelSize.x : 0.0f, 0.0f));
    const bool clamp = ShouldClampTyped(ImGuiDataType_S32, minimum, maximum);

    const ImVec2 backup = window->DC.CursorPos;
    ImGui::ItemSize(total, style.FramePadding.y);
    if (!ImGui::ItemAdd(total, id, &frame, ImGuiItemFlags_Inputable)) return false;
    const ImVec2 after = window->DC.CursorPos;
    const ImVec2 afterMax = window->DC.CursorMaxPos;
    const bool hovered = ImGui::ItemHoverable(frame, id);
    bool typed = ImGui::TempInputIsActive(id);
    if (!typed && TypedInputRequested(id, hovered))
    {
        ImGui::SetActiveID(id, window);
        ImGui::FocusWindow(window);
        typed = true;
    }
    bool changed = false;
    if (typed)
    {
        ImGui::SetNextItemWidth(itemW);
        ImGui::PushItemWidth(itemW);
        changed = DragScalarTypedInput(fullFrame, id, label, ImGuiDataType_S32, value, format, clamp, minimum, maximum);
        ImGui::PopItemWidth();
        window->DC.CursorPos = after;
        window->DC.CursorMaxPos = ImMax(afterMax, window->DC.CursorMaxPos);
        return changed;
    }
    (void)backup;
    const ImU32 bg = ImGui::GetColorU32(g.ActiveId == id ? ImGuiCol_FrameBgActive
                                        : hovered       ? ImGuiCol_FrameBgHovered
                                                        : ImGuiCol_FrameBg);
    ImGui::RenderFrame(frame.Min, frame.Max, bg, true, style.FrameRounding);
    char text[64];
    const char* end = text + ImGui::DataTypeFormatString(text, sizeof(text), ImGuiDataType_S32, value, format);
    ImGui::RenderTextClipped(frame.Min + style.FramePadding, frame.Max - style.FramePadding, text, end,
                             nullptr, ImVec2(0.0f, 0.5f));
    const ImGuiLastItemData frameItem = g.LastItemData;

    // Step buttons right of the value frame.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(style.FramePadding.y, style.FramePadding.y));
    ImGui::PushButtonRepeat(true);
    const ImGuiButtonFlags bflags = ImGuiButtonFlags_Repeat | ImGuiButtonFlags_DontClosePopups;
    window->DC.CursorPos = ImVec2(frame.Max.x + style.ItemInnerSpacing.x, pos.y);
    const int one = 1;
    const int before = *value;
    bool stepHeld = false;
    // The buttons' ids hang under this stepper's own id: two steppers in one window would
    // otherwise share "-" and "+" and one press would step both.
    ImGui::PushOverrideID(id);
    auto stepButton = [&](const char* text, int op) {
        const bool pressed = ImGui::ButtonEx(text, ImVec2(button, button), bflags);
        // A new press of a step button (mouse or activation key) starts a new gesture; the
        // repeats while it is held belong to it.
        if (ImGui::IsItemActivated()) ++gStepPress;
        stepHeld = stepHeld || ImGui::IsItemActive();
        if (!pressed) return;
        ImGui::DataTypeApplyOp(ImGuiDataType_S32, op, value, value, &one);
        changed = true;
    };
    stepButton("-", '-');
    window->DC.CursorPos = ImVec2(frame.Max.x + 2.0f * style.ItemInnerSpacing.x + button, pos.y);
    stepButton("+", '+');
    ImGui::PopID();
    ImGui::PopButtonRepeat();
    ImGui::PopStyleVar();
    if (changed && clamp) ClampTyped(ImGuiDataType_S32, value, minimum, maximum);
    // A step held at a bound (or at the end of the int range) leaves the value as it was: no edit.
    changed = changed && *value != before;
    // The caller records the step it is told of; the steps of one held press make one undo
    // step, a second press another.
    if (UndoController* undo = GetUndoController()) undo->JoinNextStepToGesture(changed ? gStepPress : 0);
    // The steps of a held button are one edit that ends when the button is let go: the window's
    // state keeps, under the stepper's id, that the hold has stepped the value.
    {
        ImGuiStorage* storage = ImGui::GetStateStorage();
        const ImGuiID stepped = ImHashStr("##stepped", 0, id);
        if (changed && stepHeld)
            storage->SetBool(stepped, true);
        else if (changed || (!stepHeld && storage->GetBool(stepped, false)))
        {
            storage->SetBool(stepped, false);
            if (stepsEnded) *stepsEnded = true;
        }
    }
    const char* labelEnd = ImGui::FindRenderedTextEnd(label);
    if (label != labelEnd)
        ImGui::RenderText(ImVec2(fullFrame.Max.x + style.ItemInnerSpacing.x, pos.y + style.FramePadding.y), label, labelEnd);
    window->DC.CursorPos = after;
    window->DC.CursorMaxPos = ImMax(afterMax, window->DC.CursorMaxPos);
    // Hover queries and tooltips after the widget refer to the value frame.
    g.LastItemData = frameItem;
    if (hovered)
    {
        g.LastItemData.ID = id;
        g.LastItemData.Rect = frame;
        g.LastItemData.StatusFlags |= ImGuiItemStatusFlags_HoveredRect;
    }
    if (changed)
    {
        // A held step button is the active item while it repeats; Dear ImGui's MarkItemEdited
        // asserts that the edited item is the active one, so the edit is marked by hand then.
        if (g.ActiveId == id || g.ActiveId == 0)
            ImGui::MarkItemEdited(id);
        else
        {
            g.ActiveIdHasBeenEditedThisFrame = true;
            g.ActiveIdHasBeenEditedBefore = true;
            g.LastItemData.StatusFlags |= ImGuiItemStatusFlags_Edited;
        }
    }
    return changed;
}

}  // namespace

bool InputIntStepperRange(const char* label, int* value, int minimum, int maximum)
{
    return InputIntStepper(label, value, &minimum, &maximum, "%d");
}

bool ColorEditFinite(const char* label, float* colour, int components, ImGuiColorEditFlags flags)
{
    const int n = components == 4 ? 4 : 3;
    float before[4] = {};
    std::memcpy(before, colour, sizeof(float) * static_cast<size_t>(n));
    const bool changed = n == 4 ? ImGui::ColorEdit4(label, colour, flags) : ImGui::ColorEdit3(label, colour, flags);
    if (!changed) return false;
    // An infinite component poisons every colour mixed from it (and the hue of an HSV edit
    // turns the others into not-a-number): the whole colour stays as it was.
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(colour[i]))
        {
            std::memcpy(colour, before, sizeof(float) * static_cast<size_t>(n));
            return false;
        }
    return true;
}
