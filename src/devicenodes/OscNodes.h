// Read OSC and Send OSC: the layer nodes that read one argument of a message at an address from
// an OSC receiver device and queue a message on an OSC sender device. Their value pin is Float
// until the first wire chooses Float, Integer or String; addresses match whole, byte for byte.
#pragma once

#include "core/object/VXProperty.h"
#include "graph/nodes/VLayerNode.h"

#include <string>

class VDeviceInput;
class VIntegerInput;
class VStringInput;
class VLifeOutput;
struct OscMessage;

inline constexpr int32_t kSendOscNodeType = 33;
inline constexpr int32_t kReadOscNodeType = 34;
inline constexpr uint32_t kSendOscAddressOnlyPropertyId = 252;
inline constexpr const char* kOscNodeDefaultAddress = "/vorexa/0";

// What a lookup of a value in a message store found.
enum class OscLookup
{
    NotFound,    // nothing (device closed, nothing delivered, no match, index outside)
    Found,       // the value
    EmptyMatch,  // the matching message has no arguments
    WrongType,   // the argument has another OSC type (locally received messages only)
};

// The lookup rules of Read OSC for one message already matched by address: the argument at the
// index as the output's data type. local: the message came from a receiver on this machine (an
// integer then also reads as a float, and another type is WrongType rather than NotFound).
OscLookup LookUpOscArgument(const OscMessage& message, int32_t index, int32_t dataType, bool local, double& number,
                            int32_t& integer, std::string& text);

class VReadOSCMessageNode : public VLayerNode
{
public:
    VReadOSCMessageNode(uint32_t id, const glm::vec2& position, bool addDefaultPins);
    void OnPropertyChanged(int propertyId) override;
    void Update(VLayerNode* loopSource) override;
    void RefreshStatus() override;
    bool RebuildPins(int32_t fromType, int32_t toType) override;
    void WriteData(JsonWriter& writer) override;
    void ReadData(const JsonValue& value) override;

    // The value pin's data type; -1 while there is none.
    int32_t OutputType() const;

private:
    VDeviceInput* devicePin = nullptr;
    VIntegerInput* indexPin = nullptr;
    VStringInput* addressPin = nullptr;
    VLifeOutput* newMessage = nullptr;
};

class VSendOSCMessageNode : public VLayerNode
{
public:
    VSendOSCMessageNode(uint32_t id, const glm::vec2& position, bool addDefaultPins);
    void OnPropertyChanged(int propertyId) override;
    void Update(VLayerNode* loopSource) override;
    void RefreshStatus() override;
    void DrawNodeUi() override;
    bool RebuildPins(int32_t fromType, int32_t toType) override;
    void WriteData(JsonWriter& writer) override;
    void ReadData(const JsonValue& value) override;

    VXProperty<bool> AddressOnly;  // 252, "Send address only"

private:
    VDeviceInput* devicePin = nullptr;
    VStringInput* addressPin = nullptr;
};

void RegisterOscNodeMakers();
// Takes out the makers RegisterOscNodeMakers put in (those still in the table).
void UnregisterOscNodeMakers();
