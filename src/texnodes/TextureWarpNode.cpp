/*
 * Warps and blends a texture into a framebuffer that the node owns and lends to its WarpAndBlend.
 * Update sizes the framebuffer to the input, sets the warp's input, target and bounds, renders,
 * and publishes the texture, without testing whether anything changed. Release undoes this and is
 * shared by the destructor and by RefreshStatus when the node is bypassed. Loading accepts two
 * layouts of the saved setup, and ObjectJson picks the right part for both creating and reading.
 */
#include "texnodes/TextureWarpNode.h"

#include "core/object/MasterObjectList.h"
#include "core/util/FramebufferHelpers.h"
#include "core/util/JsonReaders.h"
#include "graph/pins/TexturePins.h"
#include "mapping/VWarpAndBlendWindow.h"
#include "mapping/WarpAndBlend.h"
#include "texnodes/EditorBackedNodes.h"

#include <rapidjson/document.h>

namespace
{
constexpr const char* kTextureWarpNodeWindowKey = "WarpWindow";

// The object's JSON inside the window's: "Warp", or the window's value itself for older files.
const JsonValue* ObjectJson(const JsonValue& window)
{
    // In the older layout the window's value doubles as the object's, so the same value is
    // returned.
    if (!WarpAndBlendUsesObjectMember(window)) return &window;
    const JsonValue* warp = FindJsonMember("Warp", window);
    // A "Warp" member of the wrong type gives null: ReadData then leaves the id alone, and
    // creation falls back to a new warp.
    return warp && warp->IsObject() ? warp : nullptr;
}
}  // namespace

VTextureWarpNode::VTextureWarpNode(uint32_t id, const glm::vec2& position, std::unique_ptr<VWarpAndBlendWindow> w)
    : VLayerNode(id, kTextureWarpNodeType, position), window(std::move(w))
{
    inputPin = static_cast<VTextureInput*>(AddInput(PinDataType_Texture, "Input"));
    outputPin = static_cast<VTextureOutput*>(AddOutput(PinDataType_Texture, "Output"));
    nodeFlags = kEditorBackedNodeFlags;
}

VTextureWarpNode::~VTextureWarpNode()
{
    // Release reaches the warp through the window, so it has to run before the window is reset. If
    // the warp is no longer listed, only the node's own framebuffer is dropped below.
    if (WarpAndBlend* warp = Warp(); warp && IsObjectListed(warp)) Release();
    window.reset();
    framebuffer.reset();
}

WarpAndBlend* VTextureWarpNode::Warp() const { return window ? window->Warp : nullptr; }

NodeTextureRef VTextureWarpNode::GetPreviewTexture() const { return outputPin ? outputPin->texture : nullptr; }

// The warp holds its own references to the framebuffer and the input. Clearing the node's members
// alone would keep that memory alive, so both sides let go before the usage is counted again.
void VTextureWarpNode::Release()
{
    framebuffer.reset();
    mOutputTexture.reset();
    if (WarpAndBlend* warp = Warp())
    {
        warp->ReleaseGpuResources();
        warp->OutputFbo.reset();
        warp->InputTexture.reset();
    }
    UpdateVramUsage();
}

void VTextureWarpNode::UpdateVramUsage() { vramMB = framebuffer ? FboMemoryMegabytes(framebuffer.get()) : 0.0f; }

// Bypass only forwards the input with its counter; the memory is given back in RefreshStatus. In a
// normal run the output is set each time, so downstream nodes see a new version even for a still
// input.
void VTextureWarpNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (!inputPin || !outputPin) return;
    NodeTextureRef input = inputPin->IsConnected() ? inputPin->ReadTexture() : nullptr;
    if (Passthrough.Value())
    {
        outputPin->SetValueWithCounter(input, inputPin->changeCounter);
        return;
    }
    WarpAndBlend* warp = Warp();
    // A texture with a side below 1 is treated like no input, so no framebuffer of that size is
    // requested.
    if (!input || !warp || input->GetWidth() < 1 || input->GetHeight() < 1)
    {
        if (outputPin->texture) outputPin->SetValue(nullptr);
        return;
    }
    const int W = input->GetWidth(), H = input->GetHeight();
    // Rebuilt only when the size differs: going from 1920 × 1080 to 1280 × 720 replaces the
    // texture and tells the engine the new size, while frames of equal size skip the whole block.
    if (!framebuffer || framebuffer->GetWidth() != W || framebuffer->GetHeight() != H)
    {
        EnsureFbo(W, H, framebuffer, 0);
        mOutputTexture = framebuffer ? NodeTexture::OfFramebuffer(framebuffer) : nullptr;
        UpdateVramUsage();
        if (framebuffer)
            warp->Engine->SetSize(static_cast<float>(framebuffer->GetWidth()), static_cast<float>(framebuffer->GetHeight()));
    }
    // No framebuffer could be had: the frame ends here and the output pin keeps its last value.
    if (!framebuffer) return;
    // Assigned in each run, because Release clears both references and the input may be another
    // texture by now.
    warp->InputTexture = input;
    warp->OutputFbo = framebuffer;
    warp->Bounds = {0.0f, 0.0f, 1.0f, 1.0f};
    if (window) window->DrivenByNode = true;
    warp->Render();
    // Set in every frame, so that the counter tells every consumer that a new frame was drawn.
    outputPin->SetValue(mOutputTexture);
}

void VTextureWarpNode::RefreshStatus()
{
    if (!BeginEditorStatus(*this))
    {
        // Bypassed: the framebuffer and the engine's GPU resources are given back.
        Release();
        return;
    }
    if (window) FinishEditorStatus(*this, *window);
}

void VTextureWarpNode::DrawEditor()
{
    if (window) window->DrawEditor();
}

bool VTextureWarpNode::IsEditorOpen() { return window && window->IsEditorOpen(); }

void VTextureWarpNode::OpenEditor()
{
    if (window) window->OpenEditor();
}

void VTextureWarpNode::DrawNodeUi()
{
    if (window) DrawEditorNodeUi(*this, *window, outputPin);
}

void VTextureWarpNode::WriteData(JsonWriter& writer)
{
    if (!window)
    {
        VLayerNode::WriteData(writer);
        return;
    }
    WriteEditorData(writer, kTextureWarpNodeWindowKey, *window);
}

// The stored id is adopted before the window reads its record. Unlike creation, a setup that is
// not an object is ignored here, which leaves the default warp in place.
void VTextureWarpNode::ReadData(const JsonValue& value)
{
    if (!window || !value.IsObject()) return;
    const JsonValue* setup = FindJsonMember(kTextureWarpNodeWindowKey, value);
    if (!setup || !setup->IsObject()) return;
    if (const JsonValue* object = ObjectJson(*setup); object && Warp()) AdoptStoredObjectId(*Warp(), *object);
    window->ReadJson(*setup);
}

// The window wraps the warp and the node takes the window, so they are made in that order.
VLayerNode* MakeTextureWarpNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    (void)startingPins;  // the pins are always the same two
    auto* warp = CreateObjectWithNewId<WarpAndBlend>();
    auto window = std::make_unique<VWarpAndBlendWindow>(warp);
    return CreateObject<VTextureWarpNode>(requestedId, position, std::move(window));
}

VLayerNode* CreateTextureWarpNodeFromJson(uint32_t requestedId, const JsonValue& json, const glm::vec2& position)
{
    // A window value that is a list keeps the node, with a default warp: a damaged setup costs
    // the node its geometry, not its place and wires in the layer.
    const JsonValue* setup = FindEditorJson(json, kTextureWarpNodeWindowKey);
    if (!setup) return nullptr;
    // The callback keeps a pointer into the JSON document, which therefore has to stay alive until
    // the callback has run.
    return CreateEditorNodeAroundWindow<VTextureWarpNode>(requestedId, position, [setup] {
        WarpAndBlend* warp = nullptr;
        {
            // Made, not read: the node's own read of its record fills the warp.
            ScopedSuppressReadJson suppress;
            if (const JsonValue* object = setup->IsObject() ? ObjectJson(*setup) : nullptr)
                warp = CreateObjectFromJson<WarpAndBlend>(*object);
            // Reached when the setup is a list, holds no usable object, or the creation gave
            // nothing.
            if (!warp) warp = CreateObjectWithNewId<WarpAndBlend>();
        }
        // Outside the block, so reading is no longer suppressed while the window is made.
        return std::make_unique<VWarpAndBlendWindow>(warp);
    });
}
