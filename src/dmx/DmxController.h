// The process-wide DMX controller: it owns the streaming engine, the universe buffers, the Set
// DMX queue and the locks that guard them, the output nodes and the DMX settings of the project
// (the "DMX" section), and runs the DMX step of every frame.
#pragma once

#include "core/object/VXCollectionProperty.h"
#include "dmx/DmxNodeWrapper.h"
#include "dmx/DmxStreamController.h"
#include "dmx/DmxTimecodeContainer.h"

#include <memory>
#include <mutex>
#include <rapidjson/fwd.h>
#include <string>
#include <unordered_map>
#include <vector>

class JsonWriter;

namespace vxdmx
{
struct DmxShowControlState;
struct DmxControlProperties;

// The control channels of the show (defaults as a new project has them).
struct DmxControlChannels
{
    int universe = 1;
    bool cmdEnable = false;
    int cmd = 1;
    bool outputfadeEnable = false;
    int outputfade = 10;
    bool globalsEnable = false;
    int globals = 70;
};

// What a machine that follows a Primary says when its "Scan Art-Net nodes" is pressed.
inline constexpr const char* kScanOnPrimaryNotice =
    "Art-Net nodes are scanned for on the Primary: the nodes it finds reach this machine with the show.";
// Output nodes are objects of the show, whose ids only the Primary of a running cluster hands out.
inline constexpr const char* kAddNodeOnPrimaryNotice =
    "DMX nodes are added on the Primary: the nodes it adds reach this machine with the show.";

class DMXController
{
public:
    DMXController();
    ~DMXController();
    DMXController(const DMXController&) = delete;
    DMXController& operator=(const DMXController&) = delete;

    void Update();
    // true: a new project (buffers zeroed); false: shut-down (buffers freed, engine idle).
    void Reset(bool keepBuffers);
    void WriteSettings(JsonWriter& writer) const;
    void ReadSettings(const rapidjson::Value& section);

    dmxStreamController& Engine() { return *mEngine; }
    DmxUniverses& Universes() { return mUniverses; }
    DmxNetworkSettings& Network() { return mNetwork; }
    DmxControlChannels& Control() { return mControl; }
    // The control channels as properties of the global object (null without one).
    DmxControlProperties* ControlProperties() { return mControlProperties.get(); }
    std::mutex& SendLock() { return mSendLock; }
    // Set DMX: a write into the outgoing universes at the next fill.
    // While sending is off the queue keeps one write per channel, the last one.
    void QueueWrite(int32_t universe, int32_t channelIndex, int32_t value);
    std::size_t QueuedWriteCount();
    // The output nodes (property 136 of the global object). They change only under the send
    // lock, so a pass never meets a node that is being added or removed.
    const std::vector<DmxNodeWrapper*>& Nodes() const { return mNodes.Items(); }
    VXObjectCollectionProperty<DmxNodeWrapper>& NodeList() { return mNodes; }
    // Appends (recorded: with a change record for undo) or takes out a node; the object stays.
    void AppendNode(DmxNodeWrapper* node, bool recorded);
    void EraseNode(DmxNodeWrapper* node, bool recorded);
    // Empties the list and removes the node objects still listed.
    void ClearNodes();
    // Discovered Art-Net nodes that are not in the list yet become output nodes; their number.
    // The replies of one address make one node; a node with no port that outputs DMX from the
    // network is nothing to feed and is left out, and so are the machines of a running cluster.
    // A machine that follows a Primary adds none.
    int AddDiscoveredNodes(std::vector<PollReplyNode> found);
    // "Scan Art-Net nodes": the nodes a scan finds become objects of the show, which only the
    // Primary of a running cluster makes, so that no id is handed out on two machines. Elsewhere
    // the scan is refused (false) with a log line.
    bool StartNodeScan();
    // In a running cluster, this machine is not its Primary.
    static bool FollowsPrimary();
    // The ArtTimeCode source timeline's id (0: none).
    uint32_t TimelineId() const { return mTimelineId; }
    void SetTimelineId(uint32_t id) { mTimelineId = id; }
    // A project's "Timeline" names a timeline that its load has not made yet: once the
    // timelines exist the id becomes the source when it is one, else the source stays.
    void ResolveReadTimeline();
    // The show control of a lighting desk, once a frame on the main thread: the control
    // universe's master fade, volume, output fades and global cues (when its change counter
    // moved), then the DMX channels of every timeline group and timeline.
    void ApplyDmxControl();
    // Receive thread: one ArtTimeCode packet (OpCode 0x9700) from the sender's address.
    bool OnArtTimeCode(const uint8_t* packet, std::size_t size, const std::string& sender);
    DmxTimecodeInputs& TimecodeInputs() { return mTimecodeInputs; }

private:
    void RebuildNodeView();
    void ReadNodes(const rapidjson::Value& nodes);

    std::mutex mQueueLock, mTimecodeSenderLock, mSendLock;
    std::vector<DmxQueuedWrite> mQueue;
    // Where each channel's write sits in the queue (key: universe << 9 | channel index); the
    // engine empties the whole queue, so an empty queue means an empty index.
    std::unordered_map<uint32_t, std::size_t> mQueueIndex;
    DmxUniverses mUniverses;
    DmxNetworkSettings mNetwork;
    VXObjectCollectionProperty<DmxNodeWrapper> mNodes;
    bool mNodesOnGlobalObject = false;
    std::vector<DmxNodeRecord*> mNodeView;  // what the send thread walks
    DmxControlChannels mControl;
    std::unique_ptr<DmxControlProperties> mControlProperties;
    uint32_t mTimelineId = 0;
    uint32_t mReadTimelineId = 0;  // read, not yet resolved
    DmxTimecodeInputs mTimecodeInputs{mTimecodeSenderLock};
    std::shared_ptr<DmxShowControlState> mShowControl;  // what the desk last applied
    // The next ArtTimeCode as the main thread last made it from the source timeline, for the
    // send thread (which never looks at the timeline itself): one word, so that a pass never
    // sends the fields of one rate with the Type of another. Bits 32-39 the Type, 24-31 hours,
    // 16-23 minutes, 8-15 seconds, 0-7 frames; bit 40 set while there is a source.
    std::atomic<uint64_t> mTimecode{uint64_t(kArtTimeCodeSmpte) << 32};
    std::unique_ptr<dmxStreamController> mEngine;
};

// The one controller; null before start-up created it and after shut-down.
DMXController* GetDmxController();
void SetDmxController(DMXController* controller);
}  // namespace vxdmx
