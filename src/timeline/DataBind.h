// The common base of the bindings that tie one component of a variable to an outside control
// (a MIDI control change or an OSC address): the bound variable and component with their
// corrections, the status that the binding tables show, and the JSON members every binding
// kind shares.
#pragma once

#include "core/object/VXObject.h"
#include "core/object/VXProperty.h"

#include <cstdint>
#include <string>

class VVariable;

inline constexpr uint32_t kBindVariablePropertyId = 151;
inline constexpr uint32_t kBindComponentPropertyId = 153;
inline constexpr uint32_t kBindRegeneratePropertyId = 220;

// BindStatus values.
enum BindStatus_ : int32_t
{
    BindStatus_Idle = -1,
    BindStatus_Written = 0,
    BindStatus_Incompatible = 1,
    BindStatus_NoData = 2,
};

// Frames a handled value keeps the status bright.
inline constexpr int32_t kBindActivityFrames = 5;

// The last component index a binding may hold for a variable of the data type: -1 when such
// a variable cannot be bound at all. Event variables take component 0 (regeneration makes
// them; a binding refuses them when chosen by hand).
int32_t LastBindableComponent(int32_t dataType);

class DataBind : public VXObject
{
public:
    DataBind(uint32_t id, int32_t objectKind);
    ~DataBind() override;

    const char* GetName() override { return nullptr; }

    // "Label", "Variable" (the VXId, 4294967295 for none), "Component", "Regenerate".
    void WriteBindJson(JsonWriter& writer) const;
    // Each key optional. The variable is looked up by VXId or 16-letter key and kept only
    // when it is a variable; the component is committed so that it is clamped to it.
    void ReadBindJson(const JsonValue& json);

    // A value was handled this frame: written, or refused as not fitting the variable.
    void MarkHandled(bool written);
    // Nothing handled this frame: the bright state runs out, then the status turns idle.
    void IdleStep();

    int32_t ActivityFrames = 0;
    std::string Label;
    VXObjectRefProperty<VVariable> Variable;  // 151
    VXProperty<int32_t> Component;            // 153
    VXProperty<bool> Regenerate;              // 220
    int32_t BindStatus = BindStatus_NoData;

    // The component corrected for the bound variable: never negative, at most the type's last.
    int32_t ClampedComponent(int32_t value) const;

private:
    static void OnVariableChanged(VXCallbackPropertyBase& property, void* change, int flags);
    static void OnComponentChanged(VXCallbackPropertyBase& property, void* change, int flags);
};
