// The pixels of a DMX pixel fixture: one colour per pixel of its fixture model, sampled from the
// fixture's content texture on the GPU (one transform-feedback pass of the point-sampling
// program, read back once per frame), shown on the stage as small squares of their colours and
// packed into the DMX output universes by the model's pixel type. The fixture object owns one
// and decides when to rebuild, sample, draw and write; the DMX engine's fill reaches the fixture
// objects through FixtureDmxWriter. Main (GL) thread only.
#pragma once

#include "dmx/DmxStreamController.h"  // DmxWrittenSpan
#include "dmx/DmxUniverses.h"
#include "dmx/FixtureModel.h"
#include "render/shaders/GlPointSampler.h"

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class ViewportActor;

// One pixel in DMX order: which pixel of the model it is, where it samples the content (0..1
// of the texture, rows counted from the top) and the colour it last read.
struct FixturePixelSample
{
    int32_t pixelIndex = 0;
    glm::vec2 coordinate{0.0f};
    glm::vec4 colour{0.0f, 0.0f, 0.0f, 1.0f};
};

// Where a fixture's channels start and how its levels are dimmed.
struct FixtureDmxPlacement
{
    int startUniverse = 1;  // 0-based universe of the first pixel
    int startChannel = 1;   // 1..512; below 1 writes nothing, above 512 counts as 512
    bool allowPixelSplitting = true;  // a pixel's channels may run on into the next universe
    float dimming = 1.0f;   // the master opacity times the fixture's output opacity
};

// The most channels one pixel takes (a custom order longer than this is cut).
inline constexpr int kMaxFixturePixelChannels = 32;

// The channel values of one pixel of the model's pixel type, each clamped to 0..1 before it
// becomes a byte (int(value x 255)); the number of channels (0 for an unknown pixel type).
int PackFixturePixel(const FixtureModel& model, glm::vec4 colour, float dimming,
                     std::array<uint8_t, kMaxFixturePixelChannels>& channels);

// The absolute channel index (universe x 512 + channel - 1) just past the fixture's last
// channel, by the placement rule WriteDmx follows, over the order entries that name a pixel;
// the inspector shows it as universe (value / 512) and channel (value mod 512). The start
// channel is taken within 1..512.
long FixtureDmxEnd(const FixtureModel& model, const FixtureDmxPlacement& placement);

class FixturePixels
{
public:
    FixturePixels() = default;
    ~FixturePixels();
    FixturePixels(const FixturePixels&) = delete;
    FixturePixels& operator=(const FixturePixels&) = delete;

    // Rebuilds the pixel list from the model's DMX order (entries naming no pixel of the model
    // are left out), re-makes the GPU sampling objects and the instanced squares, and sets the
    // ping-pong index to 1. False, with everything released, when there is no model.
    bool Rebuild(const FixtureModel* model);
    bool HasGpuObjects() const { return mSampler.Built(); }
    // Lets go of every GPU object (before the context goes); the pixel list stays.
    void ReleaseGpuObjects();

    // One sampling pass of the texture (a GL 2D texture name) at every pixel: flips the
    // ping-pong index, captures into the other buffer set, reads the colours back and uploads
    // them into the squares' instance records. Nothing without GPU objects or pixels.
    void Sample(unsigned texture);
    // The sampling of one frame after the fixture's content step, by its content state: every
    // state with content (0, 2, 3, 5) samples; state -1 (no content) samples once more when the
    // frame before sampled, so the pixels follow the cleared content, then no more until content
    // returns. True when it sampled.
    bool SampleFrame(int contentState, unsigned texture);
    // The squares, one instance per pixel, under the current view times `model` (the
    // fixture's world matrix times its scale).
    void Draw(const glm::mat4& model) const;

    // Writes every pixel's channel values into the output universes from the placement and
    // appends each run of channels it wrote to `written`. Nothing is written for a negative
    // start universe or a start channel below 1; channels outside universes 0..65535 are
    // dropped, with one log line until the placement or the model changes.
    void WriteDmx(vxdmx::DmxUniverses& out, const FixtureDmxPlacement& placement,
                  std::vector<vxdmx::DmxWrittenSpan>& written);

    const std::vector<FixturePixelSample>& Pixels() const { return mPixels; }
    int PingPongIndex() const { return mSampler.SetIndex(); }
    const FixtureModel* Model() const { return mModel; }
    int ChannelsPerPixel() const;

private:
    void BuildSamplingObjects();
    void BuildInstances();

    const FixtureModel* mModel = nullptr;
    std::vector<FixturePixelSample> mPixels;
    std::vector<glm::vec4> mReadBack;  // kept between frames: the read-back allocates nothing
    GlPointSampler mSampler;
    unsigned mInstanceArray = 0;
    unsigned mSquareBuffer = 0;
    unsigned mInstanceBuffer = 0;
    const void* mContext = nullptr;  // the GL context the squares' names were made in
    // The placement last logged for dropped channels (start universe, start channel, splitting).
    bool mSampledLastFrame = false;
    bool mDropLogged = false;
    std::array<int, 3> mDropLoggedFor{};
};

// What the DMX engine's fill asks of a fixture object on the stage.
class FixtureDmxWriter
{
public:
    virtual ~FixtureDmxWriter() = default;
    // The fixture's "Enabled" setting.
    virtual bool IsDmxEnabled() const = 0;
    // Writes the fixture's levels (FixturePixels::WriteDmx with its own placement, when this
    // machine runs it) and appends the runs it wrote.
    virtual void WriteDmx(vxdmx::DmxUniverses& out, std::vector<vxdmx::DmxWrittenSpan>& written) = 0;
};

// The fill of the stage's fixtures: every stage object of the fixture type that is a
// FixtureDmxWriter with its "Enabled" setting on writes its levels, in list order.
void WriteStageFixtureLevels(const std::vector<ViewportActor*>& actors, vxdmx::DmxUniverses& out,
                             std::vector<vxdmx::DmxWrittenSpan>& written);
