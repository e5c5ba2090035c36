// The Antilatency receiver: the tracker device of Antilatency trackers. No socket and no
// receive thread: it owns an AntilatencyClient, opens it in its status step and polls it there
// once per device step; the client's frame list is its latency queue and its trackers are
// addressed by their tag names. On the Primary it relays its oldest frame to the cluster, and
// the other machines answer their readers from what was relayed. One per project.
#pragma once

#include "core/object/VXProperty.h"
#include "devices/ScrollingLog.h"
#include "devices/tracking/VReceiverTrackerDeviceNode.h"
#include "devices/tracking/antilatency/AntilatencyClient.h"

#include <memory>
#include <string>
#include <vector>

class AntilatencyReceiverDeviceNode : public VReceiverTrackerDeviceNode
{
public:
    static constexpr int kMaxLatency = kAntilatencyMaxLatency;
    static constexpr const char* kDefaultEnvironmentLink =
        "environment?data=AntilatencyAltEnvironmentHorizontalGrid~"
        "AgdjZWlsaW5nCAgIBV8_zczMPiaOzr2amZk-AAAAAAEAAEBAmpkZPwAMAAYDAQcAAwUABQcABwYDBgMABwIDBQAABAEDAQAAAAIDAQQD"
        "&name=Ceiling_Example";

    AntilatencyReceiverDeviceNode(uint32_t id, const glm::vec2& position);
    ~AntilatencyReceiverDeviceNode() override;

    void OnPropertyChanged(int propertyId) override;
    void HandleCommand(std::string command) override;
    void RefreshStatus() override;
    void Disable() override;
    void Update(VLayerNode* loopSource) override;
    bool HandleMessage(const std::string& text) override;
    void DrawSettings() override;
    void DrawNodeControls() override;
    void WriteDeviceJson(JsonWriter& writer) override;
    void ReadDeviceJson(const JsonValue& value) override;
    ScrollingLog* DataLog() override { return &dataLog; }

    // By tag name, exactly, in the client's oldest frame; numbers are read as their decimal
    // text. They need no SDK client here, so a receiver running on another machine answers
    // from the relayed frames.
    bool ReadTrackerPositionByName(const std::string& name, glm::vec3& out) override;
    bool ReadTrackerOrientationByName(const std::string& name, glm::vec3& out) override;
    bool ReadTrackerPosition(int id, glm::vec3& out) override;
    bool ReadTrackerOrientation(int id, glm::vec3& out) override;
    // The record of that tag in the oldest frame; null when there is none.
    const AntilatencyTrackerRecord* FindRecord(const std::string& name) const;

    // The relay text of the oldest frame: the names of its records, its time, their numbers.
    static std::string WriteRelayJson(const AntilatencyFrame& frame);
    // False for a text that is not a JSON object; missing members count as empty. Rows pair
    // with names by index, a row without a name is left out, a short row keeps the defaults.
    static bool ParseRelayJson(const std::string& text, std::vector<std::string>& names, AntilatencyFrame& frame);

    // Reads the environment link (or the SDK's default) and sets the client's environment.
    bool ApplyEnvironment(bool parse);
    // The "Data" view's time of a frame.
    static std::string TimeText(uint64_t frameTime, bool asTimecode, float fps);
    std::string DataText() const;
    std::string DataLogText() const { return dataLog.Text(); }
    const AntilatencyClient& Client() const { return *client; }
    const std::string& MarkersText() const { return markersText; }

    // ---- properties, in property-list order ----
    VXProperty<int32_t> FrameLatency;     // 220 "Latency", frames
    VXProperty<bool> EstimatePos;         // 221
    VXProperty<float> AvgInterval;        // 222, ms
    VXProperty<float> DeltaTime;          // 223, ms
    VXSizedStringProperty<512> EnvCodeLink;  // 224

    std::string EnvCode;
    std::string EnvName;

private:
    bool Open() override;
    void Step();
    void Close();
    // An SDK call raised: the reason goes to the device log and the program log, and the
    // device closes with Running off.
    void FailOnSdkError(const char* what);
    void PushToClient(int propertyId);
    void AppendStatus(uint32_t status);

    std::unique_ptr<AntilatencyClient> client;
    ScrollingLog dataLog;
    std::string markersText;
    std::string address;
    std::string lastErrorText;
    bool parseRequest = true;
};
