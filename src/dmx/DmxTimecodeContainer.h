// The Art-Net timecode inputs of the DMX controller. An input names one sender of ArtTimeCode
// packets by its address, adds a fixed offset to every time it receives from it and remembers
// the application frame of its last packet; timeline groups chase it. A sender that no input
// names is kept for a few seconds as a recent sender, from which the DMX in window makes an
// input with one click.
//
// The receive thread writes the received fields and the recent senders under the inputs' lock
// (the controller's timecode-sender lock); the main thread reads them under it and alone
// changes the inputs' properties and the list of inputs.
#pragma once

#include "core/object/VXCollectionProperty.h"
#include "core/object/VXObject.h"
#include "core/object/VXProperty.h"
#include "core/util/Timecode.h"
#include "timeline/TimecodeSource.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <rapidjson/fwd.h>
#include <string>
#include <vector>

class JsonWriter;

namespace vxdmx
{
inline constexpr uint32_t kTimecodeInputNameId = 71;
inline constexpr uint32_t kTimecodeInputOffsetId = 269;
inline constexpr uint32_t kTimecodeInputOldThresholdId = 126;
// The list of inputs on the global object.
inline constexpr uint32_t kTimecodesPropertyId = 298;
inline constexpr int32_t kDefaultOldThreshold = 10;
// A recent sender goes once its last packet is more than this many whole seconds old.
inline constexpr int64_t kRecentSenderSeconds = 3;
// At most this many recent senders are listed at once. Anyone on the lighting network can send
// ArtTimeCode from any number of addresses; an unbounded list would grow with each one, every
// packet would search it under the lock the panel draws under, and the panel would draw a row
// for each. A sender past the limit is listed once a place frees up (others age out).
inline constexpr std::size_t kMaxRecentTimecodeSenders = 32;

// The label of an ArtTimeCode type: "Film (24FPS)" ... "SMPTE (30FPS)", else "UNKNOWN".
const char* TimecodeTypeLabel(int32_t type);
// The whole frame rate the offset is counted at: 25 for type 1, 30 for 2 and 3, else 24.
int TimecodeTypeWholeRate(int32_t type);

// What the last packet of an input left: its time plus the offset (magnitude and sign), its
// type and the application frame it was applied in.
struct DmxReceivedTimecode
{
    timecodeHMSF time;
    bool negative = false;
    int32_t type = 0;
    uint32_t receiptFrame = 0;
    bool received = false;  // a packet arrived since the input was made
};

// An input's offset: hours, minutes, seconds and frames, and its sign. The sign is edited as
// a check box of its own (a property that is not listed on the object), but a change of either
// is a record of this property alone: {"Prev": [h, m, s, f, negative], "Current": [...]}. A
// record without the fifth element leaves the sign as it is.
class DmxTimecodeOffsetProperty : public VXProperty<timecodeHMSF>
{
public:
    DmxTimecodeOffsetProperty(VXObject* owner, uint32_t id, VXProperty<bool>& negative, PropertyCallback callback);
    void SerializeChange(JsonWriter& writer, void* change) override;
    bool DeserializeChange(const JsonValue& json, bool usePrevious) override;
    bool ReadAndCommit(const JsonValue& json, bool usePrevious) override;

private:
    bool ReadOffsetSide(const JsonValue& json, bool usePrevious);
    VXProperty<bool>& mNegative;
};

class DMXTimecodeContainer : public VXObject, public ArtNetTimecodeSource
{
public:
    explicit DMXTimecodeContainer(uint32_t id);

    // "Address", "Name", "Offset" (h, m, s, f, negative), "OldThreshold".
    void WriteJson(JsonWriter& writer) override;
    // Each member present is taken without a change record; a wrong-typed one is logged and
    // leaves the current value.
    void ReadJson(const JsonValue& json);
    const char* GetName() override { return Name.Text(); }

    // ---- ArtNetTimecodeSource (main thread; each takes the inputs' lock) ----
    bool HasReceived() const override;
    int64_t LastPacketFrame() const override;
    int64_t OldInformationThreshold() const override { return OldThreshold.current; }
    // The received time: the packet's time plus the offset, with its sign.
    TimecodeReading LastTimecode() const override;
    int32_t TimecodeType() const override;
    std::string TimecodeSourceName() const override { return Name.Text(); }
    VXProperty<timecodeHMSF>* TimecodeOffsetProperty() override { return &Offset; }
    VXProperty<bool>* TimecodeOffsetNegativeProperty() override { return &OffsetNegative; }
    // The Art-Net receive thread adds the offset under the timecode-sender lock.
    std::mutex* TimecodeOffsetLock() override;
    VXSizedStringProperty<32>* TimecodeNameProperty() override { return &Name; }

    // A copy of the received fields, taken under the inputs' lock.
    DmxReceivedTimecode Received() const;
    // A packet arrived and is at most OldThreshold frames old at `frame` (unsigned distance).
    static bool IsCurrent(const DmxReceivedTimecode& received, uint32_t frame, int32_t oldThreshold);
    // Takes one packet's fields: the time plus the offset at the type's whole rate. The caller
    // holds the inputs' lock.
    void ApplyPacket(int32_t hours, int32_t minutes, int32_t seconds, int32_t frames, int32_t type, uint32_t frame);

    VXSizedStringProperty<32> Name;       // 71
    VXProperty<bool> OffsetNegative;      // the offset's sign; its changes are Offset's records
    DmxTimecodeOffsetProperty Offset;     // 269
    VXProperty<int32_t> OldThreshold;     // 126, application frames
    std::string Address;                  // the sender, dotted decimal
    DmxReceivedTimecode received;         // guarded by the inputs' lock
};

// A sender of ArtTimeCode that no input names.
struct DmxRecentTimecodeSender
{
    int64_t receiptNs = 0;  // steady clock
    std::string address;
    int32_t hours = 0, minutes = 0, seconds = 0, frames = 0, type = 0;
};

// The input with a fresh id (the pending one while a load or paste runs), not yet listed in
// the controller's inputs.
DMXTimecodeContainer* CreateDMXTimecodeContainer(uint32_t requestedId);
// By the readers' id rules, then its members unless member reading is suppressed; null when
// the JSON holds no reference of its own.
DMXTimecodeContainer* CreateDMXTimecodeContainerFromJson(const JsonValue& json);

// The inputs and the recent senders of the DMX controller.
class DmxTimecodeInputs
{
public:
    explicit DmxTimecodeInputs(std::mutex& lock);
    ~DmxTimecodeInputs();
    DmxTimecodeInputs(const DmxTimecodeInputs&) = delete;
    DmxTimecodeInputs& operator=(const DmxTimecodeInputs&) = delete;

    std::mutex& Lock() { return mLock; }
    // Receive thread: one ArtTimeCode packet from `sender`. The first input with exactly that
    // Address takes it, stamped with the application frame it arrived in; otherwise the
    // sender's recent record is refreshed or made.
    void OnArtTimeCode(const uint8_t* packet, std::size_t size, const std::string& sender, int64_t nowNs);
    // Main thread, once a frame: the recent senders whose last packet is more than three whole
    // seconds old go.
    void PruneRecentSenders(int64_t nowNs);

    // The "Timecodes" member of the DMX settings.
    void Read(const JsonValue& array);
    void Write(JsonWriter& writer) const;
    // Every input removed (a new project, the shut-down) and the recent senders forgotten.
    void Clear();

    // The panel's edits, each one undo step: the input is announced as removed (groups drop
    // it), taken out of the list and removed; a recent sender becomes an input named
    // "<address> (Art-Net TC)".
    void RemoveInput(DMXTimecodeContainer* input);
    DMXTimecodeContainer* CreateReference(std::size_t senderIndex);

    std::vector<ArtNetTimecodeSource*> Sources() const;

    VXObjectCollectionProperty<DMXTimecodeContainer> Timecodes;  // 298, on the global object
    std::vector<DmxRecentTimecodeSender> recent;                 // guarded by Lock()

private:
    std::mutex& mLock;
    bool mOnGlobalObject = false;
};

// The inputs of the process-wide controller; null without one.
DmxTimecodeInputs* GetDmxTimecodeInputs();
}  // namespace vxdmx
