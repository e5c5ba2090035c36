// Property editors: the live-then-commit bracketing, proportional editing, times and the
// field-of-view editor.
#include "ui/PropertyEditors.h"

#include "core/object/UndoController.h"
#include "core/util/StringHelpers.h"
#include "ui/Buttons.h"
#include "ui/NumericFields.h"
#include "ui/TextFields.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <tuple>

bool ProportionalEditActive = false;

void EndProportionalEdit() { ProportionalEditActive = false; }

namespace
{
// An edit whose end its field has not seen yet, with the commit that ends it. A field of a menu
// that closes mid-drag is drawn no more and never sees its own end of edit: once nothing
// edits it any more (the next frame), what the edit changed is committed all the same.
struct UnfinishedEdit
{
    ImGuiContext* context = nullptr;
    ImGuiID field = 0;
    const VXCallbackPropertyBase* property = nullptr;
    VXObject* owner = nullptr;
    uint32_t ownerId = 0;
    std::function<void()> commit;
};
UnfinishedEdit gUnfinishedEdit;

void SettleEdit(ImGuiContext* context, bool ending)
{
    UnfinishedEdit& edit = gUnfinishedEdit;
    if (!edit.field || edit.context != context) return;
    if (!ending && context->ActiveId == edit.field) return;
    UnfinishedEdit left = std::move(edit);
    edit = UnfinishedEdit{};
    // The owner (or the property among its own) may have gone with its menu; a context that
    // ends takes its edits along.
    if (ending || FindObjectById(left.ownerId) != left.owner) return;
    const std::vector<VXCallbackPropertyBase*>& owned = left.owner->Properties;
    if (std::find(owned.begin(), owned.end(), left.property) == owned.end()) return;
    if (left.commit) left.commit();
}

void SettleUnfinishedEdit(ImGuiContext* context, ImGuiContextHook* hook)
{
    SettleEdit(context, hook->Type == ImGuiContextHookType_Shutdown);
}
}  // namespace

void WatchEditEnd(VXCallbackPropertyBase& property, bool changed, std::function<void()> commit)
{
    ImGuiContext* context = ImGui::GetCurrentContext();
    UnfinishedEdit& edit = gUnfinishedEdit;
    if (ImGui::IsItemDeactivated())
    {
        if (edit.property == &property && edit.context == context) edit = UnfinishedEdit{};
        return;
    }
    if (!changed || !ImGui::IsItemActive() || !property.Owner) return;
    // Another field's edit still waiting ends first.
    if (edit.field && edit.property != &property) SettleEdit(edit.context, false);
    bool hooked = false;
    for (const ImGuiContextHook& h : context->Hooks) hooked |= h.Callback == &SettleUnfinishedEdit;
    if (!hooked)
        for (const ImGuiContextHookType type : {ImGuiContextHookType_NewFramePost, ImGuiContextHookType_Shutdown})
        {
            ImGuiContextHook hook;
            hook.Type = type;
            hook.Callback = &SettleUnfinishedEdit;
            ImGui::AddContextHook(context, &hook);
        }
    edit.context = context;
    edit.field = ImGui::GetActiveID();
    edit.property = &property;
    edit.owner = property.Owner;
    edit.ownerId = property.Owner->VXId();
    edit.commit = std::move(commit);
}

namespace
{
// Live while the widget changes the value (unless `live` is off), one recorded change when the
// edit ends, `settle` running first; true on the frame it ends. An edit whose field is drawn no
// more before it ends (its menu closed mid-drag) is ended the same way the next frame.
template <class T>
bool StandardBracket(VXCallbackProperty<T>& property, bool changed, bool live = true,
                     const std::function<void()>& settle = {})
{
    const bool ended = ImGui::IsItemDeactivatedAfterEdit();
    if (!ended && changed && live)
    {
        property.InvokeCallback(true);
        property.NotifyEdited();
    }
    std::function<void()> commit;
    if (changed && !ended)
        commit = [&property, settle] {
            if (settle) settle();
            property.Commit(PropFlag_Edit);
        };
    WatchEditEnd(property, changed, std::move(commit));
    if (!ended) return false;
    if (settle) settle();
    property.Commit(PropFlag_Edit);
    return true;
}

float RatioOther(float prevA, float prevB, float a, float change, float other)
{
    if (prevA != 0.0f && prevB != 0.0f) return a / (prevA / prevB);
    return other + change;
}

// A component whose two bounds are given and equal has a range of that one value, and one
// whose minimum lies above its maximum has none; the drag fields take both for no range at all
// (and then store whatever is dragged or typed). An edit there is held as a clamp holds it, the
// lower bound raising it first and the upper one having the last word, so a one-value range
// keeps its value and an inverted one its maximum, as setting the value does.
template <class T>
void HoldAtNarrowBounds(T* value, const T* minimum, const T* maximum, int components)
{
    if (!minimum || !maximum) return;
    for (int i = 0; i < components; ++i)
        if (!(minimum[i] < maximum[i])) value[i] = std::min(maximum[i], std::max(minimum[i], value[i]));
}

int CharFilterNoBar(ImGuiInputTextCallbackData* data) { return data->EventChar == '|' ? 1 : 0; }

int ResizeString(ImGuiInputTextCallbackData* data)
{
    if (data->EventFlag == ImGuiInputTextFlags_CallbackCharFilter) return CharFilterNoBar(data);
    return StdStringResize(data);
}
}  // namespace

namespace
{
// The editors' bounds for each component, as the drag fields take them: a component is bounded
// only when both arrays are given and its minimum lies below its maximum.
template <class T, class V>
void FieldBounds(const T* minimum, const T* maximum, int components, V& lo, V& hi)
{
    for (int i = 0; i < components; ++i)
        if (minimum && maximum && minimum[i] < maximum[i])
        {
            lo[i] = minimum[i];
            hi[i] = maximum[i];
        }
}
}

// The followed component is held to its bounds: a ratio may take it past what its field
// allows (a resolution wider than the largest texture), and past what an integer holds.
void ProportionalVec2(const glm::vec2& p, glm::vec2& c, glm::vec2& v, const glm::vec2& lo, const glm::vec2& hi)
{
    if (v.x != c.x)
    {
        v.y = (p.x != 0.0f && p.y != 0.0f) ? v.x / (p.x / p.y) : v.y + (v.x - c.x);
        v.y = std::clamp(v.y, lo.y, std::max(lo.y, hi.y));
        c = v;
    }
    else if (v.y != c.y)
    {
        v.x = (p.x != 0.0f && p.y != 0.0f) ? (p.x / p.y) * v.y : v.x + (v.y - c.y);
        v.x = std::clamp(v.x, lo.x, std::max(lo.x, hi.x));
        c = v;
    }
}

namespace
{
int32_t CeilWithin(double value, int32_t lo, int32_t hi)
{
    const double up = std::ceil(value);
    if (!(up == up)) return lo;
    return static_cast<int32_t>(std::clamp(up, static_cast<double>(lo), static_cast<double>(std::max(lo, hi))));
}
}

void ProportionalIVec2(const glm::ivec2& p, glm::ivec2& c, glm::ivec2& v, const glm::ivec2& lo, const glm::ivec2& hi)
{
    if (v.x != c.x)
    {
        const float y = (p.x != 0 && p.y != 0) ? float(v.x) / (float(p.x) / float(p.y))
                                               : float(double(v.y) + (double(v.x) - double(c.x)));
        v.y = CeilWithin(y, lo.y, hi.y);
        c = v;
    }
    else if (v.y != c.y)
    {
        const float x = (p.x != 0 && p.y != 0) ? (float(p.x) / float(p.y)) * float(v.y)
                                               : float(double(v.x) + (double(v.y) - double(c.y)));
        v.x = CeilWithin(x, lo.x, hi.x);
        c = v;
    }
}

bool DragVec2Property(const char* label, VXCallbackProperty<glm::vec2>& property, float speed,
                      const glm::vec2* minimumVector, const glm::vec2* maximumVector)
{
    const float* minimum = minimumVector ? &minimumVector->x : nullptr;
    const float* maximum = maximumVector ? &maximumVector->x : nullptr;
    glm::vec2& v = *property.ValuePtr();
    const bool changed = DragScalarClampedN(label, ImGuiDataType_Float, &v.x, 2, speed, minimum, maximum, "%.3f");
    if (changed && ProportionalEditActive)
    {
        glm::vec2 lo(std::numeric_limits<float>::lowest()), hi(std::numeric_limits<float>::max());
        FieldBounds(minimum, maximum, 2, lo, hi);
        ProportionalVec2(property.previous, property.committed, v, lo, hi);
    }
    if (changed) HoldAtNarrowBounds(&v.x, minimum, maximum, 2);
    StandardBracket(property, changed);
    return changed;
}

bool DragVec3Property(const char* label, VXCallbackProperty<glm::vec3>& property, float speed,
                      const glm::vec3* minimumVector, const glm::vec3* maximumVector, bool uniform)
{
    const float* minimum = minimumVector ? &minimumVector->x : nullptr;
    const float* maximum = maximumVector ? &maximumVector->x : nullptr;
    glm::vec3& v = *property.ValuePtr();
    bool changed = false;
    if (uniform)
    {
        const float mn = minimum ? minimum[0] : 0.0f;
        const float mx = maximum ? maximum[0] : 0.0f;
        changed = DragScalarClamped(label, ImGuiDataType_Float, &v.x, speed, &mn, &mx, "%.3f");
        if (changed) HoldAtNarrowBounds(&v.x, minimum, maximum, 1);
        if (changed) v.y = v.z = v.x;
    }
    else
    {
        changed = DragScalarClampedN(label, ImGuiDataType_Float, &v.x, 3, speed, minimum, maximum, "%.3f");
        if (changed && ProportionalEditActive)
        {
            const glm::vec3& p = property.previous;
            glm::vec3& c = property.committed;
            glm::vec3 lo(std::numeric_limits<float>::lowest()), hi(std::numeric_limits<float>::max());
            FieldBounds(minimum, maximum, 3, lo, hi);
            for (int d = 0; d < 3; ++d)
            {
                if (v[d] == c[d]) continue;
                const float change = v[d] - c[d];
                for (int o = 0; o < 3; ++o)
                    if (o != d) v[o] = std::clamp(RatioOther(p[d], p[o], v[d], change, v[o]), lo[o], hi[o]);
                c = v;
                break;
            }
        }
        if (changed) HoldAtNarrowBounds(&v.x, minimum, maximum, 3);
    }
    StandardBracket(property, changed);
    return changed;
}

bool DragIntProperty(const char* label, VXCallbackProperty<int32_t>& property, float speed, int minimum, int maximum)
{
    const bool changed = DragScalarClamped(label, ImGuiDataType_S32, property.ValuePtr(), speed, &minimum, &maximum, "%d");
    StandardBracket(property, changed);
    return changed;
}

bool DragIntRangeProperty(const char* label, VXCallbackProperty<int32_t>& property, float speed, int minimum, int maximum)
{
    const bool changed = DragScalarClamped(label, ImGuiDataType_S32, property.ValuePtr(), speed, &minimum, &maximum, "%d");
    if (changed) HoldAtNarrowBounds(property.ValuePtr(), &minimum, &maximum, 1);
    StandardBracket(property, changed);
    return changed;
}

bool DragFloatProperty(const char* label, VXCallbackProperty<float>& property, float speed,
                       const float* minimum, const float* maximum, const char* format)
{
    const bool changed = DragScalarClamped(label, ImGuiDataType_Float, property.ValuePtr(), speed, minimum, maximum, format);
    // A range that has shrunk to one value (a bound that follows another property), or whose
    // minimum lies above its maximum, is no range to the drag, which would then take any value.
    if (changed) HoldAtNarrowBounds(property.ValuePtr(), minimum, maximum, 1);
    StandardBracket(property, changed);
    return changed;
}

bool ColorEdit3Property(const char* label, VXCallbackProperty<glm::vec3>& property, ImGuiColorEditFlags flags)
{
    const bool changed = ColorEditFinite(label, &property.ValuePtr()->x, 3, flags);
    StandardBracket(property, changed);
    return changed;
}

bool DragIVec2Property(const char* label, VXCallbackProperty<glm::ivec2>& property, float speed,
                       const glm::ivec2* minimumVector, const glm::ivec2* maximumVector)
{
    const int* minimum = minimumVector ? &minimumVector->x : nullptr;
    const int* maximum = maximumVector ? &maximumVector->x : nullptr;
    glm::ivec2& v = *property.ValuePtr();
    const bool changed = DragScalarClampedN(label, ImGuiDataType_S32, &v.x, 2, speed, minimum, maximum, "%d");
    if (changed && ProportionalEditActive)
    {
        glm::ivec2 lo(std::numeric_limits<int32_t>::min()), hi(std::numeric_limits<int32_t>::max());
        FieldBounds(minimum, maximum, 2, lo, hi);
        ProportionalIVec2(property.previous, property.committed, v, lo, hi);
    }
    if (changed) HoldAtNarrowBounds(&v.x, minimum, maximum, 2);
    StandardBracket(property, changed);
    return changed;
}

bool DragResolutionProperty(const char* label, VXCallbackProperty<glm::ivec2>& property,
                            const std::function<void()>& settle)
{
    glm::ivec2& v = *property.ValuePtr();
    const int mn[2] = {1, 1};
    const int mx[2] = {MaxTextureSize, MaxTextureSize};
    const bool changed = DragScalarClampedN(label, ImGuiDataType_S32, &v.x, 2, 1.0f, mn, mx, "%d");
    if (changed && ProportionalEditActive)
    {
        glm::ivec2 lo(std::numeric_limits<int32_t>::min()), hi(std::numeric_limits<int32_t>::max());
        FieldBounds(mn, mx, 2, lo, hi);
        ProportionalIVec2(property.previous, property.committed, v, lo, hi);
    }
    return StandardBracket(property, changed, false, settle);
}

bool CheckboxProperty(const char* label, VXCallbackProperty<bool>& property, bool enabled)
{
    if (!enabled) ImGui::BeginDisabled();
    const bool pressed = ImGui::Checkbox(label, property.ValuePtr());
    if (!enabled) ImGui::EndDisabled();
    if (pressed) property.Commit(PropFlag_Edit);
    return pressed;
}

bool InputTextProperty(VXCallbackProperty<std::string>& property)
{
    std::string& s = *property.ValuePtr();
    const bool changed = ImGui::InputText("##value", s.data(), s.capacity() + 1,
                                          ImGuiInputTextFlags_CallbackResize | ImGuiInputTextFlags_CallbackCharFilter,
                                          ResizeString, &s);
    StandardBracket(property, changed);
    return changed;
}

bool InputTextProperty(VXPtrOverrideStringProperty& property)
{
    // A text of its own has no length limit: the field grows with it, so a long text read from
    // a file is never cut (nor a character split) by an edit.
    if (!property.outside)
    {
        std::string text = property.own;
        const bool changed = ImGui::InputText("##value", text.data(), text.capacity() + 1,
                                              ImGuiInputTextFlags_CallbackResize | ImGuiInputTextFlags_CallbackCharFilter,
                                              ResizeString, &text);
        if (changed) property.Store(text);
        StandardBracket<std::string>(property, changed);
        return changed;
    }
    // Redirected to an outside 32-byte text (a layer's setting): edited with that capacity.
    char buf[32];
    CopyTextToBuffer(buf, sizeof buf, property.CurrentText());
    const bool changed = ImGui::InputText("##value", buf, sizeof(buf), ImGuiInputTextFlags_CallbackCharFilter, CharFilterNoBar);
    if (changed) property.Store(buf);
    StandardBracket<std::string>(property, changed);
    return changed;
}

namespace
{
template <size_t N>
bool InputSizedString(const char* label, VXSizedStringProperty<N>& property, size_t bufferSize, ImGuiInputTextFlags flags)
{
    const bool changed = InputSizedTextInPlace(label, property, bufferSize, flags);
    if (ImGui::IsItemDeactivatedAfterEdit()) property.Commit();
    return changed;
}
}

bool InputSizedString32(const char* label, VXSizedStringProperty<32>& property, ImGuiInputTextFlags flags)
{
    return InputSizedString(label, property, 31, flags);
}

bool InputSizedString64(const char* label, VXSizedStringProperty<64>& property)
{
    return InputSizedString(label, property, 63, 0);
}

HmsfTime SecondsToHmsf(float seconds, float fps)
{
    HmsfTime t;
    if (!std::isfinite(fps) || !(fps > 0.0f) || std::isnan(seconds)) return t;
    const long long r = std::llround(fps);
    if (r <= 0) return t;
    // A time longer than whole hours in an int hold (a typed 1e30, an infinity) shows as the
    // last frame of the longest hour, not as the count a rounding past 64 bits would wrap to.
    const double longest = std::min((static_cast<double>(INT_MAX) + 1.0) * 3600.0 * static_cast<double>(r) - 1.0, 9.0e18);
    const double frames = std::round(std::fabs(static_cast<double>(seconds)) * static_cast<double>(r));
    const long long total = static_cast<long long>(std::min(frames, longest));
    t.hours = static_cast<int>(total / (3600 * r));
    t.minutes = static_cast<int>((total % (3600 * r)) / (60 * r));
    t.seconds = static_cast<int>((total % (60 * r)) / r);
    t.frames = static_cast<int>(total % r);
    return t;
}

bool DragTimeProperty(const char* label, bool asHmsf, VXCallbackProperty<float>& property, float fps)
{
    bool changed = false;
    const float mn = 0.0f, mx = 340282336.0f;
    if (asHmsf)
    {
        HmsfTime t = SecondsToHmsf(*property.ValuePtr(), fps);
        int parts[4] = {t.hours, t.minutes, t.seconds, t.frames};
        changed = DragScalarClampedN(label, ImGuiDataType_S32, parts, 4, 1.0f, nullptr, nullptr, "%d");
        // The fields are free, the time is not: below zero the fields would show it without its
        // sign and the next frame of a drag would start from that mirrored time.
        if (changed && fps > 0.0f)
            property.Store(std::clamp(parts[0] * 3600.0f + parts[1] * 60.0f + parts[2] + parts[3] / fps, mn, mx));
    }
    else
        changed = DragScalarClamped(label, ImGuiDataType_Float, property.ValuePtr(), 1.0f, &mn, &mx, "%.3f");
    StandardBracket(property, changed);
    return changed;
}

bool DragTimeSeconds(const char* label, bool asHmsf, float* seconds, float fps)
{
    if (!asHmsf) return DragScalarClamped(label, ImGuiDataType_Float, seconds, 1.0f, nullptr, nullptr, "%.3f");
    HmsfTime t = SecondsToHmsf(*seconds, fps);
    int parts[4] = {t.hours, t.minutes, t.seconds, t.frames};
    const bool changed = DragScalarClampedN(label, ImGuiDataType_S32, parts, 4, 1.0f, nullptr, nullptr, "%d");
    // Put together at the rate the fields were split at: cut down to 29 at 29.97, the shown
    // frame 29 would carry into the next second on an edit of any field.
    const long long g = std::isfinite(fps) ? std::llround(fps) : 0;
    if (changed && g > 0)
    {
        const long long total = g * (parts[0] * 3600LL + parts[1] * 60LL + parts[2]) + parts[3];
        // The fields show no sign: a time made below zero would read as its mirror and the next
        // frame of a drag would start from that, so it stops at zero.
        if (total < 0)
        {
            *seconds = 0.0f;
            return changed;
        }
        // The frames come from the total too: a frames field dragged below 0 (or past the
        // rate) borrows from (or carries into) the seconds the total already counts.
        *seconds = static_cast<float>((total / (3600 * g)) * 3600 + ((total % (3600 * g)) / (60 * g)) * 60 +
                                      (total % (60 * g)) / g) +
                   static_cast<float>(total % g) / fps;
    }
    return changed;
}

namespace
{
// The frames a timecode counts in a second: the rate rounded, as every timecode of the program
// counts them (30 at 29.97). Cut down to 29, the last frame of a second would carry into the
// next one on an edit of any field.
long long TimecodeFramesPerSecond(float fps) { return std::isfinite(fps) && fps > 0.0f ? std::llround(fps) : 0; }
}

timecodeHMSF NormaliseTimecode(const timecodeHMSF& t, float fps)
{
    const long long g = TimecodeFramesPerSecond(fps);
    if (g <= 0) return t;
    const long long total = g * (t.hours * 3600LL + t.minutes * 60LL + t.seconds) + t.frames;
    timecodeHMSF out;
    out.hours = static_cast<int32_t>(total / (3600 * g));
    out.minutes = static_cast<int32_t>((total % (3600 * g)) / (60 * g));
    out.seconds = static_cast<int32_t>((total % (60 * g)) / g);
    // The frames are what the total leaves over whole seconds: a frames field below zero
    // borrows from the seconds the total already counts it against, as one past the rate
    // carries into them.
    out.frames = static_cast<int32_t>(total % g);
    return out;
}

void ClampTimecode(timecodeHMSF& t, const timecodeHMSF& mn, const timecodeHMSF& mx)
{
    t.hours = std::clamp(t.hours, mn.hours, std::max(mn.hours, mx.hours));
    t.minutes = std::clamp(t.minutes, mn.minutes, std::max(mn.minutes, mx.minutes));
    t.seconds = std::clamp(t.seconds, mn.seconds, std::max(mn.seconds, mx.seconds));
    t.frames = std::clamp(t.frames, mn.frames, std::max(mn.frames, mx.frames));
}

timecodeHMSF BoundTimecode(timecodeHMSF t, const timecodeHMSF& mn, const timecodeHMSF& mx, float fps)
{
    // Compared as times, hours first: cutting each number back on its own would turn a time
    // carried past the last hour into one an hour earlier.
    auto order = [](const timecodeHMSF& a) { return std::tie(a.hours, a.minutes, a.seconds, a.frames); };
    const long long g = TimecodeFramesPerSecond(fps);
    if (order(mx) < order(t))
    {
        t = mx;
        // The bound's frames may stand for "the last frame of the second" (999).
        if (g > 0 && t.frames >= g) t.frames = static_cast<int32_t>(std::max<long long>(g - 1, mn.frames));
    }
    else if (order(t) < order(mn))
        t = mn;
    ClampTimecode(t, mn, mx);
    return t;
}

float TimecodeSeconds(const timecodeHMSF& t, float fps)
{
    const float frames = fps > 0.0f ? static_cast<float>(t.frames) / fps : 0.0f;
    return t.hours * 3600.0f + t.minutes * 60.0f + static_cast<float>(t.seconds) + frames;
}

bool DragTimecodeProperty(const char* label, bool asHmsf, VXCallbackProperty<timecodeHMSF>& property,
                          VXCallbackProperty<bool>* negative, float fps, ImTextureID iconTexture, const timecodeHMSF* minimum,
                          const timecodeHMSF* maximum)
{
    static const timecodeHMSF kDefaultMinimum{0, 0, 0, 0};
    static const timecodeHMSF kDefaultMaximum{23, 59, 59, 999};
    const timecodeHMSF& mn = minimum ? *minimum : kDefaultMinimum;
    const timecodeHMSF& mx = maximum ? *maximum : kDefaultMaximum;
    timecodeHMSF& value = *property.ValuePtr();
    bool changed = false;

    if (asHmsf)
    {
        int32_t parts[4] = {value.hours, value.minutes, value.seconds, value.frames};
        const int32_t lo[4] = {mn.hours, mn.minutes, mn.seconds, mn.frames};
        const int32_t hi[4] = {mx.hours, mx.minutes, mx.seconds, mx.frames};
        changed = DragScalarClampedN(label, ImGuiDataType_S32, parts, 4, 1.0f, lo, hi, "%d");
        timecodeHMSF edited{parts[0], parts[1], parts[2], parts[3]};
        const bool ended = ImGui::IsItemDeactivatedAfterEdit();
        // A drag its field never sees end ends as the field's own end would end it.
        std::function<void()> commit;
        if (changed && !ended)
            commit = [&property, fps, mn, mx] {
                property.Store(BoundTimecode(NormaliseTimecode(*property.ValuePtr(), fps), mn, mx, fps));
                property.Commit(PropFlag_Edit);
            };
        WatchEditEnd(property, changed, std::move(commit));
        if (ended)
        {
            edited = BoundTimecode(NormaliseTimecode(edited, fps), mn, mx, fps);
            property.Store(edited);
            property.Commit(PropFlag_Edit);
        }
        else if (changed)
        {
            ClampTimecode(edited, mn, mx);
            property.Store(edited);
            property.InvokeCallback(true);
            property.NotifyEdited();
        }
        if (negative)
        {
            ImGui::SameLine();
            bool sign = *negative->ValuePtr();
            if (ImageCheckbox("##time.neg", &sign, iconTexture, 96, PaletteColorWithAlpha(28, 1.0f)))
            {
                negative->Store(sign);
                negative->Commit(PropFlag_Edit);
                changed = true;
            }
            DelayedTooltip(nullptr, "Negative offset", false);
        }
        return changed;
    }

    // Seconds: the field shows the property's seconds. While a drag runs, the dragged seconds
    // are kept in the window's storage so that the drag accumulates instead of restarting from
    // the property's whole frames each frame; the property follows the drag as it goes (for
    // what reads it, and for the live edit), and the record is written when the field is left.
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImGuiID id = window->GetID(label);
    const ImGuiID editKey = ImHashStr("##time.edit", 0, id);
    const bool sign = negative && *negative->ValuePtr();
    float seconds = TimecodeSeconds(value, fps) * (sign ? -1.0f : 1.0f);
    if (ImGui::GetActiveID() == id) seconds = window->StateStorage.GetFloat(editKey, seconds);
    changed = DragScalarClamped(label, ImGuiDataType_Float, &seconds, 1.0f, nullptr, nullptr, "%.3f");
    if (ImGui::IsItemActive()) window->StateStorage.SetFloat(editKey, seconds);
    // A drag its field never sees end commits what it left, value and sign as one edit.
    std::function<void()> commit;
    if (changed && !ImGui::IsItemDeactivatedAfterEdit())
        commit = [&property, negative] {
            UndoController* undo = GetUndoController();
            const bool ownTransaction = undo && !InTransaction();
            if (ownTransaction) undo->BeginTransaction("");
            property.Commit(PropFlag_Edit);
            if (negative) negative->Commit(PropFlag_Edit);
            if (ownTransaction) undo->EndTransaction(true);
        };
    WatchEditEnd(property, changed, std::move(commit));
    const float low = TimecodeSeconds(mn, fps), high = std::max(low, TimecodeSeconds(mx, fps));
    const HmsfTime split = SecondsToHmsf(std::clamp(std::fabs(seconds), low, high), fps);
    const timecodeHMSF t = BoundTimecode(timecodeHMSF{split.hours, split.minutes, split.seconds, split.frames}, mn, mx, fps);
    if (ImGui::IsItemDeactivatedAfterEdit())
    {
        // Value and sign are one edit: both commits go into one undo entry.
        UndoController* undo = GetUndoController();
        const bool ownTransaction = undo && !InTransaction();
        if (ownTransaction) undo->BeginTransaction("");
        property.Store(timecodeHMSF{t.hours, t.minutes, t.seconds, t.frames});
        property.Commit(PropFlag_Edit);
        if (negative)
        {
            negative->Store(seconds < 0.0f);
            negative->Commit(PropFlag_Edit);
        }
        if (ownTransaction) undo->EndTransaction(true);
        changed = true;
    }
    else if (changed)
    {
        property.Store(timecodeHMSF{t.hours, t.minutes, t.seconds, t.frames});
        property.InvokeCallback(true);
        property.NotifyEdited();
        if (negative)
        {
            negative->Store(seconds < 0.0f);
            negative->InvokeCallback(true);
        }
    }
    return changed;
}

float VerticalFovFromHorizontal(float h, float aspect)
{
    return 2.0f * std::atan(std::tan(h * 3.14159265f / 180.0f * 0.5f) / aspect) * 57.29578f;
}

float ThrowRatioFromHorizontal(float h) { return 1.0f / (2.0f * std::tan(h * 0.5f * 3.14159265f / 180.0f)); }

int DrawFieldOfViewEditor(const glm::ivec2& res, float& h, float& v, float& throwRatio)
{
    constexpr float kDeg = 57.29578f;
    constexpr float kPi = 3.14159265f;
    const bool hasRes = res.x != 0 && res.y != 0;
    const float aspect = hasRes ? float(res.x) / float(res.y) : 1.0f;
    int code = -1;
    const float lo = 1.0f, hi = 179.0f;
    auto fromHorizontal = [&] {
        if (hasRes) v = VerticalFovFromHorizontal(h, aspect);
    };
    auto throwFromHorizontal = [&] { throwRatio = ThrowRatioFromHorizontal(h); };

    bool changed = DragScalarClamped("HFov [deg]", ImGuiDataType_Float, &h, 1.0f, &lo, &hi, "%.3f");
    DelayedTooltip("Horizontal field of view", "Horizontal field of view, measured in degrees.", false);
    const bool hDone = ImGui::IsItemDeactivatedAfterEdit();
    if (changed || hDone)
    {
        code = hDone ? 1 : 0;
        if (hasRes)
        {
            fromHorizontal();
            throwFromHorizontal();
        }
    }
    changed = DragScalarClamped("VFov [deg]", ImGuiDataType_Float, &v, 1.0f, &lo, &hi, "%.3f");
    DelayedTooltip("Vertical field of view", "Vertical field of view, measured in degrees.", false);
    const bool vDone = ImGui::IsItemDeactivatedAfterEdit();
    if (changed || vDone)
    {
        code = vDone ? 3 : 2;
        if (hasRes)
        {
            h = 2.0f * std::atan(std::tan(v * kPi / 180.0f * 0.5f) * aspect) * kDeg;
            throwFromHorizontal();
        }
    }
    const float tlo = 0.01f, thi = 179.0f;
    changed = DragScalarClamped("Throw ratio", ImGuiDataType_Float, &throwRatio, 0.01f, &tlo, &thi, "%.3f");
    DelayedTooltip(nullptr, "Ratio between the throw distance and the width of the projected image.", false);
    const bool tDone = ImGui::IsItemDeactivatedAfterEdit();
    if (changed || tDone)
    {
        code = tDone ? 5 : 4;
        h = 2.0f * std::atan(0.5f / throwRatio) * kDeg;
        fromHorizontal();
    }
    return code;
}

bool DrawRemapValueEditor(VXCallbackProperty<bool>& property)
{
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    const ImGuiStyle& style = ImGui::GetStyle();
    const char* label = "Remap value";
    const ImGuiID id = window->GetID(label);
    const float h = ImGui::GetFrameHeight();
    const ImRect bb(window->DC.CursorPos, window->DC.CursorPos + ImVec2(ImGui::GetContentRegionAvail().x, h));
    ImGui::ItemSize(bb, style.FramePadding.y);
    if (!ImGui::ItemAdd(bb, id)) return false;
    bool hovered = false, held = false;
    const bool pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held);
    ImGuiContext& g = *GImGui;
    if (hovered && g.OpenPopupStack.Size > g.BeginPopupStack.Size)
        ImGui::ClosePopupToLevel(g.BeginPopupStack.Size, true);
    if (pressed)
    {
        property.Set(!*property.ValuePtr(), PropFlag_Edit);
        ImGui::MarkItemEdited(id);
    }
    const ImRect check(bb.Min, bb.Min + ImVec2(h, h));
    ImGui::RenderFrame(check.Min, check.Max,
                       ImGui::GetColorU32(held && hovered ? ImGuiCol_FrameBgActive : hovered ? ImGuiCol_FrameBgHovered : ImGuiCol_FrameBg),
                       true, style.FrameRounding);
    if (*property.ValuePtr())
    {
        const float pad = std::max(1.0f, std::trunc(h / 6.0f));
        ImGui::RenderCheckMark(window->DrawList, check.Min + ImVec2(pad, pad), ImGui::GetColorU32(ImGuiCol_CheckMark), h - 2.0f * pad);
    }
    ImGui::RenderText(ImVec2(check.Max.x + style.ItemInnerSpacing.x, bb.Min.y + style.FramePadding.y), label);
    return pressed;
}

void ApplyIntStepperEdit(VXProperty<int32_t>& property, const char* label, bool changed, int32_t value, int commitFlags)
{
    const bool left = ImGui::IsItemDeactivatedAfterEdit();
    if (changed)
    {
        property.Store(value);
        property.InvokeCallback(true);
        property.NotifySecond();
        if (!ImGui::TempInputIsActive(ImGui::GetID(label))) property.Commit(commitFlags);
    }
    if (left) property.Commit(commitFlags);
}

void InputIntStepperProperty(const char* label, VXProperty<int32_t>& property, int lo, int hi)
{
    int value = property.Value();
    const bool changed = InputIntStepper(label, &value, &lo, &hi, "%d");
    ApplyIntStepperEdit(property, label, changed, std::clamp(value, lo, hi));
}
