/*
 * Implements variables of two or three floats whose value lives in an input pin. Curves, DMX input
 * and callers' values all pass through SetValue, which clamps each component into its own range.
 * Update applies the curves first and a new DMX packet second, while RecordCurveKey goes the other
 * way and turns the shown value into fractions for the curves. The template bodies are compiled
 * here for the two instantiations near the end, and the concrete constructors add the default name
 * and curves.
 */
#include "variables/VVectorVariables.h"

#include "variables/ComponentVariableSteps.h"
#include "variables/TypedVariableSteps.h"
#include "variables/VFloatVariable.h"
#include "variables/VVariableSubList.h"
#include "ui/PropertyEditors.h"
#include "ui/UiStyle.h"

#include <algorithm>
#include <cstdio>
#include <imgui.h>

template <class Pin, class Vec, int N>
VVectorVariable<Pin, Vec, N>::VVectorVariable(uint32_t id, int32_t type, VVariableSubList* group)
    : VGenericVariable<Pin>(id, type, group)
{
    // The base class depends on the template parameter, so its members are found only through
    // this->.
    this->lastDmxCounter = 0;
    this->curveSet = std::make_unique<VariableCurveSet>();
}

template <class Pin, class Vec, int N>
void VVectorVariable<Pin, Vec, N>::SetValue(const Vec& v, bool silent)
{
    const Vec lo = Minimum(), hi = Maximum();
    Vec x = v;
    // The argument order matters. A NaN compares false, so std::max returns lo and the component
    // lands on its minimum; and if lo exceeds hi the result is hi, where std::clamp would be
    // undefined.
    for (int i = 0; i < N; ++i) x[i] = std::min(hi[i], std::max(lo[i], v[i]));
    SetOrRecord(this->input->value, x, silent);
}

template <class Pin, class Vec, int N>
float VVectorVariable<Pin, Vec, N>::Quantize(float fraction, int i) const
{
    // For a range of -1 to 3 a fraction of 0.25 stands for 0, before rounding.
    return static_cast<float>(QuantizeByDragRate(Minimum()[i], Maximum()[i], fraction, this->input->dragRate.Value()));
}

template <class Pin, class Vec, int N>
void VVectorVariable<Pin, Vec, N>::Update()
{
    // Curve i drives component i; DMX input read in the same frame overrides it.
    if (this->CurvesDriveValue())
    {
        // Starts from the present value, so a component without a curve keeps what it has.
        Vec x = Value();
        for (int i = 0; i < N; ++i)
            if (this->CurveAt(static_cast<size_t>(i))) x[i] = static_cast<float>(this->CurveValue(static_cast<size_t>(i)));
        SetValue(x, true);
        this->lastCurveFrame = CurrentVariableFrame();
    }
    // Without a new packet the value set by the curves stands.
    if (!TakeDmxPacket(*this, this->lastDmxCounter)) return;
    // VarSize is one less than the channels per component. With VarSize 1 and offset 10, a Vec3
    // reads its components at 10, 12 and 14, six channels in all.
    const int n = this->VarSize.Value() + 1;
    const Vec lo = Minimum(), hi = Maximum();
    Vec x = Value();
    for (int i = 0; i < N; ++i)
    {
        double raw = 0.0;
        // One unreadable component drops the whole packet: nothing has been set yet, so the vector
        // is not left half updated, and lastDmxFrame stays as it was.
        if (!ReadDmxNumber(this->VarOffset + i * n, n, raw)) return;
        // Without remapping the raw number is taken as it is and SetValue clamps it: 200 in a
        // range of 0 to 1 becomes 1.
        x[i] = this->Normalize.Value() ? Quantize(static_cast<float>(DmxFraction(raw, n, lo[i], hi[i])), i)
                                       : static_cast<float>(raw);
    }
    SetValue(x, true);
    this->lastDmxFrame = CurrentVariableFrame();
}

template <class Pin, class Vec, int N>
std::pair<float, float> VVectorVariable<Pin, Vec, N>::GetRange(int component)
{
    // Any index outside the vector, -1 included, reports the range of x.
    const int i = component >= 0 && component < N ? component : 0;
    return {Minimum()[i], Maximum()[i]};
}

template <class Pin, class Vec, int N>
void VVectorVariable<Pin, Vec, N>::SetRange(std::pair<float, float> range, int component)
{
    // Here -1 means the whole vector, and the single pair is copied to every component. Other
    // indices outside the vector change nothing.
    if (component == -1)
        AcceptWholeRange(*this->input, Vec(range.first), Vec(range.second));
    else if (component >= 0 && component < N)
        CommitComponentRange(*this, *this->input, component, range.first, range.second);
}

template <class Pin, class Vec, int N>
void VVectorVariable<Pin, Vec, N>::CreateCurves()
{
    // Spread apart, so that the components' curves can be told from each other in the editor.
    if constexpr (N == 2) this->AppendComponentCurves({0.45f, 0.55f}, VariableType_Float);
    else if constexpr (N == 3) this->AppendComponentCurves({0.35f, 0.5f, 0.65f}, VariableType_Float);
    else this->AppendComponentCurves(N, VariableType_Float);
}

template <class Pin, class Vec, int N>
void VVectorVariable<Pin, Vec, N>::RecordCurveKey(double time)
{
    // A wired pin shows its wire's value: the key records what the operator sees, not the own value.
    const Vec v = this->input->GetValue();
    for (int i = 0; i < N; ++i)
    {
        const auto [lo, hi] = GetRange(i);
        // With a range of -10 to 10 the value 5 gives 0.75. An empty range would divide by zero
        // and gives 0 instead, and the clamp is needed because a wired value may lie outside this
        // variable's range.
        const float f = lo == hi ? 0.0f : std::clamp((v[i] - lo) / (hi - lo), 0.0f, 1.0f);
        this->KeyCurve(static_cast<size_t>(i), time, f);
    }
}

template <class Pin, class Vec, int N>
void VVectorVariable<Pin, Vec, N>::BindValuePointer(float* p)
{
    // Null changes nothing, Removable included.
    if (!p) return;
    // N consecutive outside floats.
    this->input->value.Attach(reinterpret_cast<Vec*>(p));
    this->Removable = false;
}

template <class Pin, class Vec, int N>
void VVectorVariable<Pin, Vec, N>::ReapplyValue()
{
    // Setting the value to itself clamps it again: with a maximum lowered to 5, an 8 becomes 5. No
    // change is recorded.
    SetValue(Value(), true);
}

template <class Pin, class Vec, int N>
void VVectorVariable<Pin, Vec, N>::DrawValueWidget()
{
    // The Ctrl state is read anew for each draw, and EndProportionalEdit must follow the widget to
    // close the edit.
    ProportionalEditActive = ImGui::GetIO().KeyCtrl;
    DrawPinValueWidget(this->input.get());
    EndProportionalEdit();
}

template <class Pin, class Vec, int N>
bool VVectorVariable<Pin, Vec, N>::GetComponentValue(int component, float& value)
{
    const Vec v = Value();
    // Any index that is not a later component of this vector gives x, so the method succeeds for
    // every argument.
    value = component >= 1 && component < N ? v[component] : v[0];
    return true;
}

template <class Pin, class Vec, int N>
void VVectorVariable<Pin, Vec, N>::DrawAppearance()
{
    DrawDragRateCombo(this->input->dragRate, 90.0f * UiScale);
}

template <class Pin, class Vec, int N>
void VVectorVariable<Pin, Vec, N>::SetCurrentAsDefault(bool silent)
{
    SetOrRecord(this->input->defaultValue, Value(), silent);
}

template <class Pin, class Vec, int N>
void VVectorVariable<Pin, Vec, N>::DrawDefaultValueEditor()
{
    if (!ImGui::TreeNode("Default value")) return;
    // Edits go to a copy, stored on each changed frame so that the drag shows at once; the commit
    // comes only when the edit ends.
    Vec v = this->input->defaultValue.Value();
    const bool changed = DragFiniteFloats("##defaultValue", &v[0], N, 1.0f);
    if (changed) this->input->defaultValue.Store(v);
    // Shared by the two ways an edit can end, the watcher and ImGui's own report, so both commit
    // inside a transaction.
    auto commit = [this] {
        VariableEditTransaction transaction;
        this->input->defaultValue.Commit();
    };
    WatchEditEnd(this->input->defaultValue, changed, commit);
    // ImGui answers for the last item submitted, so no other widget may be drawn between the drag
    // field and this test.
    if (ImGui::IsItemDeactivatedAfterEdit()) commit();
    ImGui::TreePop();
}

template <class Pin, class Vec, int N>
void VVectorVariable<Pin, Vec, N>::DrawRangeEditor()
{
    if (!ImGui::TreeNode("Min and max")) return;
    // Vec2 uses the same table; N limits the rows to X and Y.
    static constexpr const char* kLetters[] = {"X", "Y", "Z"};
    DrawComponentRangeRows(*this->input, N, kLetters, RangeLabelStem(), RangeLabelStem(), 90.0f * UiScale,
                           this->rangeChanged);
    ImGui::TreePop();
}

template <class Pin, class Vec, int N>
void VVectorVariable<Pin, Vec, N>::DrawRemapOption()
{
    bool on = this->Normalize.Value();
    if (ImGui::Checkbox("Remap value", &on)) this->Normalize.Set(on);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("If enabled, the incoming DMX, OSC or MIDI value is remapped to Min Max range");
}

template <class Pin, class Vec, int N>
bool VVectorVariable<Pin, Vec, N>::CopyValueTo(VVariable* destination)
{
    return CopyValueToSameKind(*this, destination);
}

template <class Pin, class Vec, int N>
bool VVectorVariable<Pin, Vec, N>::SetFromInput(VNodeInput* from, bool silent)
{
    return TakeRangedPin(*this, *this->input, from, silent);
}

template <class Pin, class Vec, int N>
bool VVectorVariable<Pin, Vec, N>::DefaultComponentAsText(int component, std::string& text)
{
    const Vec d = this->input->defaultValue.Value();
    // The largest float prints as 39 digits, a point and three decimals, which fits with its sign.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3f", d[component >= 0 && component < N ? component : 0]);
    text = buffer;
    return true;
}

// Only these two combinations are compiled. They must follow the member definitions, and another
// vector kind needs its own line here.
template class VVectorVariable<VVec2Input, glm::vec2, 2>;
template class VVectorVariable<VVec3Input, glm::vec3, 3>;

VVec2Variable::VVec2Variable(uint32_t id, VVariableSubList* group, bool createCurves)
    : VVectorVariable<VVec2Input, glm::vec2, 2>(id, VariableType_Vec2, group)
{
    // The first one in a group is named "Vec2 0"; during a read from JSON the call returns the
    // stored name instead. Without a group the name is not set here.
    if (group) Name.SetText(group->MakeUniqueName("Vec2"));
    if (createCurves) CreateCurves();
}

VVec3Variable::VVec3Variable(uint32_t id, VVariableSubList* group, bool createCurves)
    : VVectorVariable<VVec3Input, glm::vec3, 3>(id, VariableType_Vec3, group)
{
    if (group) Name.SetText(group->MakeUniqueName("Vec3"));
    // False when the variable is made from stored JSON. A virtual call from this constructor
    // reaches no override in a class derived further.
    if (createCurves) CreateCurves();
}
