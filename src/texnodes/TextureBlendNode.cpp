#include "texnodes/TextureBlendNode.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/FrameBudget.h"
#include "core/util/FramebufferHelpers.h"
#include "core/util/JsonWriter.h"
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
#include <imgui.h>
#include <rapidjson/document.h>

namespace
{
constexpr int32_t kBlendModeEnumeration = 6;
constexpr int32_t kBlendModeCount = 21;
}

VTextureBlendNode::VTextureBlendNode(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kTextureBlendNodeType, position),
      ModeProperty(this, kTextureBlendModePropertyId, NodeBlendingMode_Multiply, RecordPropertyChange,
                   QueueLiveEditCallback)
{
    AddProperty(&ModeProperty);
    AddInput(PinDataType_Texture, "Texture 1");
    AddInput(PinDataType_Texture, "Texture 2");
    VIntegerInput* mode = AddIntegerParameter(*this, "Mode", NodeBlendingMode_Multiply);
    mode->SetEnumerator(kBlendModeEnumeration);
    AddFloatParameter(*this, "Blend strength", 1.0f, 0.0f, 1.0f, kDragRate001x);
    AddBooleanParameter(*this, "Stretch", true);
    AddIntegerParameter(*this, "Offset.X [px]", 0);
    AddIntegerParameter(*this, "Offset.Y [px]", 0);
    AddBooleanParameter(*this, "Texture 1 priority", true);
    AddOutput(PinDataType_Texture, "Output");
    nodeFlags |= NodeFlag_DynamicPins | NodeFlag_PreviewIcon | NodeFlag_BypassIcon;
    BindPins();
}

VTextureBlendNode::~VTextureBlendNode() { Release(); }

void VTextureBlendNode::BindPins()
{
    bool missing = false;
    texture1Pin = InputNamed<VTextureInput>(*this, "Texture 1", missing);
    texture2Pin = InputNamed<VTextureInput>(*this, "Texture 2", missing);
    strengthPin = InputNamed<VXFloatInput>(*this, "Blend strength", missing);
    stretchPin = InputNamed<VBooleanInput>(*this, "Stretch", missing);
    offsetXPin = InputNamed<VIntegerInput>(*this, "Offset.X [px]", missing);
    offsetYPin = InputNamed<VIntegerInput>(*this, "Offset.Y [px]", missing);
    modePin = InputNamed<VIntegerInput>(*this, "Mode", missing);
    bool optional = false;
    priorityPin = InputNamed<VBooleanInput>(*this, "Texture 1 priority", optional);
    outputPin = OutputNamed<VTextureOutput>(*this, "Output", missing);
    legacyBuild = missing;
}

void VTextureBlendNode::OnPropertyChanged(int propertyId)
{
    if (PinsWereReread(propertyId)) BindPins();
}

void VTextureBlendNode::Release()
{
    lastPass.reset();
    if (!framebuffer) return;
    framebuffer.reset();
    framebufferTexture.reset();
    if (outputPin) outputPin->SetValue(nullptr);
    UpdateVramUsage();
}

void VTextureBlendNode::UpdateVramUsage() { vramMB = framebuffer ? FboMemoryMegabytes(framebuffer.get()) : 0.0f; }

void VTextureBlendNode::OnFrameEnd()
{
    if (ranThisFrame) return;
    Release();
    // A first texture handed on is another node's picture: held here, it would keep that
    // node's framebuffer in video memory while this layer is idle.
    if (outputPin && outputPin->texture) outputPin->SetValue(nullptr);
}

NodeTextureRef VTextureBlendNode::GetPreviewTexture() const { return outputPin ? outputPin->texture : nullptr; }

void VTextureBlendNode::DrawNodeUi()
{
    if (ranThisFrame && preview && outputPin && outputPin->texture && outputPin->IsConnected())
        DrawNodeThumbnail(*this, *outputPin->texture);
}

void VTextureBlendNode::DrawSettings()
{
    if (modePin) return;  // the pin carries the mode
    const char* current = VIntegerInput::EnumerationLabel(kBlendModeEnumeration, ModeProperty.Value());
    if (!ImGui::BeginCombo("Mode", current ? current : "")) return;
    for (int32_t m = 0; m < kBlendModeCount; ++m)
        if (ImGui::Selectable(VIntegerInput::EnumerationLabel(kBlendModeEnumeration, m), m == ModeProperty.Value()))
            ModeProperty.Set(static_cast<NodeBlendingMode_>(m));
    ImGui::EndCombo();
}

int32_t VTextureBlendNode::Mode() const { return modePin ? modePin->GetValue() : ModeProperty.Value(); }

void VTextureBlendNode::WriteData(JsonWriter& writer)
{
    writer.StartObject();
    if (!modePin)
    {
        writer.Key("Mode");
        writer.Int(ModeProperty.Value());
    }
    writer.EndObject();
}

void VTextureBlendNode::ReadData(const JsonValue& value)
{
    if (!value.IsObject() || !value.HasMember("Mode") || !value["Mode"].IsInt()) return;
    // A node of the older pin set writes the mode its settings list picked, any of the 21: read
    // back as it is, so that a saved choice survives the save. A number no mode has counts as
    // "Multiply", the node's own.
    int32_t mode = value["Mode"].GetInt();
    if (mode < 0 || mode >= kBlendModeCount) mode = NodeBlendingMode_Multiply;
    ModeProperty.SetSilently(static_cast<NodeBlendingMode_>(mode));
    if (modePin)
    {
        modePin->value.SetSilently(mode);
        modePin->defaultValue.SetSilently(mode);
    }
}

void VTextureBlendNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (!texture1Pin || !texture2Pin || !outputPin) return;
    NodeTextureRef t1 = texture1Pin->ReadTexture();
    const int32_t counter1 = texture1Pin->changeCounter;
    if (Passthrough.Value())
    {
        Release();
        outputPin->SetValueWithCounter(t1, counter1);
        return;
    }
    NodeTextureRef t2 = texture2Pin->ReadTexture();
    const int32_t counter2 = texture2Pin->changeCounter;
    if (!t1 && !t2)
    {
        outputPin->SetValue(nullptr);
        return;
    }
    const bool priority = !priorityPin || priorityPin->GetValue();
    if (t1 && t2)
    {
        if (t1->GetWidth() < 1 || t1->GetHeight() < 1) return;
        if (LeavesFirstUnchanged(*t2))
        {
            // A multiply by opaque white at full strength: the first texture is the result.
            Release();
            outputPin->SetValueWithCounter(t1, counter1);
            return;
        }
        if (!framebuffer || framebuffer->GetWidth() != t1->GetWidth() || framebuffer->GetHeight() != t1->GetHeight())
        {
            GlFbo* before = framebuffer.get();
            EnsureFbo(t1->GetWidth(), t1->GetHeight(), framebuffer, 0);
            if (framebuffer.get() != before) framebufferTexture = NodeTexture::OfFramebuffer(framebuffer);
            UpdateVramUsage();
        }
        // Drawn again only when a picture, its version or a setting differs from the last draw:
        // otherwise the target still holds that result and the output keeps its version.
        const PassKey key = KeyOf(*t1, counter1, *t2, counter2);
        if (lastPass && *lastPass == key && outputPin->texture == framebufferTexture) return;
        if (Render(*t1, *t2))
        {
            outputPin->SetValue(framebufferTexture);
            lastPass = key;
        }
        return;
    }
    lastPass.reset();
    if (priority)
    {
        if (t1) outputPin->SetValueWithCounter(t1, counter1);
        else outputPin->SetValue(nullptr);  // the second texture alone does not pass
        return;
    }
    if (t1) outputPin->SetValueWithCounter(t1, counter1);
    else outputPin->SetValueWithCounter(t2, counter2);
}

bool VTextureBlendNode::Placed(const NodeTexture& t1, const NodeTexture& t2) const
{
    return stretchPin && !stretchPin->GetValue() && (t2.GetWidth() != t1.GetWidth() || t2.GetHeight() != t1.GetHeight());
}

float VTextureBlendNode::Strength() const
{
    // An older pin set without a strength blends at full strength. A wire brings any float: the
    // second texture's share is held to 0..1 (past 1 the blend turned the first texture's colours
    // over, no number made the picture vanish), and no number counts as none of it.
    if (!strengthPin) return 1.0f;
    const float strength = strengthPin->GetValue();
    return strength >= 0.0f ? std::min(strength, 1.0f) : 0.0f;
}

bool VTextureBlendNode::LeavesFirstUnchanged(const NodeTexture& t2) const
{
    // "Multiply" takes each channel of the first times the second's, alpha included: by a
    // second texture that is opaque white everywhere, at strength 1, nothing changes,
    // stretched or placed.
    glm::vec4 colour;
    return Mode() == NodeBlendingMode_Multiply && Strength() == 1.0f && t2.KnownUniform(colour) &&
           colour == glm::vec4(1.0f);
}

VTextureBlendNode::PassKey VTextureBlendNode::KeyOf(const NodeTexture& t1, int32_t counter1, const NodeTexture& t2,
                                                    int32_t counter2) const
{
    PassKey key;
    key.textures = {t1.GetId(), t2.GetId()};
    key.sizes = {t1.GetWidth(), t1.GetHeight(), t2.GetWidth(), t2.GetHeight()};
    key.counters = {counter1, counter2};
    key.generations = {t1.ContentGeneration(), t2.ContentGeneration()};
    key.mode = Mode();
    key.strength = Strength();
    key.placed = Placed(t1, t2);
    key.offset = {offsetXPin ? offsetXPin->GetValue() : 0, offsetYPin ? offsetYPin->GetValue() : 0};
    key.target = framebuffer.get();
    return key;
}

bool VTextureBlendNode::Render(const NodeTexture& t1, const NodeTexture& t2)
{
    if (!framebuffer) return false;
    // One program per mode: a mode outside the list blends as "Normal".
    const int32_t mode = Mode();
    GlProgramRef program = UseBuiltinShaderVariant(Shader_TextureBlend, mode >= 0 && mode < kBlendModeCount ? mode : 0);
    if (!program) return false;
    ScopedGlDrawState saved;
    const int w = framebuffer->GetWidth(), h = framebuffer->GetHeight();
    framebuffer->Bind();
    glViewport(0, 0, w, h);
    // Marked once the target is bound: a timestamp marked before lands in the target bound before.
    FrameBudgetPass pass(w, h, "Texture blend node %u", static_cast<unsigned>(VXId()));
    // Every pixel is covered: drawn without blending instead of over a cleared target.
    glDisable(GL_BLEND);
    program->Bind();
    program->Uniform("tex0", 0);
    program->Uniform("tex1", 1);
    if (Placed(t1, t2))
    {
        program->Uniform("texSize", glm::vec4(static_cast<float>(t1.GetWidth()), static_cast<float>(t1.GetHeight()),
                                              static_cast<float>(t2.GetWidth()), static_cast<float>(t2.GetHeight())));
        program->Uniform("texOffset", glm::vec2(static_cast<float>(offsetXPin ? offsetXPin->GetValue() : 0),
                                                static_cast<float>(offsetYPin ? offsetYPin->GetValue() : 0)));
    }
    else
    {
        program->Uniform("texSize", glm::vec4(-1.0f));
        program->Uniform("texOffset", glm::vec2(-1.0f));
    }
    program->Uniform("uOpacity", Strength());
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, t2.GetId());
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, t1.GetId());
    DrawProgramRectangle(program->GetId(), static_cast<float>(w), static_cast<float>(h), 0.0f, 0.0f,
                         static_cast<float>(w), static_cast<float>(h));
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    ++renderCount;
    return true;
}

VLayerNode* MakeTextureBlendNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    (void)startingPins;
    return CreateObject<VTextureBlendNode>(requestedId, position);
}
