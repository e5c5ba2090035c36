// The timecode a timeline group takes in, and the two kinds of receivers that hand it over:
// timecode receiver devices (LTC audio, MIDI timecode) that answer with their current value,
// and the Art-Net timecode inputs of the DMX controller, whose last packet the group judges
// by its age. The receivers implement these interfaces on their own objects; the group holds
// them through object references, so a removed receiver leaves the group without a source.
#pragma once

#include "core/object/VXProperty.h"
#include "core/util/Timecode.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// One timecode value as a receiver reports it: the fields hold the magnitude, `negative` says
// the timecode plus the receiver's offset is below zero.
struct TimecodeReading
{
    int32_t hours = 0;
    int32_t minutes = 0;
    int32_t seconds = 0;
    int32_t frames = 0;
    int32_t rateNumerator = 0;
    int32_t rateDenominator = 1;
    bool negative = false;
};

// A timecode receiver device (audio LTC receiver, MIDI timecode receiver, a tracker receiver
// whose tracking system sends the time with its frames).
class TimecodeDeviceSource
{
public:
    virtual ~TimecodeDeviceSource() = default;
    // True when the device holds a timecode this frame; `out` is then filled.
    virtual bool GetTimecode(TimecodeReading& out) = 0;
    virtual std::string TimecodeSourceName() const = 0;
    // False for a device whose kind never receives a time (a tracking system without
    // timecode): it is offered to no timeline group.
    virtual bool OffersTimecode() const { return true; }
    // The device type: kAudioTimecodeReceiverType (LTC) or kMidiTimecodeReceiverType (MTC).
    virtual int32_t TimecodeDeviceType() const { return 0; }
    // The receiver's timecode offset, edited in the timecode monitor; null when it has none.
    virtual VXProperty<timecodeHMSF>* TimecodeOffsetProperty() { return nullptr; }
    // The offset's sign, edited beside it; null when the offset has none.
    virtual VXProperty<bool>* TimecodeOffsetNegativeProperty() { return nullptr; }
    // The receiver's name, edited in the timecode monitor; null: shown only.
    virtual VXCallbackProperty<std::string>* TimecodeNameProperty() { return nullptr; }
};

inline constexpr int32_t kAudioTimecodeReceiverType = 10005;
inline constexpr int32_t kMidiTimecodeReceiverType = 10020;

// Art-Net timecode types of the packet and the rates they stand for.
enum ArtNetTimecodeType : int32_t
{
    ArtNetTimecode_Film = 0,     // 24 fps
    ArtNetTimecode_Ebu = 1,      // 25 fps
    ArtNetTimecode_DropFrame = 2,  // 29.97 fps
    ArtNetTimecode_Smpte = 3,    // 30 fps
};

// An Art-Net timecode input: the fields of its last packet and when it came.
class ArtNetTimecodeSource
{
public:
    virtual ~ArtNetTimecodeSource() = default;
    // At least one packet arrived since the input was made.
    virtual bool HasReceived() const = 0;
    // The application frame number at which the last packet arrived.
    virtual int64_t LastPacketFrame() const = 0;
    // How many frames old the last packet may be and still count.
    virtual int64_t OldInformationThreshold() const = 0;
    // The last packet's time plus the input's offset: the magnitude, the rate of its type and
    // whether the sum is below zero.
    virtual TimecodeReading LastTimecode() const = 0;
    virtual int32_t TimecodeType() const = 0;  // ArtNetTimecodeType
    virtual std::string TimecodeSourceName() const = 0;
    // The input's timecode offset, edited in the timecode monitor; null when it has none.
    virtual VXProperty<timecodeHMSF>* TimecodeOffsetProperty() { return nullptr; }
    // The offset's sign, edited beside it; null when the offset has none.
    virtual VXProperty<bool>* TimecodeOffsetNegativeProperty() { return nullptr; }
    // The lock under which the offset is read where packets arrive, held while it is edited;
    // null when it is read on the main thread only.
    virtual std::mutex* TimecodeOffsetLock() { return nullptr; }
    // The input's name, edited in the timecode monitor; null: shown only.
    virtual VXSizedStringProperty<32>* TimecodeNameProperty() { return nullptr; }
};

// The rate of an Art-Net timecode type: 1 -> 25/1, 2 -> 2997/100, 3 -> 30/1, anything else
// 24/1.
void ArtNetTimecodeRate(int32_t type, int32_t& numerator, int32_t& denominator);

// References hold the receivers through their objects, which is what change records store.
template <>
struct ObjectCaster<TimecodeDeviceSource>
{
    static TimecodeDeviceSource* Cast(VXObject* o) { return dynamic_cast<TimecodeDeviceSource*>(o); }
    static VXObject* ToObject(TimecodeDeviceSource* t) { return dynamic_cast<VXObject*>(t); }
};
template <>
struct ObjectCaster<ArtNetTimecodeSource>
{
    static ArtNetTimecodeSource* Cast(VXObject* o) { return dynamic_cast<ArtNetTimecodeSource*>(o); }
    static VXObject* ToObject(ArtNetTimecodeSource* t) { return dynamic_cast<VXObject*>(t); }
};

// Where the group panel finds the receivers it offers as sources. The DMX controller and the
// device list fill these in; unset: none.
struct TimecodeSourceDirectory
{
    std::function<std::vector<ArtNetTimecodeSource*>()> artNetInputs;
    // Audio timecode receivers (device type 10005), MIDI receivers (10020) and the tracker
    // receivers that carry timecode.
    std::function<std::vector<TimecodeDeviceSource*>()> receiverDevices;
};
TimecodeSourceDirectory& GetTimecodeSourceDirectory();
