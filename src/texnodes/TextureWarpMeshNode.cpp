/*
 * Passes a texture through the mesh warp of the WarpBase held by the window and publishes the
 * result. Update hands the input and its counter to ProcessTexture, and the returned WarpFrame
 * decides whether the output shows the input itself or the warp's framebuffer. Update also handles
 * bypass by passing the input on, while RefreshStatus releases the GPU memory in that state.
 * Drawing, saving and loading go through the window and the shared editor helpers.
 */
#include "texnodes/TextureWarpMeshNode.h"

#include "core/object/MasterObjectList.h"
#include "core/util/JsonReaders.h"
#include "graph/pins/TexturePins.h"
#include "graph/pins/ValuePins.h"
#include "mapping/VWarpWindow.h"
#include "mapping/WarpBase.h"
#include "texnodes/EditorBackedNodes.h"

#include <rapidjson/document.h>

namespace
{
constexpr const char* kTextureWarpMeshNodeWindowKey = "Setup";
}

VTextureWarpMeshNode::VTextureWarpMeshNode(uint32_t id, const glm::vec2& position, std::unique_ptr<VWarpWindow> w)
    : VLayerNode(id, kTextureWarpMeshNodeType, position), window(std::move(w))
{
    // The pins are fixed for this node, so the pointers are taken once here and not looked up by
    // name again.
    inputPin = static_cast<VTextureInput*>(AddInput(PinDataType_Texture, "Input"));
    transparentPin = static_cast<VBooleanInput*>(AddInput(PinDataType_Boolean, "Transparent"));
    outputPin = static_cast<VTextureOutput*>(AddOutput(PinDataType_Texture, "Output"));
    nodeFlags = kEditorBackedNodeFlags;
}

VTextureWarpMeshNode::~VTextureWarpMeshNode()
{
    // The window's pointer to the warp is raw, so it is used only while the warp is still listed.
    // This has to come before the reset, because Warp() goes through the window.
    if (WarpBase* warp = Warp(); warp && IsObjectListed(warp)) warp->ReleaseGpuResources();
    window.reset();
}

WarpBase* VTextureWarpMeshNode::Warp() const { return window ? window->Warp : nullptr; }

NodeTextureRef VTextureWarpMeshNode::GetPreviewTexture() const { return outputPin ? outputPin->texture : nullptr; }

// Bypass and a missing input or warp return early with DrivenByNode off. After a warp, the pin is
// set for a fresh draw, but also when it shows another texture, for example when the previous
// frame handed the input on and this one reuses an older drawing.
void VTextureWarpMeshNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (!inputPin || !outputPin) return;
    NodeTextureRef input = inputPin->IsConnected() ? inputPin->ReadTexture() : nullptr;
    if (Passthrough.Value())
    {
        if (window) window->DrivenByNode = false;
        outputPin->SetValueWithCounter(input, inputPin->changeCounter);
        return;
    }
    WarpBase* warp = Warp();
    if (!input || !warp)
    {
        if (window) window->DrivenByNode = false;
        // Drops the warp's reference, so it does not keep the last input texture alive.
        if (warp) warp->InputTexture.reset();
        if (outputPin->texture) outputPin->SetValue(nullptr);
        return;
    }
    const bool transparent = transparentPin && transparentPin->GetValue();
    // Needs no test for null: Warp() returned an object, which it can do only through a window.
    window->DrivenByNode = true;
    const WarpFrame frame = warp->ProcessTexture(input, inputPin->changeCounter, transparent);
    if (frame == WarpFrame::HandedOn)
    {
        // The identity warp: the input is the picture, with its own version.
        outputPin->SetValueWithCounter(input, inputPin->changeCounter);
        return;
    }
    // The framebuffer is compared by address and wrapped in a texture only when it changes. A null
    // framebuffer gives a null texture.
    if (warp->OutputFbo.get() != mOutputFbo)
    {
        mOutputFbo = warp->OutputFbo.get();
        mOutputTexture = warp->OutputFbo ? NodeTexture::OfFramebuffer(warp->OutputFbo) : nullptr;
    }
    // A new version only for a new picture: consumers see an unchanged counter while the warp
    // had nothing new to draw.
    if (frame == WarpFrame::Drawn || outputPin->texture != mOutputTexture) outputPin->SetValue(mOutputTexture);
}

// When BeginEditorStatus returns false, the cached texture goes with the warp's resources, and
// clearing mOutputFbo makes Update wrap the next framebuffer anew.
void VTextureWarpMeshNode::RefreshStatus()
{
    if (!BeginEditorStatus(*this))
    {
        // Bypassed: the framebuffers and the engine's GPU resources are given back.
        if (WarpBase* warp = Warp()) warp->ReleaseGpuResources();
        mOutputTexture.reset();
        mOutputFbo = nullptr;
        return;
    }
    if (window) FinishEditorStatus(*this, *window);
}

void VTextureWarpMeshNode::DrawEditor()
{
    if (window) window->DrawEditor();
}

bool VTextureWarpMeshNode::IsEditorOpen() { return window && window->IsEditorOpen(); }

void VTextureWarpMeshNode::OpenEditor()
{
    if (window) window->OpenEditor();
}

void VTextureWarpMeshNode::DrawNodeUi()
{
    if (window) DrawEditorNodeUi(*this, *window, outputPin);
}

// Without a window there is no setup to save, and the base class writes the record.
void VTextureWarpMeshNode::WriteData(JsonWriter& writer)
{
    if (!window)
    {
        VLayerNode::WriteData(writer);
        return;
    }
    WriteEditorData(writer, kTextureWarpMeshNodeWindowKey, *window);
}

void VTextureWarpMeshNode::ReadData(const JsonValue& value)
{
    if (window) ReadEditorDataWithObject(value, kTextureWarpMeshNodeWindowKey, "Warping", Warp(), *window);
}

// The warp comes first because the window is built around it; the node then takes ownership of the
// window.
VLayerNode* MakeTextureWarpMeshNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    (void)startingPins;  // the pins are always the same three
    auto* warp = CreateObjectWithNewId<WarpBase>();
    auto window = std::make_unique<VWarpWindow>(warp);
    return CreateObject<VTextureWarpMeshNode>(requestedId, position, std::move(window));
}

// Uses the same two keys as ReadData, so creating the node and reading it look at the same part of
// the record.
VLayerNode* CreateTextureWarpMeshNodeFromJson(uint32_t requestedId, const JsonValue& json, const glm::vec2& position)
{
    return CreateEditorNodeAroundStoredObject<VTextureWarpMeshNode, VWarpWindow, WarpBase>(requestedId, json, position,
                                                                                          kTextureWarpMeshNodeWindowKey, "Warping");
}
