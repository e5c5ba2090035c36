// The interface every tracker receiver offers its readers: a tracker's position and
// orientation by numeric id or by id text, the shared open/close rule of Running, the device
// mutex and the "Latency" in device steps; and what the network trackers share: the "Stream"
// section of their settings and the relay texts {"Header":[integers],"Data":[numbers]}.
#pragma once

#include "core/object/VXProperty.h"
#include "devices/ScrollingLog.h"
#include "devices/VDeviceNode.h"
#include "timeline/TimecodeSource.h"

#include <glm/vec3.hpp>
#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// The property id of "Latency", the same on every tracker receiver.
inline constexpr uint32_t kTrackerLatencyPropertyId = 218;

class VReceiverTrackerDeviceNode : public VDeviceNode, public TimecodeDeviceSource
{
public:
    VReceiverTrackerDeviceNode(uint32_t id, int32_t typeId, const glm::vec2& position);

    // What every reader (read nodes, the tracker follow of stage objects, the ZovAdaru system)
    // asks for. A closed receiver answers nothing: its queue may still hold the last frame it
    // got before it closed. Enabled on another machine counts as open, so relayed frames
    // still answer.
    bool GetTrackerPositionByName(const std::string& id, glm::vec3& out) { return opened && ReadTrackerPositionByName(id, out); }
    bool GetTrackerPosition(int id, glm::vec3& out) { return opened && ReadTrackerPosition(id, out); }
    bool GetTrackerOrientationByName(const std::string& id, glm::vec3& out) { return opened && ReadTrackerOrientationByName(id, out); }
    bool GetTrackerOrientation(int id, glm::vec3& out) { return opened && ReadTrackerOrientation(id, out); }

    // Trackers keep no text messages.
    std::string PopMessage() override { return std::string(); }

    // What the Get Timecode node and timeline groups read: the newest time this machine's own
    // receive side read since the device last closed, while Running. None before the first
    // frame, none where the device runs on another machine (relayed records carry no time) and
    // none from a tracking system that sends no timecode, so a reader never takes the starting
    // zeros, or the time of an earlier open, for a live time and chases 00:00:00:00.
    bool GetTimecode(TimecodeReading& out) final;
    // A timeline group takes the same time from the receivers whose tracking system sends one
    // (they say so); it lists them by name.
    std::string TimecodeSourceName() const override { return NameText(); }
    int32_t TimecodeDeviceType() const override { return DeviceType(); }
    bool OffersTimecode() const override { return false; }

    // The box's "Receive" switch on Running and its state word, as on the other receivers.
    void DrawNodeControls() override;

    bool IsOpened() const { return opened; }
    // Device steps, 0..512. A property, so that an edit is an undo step and reaches the machine
    // the receiver runs on; undone, redone or taken from a peer it empties the queue as the
    // panel's edit does. Saved as "Latency" in the member's "Data".
    VXProperty<int32_t> Latency;  // 218
    static constexpr int kMaxLatency = 512;
    // The latency the queue steps with: held to 0..512 however the value came (a peer's live
    // edit is no field's value), since a larger one would let the queue grow for as long as the
    // show runs.
    int LatencySteps() const { return std::clamp<int>(Latency.Value(), 0, kMaxLatency); }
    // Sets the latency without an undo record and empties the queue.
    void SetLatency(int latency);
    void OnPropertyChanged(int propertyId) override;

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
    // The member's answers from the frame it holds, asked only while it is open. The id text
    // is read as the C library's atol does (leading blanks, sign, digits; 0 for a text
    // without leading digits; beyond 32 bits the end of the int range) and handed to the
    // integer reader.
    virtual bool ReadTrackerPositionByName(const std::string& id, glm::vec3& out);
    virtual bool ReadTrackerPosition(int id, glm::vec3& out) { (void)id; (void)out; return false; }
    virtual bool ReadTrackerOrientationByName(const std::string& id, glm::vec3& out);
    virtual bool ReadTrackerOrientation(int id, glm::vec3& out) { (void)id; (void)out; return false; }

    // The running-state step of RefreshStatus, the one rule of every device: opens on
    // EnabledState (a failed open turns Running off again as an edit of its own), closes when
    // it went off, then copies Running into EnabledState.
    void StepRunningState();
    // The member's open; called only from StepRunningState.
    virtual bool Open() = 0;
    // The common start of a network tracker's open, with the "Run on" choice's address put in
    // `address`. False when the open ends here, `result` being what Open returns then: false
    // when already open or not enabled; the enabled state, counted as opened, when the device
    // runs on another machine.
    bool BeginOpenHere(std::string& address, bool& result);
    // After a network tracker opened on an adapter's address: what of the adapter's broadcasts
    // it could not hear (empty when nothing is missing) goes to the device's log and, as a
    // warning under the category, to the log of the Primary. The device runs on without them.
    void NoteMissingBroadcasts(ScrollingLog& log, const char* category, const std::string& address,
                               const std::string& missing);
    // The application frame number, as the queues stamp it.
    static uint32_t FrameNumber();
    // The "Stream" section of the network trackers: address, port and latency while Running;
    // the run-on selector and the port field while stopped; "Transmit to others" in both.
    void DrawStreamSection(const std::string& address);
    // The "Latency" stepper: each change goes to the property at once and empties the queue; a
    // typed value is one undo step, and each press of a step button one more.
    void DrawLatencyField();
    // The port field of a stopped network tracker: each change goes to the property at once,
    // the finished edit is one undo step.
    void DrawPortField();
    // The "Data" section of the camera trackers: the log shows dataText() (the record the
    // readers see) unless it is paused or there is none, when the log keeps its text.
    static void DrawDataSection(ScrollingLog& log, const std::function<std::string()>& dataText);
    // The saved settings of the camera trackers: {"Address", "Local Port", "Latency"}.
    void WriteStreamJson(JsonWriter& w, const std::string& address) const;
    void ReadStreamJson(const JsonValue& value, std::string& address);
    // The saved data-type switches: "Data types" as an array of one-key objects {name: on}.
    static void WriteDataTypeFlags(JsonWriter& w, const char* const* names, const std::vector<bool>& on);
    // Reads them back by position; an entry that is not an object, or lacks its name, changes nothing.
    static void ReadDataTypeFlags(const JsonValue& value, const char* const* names, size_t count,
                                  const std::function<void(size_t, bool)>& set);
    // What the member's queue holds goes (under the device mutex): an open whose machine or
    // adapter differs from the last one's calls it, since frames received where the device ran
    // before are no frames of where it runs now. Members without a queue keep nothing.
    virtual void ForgetQueuedFrames() {}
    // A new latency empties the member's queue (under the device mutex): the frames queued at
    // the old one would play out of order. Members without a latency queue keep nothing.
    virtual void ForgetLatencyQueue() {}

    // The receive side's newest time (any thread), read whole so a reading never mixes two
    // frames. withRate false: the source carries no rate, and a reader's rate fields stay as
    // the reader had them.
    void StoreReceivedTimecode(const TimecodeReading& reading, bool withRate = true);
    // In the member's Disable, after its receive side stopped: a time of this open is none of
    // the next one's (which may be on another machine). Also when the source says it has no
    // current time.
    void ForgetReceivedTimecode();

    std::mutex deviceMutex;
    bool opened = false;

private:
    // Where the last open ran ("here" or the other machine, with the adapter's address); empty
    // before the first open.
    std::string lastOpenedWhere;
    mutable std::mutex receivedTimecodeMutex;
    TimecodeReading receivedTimecode;
    bool hasReceivedTimecode = false;
    bool receivedTimecodeHasRate = false;
};
