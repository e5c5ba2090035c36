// Editors of typed object properties built on the numeric fields. A drag updates the object
// live while it runs and leaves exactly one undo entry when it ends.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>

#include "core/object/VXProperty.h"
#include "core/util/Timecode.h"

#include <imgui.h>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <string>

// Set by a caller to the Ctrl state just before a vector editor; cleared by EndProportionalEdit.
extern bool ProportionalEditActive;
void EndProportionalEdit();

// After a field that edits `property` in place and ends the edit itself when the field sees it
// end (the editors below call it for their own fields): an edit that changed the property and
// whose field is drawn no more before that end, as in a menu that closes mid-drag, is ended
// the next frame by `commit`, while the property and its owner are still there.
void WatchEditEnd(VXCallbackPropertyBase& property, bool changed, std::function<void()> commit);

// The vector editors take their bounds as vectors of their own kind, one bound per component:
// a single number would leave the further components reading past it. A component whose two
// bounds meet is held at that value.
bool DragVec2Property(const char* label, VXCallbackProperty<glm::vec2>& property, float speed,
                      const glm::vec2* minimum = nullptr, const glm::vec2* maximum = nullptr);
bool DragVec3Property(const char* label, VXCallbackProperty<glm::vec3>& property, float speed,
                      const glm::vec3* minimum = nullptr, const glm::vec3* maximum = nullptr, bool uniform = false);
// A colour editor on an RGB property, by the same rule as the drag fields: the colour follows
// the picker live and the whole edit is one undo entry when it ends.
bool ColorEdit3Property(const char* label, VXCallbackProperty<glm::vec3>& property, ImGuiColorEditFlags flags = 0);
// Equal bounds (0, 0) are no bounds to this one, as to Dear ImGui's drag fields.
bool DragIntProperty(const char* label, VXCallbackProperty<int32_t>& property, float speed, int minimum, int maximum);
// The bounds are the value's range: bounds that meet hold an edit at that one value.
bool DragIntRangeProperty(const char* label, VXCallbackProperty<int32_t>& property, float speed, int minimum,
                          int maximum);
bool DragFloatProperty(const char* label, VXCallbackProperty<float>& property, float speed,
                       const float* minimum = nullptr, const float* maximum = nullptr, const char* format = "%.3f");
bool DragIVec2Property(const char* label, VXCallbackProperty<glm::ivec2>& property, float speed,
                       const glm::ivec2* minimum = nullptr, const glm::ivec2* maximum = nullptr);
// Commits only; true on the frames where it committed. `settle`, when given, runs when the
// edit ends and before it is recorded: an owner that cannot take the size puts the old one
// back there, and a size put back is no edit.
bool DragResolutionProperty(const char* label, VXCallbackProperty<glm::ivec2>& property,
                            const std::function<void()>& settle = {});
bool CheckboxProperty(const char* label, VXCallbackProperty<bool>& property, bool enabled = true);
// After an InputIntStepper with this label on the property was drawn (`changed` and `value`
// being what it returned): each change goes to the property at once with its callback and
// notification; a typed value is one change record when the field is left, and each press of a
// step button one more. A step button's press begins and ends inside the stepper, where the
// field itself is never seen deactivated, so it is committed as it comes (the repeats of one
// held press join one undo step).
void ApplyIntStepperEdit(VXProperty<int32_t>& property, const char* label, bool changed, int32_t value,
                         int commitFlags = 0);
// An integer field with "-" and "+" buttons on the property, held to [lo, hi], through
// ApplyIntStepperEdit: a typed value is one undo step when the field is left, each press of a
// button one more.
void InputIntStepperProperty(const char* label, VXProperty<int32_t>& property, int lo, int hi);
bool InputTextProperty(VXCallbackProperty<std::string>& property);
// The "Remap value" row of a transform variable; each press sets the property (one record).
bool DrawRemapValueEditor(VXCallbackProperty<bool>& property);
bool InputTextProperty(VXPtrOverrideStringProperty& property);
// A text field on a fixed-size text property with room for 30 (or 62) characters; the edit is
// committed (one undo record when it changed) when the field is left. True on frames the text
// changed.
bool InputSizedString32(const char* label, VXSizedStringProperty<32>& property, ImGuiInputTextFlags flags = 0);
bool InputSizedString64(const char* label, VXSizedStringProperty<64>& property);
// The buffer size to give a text field on a fixed-size text of N bytes that lets `typeable`
// minus one characters be typed: a text the program made to the full length (a formatted
// default, a file's name, a peer's record) gets the room it already fills, so that opening the
// field and leaving it does not cut its last character and record that as an edit.
template <size_t N>
size_t SizedTextFieldRoom(const VXSizedStringProperty<N>& property, size_t typeable)
{
    return std::min(N, std::max(typeable, strnlen(property.Text(), N) + 1));
}
// A text field typing into a fixed-size text in place (the caller commits it): the room above,
// and on every change the bytes behind the new end cleared, since a longer text typed before
// (Escape gives the old one back over it) would otherwise count as a change when it is left.
template <size_t N>
bool InputSizedTextInPlace(const char* label, VXSizedStringProperty<N>& property, size_t typeable,
                           ImGuiInputTextFlags flags = 0)
{
    char* text = property.Buffer();
    if (!ImGui::InputText(label, text, SizedTextFieldRoom(property, typeable), flags)) return false;
    const size_t length = strnlen(text, N);
    std::memset(text + length, 0, N - length);
    return true;
}

// Seconds in hours, minutes, seconds and frames at a frame rate (sign dropped).
struct HmsfTime
{
    int hours = 0, minutes = 0, seconds = 0, frames = 0;
};
HmsfTime SecondsToHmsf(float seconds, float fps);
bool DragTimeProperty(const char* label, bool asHmsf, VXCallbackProperty<float>& property, float fps);
bool DragTimeSeconds(const char* label, bool asHmsf, float* seconds, float fps);

// A timecode property edited as hours, minutes, seconds and frames, or as seconds. A timecode
// holds no sign: it is a property of its own beside it (`negative`), committed like the value,
// so that toggling it is one undo entry and a seconds edit that changes both is one entry too.
// With null the timecode has no sign and no check box. Bounds default to 0:0:0:0 and
// 23:59:59:999. True when the value or the sign changed.
bool DragTimecodeProperty(const char* label, bool asHmsf, VXCallbackProperty<timecodeHMSF>& property,
                          VXCallbackProperty<bool>* negative, float fps, ImTextureID iconTexture,
                          const timecodeHMSF* minimum = nullptr, const timecodeHMSF* maximum = nullptr);
// The rules of the timecode editor on their own: frames beyond the rate carry into seconds,
// minutes and hours (at the rate rounded to whole frames, 30 at 29.97); each field clamped to
// its bounds.
timecodeHMSF NormaliseTimecode(const timecodeHMSF& t, float fps);
void ClampTimecode(timecodeHMSF& t, const timecodeHMSF& minimum, const timecodeHMSF& maximum);
// A time held between two bounds as a time (hours first), then each number within its own
// bounds; a time past the maximum takes the maximum, with its frames below the rate.
timecodeHMSF BoundTimecode(timecodeHMSF t, const timecodeHMSF& minimum, const timecodeHMSF& maximum, float fps);
float TimecodeSeconds(const timecodeHMSF& t, float fps);

// Returns -1 when nothing happened, else the code of the field that changed (even) or was
// committed (odd): 0/1 horizontal, 2/3 vertical, 4/5 throw ratio.
int DrawFieldOfViewEditor(const glm::ivec2& resolution, float& horizontalDeg, float& verticalDeg, float& throwRatio);

// The field-of-view conversions (degrees; aspect = width / height).
float VerticalFovFromHorizontal(float horizontalDeg, float aspect);
float ThrowRatioFromHorizontal(float horizontalDeg);

// The proportional rules on their own, for the editors and their tests.
// The other component follows the edited one at the previous ratio, held to the bounds lo..hi
// (each component on its own; the defaults bound nothing).
void ProportionalVec2(const glm::vec2& previous, glm::vec2& committed, glm::vec2& current,
                      const glm::vec2& lo = glm::vec2(std::numeric_limits<float>::lowest()),
                      const glm::vec2& hi = glm::vec2(std::numeric_limits<float>::max()));
void ProportionalIVec2(const glm::ivec2& previous, glm::ivec2& committed, glm::ivec2& current,
                       const glm::ivec2& lo = glm::ivec2(std::numeric_limits<int32_t>::min()),
                       const glm::ivec2& hi = glm::ivec2(std::numeric_limits<int32_t>::max()));
