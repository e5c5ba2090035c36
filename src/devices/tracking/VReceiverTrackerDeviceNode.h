// The interface every tracker receiver offers its readers: a tracker's position and
// orientation by numeric id or by id text, the shared open/close rule of Running, the device
// mutex and the latency in device steps; and what the network trackers share: the "Stream"
// section of their settings and the relay texts {"Header":[integers],"Data":[numbers]}.
#pragma once

#include "devices/VDeviceNode.h"

#include <glm/vec3.hpp>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class VReceiverTrackerDeviceNode : public VDeviceNode
{
public:
    using VDeviceNode::VDeviceNode;

    // The id text is read as the C library's atol does (leading blanks, sign, digits; 0 for a
    // text without leading digits) and handed to the integer getter.
    virtual bool GetTrackerPositionByName(const std::string& id, glm::vec3& out);
    virtual bool GetTrackerPosition(int id, glm::vec3& out) { (void)id; (void)out; return false; }
    virtual bool GetTrackerOrientationByName(const std::string& id, glm::vec3& out);
    virtual bool GetTrackerOrientation(int id, glm::vec3& out) { (void)id; (void)out; return false; }

    // Trackers keep no text messages.
    std::string PopMessage() override { return std::string(); }

    bool IsOpened() const { return opened; }
    int32_t Latency = 0;  // device steps, 0..512
    static constexpr int kMaxLatency = 512;

    // A relay text: "Header" integers, "Data" numbers with at most five decimals; the data
    // entries whose `integral` flag is set are written as integers.
    static std::string WriteRelayJson(const std::vector<int64_t>& header, const std::vector<double>& data,
                                      const std::vector<bool>& integral = {});
    // False, the outputs untouched, unless the text is a JSON object whose "Header" holds
    // exactly headerCount integers and whose "Data" holds exactly dataCount numbers: a peer's
    // text is never read past what it holds.
    static bool ReadRelayJson(const std::string& text, size_t headerCount, size_t dataCount,
                              std::vector<int64_t>& header, std::vector<double>& data);

protected:
    // The running-state step of RefreshStatus, the one rule of every device: opens on
    // EnabledState (a failed open turns Running off again as an edit of its own), closes when
    // it went off, then copies Running into EnabledState.
    void StepRunningState();
    // The member's open; called only from StepRunningState.
    virtual bool Open() = 0;
    // The application frame number, as the queues stamp it.
    static uint32_t FrameNumber();
    // The "Stream" section of the network trackers: address, port and latency while Running;
    // the run-on selector and the port field while stopped; "Transmit to others" in both.
    // onLatency runs with the new value when the latency field changes.
    void DrawStreamSection(const std::string& address, const std::function<void(int)>& onLatency);

    std::mutex deviceMutex;
    bool opened = false;
};
