// The "Play Video" layer node: plays one video file, image sequence or still image, named by a
// graphics asset on its Asset input or by a path, through a player of its own, and offers the
// picture on its Texture output. The node owns the play-time policy (begin, end and loop points,
// speed, play modes, hold, pre-buffering window, volume); the player maps one requested time to
// one frame. Main thread only: RefreshStatus loads content and works out the wanted time every
// frame, Update renders when the layer pulls the node, OnFrameEnd parks and cues a node that
// nothing pulled.
#pragma once

#include "core/object/VXProperty.h"
#include "core/util/GlFbo.h"
#include "core/util/NodeTexture.h"
#include "core/util/Timecode.h"
#include "graph/nodes/VLayerNode.h"
#include "medianodes/VideoPlayTime.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class VAsset;
class VAssetInput;
class VBooleanInput;
class VDeviceInput;
class VIntegerInput;
class VIntegerOutput;
class VStringInput;
class VTextureOutput;
class VXFloatInput;
class VXTimeCodeOutput;
class VideoPlayer;
struct VideoPlaybackStats;

inline constexpr int kPlayVideoNodeType = 60;
inline constexpr int kRenderOverlayPropertyId = 186;
// The audio output device type a Play video node accepts.
inline constexpr int kAudioSenderDeviceType = 10004;

// The node's status word (the Status output, enumeration 14).
enum VideoNodeStatus : int32_t
{
    VideoStatus_NotFound = 0,
    VideoStatus_NotLoaded = 1,
    VideoStatus_Loading = 2,
    VideoStatus_NotCompatible = 3,
    VideoStatus_FailedToLoad = 4,
    VideoStatus_Loaded = 5,
    VideoStatus_Scrolling = 6,
    VideoStatus_Ready = 7,
    VideoStatus_NoFrames = 8,
};

// What the node opens, by the asset's mode or the path's extension.
enum VideoContentKind : int32_t
{
    VideoContent_None = -1,
    VideoContent_Video = 0,
    VideoContent_ImageSequence = 3,
    VideoContent_StillImage = 4,
};

// The kind of content a path names without an asset: the extension, with its dot and as
// written (case-sensitive), found in ".mp4.mov" is a video, in the still-image list a still
// image; a path without an extension is a video; anything else names nothing.
VideoContentKind ContentKindOfPath(const std::filesystem::path& path);

class VVideoPlayerNode : public VLayerNode
{
public:
    VVideoPlayerNode(uint32_t id, const glm::vec2& position);
    ~VVideoPlayerNode() override;

    // 998 resolves the inputs by name, 999 the outputs; missing pins of the current layout mark
    // the node as an older build.
    void OnPropertyChanged(int id) override;
    void Update(VLayerNode* loopSource) override;
    void RefreshStatus() override;
    void UpdateVramUsage() override;
    // Drops open content that is being reloaded (force: whatever the asset's reload notice).
    void PurgeContent(bool force) override;
    void DrawNodeUi() override;
    // "Stats": the overlay switch and the plots of the statistics below.
    void DrawSettings() override;
    bool IsPlaybackActive() override;
    // In a free-run mode while its time goes to the cluster: the media time on show.
    bool GetPlaybackInfo(LayerNodePlaybackInfo& out) override;
    // The after-tick step: the in-range flag, the Buffer and Missed outputs, and parking and
    // cueing of a node that did not run this frame.
    void OnFrameEnd() override;
    bool OnObjectRemoved(RemovalPayload payload) override;
    void WriteData(JsonWriter& writer) override;
    void ReadData(const JsonValue& value) override;
    // The colour texture of the player's output framebuffer; empty when there is none.
    NodeTextureRef GetPreviewTexture();
    // The row of the performance table: status, missed and buffered frames, the playhead's
    // timecode, size (width -1 without open content), frame number and content name. The miss
    // highlight lights up when the missed count grew and fades over about a second.
    void GetPlaybackStats(VideoPlaybackStats& out);
    // "Reset counters": the missed count and its highlight start again from 0.
    void ResetPlaybackCounters();

    // The asset on the Asset input (its first connection, else the pin's own), or null.
    VAsset* SourceAsset() const;
    VideoPlayer& Player() { return *player; }
    int32_t StoredStatus() const { return storedStatus; }

    VXProperty<bool> RenderOverlay;  // 186

    // ---- pins (resolved by OnPropertyChanged) ----
    VAssetInput* assetPin = nullptr;
    VStringInput* pathPin = nullptr;
    VBooleanInput* loopPin = nullptr;
    VXFloatInput* volumePin = nullptr;
    VXFloatInput* beginAtPin = nullptr;
    VXFloatInput* endAtPin = nullptr;
    VXFloatInput* loopInPin = nullptr;
    VXFloatInput* loopOutPin = nullptr;
    VBooleanInput* holdLastFramePin = nullptr;
    VBooleanInput* freeRunPin = nullptr;  // older layouts only
    VIntegerInput* playModePin = nullptr;
    VXFloatInput* timecodePin = nullptr;
    VXFloatInput* speedPin = nullptr;
    VBooleanInput* frameBlendingPin = nullptr;
    VDeviceInput* audioOutputPin = nullptr;
    VTextureOutput* texturePin = nullptr;
    VXTimeCodeOutput* durationPin = nullptr;
    VXTimeCodeOutput* timePin = nullptr;
    VIntegerOutput* frameNrPin = nullptr;
    VIntegerOutput* loopNrPin = nullptr;  // older layouts only
    VIntegerOutput* statusPin = nullptr;
    VIntegerOutput* bufferPin = nullptr;
    VIntegerOutput* missedPin = nullptr;

    // ---- play-time state ----
    bool shouldPlay = false;
    bool ended = false;
    double layerTime = 0.0;
    double wantedTime = 0.0;
    float appliedSpeed = 1.0f;
    float timelineSpeed = 1.0f;
    float speed = 1.0f;
    double anchorMediaTime = 0.0;
    double anchorLayerTime = 0.0;
    float lastTimecode = 0.0f;
    int32_t timecodeHold = 5;
    // Time of the last seek; the node seeks at most once per 500 ms. Unset: no seek yet.
    std::chrono::steady_clock::time_point seekStopwatch{};
    bool seekStopwatchStarted = false;
    std::string contentName;
    float lastBeginAt = -1.0f, lastEndAt = -1.0f, lastLoopIn = -1.0f, lastLoopOut = -1.0f;
    bool lastLoop = true;
    VideoRange range;
    bool rangesDirty = true;
    int32_t storedStatus = 0;
    std::filesystem::path lastPath;
    VXObject* audioDevice = nullptr;
    float openSpeed = 1.0f;
    int8_t inRange = 0;
    int32_t sequenceRate[2] = {30, 1};
    int32_t playMode = 0;
    timecodeHMSF wantedTimecode;
    std::chrono::steady_clock::time_point freeRunStart{};
    int64_t missedTotal = 0;
    // The asset whose content is open, for the purge index; null for a path.
    VAsset* openAsset = nullptr;
    // Whether this frame's load got as far as asking the player to open.
    bool loadReachedPlayer = false;
    // ---- playback statistics, one sample of each history per played frame ----
    int32_t historySize = 120;
    std::vector<float> missedHistory;        // frames skipped by each RenderFrame
    std::vector<float> newFrameTimeHistory;  // the player's FrameDiffMs after each frame
    std::vector<float> alphaHistory;         // the player's BlendFactor while blending
    bool frameBlendingFlag = false;          // the Frame blending input as Update last read it
    int32_t framesSinceNew = 0;
    int64_t lastFrameTime = 0;    // the player's FrameTimeUs when a new frame was last seen
    int64_t lastMissTimeNs = 0;   // monotonic clock
    bool missFlash = false;       // a miss less than a second ago
    float missLevel = 0.0f;       // 1 right after a miss, down to 0 over one second
    // After each RenderFrame while playing, with the frames it skipped, at monotonic time now.
    void RecordPlayedFrame(int32_t skipped, int64_t nowNs);
    // The end of every RefreshStatus: the miss level follows the time since the last miss.
    void UpdateMissIndicator(int64_t nowNs);
    // After an open: the overlay's header from the asset's probe (asset content only).
    void UpdateOverlayHeader();
    static int64_t MonotonicNowNs();
    // The passes through the loop since playback started where it did: the loops folded into
    // the start time, then one more each time the play range wraps. The performance table's
    // "Loop" shows it.
    int32_t loopsPlayed = 0;
    // Whether the node is on the list of free-running nodes whose time goes to the cluster,
    // and whether this frame's time is the one the leading machine sent.
    bool freeRunAttached = false;
    bool freeRunFollowed = false;

private:
    // ---- status rules ----
    void SetStatus(int32_t status);
    void AnnounceStatus(int32_t status);
    void SetBusy(bool busy);

    // ---- RefreshStatus parts ----
    void UpdateRanges();
    void UpdatePlayhead();
    void UpdateBufferingAndVolume();
    void LoadContent(const std::filesystem::path& path);
    void Purge();
    void Anchor(bool clockModes);

    // ---- helpers ----
    double MapTime(double t) const;
    bool SeekAllowed() const;
    void RestartSeekStopwatch();
    double SecondsSinceFreeRunStart() const;
    // Joins or leaves the cluster's free-run list on a change only.
    void SetFreeRunAttached(bool attached);
    // The play modes whose time is the node's own rather than the layer's (free run, free run
    // and restart, timecode): on the leading machine such a node is on the free-run list.
    bool PlaysOwnTime() const;
    NodeTextureRef OutputTexture();
    void SetTimeOutputSeconds(double seconds);
    void SetFrameNumberOutput();

    // ---- the parts of the player's sound chain and decoder the node steers ----
    bool PlayerHasDecoder() const;
    int32_t PlayerRingCount() const;
    void SetPlayerLoopPoints(float playStart, float playEnd);
    void SetPlayerAudioSpeed(float product, double time);
    void SetPlayerVolume(float volume);
    void StartPlayerAudio(double time);

    std::shared_ptr<VideoPlayer> player;
    // The texture view of the player's output framebuffer, remade when the framebuffer changes.
    GlFboRef viewedFbo;
    NodeTextureRef viewedTexture;
    // What the output framebuffer held when the Texture output last moved its change counter.
    uint64_t shownGeneration = 0;
};

VLayerNode* MakePlayVideoNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
