// The PosiStageNet sender: Send PSN nodes hand it one tracker each per frame; at its next
// update it numbers them by their order, encodes one data frame and one info frame of all of
// them and sends them to its multicast group from the interface it runs on.
#pragma once

#include "devices/ScrollingLog.h"
#include "devices/VDeviceNode.h"
#include "devices/tracking/psn/PsnCodec.h"

#include <memory>

namespace vxpsn
{
class PsnSocket;
}

struct PSNSenderTrackerRecord
{
    uint16_t id = 0;  // shown as "Tracker id"; not sent
    std::string name;
    glm::vec3 position{0.0f};
    glm::vec3 speed{0.0f};
    glm::vec3 orientation{0.0f};
    glm::vec3 acceleration{0.0f};
    glm::vec3 targetPosition{0.0f};
    uint64_t timestamp = 0;
    float status = 0.0f;  // shown; not sent
};

inline constexpr uint32_t kPSNSenderGroupPropertyId = 220;
inline constexpr const char* kPSNSenderSystemName = "Vorexa PSN Sender";
// Device flag set while this machine's cluster role is Backup: senders send nothing there.
inline constexpr uint32_t kDeviceFlagOnBackup = 0x800;

class PSNSenderDeviceNode : public VDeviceNode
{
public:
    PSNSenderDeviceNode(uint32_t id, const glm::vec2& position);
    ~PSNSenderDeviceNode() override;

    void Update(VLayerNode* loopSource) override;
    void RefreshStatus() override;
    void DrawSettings() override;
    void Disable() override;
    void WriteDeviceJson(JsonWriter& writer) override;
    void ReadDeviceJson(const JsonValue& value) override;
    ScrollingLog* DataLog() override { return &dataLog; }

    bool IsOpened() const { return opened; }
    bool OnBackupMachine() const { return (nodeFlags & kDeviceFlagOnBackup) != 0; }
    // A Send PSN node's tracker for the next send; dropped unless the device is open here.
    void AppendTracker(const PSNSenderTrackerRecord& record);
    const std::string& DataText() const { return dataText; }
    const std::vector<PSNSenderTrackerRecord>& PendingTrackers() const { return pending; }

    VXSizedStringProperty<32> MulticastAddress;  // 220
    int32_t Frequency = 0;                       // 0 "Every frame" ... 5 "Every 6th frame"

protected:
    bool opened = false;

private:
    bool Open();
    void SendCycle();

    bool pendingFlag = false;
    std::vector<PSNSenderTrackerRecord> pending;
    std::string sourceText;
    uint64_t timestampCounter = 0;
    std::unique_ptr<vxpsn::PsnSocket> socket;
    std::unique_ptr<vxpsn::PsnEncoder> encoder;
    vxpsn::PsnTrackerTable table;
    int32_t frequencyCounter = 0;
    uint8_t frameCounter = 0;
    std::string dataText;
    ScrollingLog dataLog;
    bool sendFailureLogged = false;
};
