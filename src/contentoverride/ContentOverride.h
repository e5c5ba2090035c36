// The content override: a generated test picture (solid colours, a split, a chessboard,
// circles, dots, a moving gradient, moving lines, a strobe with a frame counter, or an
// identification card) drawn in place of an owner's content, into a framebuffer the owner
// supplies. Stage objects, video outputs and video input devices each hold one. Main thread
// only (OpenGL).
#pragma once

#include "core/util/GlFbo.h"
#include "render/shaders/GlTexture.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ViewportActor;
class VideoOutput;
class VDeviceNode;

// What the override reads of its owner at every call; nothing of it is kept in the record.
struct ContentOverrideSettings
{
    int32_t mode = 0;                       // a ContentOverride_ value
    glm::vec3 overrideColour{0.5f};         // the "Edit color" mode's colour
    int32_t line0 = 1;                      // line thickness, or columns of the gradient
    int32_t line1 = 1;                      // line or gradient speed, pixels a frame
    glm::vec3 line2{0.0f};                  // background
    glm::vec3 line3{1.0f};                  // line or gradient colour
    int32_t boxSize = 48;                   // dot pattern cell
    bool symbols = false;                   // strobe frame counter
    std::string name;                       // the owner's name
    bool hasResolution = false;             // stage objects and outputs have one, devices not
    glm::ivec2 resolution{0};
};

// How the override reads each kind of owner. The owners' libraries sit above this one, so
// they install their readers at start-up; an owner kind without a reader reads as no override.
struct ContentOverrideOwnerReaders
{
    std::function<void(ViewportActor&, ContentOverrideSettings&)> stageObject;
    std::function<void(VideoOutput&, ContentOverrideSettings&)> output;
    // A device always shows the identification card; only its name is read.
    std::function<std::string(VDeviceNode&)> deviceName;
};
ContentOverrideOwnerReaders& GetContentOverrideOwnerReaders();

class ContentOverride
{
public:
    // Exactly one owner is set; the owner keeps the record for its whole life.
    ContentOverride(ViewportActor* stageObject, VideoOutput* output, VDeviceNode* device);
    ~ContentOverride();
    ContentOverride(const ContentOverride&) = delete;
    ContentOverride& operator=(const ContentOverride&) = delete;

    // Draws the owner's current mode into the target, which the caller has sized for the
    // content. True when it drew in this call; false for "None", for no owner, and for a
    // static mode already drawn into this target since the last ReleaseSourceFrame (the target
    // still holds it). A target not drawn into yet gets the picture, also in a static mode.
    bool Render(glm::ivec2 size, const GlFboRef& target);
    // Render into a target of the owner's that is made, or made again, at `size` first (a new
    // target is drawn into even in a static mode). True when the target was made; the owner
    // then counts its video memory again.
    bool RenderIntoTargetOfSize(glm::ivec2 size, GlFboRef& target);
    // Makes the next Render draw again; in the animated modes also drops the cached strip or
    // label. Owners call it after every edit of the mode, a setting, their name or resolution.
    void ReleaseSourceFrame();
    // The picture of the image modes (ID card, circles and lines, dot pattern) as a texture
    // into out; false without touching out once a static mode has been drawn.
    bool DrawIdCard(GlTextureRef& out, glm::ivec2 size);

    // The owner's settings as Render sees them now.
    ContentOverrideSettings ReadSettings() const;
    bool HasOwner() const { return StageObject || Output || Device; }

    ViewportActor* StageObject = nullptr;
    VideoOutput* Output = nullptr;
    VDeviceNode* Device = nullptr;
    // A static mode has been drawn since the last ReleaseSourceFrame, into the targets listed
    // in DrawnTargets (an owner that delays its frames hands a new target each frame).
    bool Drawn = false;
    // The gradient strip of "Traveling gradient" or the text label of "Strobe".
    GlFboRef PatternCache;
    // The machine's colour the drawn "Machine edit color" picture shows (none in other modes).
    std::optional<glm::vec4> DrawnMachineColour;

    // This machine's colour as its entry gives it; opaque black while it has no entry.
    static glm::vec4 LocalMachineColour();

private:
    // True when the static picture drawn since the last release is in this target already.
    bool HasDrawnInto(const GlFboRef& target) const;
    bool RenderImage(const ContentOverrideSettings& s, glm::ivec2 size, const GlFbo& target);
    bool RenderChessboard(const ContentOverrideSettings& s, const GlFbo& target);
    bool RenderTravelingGradient(const ContentOverrideSettings& s, const GlFbo& target);
    bool RenderTravelingLines(const ContentOverrideSettings& s, const GlFbo& target);
    bool RenderStrobe(const ContentOverrideSettings& s, glm::ivec2 size, const GlFbo& target);
    bool RenderColour(const ContentOverrideSettings& s, const GlFbo& target);
    bool FinishStatic(const GlFboRef& target);

    std::vector<std::weak_ptr<GlFbo>> DrawnTargets;
    // The picture of an image mode, kept for the other targets until the next release.
    GlTextureRef CardCache;
    glm::ivec2 CardCacheSize{0};
    int32_t CardCacheMode = 0;
};

// The strobe's period in frames: the project frame rate rounded to whole frames, at least 1
// (a rate of 30000/1001 flashes every 30 frames, a broken rate of 0 every frame).
int32_t StrobePeriodFrames(int32_t rateNumerator, int32_t rateDenominator);
