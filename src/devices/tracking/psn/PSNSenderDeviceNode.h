// The PosiStageNet sender: Send PSN nodes hand it one tracker each per frame; at its next
// update it numbers them by their order and, tracker by tracker, puts each into its table and
// sends the whole table as data and info packets to its multicast group from the interface it
// runs on.
#pragma once

#include "devices/ScrollingLog.h"
#include "devices/VDeviceNode.h"
#include "devices/tracking/psn/PsnCodec.h"

#include <chrono>
#include <memory>

namespace vxpsn
{
class PsnSocket;
}

// A Send PSN node's tracker. Its id and status are shown in the data text but not sent (the
// send numbers the trackers by their order and sets their status), and every field is sent, so
// its presence flags are not read.
using PSNSenderTrackerRecord = vxpsn::PsnTracker;

inline constexpr uint32_t kPSNSenderGroupPropertyId = 220;
inline constexpr const char* kPSNSenderSystemName = "Vorexa PSN Sender";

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
    bool OnBackupMachine() const { return (nodeFlags & DeviceFlag_OnBackup) != 0; }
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
    uint64_t timestampCounter = 0;  // send cycles, shown in the data view
    // When the sender was opened: the packets' timestamps count microseconds from here, the
    // time base PosiStageNet gives that header field.
    std::chrono::steady_clock::time_point openedAt{};
    std::unique_ptr<vxpsn::PsnSocket> socket;
    std::unique_ptr<vxpsn::PsnEncoder> encoder;
    vxpsn::PsnTrackerTable table;
    int32_t frequencyCounter = 0;
    uint8_t frameCounter = 0;
    std::string dataText;
    ScrollingLog dataLog;
    bool sendFailureLogged = false;
    // Whether a table too big for one frame was said so since the open.
    bool oversizeLogged = false;
};
