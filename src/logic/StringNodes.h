// Small data nodes on texts and lists: Append (texts joined, or items appended to a list),
// Split string, Substring, Size, and Set string, which hands a text to a TCP sender device.
// Append and Size are wildcards typed by their first wire.
#pragma once

#include "graph/nodes/VLayerNode.h"

#include <functional>
#include <string>
#include <vector>

class VDeviceNode;

inline constexpr int32_t kSetStringNodeType = 24;
inline constexpr int32_t kSplitStringNodeType = 76;
inline constexpr int32_t kSubstringNodeType = 78;
inline constexpr int32_t kSizeNodeType = 81;
inline constexpr int32_t kAppendNodeType = 83;
// The catalogue type of the device Set string sends through.
inline constexpr int32_t kTcpSenderDeviceType = 10007;

// The text cut at every character that occurs in the delimiters, each one a separator on its
// own; empty elements are kept, an empty text gives one empty element and no delimiters give the
// whole text as the only element.
std::vector<std::string> SplitAtAnyOf(const std::string& text, const std::string& delimiters);

// What Set string needs of the devices: a device's send of a text. Empty until the device
// framework binds it; Set string then sends nothing.
struct StringNodeDeviceLinks
{
    std::function<void(VDeviceNode* device, const std::string& text)> sendText;
};
StringNodeDeviceLinks& GetStringNodeDeviceLinks();

class VAppendNode : public VLayerNode
{
public:
    VAppendNode(uint32_t id, const glm::vec2& position, bool startingPins);
    bool RebuildPins(int32_t fromType, int32_t toType) override;
    void RefreshStatus() override;
    void Update(VLayerNode* loopSource) override;
    void DrawNodeUi() override;
    void ReadJson(const JsonValue& value) override;
    // "Add item": an "Item" of the first item's type (nothing without one). "Remove item": the
    // last input when at least two remain and it has no wire. Each one undo step.
    bool AddItem();
    bool RemoveItem();
};

class VSplitStringNode : public VLayerNode
{
public:
    VSplitStringNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;

private:
    // Splits again only when the text or the delimiters change.
    std::string lastText;
    std::string lastDelimiters;
    std::vector<std::string> lastResult;
    bool computed = false;
};

class VStringSubstringNode : public VLayerNode
{
public:
    VStringSubstringNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
};

class VSetStringNode : public VLayerNode
{
public:
    VSetStringNode(uint32_t id, const glm::vec2& position);
    // "Incompatible device" while "Device" is a device other than a TCP sender.
    void RefreshStatus() override;
    void Update(VLayerNode* loopSource) override;
    // The device "Device" delivers: the device of its wire, else its own choice.
    VDeviceNode* Device() const;
};

class VXSizeNode : public VLayerNode
{
public:
    VXSizeNode(uint32_t id, const glm::vec2& position, bool startingPins);
    // The restore code 106 types the node by toType when that is a sized type, else as text.
    bool RebuildPins(int32_t fromType, int32_t toType) override;
    void Update(VLayerNode* loopSource) override;
    void ReadJson(const JsonValue& value) override;
};

VLayerNode* MakeAppendNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeSplitStringNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeSubstringNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeSetStringNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeSizeNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
