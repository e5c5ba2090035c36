// The multi-selection of a timeline's elements: the selected layers, markers and sections in
// the order they were selected, and the editor of what two or more of them share: one option
// row per common property that shows the common value (or a neutral one when the values
// differ) and writes an edited value into every selected element as one undo step.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class VXTimeline;
class VXTimelineElement;
class VXTimelineGroup;

// Kinds of option rows.
enum PropertyOptionKind : int
{
    PropertyOption_Float = 1,
    PropertyOption_Bool = 3,
    PropertyOption_String = 4,
    PropertyOption_Color = 6,
    PropertyOption_Crossfade = 72,
};

// One editable common property. Its listeners hear it when the user commits a value.
class VXPropertyOption
{
public:
    VXPropertyOption(std::string label, int kind, int propertyId)
        : label(std::move(label)), kind(kind), propertyId(propertyId)
    {
    }
    virtual ~VXPropertyOption() = default;

    // The row's widget; emits when an edit is committed.
    virtual void Draw() = 0;
    // The neutral value.
    virtual void Reset() = 0;
    // The value from a pointer of the option's value type; null gives the neutral value.
    virtual void SetValue(const void* value) = 0;

    void Connect(std::function<void(VXPropertyOption&)> listener) { listeners.push_back(std::move(listener)); }
    void Emit()
    {
        for (auto& listener : listeners)
            if (listener) listener(*this);
    }

    std::vector<std::function<void(VXPropertyOption&)>> listeners;
    std::string label;
    int kind;
    int propertyId;
    bool applicable = false;  // every selected element has the property
    bool hasValue = false;    // a first value was taken
};

class VXStringPropertyOption : public VXPropertyOption
{
public:
    VXStringPropertyOption(std::string label, int propertyId)
        : VXPropertyOption(std::move(label), PropertyOption_String, propertyId)
    {
    }
    void Draw() override;
    void Reset() override { text.clear(); }
    void SetValue(const void* value) override { text = value ? *static_cast<const std::string*>(value) : std::string(); }
    std::string text;
};

// Red, green, blue and an alpha that is always 1.
class VXColorPropertyOption : public VXPropertyOption
{
public:
    VXColorPropertyOption(std::string label, int propertyId)
        : VXPropertyOption(std::move(label), PropertyOption_Color, propertyId)
    {
    }
    void Draw() override;
    void Reset() override { color[0] = color[1] = color[2] = color[3] = 1.0f; }
    // value: four floats (alpha ignored).
    void SetValue(const void* value) override;
    float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

class VXBooleanPropertyOption : public VXPropertyOption
{
public:
    VXBooleanPropertyOption(std::string label, int propertyId)
        : VXPropertyOption(std::move(label), PropertyOption_Bool, propertyId)
    {
    }
    void Draw() override;
    void Reset() override { value = false; }
    void SetValue(const void* v) override { value = v ? *static_cast<const bool*>(v) : false; }
    bool value = false;
};

class VXFloatPropertyOption : public VXPropertyOption
{
public:
    VXFloatPropertyOption(std::string label, int propertyId, float minimum, float maximum, float speed)
        : VXPropertyOption(std::move(label), PropertyOption_Float, propertyId), minimum(minimum),
          maximum(maximum), speed(speed)
    {
    }
    void Draw() override;
    void Reset() override { value = 0.0f; }
    void SetValue(const void* v) override { value = v ? *static_cast<const float*>(v) : 0.0f; }
    float value = 0.0f;
    float minimum;
    float maximum;
    float speed;
};

// The crossfade mode of layers (property 13, LayerCrossfadeMode) or sections (14,
// SectionCrossfadeMode) with the time in property 15.
class VCrossFadePropertyOption : public VXPropertyOption
{
public:
    VCrossFadePropertyOption(std::string label, int propertyId)
        : VXPropertyOption(std::move(label), PropertyOption_Crossfade, propertyId), isLayer(propertyId == 13)
    {
    }
    void Draw() override;
    void Reset() override { mode = 0; }
    // value: an int mode.
    void SetValue(const void* v) override { mode = v ? *static_cast<const int*>(v) : 0; }
    int mode = 0;
    float time = 0.0f;
    bool isLayer;
};

class VXMultiMovableElementFarm
{
public:
    // Builds the option list once.
    VXMultiMovableElementFarm();
    ~VXMultiMovableElementFarm();
    VXMultiMovableElementFarm(const VXMultiMovableElementFarm&) = delete;
    VXMultiMovableElementFarm& operator=(const VXMultiMovableElementFarm&) = delete;

    const std::vector<VXTimelineElement*>& Selection() const { return selection; }
    bool Contains(const VXTimelineElement* element) const
    {
        return std::find(selection.begin(), selection.end(), element) != selection.end();
    }
    // Appends when not yet listed (no flag, no refresh); true when it was appended.
    bool Add(VXTimelineElement* element)
    {
        if (!element || Contains(element)) return false;
        selection.push_back(element);
        return true;
    }
    void Remove(const VXTimelineElement* element)
    {
        selection.erase(std::remove(selection.begin(), selection.end(), element), selection.end());
    }
    void Clear() { selection.clear(); }

    // Selection changes that keep the element's selected flag and the options in step.
    void AddToSelection(VXTimelineElement* element);
    void RemoveFromSelection(VXTimelineElement* element);

    // The twelve options, each connected to ApplyOption.
    void BuildOptions(std::vector<std::unique_ptr<VXPropertyOption>>& list);
    // Every option recomputed from the selection; nothing with fewer than two elements.
    void RefreshOptions();
    // The option's value written into every selected element that has its property, as one
    // undo step.
    void ApplyOption(VXPropertyOption& option);
    const std::vector<std::unique_ptr<VXPropertyOption>>& Options() const { return options; }
    VXPropertyOption* FindOption(const std::string& label, int propertyId) const;

    std::vector<VXTimelineElement*> selection;
    std::vector<std::unique_ptr<VXPropertyOption>> options;
};

// What the properties window's body draws of other parts.
struct MultiObjectEditHooks
{
    // The focused timeline's own panel with its group (may be null), shown when nothing is
    // selected. Default: nothing drawn.
    std::function<void(VXTimeline&, VXTimelineGroup*)> timelinePanel;
};
MultiObjectEditHooks& GetMultiObjectEditHooks();

// The body of the timeline editor's properties window: the focused group's panel, the one
// selected element's panel, the multi-object editor or the focused timeline's panel.
void DrawMultiObjectEdit();
