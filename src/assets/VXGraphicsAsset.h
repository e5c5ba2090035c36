// Pictures: a video file, a still image or an image sequence (a folder of numbered images
// played at a chosen frame rate). Loading the metadata probes the file with ffprobe on a
// worker thread; sequences take their frame count and duration from their folder.
#pragma once

#include "assets/VAsset.h"
#include "core/util/GlFbo.h"
#include "core/util/NodeTexture.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <utility>

enum MuxMode_ : int
{
    MuxMode_Video = 0,
    MuxMode_ImageSequence = 3,
    MuxMode_StillImage = 4,
};

struct GraphicsMediaInfo
{
    std::string fileName;
    int width = 0;
    int height = 0;
    std::string durationText;
    float duration = 0.0f;
    std::string codec;
    std::string codecLongName;
    float frameRate = 0.0f;
    int bitRate = 0;
    int frameCount = -1;
};

class VXGraphicsAsset : public VAsset
{
public:
    VXGraphicsAsset(uint32_t id, const std::filesystem::path& path);
    // An image sequence from its first frame at numerator / denominator frames per second.
    VXGraphicsAsset(uint32_t id, const std::filesystem::path& firstFrame, int numerator, int denominator);
    ~VXGraphicsAsset() override;

    void UpdateInfoText() override;
    void ReleaseMedia() override;
    float GetDuration() override;
    // Image sequences: the preset combo and, for a custom rate, its two number fields.
    void DrawFrameRateEditor() override;
    void PollLoad() override;
    void StopProbe() override { probeStop.store(true); }
    bool Load(int kind) override;
    void OnOwnPropertyChanged(int propertyId) override;
    bool IsImageSequence() const override { return Mode.Value() == MuxMode_ImageSequence; }
    void WriteDataJson(JsonWriter& writer) override;
    void ReadDataJson(const JsonValue& json) override;

    // The probe thread's reader of ffprobe's output.
    void ReadProbeResult(const std::string& text);
    void UpdateSequenceTiming();
    // A still image is checked by reading it; false (logged) when it cannot be read.
    // Draws a still image into the thumbnail through the video player (only with a GL context
    // current; without one the file is only checked for being readable). False, logged, when it
    // cannot be loaded.
    bool LoadStillImage();
    // Takes the picture that ffmpeg grabbed from the video as the thumbnail (with the GL context
    // current); false, leaving the thumbnail as it was, when it cannot be read or drawn.
    bool LoadThumbnailImage(const std::filesystem::path& picture);
    unsigned GetThumbnail() override { return thumbnail ? thumbnail->GetColourTexture() : 0; }
    float ThumbnailAspect() const override
    {
        return thumbnail && thumbnail->GetHeight() > 0
                   ? static_cast<float>(thumbnail->GetWidth()) / static_cast<float>(thumbnail->GetHeight())
                   : 0.0f;
    }
    // What the frame-rate chooser does when a preset row is picked (one undo transaction).
    void ChooseFrameRatePreset(int row);
    // The row the chooser shows as selected.
    int SelectedFrameRatePreset() const;

    bool IsVideo() const { return Mode.Value() == MuxMode_Video; }
    bool IsStillImage() const { return Mode.Value() == MuxMode_StillImage; }
    std::string GetSequenceFormat() const { return format; }
    std::pair<int, int> GetSequenceFrameRate() const { return {Num.Value(), Den.Value()}; }
    bool ProbeRunning() const { return static_cast<bool>(probeThread); }

    VXProperty<int> Num;
    VXProperty<int> Den;
    VXProperty<bool> Custom;
    VXProperty<int> Mode;

    std::string format;
    bool canBeSequence = false;
    std::atomic<int> probeResult{0};
    std::unique_ptr<std::thread> probeThread;
    // Set when the asset goes away: a probe held up by its file ends at once rather than keep
    // the main thread waiting for ffprobe's time limit.
    std::atomic<bool> probeStop{false};
    GraphicsMediaInfo info;
    // The picture file grabbed from a video for its thumbnail, which LoadThumbnailImage draws
    // into the thumbnail; empty while none was written.
    std::filesystem::path thumbnailFile;
    // The thumbnail picture (a still image's own, a video's grabbed frame), or none.
    GlFboRef thumbnail;
    // The thumbnail as a texture pin hands it on: the same texture object for as long as the
    // thumbnail stays the same framebuffer, so readers see a new picture only when there is one.
    // Null without a thumbnail.
    NodeTextureRef SharedTexture();

private:
    NodeTextureRef mSharedTexture;
    // What a probe reads and what it reads with, kept apart from the asset's own fields until
    // the main thread has joined the probe: the interface and the editors use those at any time.
    struct ProbeWork
    {
        GraphicsMediaInfo info;  // starts as the asset's; a stream's missing fields keep it
        int mode = MuxMode_Video;
        std::filesystem::path path;
        std::string format;
        std::string name;
        // Where remote-support mode keeps the probe's answer: the Logs folder of the project
        // open when the probe started; empty for none. The worker never reads the program's
        // project path, which the main thread changes.
        std::filesystem::path summaryFolder;
    };
    void RegisterOwnProperties();
    ProbeWork mProbe;  // written by the probe thread, taken after the join
    void JoinProbe();
};

// The kind an asset's row, icon and tooltip show: its Type, except that a graphics asset of a
// script or point-cloud file shows that file's kind. Every graphics asset stays of the video kind
// for the players, pins and filters that take it.
int ShownAssetKind(const VAsset& asset);
