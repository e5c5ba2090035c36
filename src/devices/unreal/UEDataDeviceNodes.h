// The Unreal Engine data devices: each shares one 1,024-byte named memory block with an Unreal
// Engine process on this machine, holding one JSON object as text up to a zero byte. The
// receiver (10030) copies and parses the block Unreal writes once per device frame and offers
// its members to the Read UE data node; the sender (10029) writes what the Send UE data nodes
// queued during the frame as one object. Neither side locks or signals: each overwrites, the
// other polls, and a text caught mid-write is simply not valid for that frame.
#pragma once

#include "devices/VDeviceNode.h"
#include "devices/unreal/UEDataDevices.h"

#include <array>
#include <memory>
#include <rapidjson/document.h>
#include <string>
#include <vector>

namespace vxplatform
{
class SharedMemory;
}

inline constexpr std::size_t kUEDataBlockSize = 1024;

class UEDataReceiverNode : public VDeviceNode, public UEDataReceiverInterface
{
public:
    UEDataReceiverNode(uint32_t id, const glm::vec2& position);
    ~UEDataReceiverNode() override;

    void RefreshStatus() override;
    void Update(VLayerNode* loopSource) override;
    void Disable() override;
    void DrawSettings() override;
    void DrawNodeControls() override;
    void WriteDeviceJson(JsonWriter& writer) override;
    void ReadDeviceJson(const JsonValue& value) override;

    // UEDataReceiverInterface
    std::vector<std::pair<std::string, int32_t>> ListKeys() const override;
    bool LookupKey(const std::string& key, int32_t dataType, UEDataValue& out) const override;

    // Parses a copy of the block: the text up to the first zero byte or the end of the bytes.
    // Valid when it is JSON; the members are read only when it is an object.
    void ParseBlock(const char* bytes, std::size_t length);

    bool IsOpen() const { return mOpen; }
    bool DataValid() const { return mValid; }
    const std::string& BlockName() const { return mBlockName; }
    // The name can change only while the device is closed (false otherwise).
    bool SetBlockName(const std::string& name);
    // The text of the last copy (up to its first zero byte).
    std::string BufferText() const;
    // The memory that the parsed object of the last copy takes, in bytes.
    std::size_t ParsedBytes() { return mDocument.GetAllocator().Size(); }

private:
    bool Open();

    bool mOpen = false;
    std::unique_ptr<vxplatform::SharedMemory> mBlock;
    std::string mBlockName = "UE2VXCustomData";
    std::array<char, kUEDataBlockSize> mBuffer{};
    rapidjson::Document mDocument;
    bool mValid = false;
};

class UEDataSenderNode : public VDeviceNode, public UEDataSenderInterface
{
public:
    enum WriteStatus : int32_t
    {
        Written = 0,
        TooMuchData = 1,
        CouldNotUpdate = 2,
    };

    UEDataSenderNode(uint32_t id, const glm::vec2& position);
    ~UEDataSenderNode() override;

    void RefreshStatus() override;
    void Update(VLayerNode* loopSource) override;
    void Disable() override;
    void DrawSettings() override;
    void DrawNodeControls() override;
    void WriteDeviceJson(JsonWriter& writer) override;
    void ReadDeviceJson(const JsonValue& value) override;

    // UEDataSenderInterface
    bool IsOpen() const override { return mOpen; }
    void QueueEntry(UEDataEntry entry) override;

    // The queued entries as one object, in queue order; entries whose value is not of their
    // declared type are left out.
    static std::string BuildText(const std::vector<UEDataEntry>& entries);

    const std::string& BlockName() const { return mBlockName; }
    bool SetBlockName(const std::string& name);
    const std::string& LastText() const { return mLastText; }
    int32_t Status() const { return mStatus; }
    std::size_t QueuedCount() const { return mQueue.size(); }

private:
    bool Open();

    bool mOpen = false;
    std::vector<UEDataEntry> mQueue;
    std::unique_ptr<vxplatform::SharedMemory> mBlock;
    std::string mBlockName = "VX2UECustomData";
    std::string mLastText;
    int32_t mStatus = Written;
    // The last text still waits for the block's lock.
    bool mPending = false;
};
