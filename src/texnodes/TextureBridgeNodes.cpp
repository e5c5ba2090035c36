/*
 * Gets textures out of stage objects and devices, measures them, and sends them back out. Each
 * node begins adaptive; RebuildPins checks the wanted type against the catalogue, swaps the pins
 * and clears the adaptive flag, and from then on Update moves the data. Facts about devices and
 * mapped objects come through the functions in GetStagePinLinks, which are tested before they are
 * called. RefreshStatus sets the warning bits apart from Update, so a warning doesn't stop a
 * transfer. After a load, ReadData settles from the stored pins whether a node is still adaptive.
 */
#include "texnodes/TextureBridgeNodes.h"

#include "core/object/MasterObjectList.h"
#include "core/util/FramebufferHelpers.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "graph/GraphLinks.h"
#include "catalogue/NodeCatalogue.h"
#include "graph/pins/AssetPins.h"
#include "graph/pins/ObjectReferencePins.h"
#include "graph/pins/PinConversion.h"
#include "graph/pins/PinFactories.h"
#include "graph/pins/StageReferencePins.h"
#include "graph/pins/TexturePins.h"
#include "graph/pins/ValuePins.h"
#include "graph/nodes/VSimpleShaderNodeBase.h"
#include "texnodes/PatternGeneratorNodes.h"
#include "texnodes/RenderTextureNode.h"
#include "render/shaders/ScopedGlDrawState.h"
#include "render/shaders/ShaderLibrary.h"

#include <epoxy/gl.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <memory>

namespace
{
// The pin-rebuild notification.
constexpr int kPinsRebuiltPropertyId = 998;

// Device kinds a Get texture node can read a picture from (receivers and cameras).
constexpr int32_t kPictureDeviceTypes[] = {10000, 10002, 10014, 10022, 10024, 10027, 10034,
                                           10035, 10036, 10037, 10038, 10039};
// Device kinds a Get texture Device input lists: the above, and the two senders whose
// picture can be read back.
constexpr int32_t kGetTextureDeviceList[] = {10027, 10022, 10032, 10039, 10024, 10000, 10001,
                                             10037, 10035, 10038, 10002, 10014, 10034, 10036};
// Sending device kinds a Set texture node can hand frames to: NDI, Spout and Deltacast output.
constexpr int32_t kFrameSenderDeviceTypes[] = {10001, 10003, 10032};

// A plain linear search, because the lists are short and not all of them are in ascending order. A
// device type of -1 is in none of them, so an unknown device counts as not listed.
template <size_t N>
bool Contains(const int32_t (&list)[N], int32_t value)
{
    return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

// What a Get texture input of each kind offers: video assets, the device kinds that have a
// picture, and video outputs. The device list is not part of the pin's record, so a node read
// back from a project sets it again.
void OfferPictureSources(VNodeInput& input)
{
    if (auto* asset = dynamic_cast<VAssetInput*>(&input)) asset->filter = kVideoAssetKind;
    // The list is replaced as a whole, so calling this again after a load does not make it grow.
    if (auto* device = dynamic_cast<VDeviceInput*>(&input))
        device->acceptedDeviceTypes.assign(std::begin(kGetTextureDeviceList), std::end(kGetTextureDeviceList));
    if (auto* object = dynamic_cast<VXObjectInput*>(&input)) object->kindFilter.SetSilently(VXType_VideoOutput);
}

// Destroys the pins before emptying the list. Pointers to these pins held elsewhere, such as
// texturePin in the Set texture node, are stale afterwards and must be bound again.
void DropInputs(VLayerNode& node)
{
    for (VNodeInput* pin : node.inputs) DestroyPin(pin);
    node.inputs.clear();
}

void DropOutputs(VLayerNode& node)
{
    for (VNodeOutput* pin : node.outputs) DestroyPin(pin);
    node.outputs.clear();
}

// The device type of a device, -1 while the device list does not answer.
int32_t DeviceTypeOf(VDeviceNode* device)
{
    const auto& typeOf = GetStagePinLinks().deviceType;
    return device && typeOf ? typeOf(device) : -1;
}

// False for no device and also while the link is not set, so the two cases look the same to the
// callers.
bool DeviceIsSender(VDeviceNode* device)
{
    const auto& isSender = GetStagePinLinks().deviceIsSender;
    return device && isSender && isSender(device);
}

// Sets or clears one status bit, touching the node only on a change.
void ShowStatus(VLayerNode& node, uint32_t bit, bool on)
{
    // Both tests read the current bits first, so calling this repeatedly with the same state makes
    // no call on the node.
    if (on && !(node.statusBits & bit)) node.SetStatusBits(bit);
    if (!on && (node.statusBits & bit)) node.ClearStatusBits(bit);
}

// The kind an older node without a stored conversion takes from its Input's type.
int32_t ConversionOfInputType(int32_t type)
{
    // A type without a case, such as Asset, gives PinConversion_None. The conversion then stays
    // unset and Update asks here again on its next run.
    switch (type)
    {
    case PinDataType_Texture: return PinConversion_SameType;
    case PinDataType_OpenCV: return PinConversion_OpenCVToTexture;
    case PinDataType_ViewportObject: return PinConversion_ViewportObjectToTexture;
    case PinDataType_Canvas: return PinConversion_CanvasToTexture;
    case PinDataType_Device: return PinConversion_DeviceToTexture;
    case PinDataType_VXObject: return PinConversion_ObjectToTexture;
    case PinDataType_Mapping: return PinConversion_MappingToTexture;
    default: return PinConversion_None;
    }
}
}  // namespace

bool CatalogueAllowsInputType(int32_t nodeType, int32_t dataType)
{
    // A node type without a catalogue entry allows no input type, so its RebuildPins fails and its
    // pins stay as they are.
    const NodeCatalogueEntry* entry = FindNodeCatalogueEntry(nodeType);
    if (!entry) return false;
    // Only the From side of a conversion is compared; what it converts to plays no part.
    return std::any_of(entry->Conversions.begin(), entry->Conversions.end(),
                       [dataType](const NodeTypeConversion& c) { return c.From == dataType; });
}

// ---- Get texture -----------------------------------------------------------------------------

VGetTextureNode::VGetTextureNode(uint32_t id, const glm::vec2& position, bool startingPins)
    : VLayerNode(id, kGetTextureNodeType, position)
{
    // Assigned rather than added, so flags set by the base constructor are replaced, unlike in the
    // resolution node below.
    nodeFlags = NodeFlag_AdaptivePins | NodeFlag_PreviewIcon | NodeFlag_DynamicPins;
    // The Float input only holds the place until a type is chosen. There is no output yet, which
    // makes Update return at once.
    if (startingPins) AddInput(PinDataType_Float, "Input");
}

// Everything that can fail happens before the node is changed: both new pins exist before the old
// ones are destroyed. A false return therefore leaves the pins, the conversion and the flags as
// they were.
bool VGetTextureNode::RebuildPins(int32_t fromType, int32_t toType)
{
    (void)toType;  // always a texture
    if (!CatalogueAllowsInputType(kGetTextureNodeType, fromType)) return false;
    // Only an asset input needs the third argument, as assets come in several kinds and just the
    // video kind is wanted here; other types pass 0.
    const int32_t kind =
        GetPinConversion(fromType, PinDataType_Texture, fromType == PinDataType_Asset ? kVideoAssetKind : 0);
    if (kind == PinConversion_None) return false;
    std::unique_ptr<VNodeInput> input = CreateInputPin(fromType, "Input", this, 0);
    std::unique_ptr<VNodeOutput> result = CreateOutputPin(PinDataType_Texture, "Result", this);
    if (!input || !result) return false;
    OfferPictureSources(*input);
    conversion = kind;
    DropInputs(*this);
    DropOutputs(*this);
    AppendInput(std::move(input));
    AppendOutput(std::move(result));
    // Marks the node as typed. ReadData does the same for a stored node that has an output.
    nodeFlags &= ~static_cast<uint32_t>(NodeFlag_AdaptivePins);
    return true;
}

void VGetTextureNode::OnPropertyChanged(int propertyId)
{
    (void)propertyId;
    // A new asset pick converts again even when it is the asset shown before.
    if (auto* asset = inputs.empty() ? nullptr : dynamic_cast<VAssetInput*>(inputs.front()))
        asset->changeCount = asset->changeCount >= 255 ? 0 : asset->changeCount + 1;
}

// Three stages: leave while the node is untyped, find a missing conversion from the input's type,
// then either hand a texture straight through or let ConvertPinValue fill the output.
void VGetTextureNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (inputs.empty() || outputs.empty() || !inputs.front() || !outputs.front()) return;
    if (conversion == PinConversion_None) conversion = ConversionOfInputType(inputs.front()->DataTypeId());
    if (conversion == PinConversion_SameType)
    {
        auto* in = dynamic_cast<VTextureInput*>(inputs.front());
        auto* out = dynamic_cast<VTextureOutput*>(outputs.front());
        if (!in || !out) return;
        NodeTextureRef texture = in->ReadTexture();
        // The input's own counter goes along with the texture, so a node further on that compares
        // counters sees a change exactly when this input saw one.
        out->SetValueWithCounter(std::move(texture), in->changeCounter);
        return;
    }
    ConvertPinValue(inputs.front(), outputs.front(), static_cast<PinConversion>(conversion));
}

// Works out the complete set of bits first and touches the node only if it differs. No picked
// device, asset or object means no warning.
void VGetTextureNode::RefreshStatus()
{
    uint32_t bits = 0;
    VNodeInput* input = inputs.empty() ? nullptr : inputs.front();
    const int32_t type = input ? input->DataTypeId() : 0;
    if (type == PinDataType_Device)
    {
        // A sender shows as incompatible although it can be picked.
        VDeviceNode* device = GetInputDevice(input);
        // While the device type link is unset the type is -1, which is not in the list, so a
        // picked device shows as incompatible until the link answers.
        if (device && (DeviceIsSender(device) || !Contains(kPictureDeviceTypes, DeviceTypeOf(device))))
            bits = NodeStatus_IncompatibleDevice;
    }
    else if (type == PinDataType_Asset)
    {
        VXObject* asset = static_cast<VAssetInput*>(input)->GetObject();
        const auto& kindOf = GetAssetKindQuery();
        // Without a kind query the asset gets the benefit of the doubt and shows no warning.
        if (asset && kindOf && kindOf(asset) != kVideoAssetKind) bits = NodeStatus_IncompatibleDataType;
    }
    else if (type == PinDataType_VXObject)
    {
        VXObject* object = GetInputObject(input);
        if (object && object->VXType != VXType_VideoOutput) bits = NodeStatus_IncompatibleDataType;
    }
    if (statusBits != bits)
    {
        // The old bits are all cleared before the new ones are set, so a warning left from an
        // earlier input type cannot remain beside the current one.
        if (statusBits) ClearStatusBits(statusBits);
        if (bits) SetStatusBits(bits);
    }
}

NodeTextureRef VGetTextureNode::GetPreviewTexture() const
{
    const auto* out = outputs.empty() ? nullptr : dynamic_cast<const VTextureOutput*>(outputs.front());
    return out ? out->texture : nullptr;
}

void VGetTextureNode::DrawNodeUi()
{
    const auto* out = outputs.empty() ? nullptr : dynamic_cast<const VTextureOutput*>(outputs.front());
    // The texture stays on the output after the node stops running, so ranThisFrame is what keeps
    // an old picture from being drawn.
    if (ranThisFrame && preview && out && out->texture && out->IsConnected()) DrawNodeThumbnail(*this, *out->texture);
}

void VGetTextureNode::WriteData(JsonWriter& writer)
{
    // Stored as a number under the key that ReadData looks for; changing either the key or the
    // numbering breaks saved projects.
    writer.StartObject();
    writer.Key("Converter");
    writer.Int(conversion);
    writer.EndObject();
}

void VGetTextureNode::ReadJson(const JsonValue& value)
{
    // The base read has to come first, because the source lists are set on the pins that exist
    // after it.
    VLayerNode::ReadJson(value);
    // A typed node read back offers what its typing offered.
    if (!outputs.empty() && !inputs.empty() && inputs.front()) OfferPictureSources(*inputs.front());
}

void VGetTextureNode::ReadData(const JsonValue& value)
{
    int kind = 0;
    // A missing, non-integer or out-of-range number leaves the conversion as it was: 49 is taken,
    // 50 is ignored. If it is still 0, the first Update derives it from the input's type.
    if (value.IsObject() && ReadJsonInt("Converter", value, kind) && kind >= 0 && kind <= 49) conversion = kind;
    // A stored node is typed already.
    if (!outputs.empty()) nodeFlags &= ~static_cast<uint32_t>(NodeFlag_AdaptivePins);
}

// ---- Texture resolution ------------------------------------------------------------------------

VGetTextureResolutionNode::VGetTextureResolutionNode(uint32_t id, const glm::vec2& position, bool startingPins)
    : VLayerNode(id, kTextureResolutionNodeType, position)
{
    // Dynamic pins too, so that a saved Mapping input comes back as one.
    nodeFlags |= NodeFlag_AdaptivePins | NodeFlag_DynamicPins;
    plainPullNode = true;
    if (!startingPins) return;
    AddInput(PinDataType_Texture, "Input");
    AddOutput(PinDataType_Resolution, "Resolution");
}

bool VGetTextureResolutionNode::RebuildPins(int32_t fromType, int32_t toType)
{
    (void)toType;
    if (!CatalogueAllowsInputType(kTextureResolutionNodeType, fromType)) return false;
    // A Texture input is kept when Texture is chosen, so the pin object and what hangs on it
    // survive. Any other choice makes a new pin, even if the type is the same as before.
    if (fromType != PinDataType_Texture || inputs.empty() || inputs.front()->DataTypeId() != fromType)
    {
        std::unique_ptr<VNodeInput> input = CreateInputPin(fromType, "Input", this, 0);
        if (!input) return false;
        DropInputs(*this);
        AppendInput(std::move(input));
    }
    // The output has the same type for every input, so an existing one is kept through a retyping.
    if (outputs.empty()) AddOutput(PinDataType_Resolution, "Resolution");
    nodeFlags &= ~static_cast<uint32_t>(NodeFlag_AdaptivePins);
    return true;
}

void VGetTextureResolutionNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    auto* out = outputs.empty() ? nullptr : dynamic_cast<VXResolutionOutput*>(outputs.front());
    if (!out) return;
    // Starts at 0 by 0 and is written out in every case, so an input that loses its texture resets
    // the output instead of leaving the last size there.
    glm::ivec2 size(0, 0);
    VNodeInput* input = inputs.empty() ? nullptr : inputs.front();
    if (auto* texture = dynamic_cast<VTextureInput*>(input))
    {
        if (NodeTextureRef t = texture->ReadTexture()) size = {t->GetWidth(), t->GetHeight()};
    }
    else if (input && input->DataTypeId() == PinDataType_Mapping)
    {
        VXObject* object = GetInputObject(input);
        const auto& resolutionOf = GetStagePinLinks().contentResolution;
        glm::ivec2 r(0, 0);
        // The answer goes into r first and counts only if the call returns true, so a failed query
        // still gives 0 by 0.
        if (object && resolutionOf && resolutionOf(object, r)) size = r;
    }
    out->value = size;
}

// A stored Texture input looks the same as the starting one, so such a node stays adaptive and can
// still be retyped.
void VGetTextureResolutionNode::ReadData(const JsonValue& value)
{
    (void)value;
    // A stored input of another type than the starting one was chosen already.
    if (!inputs.empty() && inputs.front()->DataTypeId() != PinDataType_Texture)
        nodeFlags &= ~static_cast<uint32_t>(NodeFlag_AdaptivePins);
}

// ---- Set texture -------------------------------------------------------------------------------

VSetTextureNode::VSetTextureNode(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kSetTextureNodeType, position)
{
    CreateInLife();
    CreateOutLife();
    nodeFlags = NodeFlag_AdaptivePins | NodeFlag_BypassIcon | NodeFlag_DynamicPins;
    // The destination's type is chosen on creation.
    AddInput(PinDataType_Float, "Input");
}

void VSetTextureNode::BindPins()
{
    // An index outside the list means the pin was not found. That, or a pin of another type,
    // leaves texturePin null, and Update then does nothing.
    const size_t at = FindInput("Texture");
    texturePin = at < inputs.size() ? dynamic_cast<VTextureInput*>(inputs[at]) : nullptr;
}

void VSetTextureNode::OnPropertyChanged(int propertyId)
{
    // A rebuild destroys the old pins, so the kept pointer must be looked up again before the next
    // Update reads it.
    if (propertyId == kPinsRebuiltPropertyId) BindPins();
}

bool VSetTextureNode::RebuildPins(int32_t fromType, int32_t toType)
{
    (void)toType;
    if (!CatalogueAllowsInputType(kSetTextureNodeType, fromType)) return false;
    // As in the Get texture node, both pins are made before the old ones go, so a failure changes
    // nothing.
    std::unique_ptr<VNodeInput> destination = CreateInputPin(fromType, "Input", this, 0);
    std::unique_ptr<VNodeInput> texture = CreateInputPin(PinDataType_Texture, "Texture", this, 1);
    if (!destination || !texture) return false;
    DropInputs(*this);
    AppendInput(std::move(destination));
    AppendInput(std::move(texture));
    nodeFlags &= ~static_cast<uint32_t>(NodeFlag_AdaptivePins);
    // Must follow the appends: until here texturePin still points at a destroyed pin.
    BindPins();
    return true;
}

bool VSetTextureNode::DrawFaded(const NodeTexture& texture, float fade)
{
    // Leaves before any GL state is changed; false tells Update not to hand anything over.
    GlProgramRef program = UseBuiltinShader(Shader_TextureMultiply);
    if (!program || !renderTarget) return false;
    const float w = static_cast<float>(renderTarget->GetWidth()), h = static_cast<float>(renderTarget->GetHeight());
    ScopedGlDrawState saved;
    renderTarget->Bind();
    glViewport(0, 0, renderTarget->GetWidth(), renderTarget->GetHeight());
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_BLEND);
    // Over a target cleared to zero this blending writes the source unchanged: source times 1 plus
    // 0. With a fade of 0.5, a pixel of (0.8, 0.4, 0.2, 1.0) ends as (0.8, 0.4, 0.2, 0.5).
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    program->Bind();
    program->Uniform("tex0", 0);
    // Only alpha fades: the receiver composes the picture with it.
    program->Uniform("uMultipliers", glm::vec4(1.0f, 1.0f, 1.0f, fade));
    program->Uniform("uFlipX", false);
    program->Uniform("uFlipY", false);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture.GetId());
    DrawProgramRectangle(program->GetId(), w, h, 0.0f, 0.0f, w, h);
    glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}

void VSetTextureNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    // While bypassed nothing is drawn or handed over, but the render target stays allocated for
    // when the bypass ends.
    if (Passthrough.Value() || !texturePin) return;
    NodeTextureRef texture = texturePin->ReadTexture();
    if (!texture || texture->GetWidth() < 1 || texture->GetHeight() < 1) return;
    if (!renderTarget || renderTarget->GetWidth() != texture->GetWidth() ||
        renderTarget->GetHeight() != texture->GetHeight())
    {
        // The framebuffer and the texture made from it belong together, so both are dropped and
        // made again when the input's size changes.
        renderTarget.reset();
        targetTexture.reset();
        EnsureFbo(texture->GetWidth(), texture->GetHeight(), renderTarget, 0);
        if (renderTarget) targetTexture = NodeTexture::OfFramebuffer(renderTarget);
        UpdateVramUsage();
    }
    if (!renderTarget) return;
    // The layer's MasterFade counts twice: once inside the layer's fade, once more on its own.
    LayerState* layer = OwningLayer();
    // With a layer fade of 0.5 and a MasterFade of 0.5 the alpha factor is 0.25. A node without an
    // owning layer uses 1 for the second factor.
    const float fade = GetLayerFade() * (layer ? layer->MasterFadeValue() : 1.0f);
    // After a failed draw neither lastFade nor the receiver is touched, so lastFade keeps
    // describing the last picture that was drawn.
    if (!DrawFaded(*texture, fade)) return;
    lastFade = fade;

    // No change test: a running node hands its picture over every frame.
    VNodeInput* destination = inputs.empty() ? nullptr : inputs.front();
    // Other destination types, such as the starting Float, match neither branch and receive
    // nothing.
    const int32_t type = destination ? destination->DataTypeId() : 0;
    if (type == PinDataType_Device)
    {
        VDeviceNode* device = GetInputDevice(destination);
        const auto& setFrame = GetStagePinLinks().deviceSetFrame;
        if (device && setFrame) setFrame(device, targetTexture);
    }
    else if (type == PinDataType_ViewportObject || type == PinDataType_Canvas || type == PinDataType_Mapping)
    {
        if (RenderTextureTarget* object = ResolveRenderTextureTarget(*this)) object->RenderTextureToContent(targetTexture);
    }
}

void VSetTextureNode::RefreshStatus()
{
    VNodeInput* destination = inputs.empty() ? nullptr : inputs.front();
    VDeviceNode* device = destination && destination->DataTypeId() == PinDataType_Device ? GetInputDevice(destination)
                                                                                        : nullptr;
    // A device must both report itself as a sender and be of a listed type. Type 10002, which Get
    // texture can read, is not in this list and so shows as incompatible.
    const bool incompatible =
        device && !(DeviceIsSender(device) && Contains(kFrameSenderDeviceTypes, DeviceTypeOf(device)));
    // The incompatible-device bit is the only one this node shows, so others are cleared first;
    // ShowStatus then settles that one bit.
    if (statusBits & ~static_cast<uint32_t>(NodeStatus_IncompatibleDevice))
        ClearStatusBits(statusBits & ~static_cast<uint32_t>(NodeStatus_IncompatibleDevice));
    ShowStatus(*this, NodeStatus_IncompatibleDevice, incompatible);
}

// Update calls this right after remaking the target, so the figure follows each size change and is
// 0 if no target could be made.
void VSetTextureNode::UpdateVramUsage() { vramMB = renderTarget ? FboMemoryMegabytes(renderTarget.get()) : 0.0f; }

void VSetTextureNode::ReadData(const JsonValue& value)
{
    (void)value;
    BindPins();
    // The constructor makes no Texture input, only RebuildPins does, so finding one shows that the
    // destination type was already chosen.
    if (texturePin) nodeFlags &= ~static_cast<uint32_t>(NodeFlag_AdaptivePins);
    // Canvas destinations come from an older build; the node asks to be made again.
    if (!inputs.empty() && inputs.front()->DataTypeId() == PinDataType_Canvas) legacyBuild = true;
}

// ---- makers ------------------------------------------------------------------------------------

VLayerNode* MakeGetTextureNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    return CreateObject<VGetTextureNode>(requestedId, position, startingPins);
}

VLayerNode* MakeTextureResolutionNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    return CreateObject<VGetTextureResolutionNode>(requestedId, position, startingPins);
}

VLayerNode* MakeSetTextureNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    (void)startingPins;  // its constructor always makes its pins
    return CreateObject<VSetTextureNode>(requestedId, position);
}
