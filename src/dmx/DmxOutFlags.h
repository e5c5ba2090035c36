// The DMX controller's settings as properties of the global object, on the engine's flags and
// lists and the controller's source, so that a tick, a choice or a port edit is one undo step
// and reaches peers like any other setting: the three switches of the "DMX out" window ("Send
// DMX", "ArtSync", "Send Art-Net Timecode") and its timecode source (ids 137, 138, 139, 207),
// and the root input nodes of the "DMX in" window, their enabling and their port lists (ids
// 132 to 135).
#pragma once

#include "core/object/VXProperty.h"
#include "dmx/VXForeignProperty.h"

#include <atomic>

namespace vxdmx
{
inline constexpr uint32_t kDmxSendDmxPropertyId = 137;
inline constexpr uint32_t kDmxArtSyncPropertyId = 138;
inline constexpr uint32_t kDmxSendArtNetTcPropertyId = 139;
inline constexpr uint32_t kDmxTimelinePropertyId = 207;
inline constexpr uint32_t kDmxReadDmxPropertyId = 132;
inline constexpr uint32_t kDmxArtNetInPortsPropertyId = 133;
inline constexpr uint32_t kDmxReadSacnPropertyId = 134;
inline constexpr uint32_t kDmxSacnInPortsPropertyId = 135;

// A Boolean property whose value is an atomic flag the engine's threads read.
class VXForeignFlagProperty : public VXCallbackProperty<bool>
{
public:
    VXForeignFlagProperty(VXObject* owner, uint32_t id, std::atomic<bool>* flag, PropertyCallback callback);

    const bool* ValuePtr() const override;
    bool* ValuePtr() override;
    bool Value() const { return mFlag->load(); }
    void Set(const bool& value, int flags = PropFlag_Edit) override;
    void SetSilently(const bool& value) override;
    void Store(const bool& value) override { *mFlag = value; }
    void Commit(int flags = PropFlag_Edit) override;
    void Accept() override { previous = committed = mFlag->load(); }
    void SerializeChange(JsonWriter& writer, void* change) override;
    bool DeserializeChange(const JsonValue& json, bool usePrevious) override;
    bool ReadAndCommit(const JsonValue& json, bool usePrevious) override;

private:
    std::atomic<bool>* mFlag;
    mutable bool mShadow = false;  // what ValuePtr shows: the flag as it was when asked
};

// The ArtTimeCode source: a timeline reference kept by the controller as the timeline's id
// (0: none); records name it as object references do (the null reference for none).
class DmxTimecodeSourceProperty : public VXCallbackPropertyBase
{
public:
    DmxTimecodeSourceProperty(VXObject* owner, PropertyCallback callback);
    // Chooses the timeline (0: none) as one recorded edit.
    void Choose(uint32_t timelineId);
    void SerializeChange(JsonWriter& writer, void* change) override;
    bool DeserializeChange(const JsonValue& json, bool usePrevious) override;
    bool ReadAndCommit(const JsonValue&, bool) override { return false; }

private:
    uint32_t mPrevious = 0;
};

// The settings of the process-wide controller, made with it (on the global object when there
// is one) and dropped before it goes.
struct DmxOutFlags
{
    VXForeignFlagProperty sendDmx, artSync, sendArtNetTc;
    DmxTimecodeSourceProperty timeline;
};
// The root input nodes' Enabled (ReadDMX, ReadSAcn) and ports. The port lists change under the
// send lock, which the send pass holds while it advertises the Art-Net ports.
struct DmxInSettings
{
    VXForeignFlagProperty readDmx, readSacn;
    VXForeignCollectionProperty<int32_t> artNetInPorts, sacnInPorts;
};
void AttachDmxSettingProperties();
void DetachDmxSettingProperties();
// Null while there is no controller.
DmxOutFlags* GetDmxOutFlags();
DmxInSettings* GetDmxInSettings();

// A tick of a window: the flag becomes `on` as one recorded edit from what it is now (the
// project reader, the reset and the state nodes write the flags directly).
void SetDmxFlag(VXForeignFlagProperty& flag, bool on);
// The same through the property when the settings are properties, else a plain write.
void SetDmxFlag(VXForeignFlagProperty* property, std::atomic<bool>& flag, bool on);
}  // namespace vxdmx
