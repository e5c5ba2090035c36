// The one global object of the device framework. It is the Devices window (VDevicesWindow
// draws and edits it, and owns its comment boxes) and keeps what belongs to all devices: the
// discovered device sources, the deferred device removals, the audio devices waiting to be
// released and the work devices let go of before it ended; the project's "Devices" section,
// the device steps of each frame and the look-ups other parts of the program use. Created
// once at start-up; main thread.
#pragma once

#include "devices/DeviceSourceList.h"
#include "devices/LingeringDeviceWork.h"
#include "devices/window/VDevicesWindow.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <rapidjson/document.h>
#include <string>
#include <vector>

class JsonWriter;
class VComment;
class VDeviceNode;
class VXObject;
using JsonValue = rapidjson::Value;

// What the controller asks of the shell and of the subsystems that are not built yet.
struct DeviceControllerHooks
{
    // The QA option "No Vornet Entry": the section leaves the machine entries out.
    std::function<bool()> noVornetEntry;
    // The shell's busy message while deferred removals run, and whether a project command
    // (new, open, exit) is pending.
    std::function<void(const std::string& text)> pushBusyMessage;
    std::function<void()> popBusyMessage;
    std::function<bool()> projectCommandPending;
    // The cluster's machine entries in "VornetNodes": written and read by their owner. While
    // that is not built, the array read is written back as it came.
    std::function<void(JsonWriter& writer)> writeMachineEntries;
    // `ownAddresses` are this computer's network adapters' addresses (the adapter sources).
    std::function<void(const JsonValue& entries, const std::vector<std::string>& ownAddresses)> readMachineEntries;
    // The cluster makes this machine's entry with the first adapter's address and MAC.
    std::function<void(const std::string& address, const std::string& mac, const std::string& computerName)>
        createLocalMachineEntry;
    // The application's measured frame rate and the project's frame rate, for the local
    // machine's rate colour.
    std::function<float()> measuredFrameRate;
    std::function<double()> projectFrameRate;
    // The audio layer forgets a device so that the next scan and open meet it afresh.
    std::function<void(const std::string& name)> forgetAudioDevice;
    // A frame-sync control frame of the given type from this machine (a camera that stops
    // streaming tells the group it is busy, then ready again).
    std::function<void(uint8_t type)> sendSyncControlFrame;
    // While it answers yes the device frames leave every device as it is: a show being read
    // has not yet given this machine its cluster switch and its machines, which decide on
    // which machine each device opens. A device that opened now could open here although the
    // show runs it on another machine (and send to that machine's hardware).
    std::function<bool()> holdDeviceFrames;
};
DeviceControllerHooks& GetDeviceControllerHooks();

class DeviceController : public VDevicesWindow
{
public:
    explicit DeviceController(uint32_t omitMask = 0);
    ~DeviceController() override;
    DeviceController(const DeviceController&) = delete;
    DeviceController& operator=(const DeviceController&) = delete;

    // ---- the project's "Devices" section ----
    // Writes the section's value (the project manager writes the key).
    void WriteDevicesSection(JsonWriter& writer);
    void ReadDevicesSection(const JsonValue& value);
    // Removes every device and comment; the machine entries but the local one go with the
    // cluster's own reset.
    void Clear();

    // ---- the devices of the scene ----
    // Devices whose cameras must stop first are removed over several frames (the Devices
    // window hands them here).
    void QueueDeferredRemoval(VDeviceNode* device) override;
    // A project request's stop of a camera before its reset: the same wait, but no removal of
    // its own. Should the request end without replacing the project (refused), the camera
    // stays in the project that remains open.
    void QueueStopForProjectRequest(VDeviceNode* device);
    bool AwaitsDeferredRemoval(const VDeviceNode* device) const override;
    bool CollectDevicesByType(std::vector<VDeviceNode*>& out, const std::vector<int32_t>& types) const;

    // ---- machines and the cluster ----
    std::string GetLocalMachineName() const;
    // Has the local machine entry made with the first adapter's address and MAC (127.0.0.1
    // without adapters) unless an entry with that address exists.
    void CreateLocalMachineEntry();
    // DRT: {"Data":{"Type": family}} refreshes that family here.
    bool HandleDeviceRefreshRequest(const std::string& text);
    // DDD on a machine that is not the Primary: id "|" text "|" goes to the device's
    // HandleMessage. The Primary ignores it; false when nothing took the text.
    bool HandleRelayedDeviceData(const std::string& payload);
    // Whether another running MIDI device of the same direction (receiver or sender) works on
    // the port on this computer, compared up to the last space of both names.
    bool IsMidiPortUsedElsewhere(const VDeviceNode* device, const std::string& portName) const;
    // Whether the address is one of this computer's network adapters' (localhost included).
    bool IsOwnAddress(const std::string& address) const;
    void QueueAudioDeviceRelease(int32_t typeId, const std::string& name);

    // ---- the device steps of each frame ----
    // Device frames: the relay flag and the enable step of every device, in collection order.
    void DeviceFrame();
    // Device frames: Update of the receivers (before the node graphs), of the senders (after).
    void UpdateReceivers();
    void UpdateSenders();
    // Every frame: OnFrameStart of every device.
    void FrameStart();
    // Every frame, late in it: FinishFrame of every device, so that a sender's picture handed
    // over in this frame goes out in this frame.
    void FinishSends();
    // Every frame, early: the audio releases' count-down.
    void UpdateStatus();
    // The local machine entry's rate colour from the measured and the project frame rate.
    void UpdateLocalRateColour();
    // Every frame after the late device updates: deferred removals, then FrameTick.
    void ProcessPendingRemovals();
    // Shut-down: Disable of every device; then every device removed.
    void DisableAll();
    void RemoveAllDevices();

    DeviceSourceList sources;

    struct PendingRemoval
    {
        VDeviceNode* device = nullptr;
        int stage = 0;  // 0 queued, 1 releasing, 2 released, waiting for a project request to end
        bool forProjectRequest = false;  // stopped for a project request, not to be removed
    };
    const std::vector<PendingRemoval>& PendingRemovals() const { return mPending; }
    // Whether a device of the list is still being stopped (not yet released).
    bool ReleasesUnderWay() const;
    struct AudioRelease
    {
        int32_t typeId = 0;
        std::string name;
    };
    const std::vector<AudioRelease>& AudioReleases() const { return mAudioReleases; }
    int ReleaseCountdown() const { return mReleaseCountdown; }
    // Work a device let go of before it ended: let go of in the status step once it has ended;
    // the controller's own end waits for what is left.
    void KeepUntilFinished(std::unique_ptr<LingeringDeviceWork> work);
    size_t LingeringWorkCount() const { return mLingering.size(); }
    // Quitting: waits for the work devices let go of, while the log still takes what it says.
    void FinishLingeringWork() { mLingering.clear(); }
    // The Deltacast device chosen as genlock source ("DeltaGenlocker"); 0 for none.
    uint32_t genlockDeviceId = 0;
    // The end of a staged project read: a genlock device that waited for its id names it now.
    void TakeGenlockDeviceId();

private:
    // Devices waiting for removal that the collection no longer holds (an undone creation).
    std::vector<VDeviceNode*> PendingOutsideTheScene() const;
    // The genlock device read under the pending id, until the load's last stage gives it one.
    VDeviceNode* mGenlockAwaitingId = nullptr;
    bool mBusyFlag = true;
    std::vector<PendingRemoval> mPending;
    std::vector<AudioRelease> mAudioReleases;
    int mReleaseCountdown = -1;
    std::vector<std::unique_ptr<LingeringDeviceWork>> mLingering;
    // "VornetNodes" as read, while the cluster does not own it.
    rapidjson::Document mMachineEntries;
    bool mHasMachineEntries = false;
    // Stored devices of types this build has no class for: kept as read with their place
    // among the devices, and written back, so that opening and saving loses none of them.
    struct KeptDevice
    {
        size_t index = 0;
        rapidjson::Document json;
    };
    std::vector<std::unique_ptr<KeptDevice>> mKeptDevices;
};

// The process-wide controller; null before start-up creates it.
DeviceController* GetDeviceController();
void SetDeviceController(DeviceController* controller);
