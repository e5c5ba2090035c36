// The typed variable family: one class per data type, each owning one node input pin of its
// type. The pin holds the value, default, range and editing settings, draws the value widget
// and writes the value's JSON, so a variable stores and clamps its value exactly as a node
// input of that type does. The bodies here are those every kind shares.
#pragma once

#include "core/object/MasterObjectList.h"
#include "core/util/JsonWriter.h"
#include "graph/pins/VNodeInputOutput.h"
#include "variables/VVariable.h"

#include <memory>

// The frame number the variables stamp into lastCurveFrame and lastDmxFrame; the application
// installs its frame counter.
int32_t CurrentVariableFrame();
void SetVariableFrameSource(std::function<int32_t()> source);

// Set while a layer template is written: variables then write "Selected" false, drop the
// Curve input bit and leave out their curves.
bool WritingLayerTemplate();

// "Attribute" (legacy) or "IOAttribute", "Selected", "SrcData" into the pin.
void ReadFamilyData(VVariable& variable, const JsonValue& data, VNodeInput* pin);
// "Previous" (usePrevious) or "Current" of a change record into the pin.
void ReadFamilyChange(const JsonValue& record, bool usePrevious, VNodeInput* pin);
// Draws the pin's value widget at the cursor.
void DrawPinValueWidget(VNodeInput* pin);

template <class T>
class VGenericVariable : public VVariable
{
public:
    VGenericVariable(uint32_t id, int32_t type, VVariableSubList* group)
        : VVariable(id, type, group), input(std::make_unique<T>(static_cast<PinOwnerVariable*>(this)))
    {
    }
    ~VGenericVariable() override = default;

    T* Pin() const { return input.get(); }

    // ---- family bodies ------------------------------------------------------------------
    VNodeInput* GetInput() override { return input.get(); }
    void RestoreDefault() override { input->ResetToDefault(); }
    void DrawValueWidget() override;
    int DmxChannelCount() override { return (VarSize.Value() + 1) * componentCount; }
    void WriteData(JsonWriter& w) override
    {
        w.StartObject();
        // An attribute read from the older key is written back under it: it names the input's
        // attribute, not the input, and is matched so only while it is known as the older form.
        // The input's id is the one its pin is written with: a duplicate's pins are written
        // with fresh ids.
        if (!IOAttribute.empty())
            w.Member(legacyAttribute ? "Attribute" : "IOAttribute", legacyAttribute ? IOAttribute : WrittenPinId(IOAttribute));
        w.Key("Selected");
        w.Bool(WritingLayerTemplate() ? false : Selected);
        w.Key("SrcData");
        input->WriteData(w);
        w.EndObject();
    }
    void WriteValue(JsonWriter& w) override
    {
        if (input) input->WriteData(w);
        else w.Null();
    }
    void ReadData(const JsonValue& data) override { ReadFamilyData(*this, data, input.get()); }
    void ReadChange(const JsonValue& record, bool usePrevious) override
    {
        ReadFamilyChange(record, usePrevious, input.get());
    }

    // The receive counter of the DMX-in universe last seen.
    int32_t lastDmxCounter = 0;

protected:
    std::unique_ptr<T> input;
};


template <class T>
void VGenericVariable<T>::DrawValueWidget()
{
    DrawPinValueWidget(input.get());
}
