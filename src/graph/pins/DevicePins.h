// Pins that refer to a device node of the Devices window (data type 18). The input holds a
// reference of its own while nothing is wired to it and the device type ids it accepts (empty:
// every device). The graph core knows devices only as objects.
#pragma once

#include "core/object/VXProperty.h"
#include "graph/pins/VNodeInputOutput.h"

#include <vector>

inline constexpr int32_t PinDataType_Device = 18;

class VDeviceInput : public VNodeInput
{
public:
    VDeviceInput(const std::string& name, VLayerNode* owner, int32_t index);
    ~VDeviceInput() override;

    bool IsUnconnected() const override { return connections.empty(); }
    bool OnObjectRemoved(RemovalPayload payload) override;
    void WriteData(JsonWriter& writer) override;
    void ReadData(const JsonValue& value) override;
    void DrawValueWidget(ImDrawList* drawList, const ImVec2& position, int drawFlags) override;
    VXCallbackPropertyBase* GetValueProperty() override { return &reference; }

    // The device at the first connection, else the own reference.
    VXObject* GetObject() const;

    VXObjectRefProperty<VXObject> reference;
    std::vector<int32_t> acceptedDeviceTypes;

private:
    VXObject* mPropertyOwner;
};

class VDeviceOutput : public VNodeOutput
{
public:
    explicit VDeviceOutput(const std::string& name, VLayerNode* owner);
    void AdoptValue(VNodeInputOutput* other) override;
    bool OnObjectRemoved(RemovalPayload payload) override;

    VXObject* object = nullptr;
};
