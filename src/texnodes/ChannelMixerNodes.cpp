/*
 * Draws two input textures through a built-in shader into a framebuffer the node owns, and hands
 * that framebuffer's texture to the output pin. In both nodes Update reads the pins, settles
 * bypass and absent inputs, fits the framebuffer with EnsureTarget and compares the settings with
 * cached copies. Render is called only when something changed and takes its settings from those
 * caches, so Update has to refresh them first. Both Render methods bind target and program, then
 * leave the textures and the rectangle to DrawTwoTexturePass.
 */
#include "texnodes/ChannelMixerNodes.h"

#include "core/object/MasterObjectList.h"
#include "core/util/FrameBudget.h"
#include "core/util/FramebufferHelpers.h"
#include "graph/nodes/VSimpleShaderNodeBase.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/TexturePins.h"
#include "graph/pins/ValuePins.h"
#include "texnodes/PatternGeneratorNodes.h"
#include "texnodes/TexturePinHelpers.h"
#include "render/shaders/GlProgram.h"
#include "render/shaders/ScopedGlDrawState.h"
#include "render/shaders/ShaderLibrary.h"

#include <epoxy/gl.h>

#include <algorithm>

namespace
{

// The order is fixed: index = 2 * channel + input, so 5 is blue (channel 2) from the second input.
// SourceIndex and the pin defaults count on this layout.
const char* const kSourceLabels[8] = {"R from Input 1", "R from Input 2", "G from Input 1", "G from Input 2",
                                      "B from Input 1", "B from Input 2", "A from Input 1", "A from Input 2"};

// Binds the target, clears it, and draws one rectangle over it with the bound program and the
// two textures on units 0 and 1.
void DrawTwoTexturePass(GlFbo& target, const GlProgram& program, const NodeTexture& t1, const NodeTexture& t2)
{
    // The target supplies only the rectangle's size here: both callers have already bound it, set
    // the viewport and set the program's uniforms.
    const float w = static_cast<float>(target.GetWidth()), h = static_cast<float>(target.GetHeight());
    // Unit 1 is filled first so that unit 0 is the active one when the rectangle is drawn.
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, t2.GetId());
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, t1.GetId());
    DrawProgramRectangle(program.GetId(), w, h, 0.0f, 0.0f, w, h);
    // Unit 1 is emptied and unit 0 made active again; t1 stays bound to unit 0 at this point.
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
}

// Returns true when the framebuffer did not have the wanted size, which the callers take as a
// reason to draw: whatever was drawn before does not fit any more.
bool EnsureTarget(VLayerNode& node, GlFboRef& framebuffer, NodeTextureRef& texture, int w, int h)
{
    if (framebuffer && framebuffer->GetWidth() == w && framebuffer->GetHeight() == h) return false;
    GlFbo* before = framebuffer.get();
    EnsureFbo(w, h, framebuffer, 0);
    // The texture wraps one particular framebuffer object, so it is replaced when that object is,
    // and cleared if there is none.
    if (framebuffer.get() != before) texture = framebuffer ? NodeTexture::OfFramebuffer(framebuffer) : nullptr;
    node.UpdateVramUsage();
    return true;
}
}

// ---- channel mixer -------------------------------------------------------------------------

VXTextureChannelMixerNode::VXTextureChannelMixerNode(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kTextureChannelMixerNodeType, position)
{
    input1Pin = static_cast<VTextureInput*>(AddInput(PinDataType_Texture, "Input 1"));
    input2Pin = static_cast<VTextureInput*>(AddInput(PinDataType_Texture, "Input 2"));
    const char* names[4] = {"R source", "G source", "B source", "A source"};
    for (int k = 0; k < 4; ++k)
    {
        // The defaults 0, 2, 4 and 6 are the Input 1 entries of the label list, so a new node
        // takes all four channels from Input 1.
        VIntegerInput* pin = AddIntegerParameter(*this, names[k], 2 * k, 0, 7, kDragRate1x);
        // The number of labels matters beyond display: DetectOlderSourceList tells an older pin by
        // its having two of them instead of eight.
        pin->labels.SetSilently(std::vector<std::string>(kSourceLabels, kSourceLabels + 8));
        pin->mode.SetSilently(1);
        sourcePins[k] = pin;
    }
    stretchPin = AddBooleanParameter(*this, "Stretch", true);
    offsetXPin = AddIntegerParameter(*this, "Offset.X [px]", 0);
    offsetYPin = AddIntegerParameter(*this, "Offset.Y [px]", 0);
    outputPin = static_cast<VTextureOutput*>(AddOutput(PinDataType_Texture, "Output"));
    nodeFlags = NodeFlag_BypassIcon | NodeFlag_PreviewIcon;
}

VXTextureChannelMixerNode::~VXTextureChannelMixerNode() { Release(); }

void VXTextureChannelMixerNode::Release()
{
    // RefreshStatus calls this repeatedly during a bypass; after the first call there is nothing
    // left to do.
    if (!framebuffer) return;
    framebuffer.reset();
    framebufferTexture.reset();
    UpdateVramUsage();
}

void VXTextureChannelMixerNode::RefreshStatus()
{
    // Nothing has to be restored afterwards: the next Update without bypass finds no framebuffer,
    // and EnsureTarget makes one and asks for a draw.
    if (Passthrough.Value()) Release();
}

void VXTextureChannelMixerNode::UpdateVramUsage()
{
    vramMB = framebuffer ? FboMemoryMegabytes(framebuffer.get()) : 0.0f;
}

void VXTextureChannelMixerNode::DrawNodeUi()
{
    if (ranThisFrame && preview && outputPin->texture && outputPin->IsConnected())
        DrawNodeThumbnail(*this, *outputPin->texture);
}

void VXTextureChannelMixerNode::OnPropertyChanged(int propertyId)
{
    if (propertyId == kInputsRereadPropertyId) DetectOlderSourceList();
}

void VXTextureChannelMixerNode::ReadData(const JsonValue& value)
{
    (void)value;  // nothing of its own: the pins carry the settings
    DetectOlderSourceList();
}

void VXTextureChannelMixerNode::DetectOlderSourceList()
{
    // The index is checked against the pin list before use, and the cast gives null for a pin of
    // another type. The red pin alone is examined and its answer stands for all four channels.
    const size_t at = FindInput("R source");
    auto* red = at < inputs.size() ? dynamic_cast<VIntegerInput*>(inputs[at]) : nullptr;
    // The flags are set here and not cleared again, so a node once found to have the older list
    // keeps reading its values that way.
    if (!red || red->labels.Items().size() != 2) return;
    legacyBuild = true;
    olderSourceList = true;
}

// With an older list, value 1 on channel 2 gives 1 + 4 = 5, blue from Input 2. With the full list
// the channel plays no part and the value is just held to 0..7, so 9 becomes 7.
int32_t VXTextureChannelMixerNode::SourceIndex(int32_t value, int channel) const
{
    // An older list chose only between the two inputs: 0 or 1, then the channel's own pair.
    // Its value is held to that choice, so that the index never leaves the eight channels.
    if (olderSourceList) return std::clamp(value, 0, 1) + 2 * channel;
    return std::clamp(value, 0, 7);
}

void VXTextureChannelMixerNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    NodeTextureRef t1 = input1Pin->ReadTexture();
    const int32_t counter1 = input1Pin->changeCounter;
    if (Passthrough.Value())
    {
        // The bypass passes on Input 1 together with that input's own change counter; Input 2 is
        // not read at all.
        outputPin->SetValueWithCounter(t1, counter1);
        // Back to the starting value, so that inputs which did not change during the bypass still
        // count as changed when mixing resumes.
        lastCounter1 = lastCounter2 = -1;
        return;
    }
    NodeTextureRef t2 = input2Pin->ReadTexture();
    const int32_t counter2 = input2Pin->changeCounter;
    // The size of Input 1 is tested because the framebuffer takes it; Input 2 merely has to be
    // present.
    if (!t1 || !t2 || t1->GetWidth() < 1 || t1->GetHeight() < 1)
    {
        outputPin->SetValue(nullptr);
        lastCounter1 = lastCounter2 = -1;
        return;
    }
    // The results are gathered with |=, which does not short-circuit: every cache is brought up to
    // date even when a draw is already certain. With || a later change could go unrecorded and
    // Render would draw with an old setting.
    bool render = EnsureTarget(*this, framebuffer, framebufferTexture, t1->GetWidth(), t1->GetHeight());
    render |= CacheChanged(lastCounter1, counter1);
    render |= CacheChanged(lastCounter2, counter2);
    // The cached value is the resolved index and not the raw pin value. On an older list a change
    // from 1 to 5 resolves to the same source and causes no draw.
    for (int k = 0; k < 4; ++k) render |= CacheChanged(sources[k], SourceIndex(sourcePins[k]->GetValue(), k));
    render |= CacheChanged(lastStretch, stretchPin->GetValue());
    render |= CacheChanged(lastOffset, glm::ivec2(offsetXPin->GetValue(), offsetYPin->GetValue()));
    // When nothing changed, neither the draw nor SetValue runs and the output pin keeps what it
    // has.
    if (render && Render(*t1, *t2)) outputPin->SetValue(framebufferTexture);
}

bool VXTextureChannelMixerNode::Render(const NodeTexture& t1, const NodeTexture& t2)
{
    if (!framebuffer) return false;
    GlProgramRef program = UseBuiltinShader(Shader_ChannelMixer);
    if (!program) return false;
    // Declared ahead of the bind, viewport and blend changes so that its lifetime spans all of
    // them.
    ScopedGlDrawState saved;
    framebuffer->Bind();
    glViewport(0, 0, framebuffer->GetWidth(), framebuffer->GetHeight());
    // Marked once the target is bound: a timestamp marked before lands in the target bound before.
    FrameBudgetPass pass(framebuffer->GetWidth(), framebuffer->GetHeight(), "Channel mixer node %u",
                         static_cast<unsigned>(VXId()));
    // Every pixel is covered: drawn without blending instead of over a cleared target.
    glDisable(GL_BLEND);
    program->Bind();
    // The sampler numbers are the texture units DrawTwoTexturePass fills: t1 on 0, t2 on 1.
    program->Uniform("uTex0", 0);
    program->Uniform("uTex1", 1);
    program->Uniform("uSrcRed", sources[0]);
    program->Uniform("uSrcGreen", sources[1]);
    program->Uniform("uSrcBlue", sources[2]);
    program->Uniform("uSrcAlpha", sources[3]);
    if (lastStretch)
    {
        // No texture has a negative size, so -1 cannot be confused with the pixel sizes sent by
        // the other branch. The offset is sent as zero, so the offset pins have no effect while
        // stretching.
        program->Uniform("uSize", glm::vec4(-1.0f));
        program->Uniform("uOffset", glm::vec2(0.0f));
    }
    else
    {
        // Input 1's size goes in xy and Input 2's in zw: 1920x1080 and 640x480 give (1920, 1080,
        // 640, 480).
        program->Uniform("uSize", glm::vec4(static_cast<float>(t1.GetWidth()), static_cast<float>(t1.GetHeight()),
                                            static_cast<float>(t2.GetWidth()), static_cast<float>(t2.GetHeight())));
        program->Uniform("uOffset", glm::vec2(lastOffset));
    }
    DrawTwoTexturePass(*framebuffer, *program, t1, t2);
    ++renderCount;
    return true;
}

// ---- texture swap --------------------------------------------------------------------------

VXTextureSwapNode::VXTextureSwapNode(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kTextureSwapNodeType, position)
{
    AddInput(PinDataType_Texture, "Texture 1");
    AddInput(PinDataType_Texture, "Texture 2");
    AddFloatParameter(*this, "Ratio", 0.0f, 0.0f, 1.0f, kDragRate001x);
    AddOutput(PinDataType_Texture, "Output");
    nodeFlags |= NodeFlag_BypassIcon | NodeFlag_PreviewIcon;
    // The pins must exist by now, because BindPins looks them up by name. The same lookup serves
    // pins that are re-read later.
    BindPins();
}

VXTextureSwapNode::~VXTextureSwapNode() { Release(); }

void VXTextureSwapNode::BindPins()
{
    bool missing = false;
    texture1Pin = InputNamed<VTextureInput>(*this, "Texture 1", missing);
    texture2Pin = InputNamed<VTextureInput>(*this, "Texture 2", missing);
    ratioPin = InputNamed<VXFloatInput>(*this, "Ratio", missing);
    outputPin = OutputNamed<VTextureOutput>(*this, "Output", missing);
    // Assigned and not merely set, so a later re-read that finds all four pins clears the mark
    // again.
    legacyBuild = missing;
}

void VXTextureSwapNode::OnPropertyChanged(int propertyId)
{
    if (PinsWereReread(propertyId)) BindPins();
}

void VXTextureSwapNode::Release()
{
    if (!framebuffer) return;
    framebuffer.reset();
    framebufferTexture.reset();
    UpdateVramUsage();
}

void VXTextureSwapNode::RefreshStatus()
{
    if (Passthrough.Value()) Release();
}

void VXTextureSwapNode::UpdateVramUsage() { vramMB = framebuffer ? FboMemoryMegabytes(framebuffer.get()) : 0.0f; }

NodeTextureRef VXTextureSwapNode::GetPreviewTexture() const { return outputPin ? outputPin->texture : nullptr; }

void VXTextureSwapNode::DrawNodeUi()
{
    if (ranThisFrame && preview && outputPin && outputPin->texture && outputPin->IsConnected())
        DrawNodeThumbnail(*this, *outputPin->texture);
}

void VXTextureSwapNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    // Any of these pointers may be null after BindPins; the node then does nothing and leaves its
    // output alone.
    if (!texture1Pin || !texture2Pin || !ratioPin || !outputPin) return;
    NodeTextureRef t1 = texture1Pin->ReadTexture();
    const int32_t counter1 = texture1Pin->changeCounter;
    if (Passthrough.Value())
    {
        outputPin->SetValueWithCounter(t1, counter1);
        lastCounter1 = lastCounter2 = -1;
        return;
    }
    NodeTextureRef t2 = texture2Pin->ReadTexture();
    const int32_t counter2 = texture2Pin->changeCounter;
    if (!t1 || !t2)
    {
        // With one picture absent the other goes out unmixed, whatever the ratio; with both absent
        // this is null.
        outputPin->SetValue(t2 ? t2 : t1);
        // The output is no longer the mix: when both come back, it is drawn again even from
        // pictures whose counters did not move (a still picture wired back).
        lastCounter1 = lastCounter2 = -1;
        return;
    }
    // The larger extent is taken per axis, so the result can exceed both inputs: 1920x1080 with
    // 1080x1920 needs 1920x1920.
    const int w = std::max(t1->GetWidth(), t2->GetWidth()), h = std::max(t1->GetHeight(), t2->GetHeight());
    if (w < 1 || h < 1) return;
    bool render = EnsureTarget(*this, framebuffer, framebufferTexture, w, h);
    render |= CacheChanged(lastCounter1, counter1);
    render |= CacheChanged(lastCounter2, counter2);
    // A wired ratio past 0..1 would mix the two pictures' colours beyond either, and no number
    // would make the whole mix vanish: it is held to 0..1, no number counting as 0.
    const float ratio = ratioPin->GetValue();
    // The ratio is cached after it is held to the range: a wired value moving from 1.7 to 2.5
    // stays 1 and causes no draw. The >= test is false for a NaN, which is how that ends up as 0.
    render |= CacheChanged(lastRatio, ratio >= 0.0f ? std::min(ratio, 1.0f) : 0.0f);
    if (render && Render(*t1, *t2)) outputPin->SetValue(framebufferTexture);
}

bool VXTextureSwapNode::Render(const NodeTexture& t1, const NodeTexture& t2)
{
    if (!framebuffer) return false;
    GlProgramRef program = UseBuiltinShader(Shader_TextureCrossfade);
    if (!program) return false;
    ScopedGlDrawState saved;
    const int w = framebuffer->GetWidth(), h = framebuffer->GetHeight();
    framebuffer->Bind();
    glViewport(0, 0, w, h);
    // Marked once the target is bound: a timestamp marked before lands in the target bound before.
    FrameBudgetPass pass(w, h, "Texture swap node %u", static_cast<unsigned>(VXId()));
    // Every pixel is covered: drawn without blending instead of over a cleared target.
    glDisable(GL_BLEND);
    program->Bind();
    program->Uniform("tex0", 0);
    program->Uniform("tex1", 1);
    program->Uniform("texSize", glm::vec4(static_cast<float>(t1.GetWidth()), static_cast<float>(t1.GetHeight()),
                                          static_cast<float>(t2.GetWidth()), static_cast<float>(t2.GetHeight())));
    // Sent besides the two texture sizes because the target may be larger than either of them.
    program->Uniform("fboSize", glm::vec2(static_cast<float>(w), static_cast<float>(h)));
    program->Uniform("uOpacity", lastRatio);
    DrawTwoTexturePass(*framebuffer, *program, t1, t2);
    // Counts completed draws; the early returns above leave it unchanged.
    ++renderCount;
    return true;
}

// ---- makers --------------------------------------------------------------------------------

VLayerNode* MakeTextureChannelMixerNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    (void)startingPins;
    // The constructor adds its pins in every case, so startingPins makes no difference.
    return CreateObject<VXTextureChannelMixerNode>(requestedId, position);
}

VLayerNode* MakeTextureSwapNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    (void)startingPins;
    return CreateObject<VXTextureSwapNode>(requestedId, position);
}
