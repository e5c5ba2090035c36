/*
 * Warps a texture by four corners, each taken from a wired pin or from the point set in the
 * editor. Update turns both kinds into pixel positions and compares them, the settings and the
 * input's counter with the last run; only a difference leads to ProcessTexture and a new output.
 * BindInputs and BindOutput find the pins by name, at construction and on a rebind notice. Bypass
 * and an idle frame release the warp's memory and reset the cached counter, so the picture is made
 * again afterwards.
 */
#include "texnodes/TextureWarpPerspectiveNode.h"

#include "core/object/MasterObjectList.h"
#include "core/util/FramebufferHelpers.h"
#include "core/util/JsonReaders.h"
#include "graph/pins/StructuralPins.h"
#include "graph/pins/TexturePins.h"
#include "graph/pins/ValuePins.h"
#include "mapping/VWarpPerspectiveWindow.h"
#include "mapping/WarpPerspectiveBase.h"
#include "texnodes/EditorBackedNodes.h"
#include "texnodes/TexturePinHelpers.h"

#include <rapidjson/document.h>

namespace
{
constexpr const char* kTextureWarpPerspectiveNodeWindowKey = "Setup";
// Notices that the pin lists changed; OnPropertyChanged answers them by binding the inputs or the
// output again.
constexpr int kInputsRebound = 998;
constexpr int kOutputsRebound = 999;
}  // namespace

// The position in this list is the corner index used by cornerPins, the arrays in Update and
// kInputCorner. The names are also the lookup keys in BindInputs, so order and spelling both
// matter.
const std::array<const char*, 4> VTextureWarpPerspectiveNode::kCornerPinNames{
    "Upper left [px]", "Upper right [px]", "Bottom left [px]", "Bottom right [px]"};

VTextureWarpPerspectiveNode::VTextureWarpPerspectiveNode(uint32_t id, const glm::vec2& position,
                                                         std::unique_ptr<VWarpPerspectiveWindow> w)
    : VLayerNode(id, kTextureWarpPerspectiveNodeType, position), window(std::move(w))
{
    AddInput(PinDataType_Texture, "Input");
    auto* advanced = dynamic_cast<VXGroupSeparatorInput*>(AddInput(PinDataType_GroupName, "Advanced"));
    for (const char* name : kCornerPinNames)
    {
        VNodeInput* corner = AddInput(PinDataType_Resolution, name);
        if (advanced && corner) advanced->AddToGroup(corner);
    }
    AddInput(PinDataType_Boolean, "Transparent");
    AddOutput(PinDataType_Texture, "Output");
    // Comes after all inputs were added, because a pin missing at this point would set
    // legacyBuild.
    OnPropertyChanged(kInputsRebound);
    BindOutput();
    nodeFlags = kEditorBackedNodeFlags;
    // The callback captures this node; the destructor clears the signal so that it cannot be
    // called later.
    if (WarpPerspectiveBase* warp = Warp()) warp->FramebufferSignal.push_back([this] { RefreshVram(); });
}

VTextureWarpPerspectiveNode::~VTextureWarpPerspectiveNode()
{
    // Done before the window goes, since Warp() needs the window, and only while the raw pointer
    // is still listed.
    if (WarpPerspectiveBase* warp = Warp(); warp && IsObjectListed(warp)) warp->FramebufferSignal.clear();
    window.reset();
}

WarpPerspectiveBase* VTextureWarpPerspectiveNode::Warp() const { return window ? window->Warp : nullptr; }

NodeTextureRef VTextureWarpPerspectiveNode::GetPreviewTexture() const
{
    return outputPin ? outputPin->texture : nullptr;
}

void VTextureWarpPerspectiveNode::OnPropertyChanged(int propertyId)
{
    if (propertyId == kInputsRebound) BindInputs();
    if (propertyId == kOutputsRebound) BindOutput();
}

// One flag collects the misses of all six lookups, so a single absent pin is enough to set
// legacyBuild. The pointers that were found stay usable, and Update copes with missing corners and
// a missing "Transparent".
void VTextureWarpPerspectiveNode::BindInputs()
{
    bool missing = false;
    inputPin = InputNamed<VTextureInput>(*this, "Input", missing);
    for (size_t k = 0; k < cornerPins.size(); ++k)
    {
        cornerPins[k] = InputNamed<VXResolutionInput>(*this, kCornerPinNames[k], missing);
        // Only a wire gives a corner: the pins carry no value of their own on the node.
        if (cornerPins[k]) cornerPins[k]->flags |= PinFlag_NoValue;
    }
    transparentPin = InputNamed<VBooleanInput>(*this, "Transparent", missing);
    if (missing) legacyBuild = true;
}

// A missing or differently typed output gives null, which makes Update return at once. Unlike the
// inputs, it does not set legacyBuild.
void VTextureWarpPerspectiveNode::BindOutput()
{
    const size_t at = FindOutput("Output");
    outputPin = at < outputs.size() ? dynamic_cast<VTextureOutput*>(outputs[at]) : nullptr;
}

bool VTextureWarpPerspectiveNode::AnyCornerConnected() const
{
    for (VXResolutionInput* pin : cornerPins)
        if (pin && pin->IsConnected()) return true;
    return false;
}

// Works the figure out from the current framebuffer. It runs on the warp's signal, and is called
// directly after a release so that the figure drops to zero with the framebuffer.
void VTextureWarpPerspectiveNode::RefreshVram()
{
    WarpPerspectiveBase* warp = Warp();
    vramMB = warp && warp->OutputFbo ? FboMemoryMegabytes(warp->OutputFbo.get()) : 0.0f;
}

// Used by the paths of Update that do not warp. Resetting the counter keeps an old value from
// passing as current once the node warps again.
void VTextureWarpPerspectiveNode::Idle()
{
    if (window) window->DrivenByNode = false;
    lastInputCounter = -1;
}

// After the early exits, all inputs of the drawing are compared and cached, then the warp runs if
// one of them changed. Without a change the output pin is not touched, so its counter stands still
// for the nodes behind it.
void VTextureWarpPerspectiveNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (!inputPin || !outputPin) return;
    NodeTextureRef input = inputPin->IsConnected() ? inputPin->ReadTexture() : nullptr;
    WarpPerspectiveBase* warp = Warp();
    if (Passthrough.Value())
    {
        if (warp)
        {
            warp->ReleaseGpuResources();
            // The editor still shows the picture, under "Bypass enabled".
            warp->InputTexture = input;
        }
        RefreshVram();
        outputPin->SetValueWithCounter(input, inputPin->changeCounter);
        Idle();
        return;
    }
    if (!input || !warp)
    {
        if (warp) warp->InputTexture.reset();
        if (outputPin->texture) outputPin->SetValue(nullptr);
        Idle();
        return;
    }

    bool changed = CacheChanged(lastInputCounter, inputPin->changeCounter);
    // CacheChanged stands to the left of || so that it runs even when changed is already true. The
    // other way round, the short circuit would leave an old value in the cache and cause a
    // needless draw in the next frame.
    changed = CacheChanged(lastSmaa, warp->Smaa.Value()) || changed;
    // Switching the overlay shows at once, also on a still input; so does the corner chosen in
    // the editor, which the overlay's markers mark (the engine draws them while it edits).
    const uint32_t chosen = warp->Engine->GetSelectedControlPoint();
    // The selected corner counts only while the engine is editing: corner 2 gives 2 then, and -1
    // otherwise. A selection outside the corner range also gives -1.
    const int32_t marked = warp->Engine->Editing && chosen < WarpPerspectiveBase::kCornerCount ? static_cast<int32_t>(chosen) : -1;
    // Overlay switch, size and marked corner are packed into one vector, so a single comparison
    // covers all three.
    changed = CacheChanged(lastOverlay, glm::ivec3(warp->Render.Value() ? 1 : 0, warp->RenderSize.Value(), marked)) || changed;

    const float W = static_cast<float>(input->GetWidth()), H = static_cast<float>(input->GetHeight());
    std::array<bool, 4> connected{};
    std::array<glm::ivec2, 4> value{};
    for (size_t k = 0; k < cornerPins.size(); ++k)
    {
        VXResolutionInput* pin = cornerPins[k];
        // A missing pin counts as not connected and falls back to the editor's corner.
        connected[k] = pin && pin->IsConnected();
        if (connected[k])
            value[k] = pin->GetValue();
        else
        {
            // A hand-set corner as it is stored: a move of less than a pixel still moves the
            // picture (and on a small input a pixel is a good part of it).
            const size_t corner = static_cast<size_t>(WarpPerspectiveBase::kInputCorner[k]);
            // kInputCorner translates the pin order into the index within Nodes. An index past the
            // end of the list gives the corner (0, 0) instead of reading outside it.
            const glm::vec2 p = corner < warp->Nodes.items.size() ? warp->Nodes.items[corner] : glm::vec2(0.0f);
            // Stored corners are fractions of the input's size: (0.25, 0.5) on 1920 × 1080 becomes
            // (480, 540). Values beyond the 32-bit range are saturated.
            value[k] = {SaturatingInt32(static_cast<double>(W * p.x)), SaturatingInt32(static_cast<double>(H * p.y))};
            // Compares the fraction itself. On an input 100 wide, 0.251 and 0.254 lie in the same
            // pixel, and value[k] alone would not show the move.
            changed = CacheChanged(lastHandCorners[k], p) || changed;
        }
        changed = CacheChanged(lastCorners[k], value[k]) || changed;
        // Plugging in a wire counts as a change even if it brings the same position the editor
        // had.
        changed = CacheChanged(lastConnected[k], connected[k]) || changed;
    }

    const bool transparent = transparentPin && transparentPin->GetValue();
    if (transparentPin && CacheChanged(lastTransparent, transparent)) changed = true;
    // Set before the return below, so the window also counts as driven in frames where nothing is
    // redrawn.
    if (window) window->DrivenByNode = true;
    if (!changed) return;
    // value holds all four corners, wired or not; connected tells the warp which of them came from
    // a wire.
    if (warp->ProcessTexture(input, connected, value, transparent) == WarpFrame::HandedOn)
        outputPin->SetValueWithCounter(input, inputPin->changeCounter);  // the corners where they started
    else
        outputPin->SetValue(warp->GetOutputTexture());
}

void VTextureWarpPerspectiveNode::RefreshStatus()
{
    if (!BeginEditorStatus(*this)) return;  // bypassed: Update gives the GPU memory back
    if (!window) return;
    // One wired corner is enough to mark the editor as overridden, even though the other three
    // still come from it.
    window->Overridden = AnyCornerConnected();
    FinishEditorStatus(*this, *window);
}

// Acts only when the node did not run in this frame, and clears an output that is still set so
// that later nodes do not keep the old picture.
void VTextureWarpPerspectiveNode::OnFrameEnd()
{
    if (ranThisFrame) return;
    // Checks for a framebuffer first, so a node that stays idle does not release and recount in
    // each frame.
    if (WarpPerspectiveBase* warp = Warp(); warp && (warp->OutputFbo || warp->IntermediateFbo))
    {
        warp->ReleaseGpuResources();
        RefreshVram();
    }
    if (outputPin && outputPin->texture) outputPin->SetValue(nullptr);
    // Rendered again from scratch when the node next runs.
    lastInputCounter = -1;
}

void VTextureWarpPerspectiveNode::DrawEditor()
{
    if (window) window->DrawEditor();
}

bool VTextureWarpPerspectiveNode::IsEditorOpen() { return window && window->IsEditorOpen(); }

void VTextureWarpPerspectiveNode::OpenEditor()
{
    if (window) window->OpenEditor();
}

void VTextureWarpPerspectiveNode::DrawNodeUi()
{
    if (window) DrawEditorNodeUi(*this, *window, outputPin);
}

void VTextureWarpPerspectiveNode::WriteData(JsonWriter& writer)
{
    if (!window)
    {
        VLayerNode::WriteData(writer);
        return;
    }
    WriteEditorData(writer, kTextureWarpPerspectiveNodeWindowKey, *window);
}

// Hands the id and the settings to the shared helper, which gets both the warp and the window;
// without a window there is nothing to read into.
void VTextureWarpPerspectiveNode::ReadData(const JsonValue& value)
{
    if (window) ReadEditorDataWithObject(value, kTextureWarpPerspectiveNodeWindowKey, "Warping", Warp(), *window);
}

// The node's constructor connects to the warp through the window, so warp and window have to exist
// before it.
VLayerNode* MakeTextureWarpPerspectiveNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    (void)startingPins;  // the pins are always the same
    auto* warp = CreateObjectWithNewId<WarpPerspectiveBase>();
    auto window = std::make_unique<VWarpPerspectiveWindow>(warp);
    return CreateObject<VTextureWarpPerspectiveNode>(requestedId, position, std::move(window));
}

// Takes the same "Setup" and "Warping" keys as ReadData, so both find the same stored warp.
VLayerNode* CreateTextureWarpPerspectiveNodeFromJson(uint32_t requestedId, const JsonValue& json,
                                                     const glm::vec2& position)
{
    return CreateEditorNodeAroundStoredObject<VTextureWarpPerspectiveNode, VWarpPerspectiveWindow,
                                              WarpPerspectiveBase>(requestedId, json, position, kTextureWarpPerspectiveNodeWindowKey, "Warping");
}
