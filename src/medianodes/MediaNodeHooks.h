// What the media-player nodes reach of the parts above them: the shell's preferences and the
// device framework's audio output devices. Each hook left empty gives the stated default.
#pragma once

#include "assets/playback/VideoPlayer.h"
#include "platform_audio/AudioBuffer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

class SteadyClock;
class VLayerNode;
class VNodeInput;
class VXObject;

// The device a Device pin names: its own reference while unconnected, else the object the
// wired output carries; null for none (and for a pin of another type).
VXObject* DeviceInputObject(const VNodeInput* pin);

// The kind of audio node the player connects its sound chain to.
using MediaAudioNodeRef = decltype(std::declval<VideoPlayer&>().AudioOutput);

// An audio output device's two nodes: the output and the monitor in front of it.
struct MediaAudioNodes
{
    MediaAudioNodeRef output;
    MediaAudioNodeRef monitor;
};

// The live sound of an NDI receiver: its audio ring in planar form and the frame of the ring
// being written next.
struct MediaLiveSound
{
    std::shared_ptr<const vxaudio::Buffer> buffer;
    int64_t framePosition = 0;
};

struct MediaNodeHooks
{
    // The preference "DecompressorLoad": how long the first scroll after an open may take, in
    // milliseconds. Default: 2000.
    std::function<int()> scrollTimeoutMs;
    // The project's "Preview downsampling" level (0 none, 1 "1:2" ... 4 "1:16") while "Apply
    // to Notch blocks" is on, else 0: Notch blocks this machine does not show render smaller.
    // Default: 0.
    std::function<int()> notchDownsamplingLevel;
    // The object on a Device pin as an audio output device that the node may use: an audio
    // sender that runs, not for another machine and not in LTC mode. Default: none.
    std::function<VXObject*(VXObject* device)> audioOutputDevice;
    // That device's output and monitor nodes (either may be missing while it starts) and its
    // volume. Defaults: no nodes, volume 1.
    std::function<MediaAudioNodes(VXObject* device)> audioNodes;
    std::function<float(VXObject* device)> audioVolume;
    // The live sound of a receiving device that plays with its audio on (an NDI receiver);
    // false otherwise. Default: none.
    std::function<bool(VXObject* device, MediaLiveSound& out)> liveSound;
    // An audio input device's live sound as a source node for the output contexts; null for
    // anything else and for a closed input. Default: none.
    std::function<std::shared_ptr<vxaudio::Node>(VXObject* device)> liveInputNode;

    // Free run across the cluster, bound by the frame lock. freeRunLeads: whether this
    // machine's free-running nodes hand their play time to the others (default: no).
    // attach/detachFreeRun: the node joins or leaves the list whose times go out with every
    // frame. freeRunTime: on a machine that follows another in a session, the play time sent
    // for the object id; false when none came (the node then keeps its own clock).
    std::function<bool()> freeRunLeads;
    std::function<void(VLayerNode& node)> attachFreeRun;
    std::function<void(VLayerNode& node)> detachFreeRun;
    std::function<bool(uint32_t objectId, float& seconds)> freeRunTime;
    // A cluster control frame of the type (6: a block load begins, 7: it ended), so that the
    // other machines bear with the frame that blocks. Default: none sent.
    std::function<void(uint8_t type)> sendSyncControlFrame;
};

MediaNodeHooks& GetMediaNodeHooks();

// The clock of the media-player nodes' own timers (free-running block time, the late video-memory
// recount): the real steady clock unless a test steps one of its own. Null restores the real one.
const SteadyClock& MediaNodeClock();
void SetMediaNodeClock(const SteadyClock* clock);

int MediaScrollTimeoutMs();
int MediaNotchDownsamplingLevel();
bool MediaRemoteSupportMode();
VXObject* MediaAudioOutputOf(VXObject* device);
MediaAudioNodes MediaAudioNodesOf(VXObject* device);
float MediaAudioOutputVolume(VXObject* device);
std::shared_ptr<vxaudio::Node> MediaLiveInputNodeOf(VXObject* device);
bool MediaLiveSoundOf(VXObject* device, MediaLiveSound& out);
bool MediaFreeRunLeads();
void MediaAttachFreeRun(VLayerNode& node);
void MediaDetachFreeRun(VLayerNode& node);
bool MediaFreeRunTime(uint32_t objectId, float& seconds);
void MediaSendSyncControlFrame(uint8_t type);
// The two control frames around a blocking load, as the cluster's sync receivers read them: the
// machine is busy while it loads and its content is ready once the load is over.
inline constexpr uint8_t kMediaSyncFrameReady = 6;
inline constexpr uint8_t kMediaSyncFrameBusy = 7;
