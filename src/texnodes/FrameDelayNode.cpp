/*
 * Copies each incoming picture into one framebuffer of a ring and hands out the framebuffer after
 * it, which holds the oldest picture. Update drives it all: it holds the wired delay and
 * resolution to usable values, rebuilds the ring when either changes, copies, outputs, then
 * advances the write index. The ring has one slot more than the delay, and the write index must
 * stay below its length, so a rebuild resets both together. Bypass drops the ring and passes the
 * input straight on.
 */
#include "texnodes/FrameDelayNode.h"

#include "core/object/MasterObjectList.h"
#include "core/util/FramebufferHelpers.h"
#include "graph/nodes/VSimpleShaderNodeBase.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/TexturePins.h"
#include "graph/pins/ValuePins.h"
#include "texnodes/PatternGeneratorNodes.h"
#include "texnodes/TexturePinHelpers.h"
#include "render/shaders/GlTexture.h"
#include "render/shaders/ScopedGlDrawState.h"
#include "render/shaders/ShaderLibrary.h"

#include <epoxy/gl.h>

#include <algorithm>

VXAddFrameDelayNode::VXAddFrameDelayNode(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kAddFrameDelayNodeType, position)
{
    nodeFlags = NodeFlag_BypassIcon | NodeFlag_PreviewIcon;
    inputPin = static_cast<VTextureInput*>(AddInput(PinDataType_Texture, "Input"));
    delayPin = AddIntegerParameter(*this, "Delayed frames", 0);
    // Only the lower bound is set on the pin; the upper one is applied at every update by
    // UsableDelay.
    delayPin->minimum.SetSilently(0);
    resolutionPin = AddResolutionParameter(*this, "Resolution", glm::ivec2(1920, 1080));
    resolutionPin->minimum.SetSilently(glm::ivec2(1, 1));
    outputPin = static_cast<VTextureOutput*>(AddOutput(PinDataType_Texture, "Output"));
}

// ReleaseRing's virtual call resolves to this class's own version here, while the ring still
// exists.
VXAddFrameDelayNode::~VXAddFrameDelayNode() { ReleaseRing(); }

void VXAddFrameDelayNode::ReleaseRing()
{
    ring.clear();
    UpdateVramUsage();
}

void VXAddFrameDelayNode::UpdateVramUsage()
{
    // The slots are all built at one size, so the first stands for each: a delay of 120 counts 121
    // times its memory. An empty ring or a missing first slot counts as none.
    vramMB = ring.empty() || !ring.front() ? 0.0f
                                           : static_cast<float>(ring.size()) * FboMemoryMegabytes(ring.front().get());
}

void VXAddFrameDelayNode::DrawNodeUi()
{
    if (ranThisFrame && preview && outputPin && outputPin->texture && outputPin->IsConnected())
        DrawNodeThumbnail(*this, *outputPin->texture);
}

int32_t VXAddFrameDelayNode::UsableDelay(int32_t requested)
{
    const int32_t usable = std::clamp(requested, 0, kMaxDelayedFrames);
    if (usable == requested)
        delayHeld = false;
    else if (!delayHeld || requested != loggedDelay)
    {
        // A wired 500 gives 120 and logs once; 500 again stays silent, 501 logs anew, and a value
        // in range rearms the message.
        LogMessage("\"Delayed frames\" %d is out of range; the node delays by %d frames", requested, usable);
        delayHeld = true;
        loggedDelay = requested;
    }
    return usable;
}

glm::ivec2 VXAddFrameDelayNode::UsableResolution(glm::ivec2 requested)
{
    // Each side is held on its own, so 20000 x 1080 becomes 16384 x 1080 and the proportions
    // change.
    const glm::ivec2 usable(std::clamp(requested.x, 1, kMaxDelayResolution), std::clamp(requested.y, 1, kMaxDelayResolution));
    if (usable == requested)
        resolutionHeld = false;
    else if (!resolutionHeld || requested != loggedResolution)
    {
        LogMessage("\"Resolution\" %d x %d is out of range; the node delays at %d x %d", requested.x, requested.y,
                   usable.x, usable.y);
        resolutionHeld = true;
        loggedResolution = requested;
    }
    return usable;
}

void VXAddFrameDelayNode::CopyIntoSlot(const NodeTexture& texture, GlFbo& slot)
{
    GlProgramRef program = UseBuiltinShader(Shader_InvertChannels);
    if (!program) return;
    const float w = static_cast<float>(slot.GetWidth()), h = static_cast<float>(slot.GetHeight());
    ScopedGlDrawState saved;
    slot.Bind();
    glViewport(0, 0, slot.GetWidth(), slot.GetHeight());
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    // Cleared to transparent black, the slot adds nothing under the blend below, so the source's
    // colour and alpha arrive unchanged; otherwise the slot's earlier picture would show through
    // translucent pixels.
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // The channel-inverting program with nothing inverted is a plain copy, stretched to the slot.
    program->Bind();
    program->Uniform("tex0", 0);
    program->Uniform("uInvRed", false);
    program->Uniform("uInvGreen", false);
    program->Uniform("uInvBlue", false);
    program->Uniform("uInvAlpha", false);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture.GetId());
    {
        // Stretched bilinear and held at the picture's edges, whichever node made it: a
        // framebuffer's own picture repeats past its edges, so each border column of the slot
        // took in part of the opposite one.
        ScopedSampler stretch(0, GL_LINEAR, GL_CLAMP_TO_EDGE);
        DrawProgramRectangle(program->GetId(), w, h, 0.0f, 0.0f, w, h);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    ++copies;
}

void VXAddFrameDelayNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (!inputPin || !delayPin || !resolutionPin || !outputPin) return;
    NodeTextureRef input = inputPin->ReadTexture();
    if (Passthrough.Value())
    {
        if (!ring.empty()) ReleaseRing();
        outputPin->SetValue(input);
        return;
    }
    bool rebuild = false;
    const glm::ivec2 resolution = UsableResolution(resolutionPin->GetValue());
    // The stored size starts at 0 x 0 and a usable one is at least 1 x 1, so the first update
    // always builds.
    if (resolution != storedResolution)
    {
        storedResolution = resolution;
        rebuild = true;
    }
    const int32_t delay = UsableDelay(delayPin->GetValue());
    // The length test also catches a ring emptied by bypass, even when neither setting changed.
    if (rebuild || ring.size() != static_cast<size_t>(delay) + 1)
    {
        ring.clear();
        ring.resize(static_cast<size_t>(delay) + 1);
        for (GlFboRef& slot : ring) EnsureFbo(storedResolution.x, storedResolution.y, slot, 0);
        UpdateVramUsage();
        writeIndex = 0;
    }
    const bool present = input && input->GetWidth() > 0 && input->GetHeight() > 0;
    if (present && ring[writeIndex]) CopyIntoSlot(*input, *ring[writeIndex]);
    // With a delay of 2 the ring has 3 slots: the updates write 0, 1, 2 and show 1, 2, 0, so the
    // third shows the first picture. A delay of 0 shows the slot just written.
    const GlFboRef& oldest = ring[(writeIndex + 1) % ring.size()];
    outputPin->SetValue(oldest ? NodeTexture::OfFramebuffer(oldest) : nullptr);
    // Without a picture the index stays put, so no stored picture is overwritten or skipped.
    if (present) writeIndex = (writeIndex + 1) % ring.size();
}

VLayerNode* MakeAddFrameDelayNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    (void)startingPins;  // its constructor always makes its pins
    return CreateObject<VXAddFrameDelayNode>(requestedId, position);
}
