// The multi-selection editor of a timeline's elements: the option rows over the properties the
// selected elements share, their refresh from the selection, the multi-edit written into every
// element as one undo step, and the body of the editor's properties window.
#include "timeline/VXMultiMovableElementFarm.h"

#include "core/object/TimelineTypes.h"
#include "core/object/UndoController.h"
#include "core/object/VXProperty.h"
#include "core/object/VXTimelineElement.h"
#include "core/util/JsonWriter.h"
#include "layers/VLayer.h"
#include "platform/OutsideJson.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "timeline/editor/TimelineManager.h"
#include "ui/NumericFields.h"
#include "ui/Tooltips.h"

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <imgui.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace
{
constexpr float kLargestFloat = 3.4028235e38f;
// Both crossfade kinds keep their duration under this one id: the mode sits in property 13 on
// layers and 14 on sections, the seconds in 15 on either.
constexpr int kCrossfadeTimeId = 15;
// The longest crossfade whose milliseconds still fit a 32-bit count.
constexpr float kLongestCrossfadeSeconds = static_cast<float>(INT_MAX / 1000);

// Which element kinds an option is offered for (the property alone is not enough: layers
// carry fade-in and fade-out times of their own under the sections' ids).
enum OptionScope : int
{
    // These values are cases, not bit flags: InScope switches on the whole number, so a new
    // combination needs its own enumerator and its own case there.
    Scope_All = 0,
    Scope_Layers = 1,
    Scope_Sections = 2,
    Scope_LayersAndSections = 3,
    Scope_Cues = 4,  // sections and markers: both are cues
};

struct OptionRow
{
    // Labels need not be unique. Two rows read "Crossfade" and differ by id, which is why
    // FindOption asks for both.
    const char* label;
    int propertyId;
    int kind;
    int scope;
    // BuildOptions hands these to the float options alone; rows of other kinds leave them at 0.
    float minimum, maximum, speed;
};

// The option list, in the order the editor shows it.
// clang-format off
const OptionRow kOptionRows[] = {
    //  label                    id   kind                       scope                     min  max           speed
    {"Name",                     71,  PropertyOption_String,     Scope_All,                0,   0,            0},
    {"Edit color",               70,  PropertyOption_Color,      Scope_All,                0,   0,            0},
    {"Use as cue",               302, PropertyOption_Bool,       Scope_Cues,               0,   0,            0},
    {"Disabled",                 46,  PropertyOption_Bool,       Scope_All,                0,   0,            0},
    {"Locked",                   48,  PropertyOption_Bool,       Scope_All,                0,   0,            0},
    {"Fade in [s]",              52,  PropertyOption_Float,      Scope_Sections,           0,   kLargestFloat, 1.0f},
    {"Fade out [s]",             53,  PropertyOption_Float,      Scope_Sections,           0,   kLargestFloat, 1.0f},
    {"Master fade",              299, PropertyOption_Float,      Scope_LayersAndSections,  0,   1,            0.01f},
    {"Master volume",            300, PropertyOption_Float,      Scope_LayersAndSections,  0,   1,            0.01f},
    {"Apply playhead fades",     301, PropertyOption_Bool,       Scope_Layers,             0,   0,            0},
    {"Crossfade",                13,  PropertyOption_Crossfade,  Scope_Layers,             0,   0,            0},
    {"Crossfade",                14,  PropertyOption_Crossfade,  Scope_Sections,           0,   0,            0},
};
// clang-format on

int ScopeOf(const VXPropertyOption& option)
{
    // An option object does not carry its scope, so it is looked up again by id and kind. The pair
    // must stay unique in the table, since the first match wins.
    for (const OptionRow& row : kOptionRows)
        if (row.propertyId == option.propertyId && row.kind == option.kind) return row.scope;
    return Scope_All;
}

// The test is on the element's type, before any property is looked up. A selected layer therefore
// drops "Fade in [s]" even if it has a property 52.
bool InScope(int scope, const VXTimelineElement& element)
{
    switch (scope)
    {
    case Scope_Layers: return element.VXType == VXType_Layer;
    case Scope_Sections: return element.VXType == VXType_Section;
    case Scope_LayersAndSections: return element.VXType == VXType_Layer || element.VXType == VXType_Section;
    case Scope_Cues: return element.VXType == VXType_Section || element.VXType == VXType_Marker;
    default: return true;
    }
}

// The element's property with the option's id, when its type is one the option reads.
VXCallbackPropertyBase* MatchingProperty(const VXPropertyOption& option, VXTimelineElement& element)
{
    // Null means the option does not apply to this element: RefreshOptions then hides the row and
    // ApplyOption skips the element. The dynamic_casts below are what make the unchecked
    // static_casts in TakeValue and ApplyOption valid, so a new kind needs its type test here
    // first.
    if (!InScope(ScopeOf(option), element)) return nullptr;
    VXCallbackPropertyBase* p = element.FindProperty(static_cast<uint32_t>(option.propertyId));
    if (!p) return nullptr;
    switch (option.kind)
    {
    case PropertyOption_String: return dynamic_cast<VXSizedStringProperty<96>*>(p) ? p : nullptr;
    case PropertyOption_Bool: return dynamic_cast<VXProperty<bool>*>(p) ? p : nullptr;
    case PropertyOption_Float: return dynamic_cast<VXProperty<float>*>(p) ? p : nullptr;
    // Elements differ in how they store a colour. A marker's Color is a vec3, so both shapes are
    // accepted and told apart again when reading and writing.
    case PropertyOption_Color:
        return dynamic_cast<VXProperty<glm::vec4>*>(p) || dynamic_cast<VXProperty<glm::vec3>*>(p) ? p : nullptr;
    case PropertyOption_Crossfade:
        // The row edits mode and time together, so an element must have an integer mode and a
        // float property 15 to qualify.
        return dynamic_cast<VXProperty<int32_t>*>(p) && dynamic_cast<VXProperty<float>*>(element.FindProperty(kCrossfadeTimeId))
                   ? p
                   : nullptr;
    default: return nullptr;
    }
}

// Takes the element's value into the option, or resets the option when it differs from the
// value taken before.
void TakeValue(VXPropertyOption& option, VXCallbackPropertyBase& p, VXTimelineElement& element)
{
    // Runs once per element while RefreshOptions walks the selection. For text, switches and
    // numbers, a mixed selection ends at the reset value: with "A", "B", "A" the first is taken,
    // the second resets, and the third differs from the reset text and resets again.
    switch (option.kind)
    {
    case PropertyOption_String:
    {
        auto& o = static_cast<VXStringPropertyOption&>(option);
        const std::string text = static_cast<VXSizedStringProperty<96>&>(p).Text();
        if (!o.hasValue) o.text = text;
        else if (o.text != text) o.Reset();
        break;
    }
    case PropertyOption_Bool:
    {
        auto& o = static_cast<VXBooleanPropertyOption&>(option);
        const bool v = static_cast<VXProperty<bool>&>(p).current;
        if (!o.hasValue) o.value = v;
        else if (o.value != v) o.Reset();
        break;
    }
    case PropertyOption_Float:
    {
        auto& o = static_cast<VXFloatPropertyOption&>(option);
        const float v = static_cast<VXProperty<float>&>(p).current;
        if (!o.hasValue) o.value = v;
        else if (o.value != v) o.Reset();
        break;
    }
    case PropertyOption_Color:
    {
        auto& o = static_cast<VXColorPropertyOption&>(option);
        // A vec3 colour fills the first three places and keeps 1.0 as its alpha, so it can be
        // compared with a vec4 colour.
        float c[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        if (auto* p4 = dynamic_cast<VXProperty<glm::vec4>*>(&p))
            for (int i = 0; i < 4; ++i) c[i] = p4->current[i];
        else if (auto* p3 = dynamic_cast<VXProperty<glm::vec3>*>(&p))
            for (int i = 0; i < 3; ++i) c[i] = p3->current[i];
        if (!o.hasValue)
        {
            o.SetValue(c);
        }
        else if (o.color[0] != c[0] || o.color[1] != c[1] || o.color[2] != c[2] || c[3] != 1.0f)
        {
            o.Reset();
        }
        break;
    }
    case PropertyOption_Crossfade:
    {
        // The first element's mode and time stand for the selection.
        auto& o = static_cast<VCrossFadePropertyOption&>(option);
        if (o.hasValue) break;
        o.mode = static_cast<VXProperty<int32_t>&>(p).current;
        if (auto* time = dynamic_cast<VXProperty<float>*>(element.FindProperty(kCrossfadeTimeId))) o.time = time->current;
        break;
    }
    default: break;
    }
    // Set even after a mismatch has reset the option. Otherwise the next element would count as
    // the first one and its value would be shown as if the whole selection shared it.
    option.hasValue = true;
}

// {"Data": {"Current": value}} read and committed by the property, so its change callback
// records the edit.
template <class Write>
void CommitValue(VXCallbackPropertyBase& p, Write write)
{
    // The write callback must emit exactly one JSON value, since it is called right after the
    // "Current" key. The inner block ends the writer's life before the text is parsed.
    std::string text;
    {
        JsonWriter w(text, JsonWriter::CompactStyle());
        w.StartObject();
        w.Key("Data");
        w.StartObject();
        w.Key("Current");
        write(w);
        w.EndObject();
        w.EndObject();
    }
    rapidjson::Document document;
    // A text that does not parse to an object leaves the property as it was, and the caller is not
    // told.
    if (!vxplatform::ParseOutsideJson(document, text, "Timeline", "selection edit") || !document.IsObject()) return;
    const auto data = document.FindMember("Data");
    // The property receives the inner object, {"Current": value}, without the "Data" wrapper.
    if (data != document.MemberEnd()) p.ReadAndCommit(data->value, false);
}

// JSON has no number for NaN or infinity, so both are replaced before writing. The sign of an
// infinity is not looked at: either one gives whenInfinite.
float Finite(float value, float whenInfinite)
{
    if (std::isnan(value)) return 0.0f;
    return std::isinf(value) ? whenInfinite : value;
}

// The dip and hold modes are the ones for which the row shows a time field. Layers and sections
// have separate mode enums, so the number means nothing without isLayer.
bool IsFadeMode(const VCrossFadePropertyOption& o)
{
    return o.isLayer ? (o.mode == LayerCrossfade_FadeDip || o.mode == LayerCrossfade_FadeHold)
                     : (o.mode == SectionCrossfade_FadeDip || o.mode == SectionCrossfade_FadeHold);
}

// One instance for the whole program, handed out by reference: a hook is installed by assigning to
// its field, and timelinePanel may stay empty.
MultiObjectEditHooks gHooks;
} // namespace

MultiObjectEditHooks& GetMultiObjectEditHooks() { return gHooks; }

// ---- the farm -----------------------------------------------------------------------------------

VXMultiMovableElementFarm::VXMultiMovableElementFarm() { BuildOptions(options); }

VXMultiMovableElementFarm::~VXMultiMovableElementFarm()
{
    // The selection holds plain pointers and owns nothing. Clearing it here does not touch the
    // elements' selected flags, unlike RemoveFromSelection.
    selection.clear();
    options.clear();
}

void VXMultiMovableElementFarm::AddToSelection(VXTimelineElement* element)
{
    // Null and repeated elements are ignored, so an element is edited and counted once.
    if (!element || Contains(element)) return;
    // The flag on the element and its place in the list say the same thing and must change
    // together, here and in RemoveFromSelection.
    element->selected = true;
    selection.push_back(element);
    RefreshOptions();
}

void VXMultiMovableElementFarm::RemoveFromSelection(VXTimelineElement* element)
{
    if (!element || !Contains(element)) return;
    element->selected = false;
    Remove(element);
    // When one element is left this returns at once and the rows keep their old values. They are
    // not drawn then, because the window shows that element's own properties.
    RefreshOptions();
}

void VXMultiMovableElementFarm::BuildOptions(std::vector<std::unique_ptr<VXPropertyOption>>& list)
{
    for (const OptionRow& row : kOptionRows)
    {
        std::unique_ptr<VXPropertyOption> option;
        switch (row.kind)
        {
        case PropertyOption_String: option = std::make_unique<VXStringPropertyOption>(row.label, row.propertyId); break;
        case PropertyOption_Color: option = std::make_unique<VXColorPropertyOption>(row.label, row.propertyId); break;
        case PropertyOption_Bool: option = std::make_unique<VXBooleanPropertyOption>(row.label, row.propertyId); break;
        case PropertyOption_Float:
            option = std::make_unique<VXFloatPropertyOption>(row.label, row.propertyId, row.minimum, row.maximum, row.speed);
            break;
        case PropertyOption_Crossfade: option = std::make_unique<VCrossFadePropertyOption>(row.label, row.propertyId); break;
        // This continues the loop, skipping the row. Falling out of the switch instead would leave
        // option null for the Connect call below.
        default: continue;
        }
        // The callback keeps the farm's address, so the farm must not move or be destroyed while
        // these options can still emit.
        option->Connect([this](VXPropertyOption& o) { ApplyOption(o); });
        list.push_back(std::move(option));
    }
}

void VXMultiMovableElementFarm::RefreshOptions()
{
    if (selection.size() < 2) return;
    for (auto& option : options)
    {
        option->Reset();
        option->applicable = true;
        // Must be cleared before the walk, or the first element would be compared with the reset
        // value instead of supplying it.
        option->hasValue = false;
    }
    // A row survives only if every element matches it. With one layer and one section selected,
    // "Crossfade" 13 fails on the section and 14 on the layer, so neither shows, while "Master
    // fade" can remain.
    for (VXTimelineElement* element : selection)
        for (auto& option : options)
        {
            if (!option->applicable) continue;
            VXCallbackPropertyBase* p = MatchingProperty(*option, *element);
            if (!p)
            {
                option->applicable = false;
                continue;
            }
            TakeValue(*option, *p, *element);
        }
}

void VXMultiMovableElementFarm::ApplyOption(VXPropertyOption& option)
{
    // Lives until the function returns, so the commits of all elements fall inside the same undo
    // step.
    ScopedUndoStep step("");
    // A copy: committing may reach listeners that change the selection.
    for (VXTimelineElement* element : std::vector<VXTimelineElement*>(selection))
    {
        VXCallbackPropertyBase* p = MatchingProperty(option, *element);
        if (!p) continue;
        switch (option.kind)
        {
        case PropertyOption_String:
        {
            const std::string& text = static_cast<VXStringPropertyOption&>(option).text;
            CommitValue(*p, [&](JsonWriter& w) { w.String(text); });
            break;
        }
        case PropertyOption_Bool:
        {
            const bool v = static_cast<VXBooleanPropertyOption&>(option).value;
            CommitValue(*p, [&](JsonWriter& w) { w.Bool(v); });
            break;
        }
        case PropertyOption_Float:
        {
            // An infinite value becomes 1.0 and NaN becomes 0 before it is written.
            const float v = Finite(static_cast<VXFloatPropertyOption&>(option).value, 1.0f);
            CommitValue(*p, [&](JsonWriter& w) { WriteValueForm(w, v); });
            break;
        }
        case PropertyOption_Color:
        {
            const float* c = static_cast<VXColorPropertyOption&>(option).color;
            // The value must have as many components as the property. A vec4 colour gets alpha 1.0
            // with every edit, since the row offers no alpha.
            if (dynamic_cast<VXProperty<glm::vec4>*>(p))
                CommitValue(*p, [&](JsonWriter& w) { WriteValueForm(w, glm::vec4(c[0], c[1], c[2], 1.0f)); });
            else
                CommitValue(*p, [&](JsonWriter& w) { WriteValueForm(w, glm::vec3(c[0], c[1], c[2])); });
            break;
        }
        case PropertyOption_Crossfade:
        {
            // Mode and time are both written whichever of the two was changed, so every matching
            // element ends up with the pair the row holds.
            auto& o = static_cast<VCrossFadePropertyOption&>(option);
            CommitValue(*p, [&](JsonWriter& w) { w.Int(o.mode); });
            // The crossfade runs in whole milliseconds of 32 bits: a longer time saturates there.
            const float time = std::clamp(Finite(o.time, kLongestCrossfadeSeconds), 0.0f, kLongestCrossfadeSeconds);
            // The upper limit is 2147483 s: INT_MAX / 1000 is an integer division, and 2147483000
            // ms stays below 2147483647. MatchingProperty has already checked that this property
            // is a float.
            if (VXCallbackPropertyBase* t = element->FindProperty(kCrossfadeTimeId))
                CommitValue(*t, [&](JsonWriter& w) { WriteValueForm(w, time); });
            break;
        }
        default: break;
        }
    }
}

// The pointer still belongs to the farm; null means no option has this label and id.
VXPropertyOption* VXMultiMovableElementFarm::FindOption(const std::string& label, int propertyId) const
{
    for (const auto& o : options)
        if (o->label == label && o->propertyId == propertyId) return o.get();
    return nullptr;
}

// ---- option rows --------------------------------------------------------------------------------

void VXStringPropertyOption::Draw()
{
    char buffer[96] = {};
    // strncpy adds no terminator when the source fills the count. Copying at most 95 bytes into
    // the zeroed buffer keeps the last byte 0.
    std::strncpy(buffer, text.c_str(), sizeof(buffer) - 1);
    if (ImGui::InputText(label.c_str(), buffer, sizeof(buffer))) text = buffer;
    // Emitting when the field is left, not at each key, makes one edit one undo step.
    if (ImGui::IsItemDeactivatedAfterEdit()) Emit();
}

void VXColorPropertyOption::SetValue(const void* value)
{
    // The argument must point to at least three floats; a fourth is not read and alpha is set to
    // 1.0. Null resets the option.
    if (!value) return Reset();
    const float* c = static_cast<const float*>(value);
    color[0] = c[0];
    color[1] = c[1];
    color[2] = c[2];
    color[3] = 1.0f;
}

void VXColorPropertyOption::Draw()
{
    ColorEditFinite(label.c_str(), color, 3, ImGuiColorEditFlags_NoAlpha);
    if (ImGui::IsItemDeactivatedAfterEdit()) Emit();
}

void VXBooleanPropertyOption::Draw()
{
    // A checkbox has no editing phase, so the change is applied at the click.
    if (ImGui::Checkbox(label.c_str(), &value)) Emit();
}

void VXFloatPropertyOption::Draw()
{
    // The program's number field: a typed value is an expression, held to the row's range.
    DragScalarClamped(label.c_str(), ImGuiDataType_Float, &value, speed, &minimum, &maximum, "%.3f");
    if (ImGui::IsItemDeactivatedAfterEdit()) Emit();
}

void VCrossFadePropertyOption::Draw()
{
    const int count = isLayer ? 4 : 3;
    // ImGui needs a valid string, so a mode without a label is shown as empty text.
    auto labelOf = [&](int m) {
        const char* text = isLayer ? LayerCrossfadeModeLabel(m) : SectionCrossfadeModeLabel(m);
        return text ? text : "";
    };
    // The fixed label cannot clash between the two crossfade rows, since a selection cannot be all
    // layers and all sections at once.
    if (ImGui::BeginCombo("Crossfade##comboProp", labelOf(mode)))
    {
        for (int m = 0; m < count; ++m)
            if (ImGui::Selectable(labelOf(m), m == mode))
            {
                mode = m;
                Emit();
            }
        ImGui::EndCombo();
    }
    if (ImGui::IsItemHovered()) DelayedTooltip(nullptr, "Crossfade type", false);
    // The time field is hidden for other modes, but the time held by the option is still written
    // when such a mode is chosen.
    if (!IsFadeMode(*this)) return;
    // The field itself accepts any finite time from 0 up; the tighter limit is applied in
    // ApplyOption.
    const float shortest = 0.0f, longest = kLargestFloat;
    DragScalarClamped("Crossfade time [s]##comboProp", ImGuiDataType_Float, &time, 1.0f, &shortest, &longest, "%.3f");
    if (ImGui::IsItemHovered()) DelayedTooltip(nullptr, "Transition time jump", false);
    if (ImGui::IsItemDeactivatedAfterEdit()) Emit();
}

// ---- the properties window's body -----------------------------------------------------------------

void DrawMultiObjectEdit()
{
    // A layer's note left because the window now shows something else is still its edit.
    CommitLeftLayerNotes();
    TimelineManager* manager = GetTimelineManager();
    if (!manager) return;
    // The order of these tests decides what the window shows: a selected group comes before any
    // element selection, and the timeline's own panel appears only when nothing is selected.
    if (VXTimelineGroup* group = manager->GetSelectedGroup())
    {
        group->DrawProperties();
        return;
    }
    VXTimeline* timeline = manager->GetFocusedTimeline();
    if (!timeline) return;
    VXMultiMovableElementFarm& farm = timeline->MultiSelection;
    const auto& selection = farm.Selection();
    if (selection.size() == 1)
    {
        selection.front()->DrawProperties();
        return;
    }
    if (selection.size() >= 2)
    {
        // The rows show what the elements hold now: an undo, a redo, a peer's edit or a node
        // may have changed them since the selection was made. Not while a row is being edited,
        // whose value is the operator's until it is committed.
        if (!ImGui::IsAnyItemActive()) farm.RefreshOptions();
        ImGui::TextUnformatted("Multi-object edit");
        ImGui::Separator();
        for (const auto& option : farm.Options())
            if (option->applicable)
                option->Draw();
        ImGui::Separator();
        ImGui::Text("%d elements selected.", static_cast<int>(selection.size()));
        return;
    }
    // Reached with an empty selection. Without an installed hook the window body stays empty.
    if (const auto& panel = GetMultiObjectEditHooks().timelinePanel) panel(*timeline, manager->FindGroupOf(timeline));
}
