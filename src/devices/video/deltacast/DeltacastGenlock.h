// Genlock: one Deltacast receiver can pace the program's frame loop to its incoming frames.
// Once a frame, before the frame's work, the loop waits until the receiver's frame counter has
// moved since the previous wait, or for at most 100 ms when the card stops delivering. Every
// received frame therefore releases at most one program frame.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class SteadyClock;
class DeviceController;
class VDeviceNode;

namespace deltacast
{
class DeltacastController;

// What a device offers to be the genlock source: the controller whose received frames pace
// the loop (null while it has none).
class GenlockSource
{
public:
    virtual ~GenlockSource() = default;
    virtual const DeltacastController* GenlockController() const = 0;
};

enum class GenlockResult
{
    NotWaited,  // no source, or it is not running
    NewFrame,   // released by a frame the source received
    TimedOut,   // no frame within the bound
};

inline constexpr int kGenlockWaitMs = 100;

// Waits until counter() differs from lastFrame, or until more than maxMs whole milliseconds
// passed on the clock; lastFrame becomes the counter read last. The wait spins on the clock
// (yielding) so that the frame goes as soon as the counter moves.
GenlockResult WaitForCounter(const std::function<uint32_t()>& counter, uint32_t& lastFrame, const SteadyClock& clock,
                             int maxMs = kGenlockWaitMs);

// The per-frame step: the device controller's genlock device, when it is running and a
// genlock source with a running stream, paces the frame. Logs under "Genlock" when a source is
// first followed, when its frames stop and when they come back.
class GenlockWait
{
public:
    explicit GenlockWait(const SteadyClock* clock = nullptr);
    GenlockResult Step(const DeviceController* devices);
    // The device as a source, or null when it cannot pace the frame now.
    static const DeltacastController* RunningSourceOf(VDeviceNode* device);

    uint32_t lastFrame = 0;
    uint64_t released = 0, timedOut = 0;

private:
    const SteadyClock* mClock;
    uint32_t mFollowing = 0;  // the device id last followed
    bool mLost = false;
};

// The program's one wait (the frame step's).
GenlockWait& ProgramGenlockWait();
}  // namespace deltacast
