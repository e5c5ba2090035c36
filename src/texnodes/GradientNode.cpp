#include "texnodes/GradientNode.h"

#include "core/object/MasterObjectList.h"
#include "core/util/FrameBudget.h"
#include "core/util/FramebufferHelpers.h"
#include "graph/nodes/VSimpleShaderNodeBase.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/TexturePins.h"
#include "graph/pins/VectorPins.h"
#include "texnodes/PatternGeneratorNodes.h"
#include "texnodes/TexturePinHelpers.h"
#include "render/shaders/ScopedGlDrawState.h"
#include "render/shaders/ShaderLibrary.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t kGradientTypeEnumeration = 12;

VVec2Input* AddPointParameter(VLayerNode& node, const char* name, glm::vec2 value)
{
    auto* pin = static_cast<VVec2Input*>(node.AddInput(PinDataType_Vec2, name));
    pin->value.SetSilently(value);
    pin->defaultValue.SetSilently(value);
    pin->minimum.SetSilently(glm::vec2(0.0f));
    pin->maximum.SetSilently(glm::vec2(1.0f));
    pin->dragRate.SetSilently(kDragRate001x);
    return pin;
}

void SetUpTypePin(VIntegerInput& pin, int32_t value)
{
    pin.value.SetSilently(value);
    pin.defaultValue.SetSilently(value);
    pin.minimum.SetSilently(0);
    pin.maximum.SetSilently(2);
    pin.SetEnumerator(kGradientTypeEnumeration);
}

glm::vec2 Clamped01(glm::vec2 p) { return glm::clamp(p, glm::vec2(0.0f), glm::vec2(1.0f)); }

constexpr glm::vec2 kDefaultStart{0.4f, 0.5f}, kDefaultEnd{0.6f, 0.5f};
const PinColor kDefaultStartColor{1.0f, 1.0f, 1.0f, 1.0f}, kDefaultEndColor{0.0f, 0.0f, 0.0f, 1.0f};

// A wired component that is no number (a 0 / 0 upstream) is the default's: it never equals the
// one drawn last, so the node drew again every frame, and it turned every pixel to no colour.
// An endless point component is held to the picture like any other.
glm::vec2 DrawnPoint(glm::vec2 p, glm::vec2 fallback)
{
    for (int i = 0; i < 2; ++i)
        if (std::isnan(p[i])) p[i] = fallback[i];
    return p;
}
}

VGradientNode::VGradientNode(uint32_t id, const glm::vec2& position) : VLayerNode(id, kGradientNodeType, position)
{
    resolutionPin = AddResolutionParameter(*this, "Resolution", {1920, 1080});
    startColorPin = AddColorParameter(*this, "Start color", kDefaultStartColor);
    endColorPin = AddColorParameter(*this, "End color", kDefaultEndColor);
    startPointPin = AddPointParameter(*this, "Start point", kDefaultStart);
    endPointPin = AddPointParameter(*this, "End point", kDefaultEnd);
    typePin = AddIntegerParameter(*this, "Type", 0);
    SetUpTypePin(*typePin, 0);
    outputPin = static_cast<VTextureOutput*>(AddOutput(PinDataType_Texture, "Texture"));
    nodeFlags = NodeFlag_PreviewIcon;
}

VGradientNode::~VGradientNode() { Release(); }

void VGradientNode::Release()
{
    if (!framebuffer) return;
    framebuffer.reset();
    framebufferTexture.reset();
    outputPin->SetValue(nullptr);
    UpdateVramUsage();
}

void VGradientNode::UpdateVramUsage() { vramMB = framebuffer ? FboMemoryMegabytes(framebuffer.get()) : 0.0f; }

void VGradientNode::OnFrameEnd()
{
    if (!ranThisFrame) Release();
}

NodeTextureRef VGradientNode::GetPreviewTexture() const { return outputPin->texture; }

void VGradientNode::DrawNodeUi()
{
    if (ranThisFrame && preview && outputPin->texture && outputPin->IsConnected())
        DrawNodeThumbnail(*this, *outputPin->texture);
}

void VGradientNode::ReadData(const JsonValue& value)
{
    needsRender = true;
    if (!value.IsObject() || !value.HasMember("Mode") || !value["Mode"].IsInt()) return;
    lastType = value["Mode"].GetInt();
    SetUpTypePin(*typePin, lastType);
}

void VGradientNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;  // bypass does not apply: there is nothing to pass through
    const glm::ivec2 size = resolutionPin->GetValue();
    if (size.x < 1 || size.y < 1) return;
    bool render = needsRender;
    needsRender = false;
    if (!framebuffer || size != lastResolution)
    {
        lastResolution = size;
        GlFbo* before = framebuffer.get();
        EnsureFbo(size.x, size.y, framebuffer, 0);
        if (framebuffer.get() != before) framebufferTexture = NodeTexture::OfFramebuffer(framebuffer);
        UpdateVramUsage();
        render = true;
    }
    render |= CacheChanged(lastType, typePin->GetValue());
    render |= CacheChanged(lastStart, DrawnPoint(startPointPin->GetValue(), kDefaultStart));
    render |= CacheChanged(lastEnd, DrawnPoint(endPointPin->GetValue(), kDefaultEnd));
    render |= CacheChanged(lastStartColor, FiniteColor(startColorPin->GetValue(), kDefaultStartColor));
    render |= CacheChanged(lastEndColor, FiniteColor(endColorPin->GetValue(), kDefaultEndColor));
    if (!render) return;
    if (Render()) outputPin->SetValue(framebufferTexture);
    else needsRender = true;  // no target or program yet: try again next frame
}

bool VGradientNode::Render()
{
    if (!framebuffer) return false;
    // One program per kind (linear, radial; any other value draws the uniform one).
    GlProgramRef program = UseBuiltinShaderVariant(Shader_Gradient, lastType == 0 || lastType == 1 ? lastType : 2);
    if (!program) return false;
    ScopedGlDrawState saved;
    const int w = framebuffer->GetWidth(), h = framebuffer->GetHeight();
    const glm::vec2 r(static_cast<float>(w), static_cast<float>(h));
    framebuffer->Bind();
    glViewport(0, 0, w, h);
    // Marked once the target is bound: a timestamp marked before lands in the target bound before.
    FrameBudgetPass pass(w, h, "Gradient node %u", static_cast<unsigned>(VXId()));
    // Every pixel is covered: drawn without blending instead of over a cleared target.
    glDisable(GL_BLEND);
    program->Bind();
    // The program measures in pixels from the upper left; the pins measure fractions from the
    // lower left. Points arriving through a connection are held to the picture.
    auto toPixels = [&](glm::vec2 p) {
        p = Clamped01(p);
        return glm::vec2(p.x * r.x, (1.0f - p.y) * r.y);
    };
    program->Uniform("uP1", toPixels(lastStart));
    program->Uniform("uGradVec", toPixels(lastEnd));
    program->Uniform("uCol1", lastStartColor);
    program->Uniform("uCol2", lastEndColor);
    program->Uniform("uResolution", r);
    program->Uniform("uOpacity", 1.0f);
    DrawProgramRectangle(program->GetId(), r.x, r.y, 0.0f, 0.0f, r.x, r.y);
    ++renderCount;
    return true;
}

VLayerNode* MakeGradientNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    (void)startingPins;
    return CreateObject<VGradientNode>(requestedId, position);
}
