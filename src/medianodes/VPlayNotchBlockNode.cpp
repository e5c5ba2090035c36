/*
 * Plays a Notch block on a layer and hands its picture to a texture output pin. RefreshStatus is
 * the control side: it compares the asset's path with the loaded one, steps a small load state
 * machine, works out the block time and fits render target, block layer and render divider to the
 * pins. Update is the drawing side: it renders into a shared texture, copies that into the node's
 * own framebuffer and puts the result on the pin. The two sides share the instance, the target,
 * the list of layers and the load result, and Update returns early until an instance and a shared
 * texture exist. Unloading a block also empties the remembered path, so the next RefreshStatus
 * takes the same file for a new one and loads it again.
 */
#include "medianodes/VPlayNotchBlockNode.h"

#include "assets/AssetHooks.h"
#include "assets/AssetKinds.h"
#include "assets/VAsset.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/util/FramebufferHelpers.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineSelection.h"
#include "core/util/SteadyClock.h"
#include "layers/VLayer.h"
#include "graph/pins/AssetPins.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/TexturePins.h"
#include "graph/pins/TimecodePins.h"
#include "graph/pins/ValuePins.h"
#include "medianodes/MediaNodeHooks.h"
#include "texnodes/PatternGeneratorNodes.h"
#include "render/NotchHost.h"
#include "ui/Tooltips.h"
#include "render/notch/NotchBlockLibrary.h"
#include "render/notch/NotchRenderTarget.h"

#include <epoxy/gl.h>
#include <imgui.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>

namespace
{
// The constructor and ReadData pass these two ids to OnPropertyChanged to have the cached pin
// pointers looked up again; they carry no value.
constexpr int kNotchInputsResolvedId = 998;
constexpr int kNotchOutputsResolvedId = 999;
constexpr int kNotchPlayModeEnumeration = 13;
constexpr int kNotchMaxSide = 61440;

// Null when the node has no owner or the owner is not a VLayer. Callers then treat the node as
// live and take 0 as its local time.
VLayer* NotchLayerOf(VLayerNode& node) { return dynamic_cast<VLayer*>(node.OwningLayer()); }

// Brings two spellings of one path to the same form, so "a\b\..\c" and "a/c" do not count as a
// change of file. The work is purely on the text: the disk is not read and links are not followed.
std::filesystem::path NotchComparablePath(const std::filesystem::path& path)
{
    std::string text = path.generic_string();
    // Where a backslash is an ordinary file name character, generic_string leaves it in place, and
    // a path written with backslashes would not match without this step.
    std::replace(text.begin(), text.end(), '\\', '/');
    return std::filesystem::path(text).lexically_normal();
}

// A Float input: a connected Float output's value, a Timecode output's seconds, 0 for any
// other connection; unconnected, its own value.
float NotchReadFloat(const VXFloatInput* pin)
{
    if (!pin) return 0.0f;
    if (pin->connections.empty()) return *pin->value.ValuePtr();
    // Just the first connection counts.
    const VNodeOutput* out = pin->connections.front();
    if (const auto* f = dynamic_cast<const VXFloatOutput*>(out)) return f->value;
    if (const auto* t = dynamic_cast<const VXTimeCodeOutput*>(out)) return t->GetSeconds();
    return 0.0f;
}

// Both parts come back positive in each case, which the callers rely on: they divide by the
// denominator for the rate and by the numerator for the frame duration.
void NotchProjectRate(int32_t& numerator, int32_t& denominator)
{
    if (!ProjectFrameRateFraction(numerator, denominator) || numerator <= 0 || denominator <= 0)
    {
        numerator = 60;
        denominator = 1;
    }
}

void NotchSetLabels(VIntegerInput& pin, const std::vector<std::string>& labels)
{
    pin.labels.SetSilently(labels);
    pin.mode.SetSilently(1);
    pin.SetEnumerator(0);
}
}  // namespace


// ---- construction ------------------------------------------------------------------------------

VPlayNotchBlockNode::VPlayNotchBlockNode(uint32_t id, const glm::vec2& position, bool createPins)
    : VLayerNode(id, kPlayNotchBlockNodeType, position),
      AutoPurge(this, kNotchAutoPurgePropertyId, false, RecordPropertyChange),
      UiVersion(this, kNotchUiVersionPropertyId, 2, RecordPropertyChange)
{
    // Without createPins the node starts with no pins and null pin pointers; ReadData resolves the
    // pointers later, and the methods that use them test for null.
    if (createPins)
    {
        if (auto* pin = dynamic_cast<VAssetInput*>(AddInput(PinDataType_Asset, "Asset", "The Notch block to play")))
            pin->filter = AssetKind_Notch;
        AddStandardInputs();
        AddOutput(PinDataType_Texture, "Texture");
        // These two calls must follow the adding of the pins, because they search the pin lists
        // and keep the raw pointers found there.
        OnPropertyChanged(kNotchInputsResolvedId);
        OnPropertyChanged(kNotchOutputsResolvedId);
    }
    nodeFlags |= NodeFlag_BypassIcon | NodeFlag_PreviewIcon | NodeFlag_DynamicPins;
    AddProperty(&AutoPurge);
    AddProperty(&UiVersion);
}

VPlayNotchBlockNode::~VPlayNotchBlockNode()
{
    window = nullptr;
    // A load still on its way leaves no busy message behind, here or in the cluster.
    HideBusy();
    TellClusterReady();
    // Takes the node off the free-run list before it goes away, so the list does not keep a node
    // that no longer exists.
    SetFreeRunListed(false);
    // Runs while target still exists, because it detaches the instance from the target and
    // releases what the target holds.
    UnloadBlock();
    layers.clear();
    if (texturePin) texturePin->SetValue(nullptr);
    nodeTexture.reset();
    nodeFbo.reset();
    target.reset();
}

VLayerNode* MakePlayNotchBlockNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    return CreateObject<VPlayNotchBlockNode>(requestedId, position, startingPins);
}

// Adds five inputs behind Asset, which makes the six that StandardInputCount reports for UI
// version 2. Adding or removing one here means changing that number too.
void VPlayNotchBlockNode::AddStandardInputs()
{
    if (auto* pin = dynamic_cast<VXResolutionInput*>(AddInput(PinDataType_Resolution, "Resolution", "Render size")))
    {
        pin->value.SetSilently(glm::ivec2(1920, 1080));
        pin->defaultValue.SetSilently(glm::ivec2(1920, 1080));
    }
    if (auto* pin = dynamic_cast<VIntegerInput*>(AddInput(PinDataType_Integer, "Layer", "The block layer to play")))
    {
        NotchSetLabels(*pin, {"Default"});
        pin->value.SetSilently(0);
    }
    if (auto* pin = dynamic_cast<VIntegerInput*>(AddInput(PinDataType_Integer, "Render", "How often the block renders")))
    {
        // The value is the number of Update calls skipped between two renders: 0 renders on each
        // one, 3 on one in four.
        NotchSetLabels(*pin, {"Every frame", "Every 2nd frame", "Every 3rd frame", "Every 4th frame"});
        pin->value.SetSilently(0);
    }
    if (auto* pin = dynamic_cast<VIntegerInput*>(AddInput(PinDataType_Integer, "Play mode", "How the block time runs")))
    {
        pin->value.SetSilently(0);
        pin->defaultValue.SetSilently(0);
        pin->SetEnumerator(kNotchPlayModeEnumeration);
        pin->widgetWidth = 150.0f;
    }
    if (auto* pin = dynamic_cast<VXFloatInput*>(AddInput(PinDataType_Float, "Timecode", "Block time in Timecode play mode")))
        pin->minimum.SetSilently(0.0f);
}

// Depends on the version of the saved layout. A record without "UI.ver" is read as version 0 and
// so counts a single standard input.
int VPlayNotchBlockNode::StandardInputCount() const
{
    const int v = UiVersion.Value();
    return v == 2 ? 6 : v == 1 ? 5 : 1;
}

void VPlayNotchBlockNode::OnPropertyChanged(int id)
{
    if (id == kNotchInputsResolvedId)
    {
        // Looks an input up by name, so the order of the pins does not matter. An index at or past
        // the end of the list means not found; a missing required pin marks the node as an older
        // layout, and nothing here takes that mark back.
        auto input = [this](const char* name, bool required) -> VNodeInput* {
            const size_t at = FindInput(name);
            if (at < inputs.size()) return inputs[at];
            if (required) legacyBuild = true;
            return nullptr;
        };
        assetPin = dynamic_cast<VAssetInput*>(input("Asset", true));
        resolutionPin = dynamic_cast<VXResolutionInput*>(input("Resolution", true));
        layerPin = dynamic_cast<VIntegerInput*>(input("Layer", true));
        renderPin = dynamic_cast<VIntegerInput*>(input("Render", true));
        playModePin = dynamic_cast<VIntegerInput*>(input("Play mode", true));
        timecodePin = dynamic_cast<VXFloatInput*>(input("Timecode", true));
        // Optional: its presence alone makes UpdateBlockTime follow this switch and ignore the
        // Play mode pin.
        freeRunPin = dynamic_cast<VBooleanInput*>(input("Free run", false));
        if (assetPin) assetPin->filter = AssetKind_Notch;
        // Also catches an input that has the right name but another type: the lookup succeeds, yet
        // the cast gives null.
        if (!playModePin || !timecodePin) legacyBuild = true;
    }
    else if (id == kNotchOutputsResolvedId)
        texturePin = outputs.empty() ? nullptr : dynamic_cast<VTextureOutput*>(outputs.front());
}

// ---- per frame -------------------------------------------------------------------------------

void VPlayNotchBlockNode::RefreshStatus()
{
    // The bits are built anew on each call. Load errors reappear because the switch at the end
    // derives them from loadResult, which lasts from frame to frame.
    ClearStatusBits(0xffffffffu);
    // A host that let go of every instance (the project was cleared) took ours with it.
    if (instance && !InstanceAlive())
    {
        // The host already dropped this instance, so the pointers are cleared first; UnloadBlock
        // then finds no instance to destroy and just tidies up the node's own side.
        instance = nullptr;
        if (target) target->instance = nullptr;
        UnloadBlock();
    }
    if (Passthrough.Value())
    {
        // A load under way waits, busy nowhere, and announces itself again when it goes on.
        HideBusy();
        TellClusterReady();
        if (texturePin) texturePin->SetValue(nullptr);
        // With a loaded block this empties loadPath, so the block loads again once the bypass
        // ends. With a load still under way it does nothing, and loadStep keeps its place.
        UnloadBlock();
        return;
    }
    // Stays empty without an asset or with one of another type. An empty path that differs from
    // loadPath goes through the same branch as a new file, so removing the asset unloads the
    // block.
    std::filesystem::path path;
    sourceAsset = nullptr;
    if (VXObject* object = assetPin ? assetPin->GetObject() : nullptr)
    {
        auto* asset = dynamic_cast<VAsset*>(object);
        if (asset && asset->GetType() == AssetKind_Notch)
        {
            path = asset->GetPath();
            sourceAsset = asset;
        }
        else
            SetStatusBits(NodeStatus_IncompatibleDataType);
    }
    if (NotchComparablePath(path) != NotchComparablePath(loadPath))
    {
        UnloadBlock();
        // A load under way starts again for the new file, with its own busy message and its
        // own notice to the cluster.
        HideBusy();
        TellClusterReady();
        loadStep = 0;
        if (texturePin) texturePin->SetValue(nullptr);
        // Must come after UnloadBlock, which empties loadPath and resets loadResult when a block
        // was loaded.
        loadPath = path;
        std::error_code ec;
        // The error_code form does not throw: a path that cannot be examined counts as missing. An
        // empty path is no error, it just means there is nothing to play.
        loadResult = path.empty() || std::filesystem::exists(path, ec) ? NotchLoad_Ok : NotchLoad_FileMissing;
        // The same file is not tried again until the path changes: say once why nothing plays.
        if (loadResult == NotchLoad_FileMissing)
            ::LogMessage("Notch", LogLevel_Warning, "Error: Couldn't load Notch block");
        return;
    }
    if (loadPath.empty()) return;

    VLayer* layer = NotchLayerOf(*this);
    // Only a node on an inactive layer with AutoPurge on is not live. A node without a layer stays
    // loaded.
    const bool live = !layer || layer->IsActive() || !AutoPurge.Value();
    if (!live)
    {
        HideBusy();
        TellClusterReady();
        if (instance)
        {
            // The name is kept, not the index, since the block's layers may be in another order at
            // the next load. It has to be saved before UnloadBlock clears the list.
            if (currentLayer >= 0 && static_cast<size_t>(currentLayer) < layers.size())
                rememberedLayerName = layers[static_cast<size_t>(currentLayer)]->name;
            UnloadBlock();
        }
        // Forgets an earlier failure too, so a block that could not load gets another try when the
        // layer becomes active again.
        loadResult = NotchLoad_Ok;
        return;
    }
    // Loading is stepped before the time is worked out, so a block created in this very call gets
    // its time at once; UpdateBlockTime does nothing without an instance.
    StepLoad();
    UpdateBlockTime();

    if (instance && target)
    {
        int32_t num = 60, den = 1;
        NotchProjectRate(num, den);
        if (num != frameRate[0] || den != frameRate[1])
        {
            frameRate[0] = num;
            frameRate[1] = den;
        }
        // Seconds per frame: a rate of 30000/1001 gives 1001/30000, about 0.03337.
        target->frameDuration = static_cast<double>(frameRate[1]) / frameRate[0];
        // A node of an older layout without a Resolution input renders at the size its record
        // kept ("Size", else the size a new node starts with).
        glm::ivec2 wanted = resolutionPin ? resolutionPin->GetValue() : resolution;
        // Keeps zero and negative sizes away from the framebuffers: 0 x 1080 becomes 1 x 1080.
        wanted.x = std::clamp(wanted.x, 1, kNotchMaxSide);
        wanted.y = std::clamp(wanted.y, 1, kNotchMaxSide);
        if (wanted != resolution || !nodeFbo)
        {
            resolution = wanted;
            EnsureNodeFbo(resolution.x, resolution.y);
            UpdateVramUsage();
        }
        // A machine that does not show the block's asset may render it smaller.
        downsampleFactor = 1;
        if (const int level = MediaNotchDownsamplingLevel(); level > 0)
        {
            auto* asset = assetPin ? dynamic_cast<VAsset*>(assetPin->GetObject()) : nullptr;
            const MachineEntry* local = GetLocalMachine();
            if (asset && local &&
                !MatchesNamedWorkOn(*local, asset->autoWorkOn, asset->WorkOn.Items(), asset->AutoWorkMode.Value(), 0))
                downsampleFactor = 1 << level;
        }
        // The node's framebuffer keeps the full size and only the block's target shrinks. At level
        // 2 the factor is 4, so 1920x1080 renders at 480x270; the lower limit of 1 keeps a very
        // narrow picture from reaching zero.
        const int w = std::max(1, resolution.x / downsampleFactor), h = std::max(1, resolution.y / downsampleFactor);
        if (target->Width() != w || target->Height() != h || !target->Shared())
        {
            target->Create(w, h);
            UpdateVramUsage();
        }
        const int n = layerPin ? layerPin->GetValue() : 0;
        // An index outside the block's layers falls back to layer 0, and so does any index when
        // the list is empty.
        const int targetLayer = n >= 0 && n <= static_cast<int>(layers.size()) - 1 ? n : 0;
        if (targetLayer != currentLayer && SelectLayer(targetLayer))
        {
            ScopedUndoStep step("");
            CheckInterfaceChange();
        }
        const int u = renderPin ? renderPin->GetValue() : 0;
        if (u != renderDivider)
        {
            renderDivider = u;
            // Starts the skip count afresh, so the new divider is not measured against a count
            // made under the old one.
            renderCounter = 0;
        }
    }
    else if ((loadResult == NotchLoad_Ok || loadResult == NotchLoad_NeedsRebuild) && loadStep == 0)
        loadStep = 1;

    switch (loadResult)
    {
    case NotchLoad_SetupFailed: SetStatusBits(NodeStatus_ContentsSetupFailed); break;
    case NotchLoad_LoadFailed:
    case NotchLoad_LayersUnreadable: SetStatusBits(NodeStatus_ContentsLoadFailed); break;
    case NotchLoad_NeedsRebuild: SetStatusBits(NodeStatus_NeedsUiRebuild); break;
    default: break;
    }
}

// Two flags keep the two notices apart, and each is given once until it is taken back. Without a
// hook for the message busyShown stays false, so HideBusy will not pop a message that was not
// pushed.
void VPlayNotchBlockNode::AnnounceLoad()
{
    if (!busyShown)
        if (const auto& push = GetAssetHooks().pushBusyMessage)
        {
            push("Loading \"" + loadPath.string() + "\"");
            busyShown = true;
        }
    if (clusterBusy) return;
    MediaSendSyncControlFrame(kMediaSyncFrameBusy);
    clusterBusy = true;
}

// One step per call. Step 1 puts up the notices, step 2 counts waitCounter from 1 to 6 over six
// calls, step 3 loads and blocks, step 4 takes the notices down and returns to 0, which means
// idle. From step 1 the load itself thus happens on the eighth call.
void VPlayNotchBlockNode::StepLoad()
{
    // A load that waited (bypassed, or its layer left) goes on with its busy notices up again.
    if (loadStep == 2 || loadStep == 3) AnnounceLoad();
    switch (loadStep)
    {
    case 1:
        AnnounceLoad();
        loadStep = 2;
        waitCounter = 0;
        break;
    case 2:
        // A few frames pass before the frame that blocks, so the busy state shows first.
        if (++waitCounter > 5) loadStep = 3;
        break;
    case 3:
        LoadBlock();
        // Step 4 has to follow a failed load as well, since it is the step that takes the busy
        // notices down.
        loadStep = 4;
        break;
    case 4:
        HideBusy();
        loadStep = 0;
        if (loadResult == NotchLoad_Ok)
            ::LogMessage("Notch", LogLevel_Info, "Block \"%s\" loaded.", loadPath.string().c_str());
        else if (loadResult == NotchLoad_NeedsRebuild)
            ::LogMessage("Notch", LogLevel_Info, "Block \"%s\" loaded. Rebuild node interface.", loadPath.string().c_str());
        TellClusterReady();
        break;
    default: break;
    }
}

// The order of the two tests matters: the pointer may be stale, so the document is read only after
// the address was found in the host's list.
bool VPlayNotchBlockNode::InstanceAlive() const
{
    NotchHost* host = GetNotchHost();
    if (!host || !instance) return false;
    const auto& all = host->Instances();
    // The same address could have been given to a later instance: its document must match too.
    return std::find(all.begin(), all.end(), instance) != all.end() && instance->DocumentHandle() == documentHandle;
}

// Pops only a message that AnnounceLoad pushed, so it can be called on each frame and from any
// state. TellClusterReady works the same way for the cluster notice.
void VPlayNotchBlockNode::HideBusy()
{
    if (!busyShown) return;
    busyShown = false;
    if (const auto& pop = GetAssetHooks().popBusyMessage) pop();
}

void VPlayNotchBlockNode::TellClusterReady()
{
    if (!clusterBusy) return;
    clusterBusy = false;
    MediaSendSyncControlFrame(kMediaSyncFrameReady);
}

// False means there is no host, or that starting it or making the target threw. An Init that
// answers false without throwing still gives true here, with target possibly null; LoadBlock then
// ends in NotchLoad_LoadFailed.
bool VPlayNotchBlockNode::SetupNotch()
{
    NotchHost* host = GetNotchHost();
    if (!host) return false;
    try
    {
        if (host->Init())
        {
            if (!target) target = std::make_unique<NotchRenderTarget>(*host);
            // Just a first size; once an instance exists, RefreshStatus creates the target again
            // at the size the pins ask for.
            target->Create(480, 270);
        }
    }
    catch (...)
    {
        return false;
    }
    int32_t num = 60, den = 1;
    NotchProjectRate(num, den);
    frameRate[0] = num;
    frameRate[1] = den;
    if (target) target->frameDuration = static_cast<double>(den) / num;
    return true;
}

bool VPlayNotchBlockNode::LoadBlock()
{
    loadResult = NotchLoad_Ok;
    if (!SetupNotch())
    {
        loadStep = 4;
        loadResult = NotchLoad_SetupFailed;
        ::LogMessage("Notch", LogLevel_Warning, "Error: Couldn't setup Notch");
        return false;
    }
    std::error_code ec;
    // Checked again because several frames have passed since the path was accepted, and the file
    // may have gone in the meantime.
    if (!std::filesystem::exists(loadPath, ec))
    {
        loadResult = NotchLoad_FileMissing;
        loadStep = 4;
        UnloadBlock();
        ::LogMessage("Notch", LogLevel_Warning, "Error: Couldn't load Notch block");
        return false;
    }
    NotchHost* host = GetNotchHost();
    instance = host->CreateInstance(loadPath);
    loaded = instance != nullptr;
    if (target) target->instance = instance;
    UpdateVramUsage();
    if (!instance || !target)
    {
        // An instance without a target cannot be drawn, so it goes back to the host right here;
        // UnloadBlock would skip it once loaded is false.
        if (instance) host->DestroyInstance(instance);
        instance = nullptr;
        loaded = false;
        loadResult = NotchLoad_LoadFailed;
        loadStep = 4;
        ::LogMessage("Notch", LogLevel_Warning, "Error: Couldn't load Notch block");
        return false;
    }
    target->loaded = true;
    // Must be set before UnloadBlock can run: InstanceAlive compares against it, and with an old
    // value the new instance would be taken for a dead one and not destroyed.
    documentHandle = instance->DocumentHandle();
    // The starting point for Update, which compares against it to notice that the block's
    // properties changed.
    propertyGeneration = instance->PropertyGeneration();
    if (!ReadLayers())
    {
        loadStep = 4;
        loadResult = NotchLoad_LayersUnreadable;
        UnloadBlock();
        ::LogMessage("Notch", LogLevel_Warning, "Error: Couldn't read layers");
        return false;
    }
    // The layer is chosen in this order: the remembered name, the pin's value, then layer 0. With
    // the pin at 1 and the remembered name now found at index 2, layer 2 is selected.
    int current = layerPin ? layerPin->GetValue() : 0;
    bool found = false;
    if (!rememberedLayerName.empty())
        for (size_t i = 0; i < layers.size(); ++i)
            if (layers[i]->name == rememberedLayerName)
            {
                current = static_cast<int>(i);
                found = true;
                break;
            }
    if (current < 0 || current > static_cast<int>(layers.size()) - 1) current = 0;
    SelectLayer(current);
    {
        ScopedUndoStep step("");
        CheckInterfaceChange();
        if (found && layerPin && layerPin->connections.empty() && static_cast<size_t>(current) < layerPin->labels.Size())
        {
            // Moves the pin to the layer found by name; otherwise the next RefreshStatus would
            // read the old index and switch back. A connected pin is left alone, as its value
            // comes from the connection.
            layerPin->value.SetSilently(current);
            layerPin->defaultValue.SetSilently(current);
        }
        rememberedLayerName.clear();
        if (pendingRenderCap && renderPin && renderPin->connections.empty())
        {
            // Carries a divider read from the project data into the Render pin. Without this,
            // RefreshStatus would replace it with the pin's own value.
            renderPin->value.SetSilently(renderDivider);
            renderPin->defaultValue.SetSilently(renderDivider);
        }
        pendingRenderCap = false;
        if (pendingFreeRun)
        {
            if (freeRunPin && freeRunPin->connections.empty())
            {
                freeRunPin->value.SetSilently(pendingFreeRunValue);
                freeRunPin->defaultValue.SetSilently(pendingFreeRunValue);
            }
            else if (!freeRunPin && playModePin && playModePin->connections.empty() && pendingFreeRunValue)
            {
                // With no Free run input left, a stored "on" turns into play mode 1, which also
                // runs on from the current layer time. A stored "off" leaves the Play mode pin as
                // it is.
                playModePin->value.SetSilently(1);
                playModePin->defaultValue.SetSilently(1);
            }
        }
        pendingFreeRun = false;
    }
    loadStep = 4;
    return true;
}

// Does nothing unless a block is loaded, so callers need not check first. It leaves loadStep
// alone; a caller that wants a running load to start over resets that itself.
void VPlayNotchBlockNode::UnloadBlock()
{
    if (!loaded) return;
    // An instance the host has already let go of must not be destroyed a second time.
    if (NotchHost* host = GetNotchHost(); host && instance && InstanceAlive()) host->DestroyInstance(instance);
    instance = nullptr;
    if (target)
    {
        target->instance = nullptr;
        target->loaded = false;
        target->Release();
    }
    loaded = false;
    ClearLayers();
    loadResult = NotchLoad_Ok;
    ClearStatusBits(0xffffffffu);
    loadPath.clear();
    vramTimerState = 0;
    // Comes last, with the instance and the layers gone, so the figure no longer counts them.
    UpdateVramUsage();
}

double VPlayNotchBlockNode::FreeRunTime(double fps) const
{
    const int64_t elapsedMs = (MediaNodeClock().NowNs() - freeRunStartNs) / 1'000'000;
    return std::floor(fps * (freeRunOffset + static_cast<double>(elapsedMs) * 0.001) + 0.5) / fps;
}

// Acts only on a change, so attach and detach stay paired even though UpdateBlockTime calls this
// on each frame.
void VPlayNotchBlockNode::SetFreeRunListed(bool listed)
{
    if (listed == freeRunListed) return;
    freeRunListed = listed;
    if (listed) MediaAttachFreeRun(*this);
    else MediaDetachFreeRun(*this);
}

// Starts from the layer's time and replaces it when the Free run input or the play mode gives the
// block a time of its own. A time received for this node goes before the local clock and before
// the Timecode input.
void VPlayNotchBlockNode::UpdateBlockTime()
{
    if (!instance) return;
    int32_t num = 60, den = 1;
    NotchProjectRate(num, den);
    const double fps = static_cast<double>(num) / den;
    VLayer* layer = NotchLayerOf(*this);
    // Rounds to the nearest frame: at 25 fps, 1.03 seconds is 25.75 frames, becomes frame 26 and
    // gives 1.04 seconds.
    double t = std::floor((layer ? layer->quantisedLocalTime : 0.0) * fps + 0.5) / fps;
    bool driven = false;
    const int64_t now = MediaNodeClock().NowNs();
    // The machine that leads the frame lock sends the time of a block that plays its own; the
    // others play the time it sent for this node and list nothing (the list is what the leader
    // sends). Asked every frame, so a machine that takes the lead lists a block already running.
    const bool leads = MediaFreeRunLeads();
    if (freeRunPin)
    {
        if (freeRunPin->GetValue())
        {
            SetFreeRunListed(leads);
            if (!freeRunActive)
            {
                // The first free-running frame keeps the layer's time and makes it the offset, so
                // the block carries on from where it was without a jump.
                freeRunOffset = t;
                freeRunStartNs = now;
                freeRunActive = true;
            }
            else if (float s = 0.0f; MediaFreeRunTime(VXId(), s))
                t = s;
            else
                t = FreeRunTime(fps);
            driven = true;
        }
        else if (freeRunActive)
        {
            SetFreeRunListed(false);
            // From here the block follows the layer again; switching free run back on takes a new
            // offset from the layer's time at that moment.
            freeRunActive = false;
        }
    }
    else if (playModePin)
    {
        const int m = playModePin->GetValue();
        const bool ownTime = m == 1 || m == 2 || m == 3;
        if (m != lastPlayMode)
        {
            lastPlayMode = m;
            // Each mode that plays its own time ("Timecode" as well as the two free-run modes)
            // joins the list afresh; any other mode leaves it.
            SetFreeRunListed(false);
            if (m == 1 || m == 2)
            {
                freeRunStartNs = now;
                // Mode 1 carries on from the layer's current time, mode 2 begins at 0.
                freeRunOffset = m == 2 ? 0.0 : t;
                freeRunActive = true;
            }
        }
        SetFreeRunListed(leads && ownTime);
        if (m == 1 || m == 2)
        {
            if (float s = 0.0f; MediaFreeRunTime(VXId(), s))
                t = s;
            else
            {
                // While the last OnFrameEnd found the layer's time outside the layer, the start is
                // moved up to now on each frame. The block time is thus held at about 0 and begins
                // to run when the layer is entered. A node without a layer is held there too.
                if (m == 2 && !inRange)
                {
                    freeRunOffset = 0.0;
                    freeRunStartNs = now;
                }
                t = FreeRunTime(fps);
            }
            driven = true;
        }
        else if (m == 3)
        {
            if (float s = 0.0f; MediaFreeRunTime(VXId(), s))
                t = s;
            else
                t = NotchReadFloat(timecodePin);
            driven = true;
        }
    }
    freeRunReported = driven;
    if (driven)
    {
        // The position counts in whole frames per second, so 29.97 counts as 30. The lower limit
        // of 1 keeps the divisions below from dividing by zero at very low rates.
        const int64_t f = std::max<int64_t>(1, std::llround(fps));
        // A time that is no number reports none; one beyond what the record's hours hold stops
        // at its last hour instead of wrapping into negative fields.
        const double most = static_cast<double>(std::numeric_limits<int32_t>::max()) * 3600.0 * static_cast<double>(f);
        const double frames = std::isfinite(t) ? std::min(std::fabs(t) * static_cast<double>(f), most) : 0.0;
        const int64_t n = std::llround(frames);
        // Splits the frame count into hours, minutes, seconds and frames. With f = 30, 3725.5
        // seconds are 111765 frames, which gives 1, 2, 5 and 15.
        freeRunPosition[0] = static_cast<int32_t>(n / (3600 * f));
        freeRunPosition[1] = static_cast<int32_t>((n % (3600 * f)) / (60 * f));
        freeRunPosition[2] = static_cast<int32_t>((n % (60 * f)) / f);
        freeRunPosition[3] = static_cast<int32_t>(n % f);
    }
    // The block gets 0 for a negative time, while the position reported above uses its magnitude.
    blockTime = t < 0.0 || !std::isfinite(t) ? 0.0 : t;
    if (target) target->time = blockTime;
}

void VPlayNotchBlockNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (!instance || !target || !target->Shared()) return;
    // With a divider of 2 the counter reaches 1 and 2 and returns, then reaches 3, renders and
    // starts again at 0: one render in three calls. On the skipped calls the pin keeps its last
    // texture.
    if (++renderCounter > renderDivider)
        renderCounter = 0;
    else
        return;
    // Values are transferred only while the result is NotchLoad_Ok, so not while the node still
    // waits for its interface to be rebuilt.
    if (loadResult == NotchLoad_Ok) TransferValues(true);
    target->Render(target->Shared()->CopyTarget());
    CopyBlockOutput();
    // After a property change the rebind takes the place of the second transfer, because the
    // layers and their variables are read afresh.
    if (instance->PropertiesChanged() || instance->PropertyGeneration() != propertyGeneration)
        RebindAfterPropertyChange();
    else if (loadResult == NotchLoad_Ok)
        TransferValues(false);
    if (nodeFbo && texturePin)
    {
        // The wrapper is made again only when the framebuffer was replaced, for example after a
        // new resolution; otherwise the pin gets the same texture object each time.
        if (!nodeTexture || nodeTexture->Framebuffer() != nodeFbo) nodeTexture = NodeTexture::OfFramebuffer(nodeFbo);
        texturePin->SetValue(nodeTexture);
    }
    // State 0 is not started, 1 waiting and 2 done. The memory figure is taken once more on the
    // first render over 2000 ms after the timer started; UnloadBlock sets the state back to 0 for
    // the next block.
    if (vramTimerState == 0)
    {
        vramTimerStartNs = MediaNodeClock().NowNs();
        vramTimerState = 1;
    }
    else if (vramTimerState == 1 && (MediaNodeClock().NowNs() - vramTimerStartNs) / 1'000'000 > 2000)
    {
        UpdateVramUsage();
        vramTimerState = 2;
    }
}

void VPlayNotchBlockNode::RebindAfterPropertyChange()
{
    // Stored first, so the same change is not handled again after the next render.
    propertyGeneration = instance->PropertyGeneration();
    const int keep = currentLayer;
    ReadLayers();
    // The index survives if the new list still reaches that far; with index 3 and two layers left,
    // it becomes 0.
    currentLayer = keep >= 0 && keep < static_cast<int>(layers.size()) ? keep : 0;
    SelectLayer(currentLayer);
    ScopedUndoStep step("");
    CheckInterfaceChange();
}

void VPlayNotchBlockNode::EnsureNodeFbo(int width, int height)
{
    if (!nodeFbo || nodeFbo->GetWidth() != width || nodeFbo->GetHeight() != height)
        EnsureFbo(width, height, nodeFbo, 0);
}

// Clears the target to transparent black, then copies a rectangle of the texture into it through a
// temporary framebuffer. Swapped destination edges mirror the picture. OpenGL applies an enabled
// scissor test to both the clear and the copy, so the caller's scissor state matters.
void ClearAndBlitTexture(unsigned texture, unsigned target, int sw, int sh, int dx0, int dy0, int dx1, int dy1,
                         unsigned filter)
{
    // Both bindings are saved and put back at the end, so the caller goes on drawing where it was.
    GLint draw = 0, read = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    GLuint source = 0;
    glGenFramebuffers(1, &source);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
    const GLfloat clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    glClearBufferfv(GL_COLOR, 0, clear);
    glBlitFramebuffer(0, 0, sw, sh, dx0, dy0, dx1, dy1, GL_COLOR_BUFFER_BIT, filter);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
    glDeleteFramebuffers(1, &source);
}

void VPlayNotchBlockNode::CopyBlockOutput()
{
    if (!instance || !target || !target->Shared() || !nodeFbo) return;
    InteropTexture& shared = *target->Shared();
    // If the lock is not obtained, nothing is copied and the framebuffer keeps its last picture.
    // After this line each path must reach Unlock, so no early return belongs in between.
    if (shared.Lock() != 1) return;
    // The destination is the full node size: a target downsampled to 480x270 is stretched to
    // 1920x1080 with linear filtering, while equal sizes are copied pixel for pixel.
    const int w = nodeFbo->GetWidth(), h = nodeFbo->GetHeight();
    // The smaller of the two sizes, so the copy does not read outside the shared texture.
    const int sw = std::min(target->Width(), shared.Width()), sh = std::min(target->Height(), shared.Height());
    // The block writes its rows from the top down: the copy turns them the right way up.
    ClearAndBlitTexture(shared.GlTexture(), nodeFbo->GetId(), sw, sh, 0, h, w, 0,
                        sw == w && sh == h ? GL_NEAREST : GL_LINEAR);
    nodeFbo->MarkWritten();
    shared.Unlock();
}

void VPlayNotchBlockNode::UpdateVramUsage()
{
    float total = 0.0f;
    if (instance) total = static_cast<float>(instance->VramKilobytes()) / 1024.0f;
    // Counts 8 bytes per pixel: 1920x1080 comes to about 15.8 megabytes.
    if (target && target->Shared())
        total += static_cast<float>(target->Shared()->Width()) * static_cast<float>(target->Shared()->Height()) * 8.0f /
                 (1024.0f * 1024.0f);
    total += FboMemoryMegabytes(nodeFbo.get());
    // Only the current layer's texture inputs are counted, not those of the block's other layers.
    if (currentLayer >= 0 && static_cast<size_t>(currentLayer) < layers.size())
        for (const auto& v : layers[static_cast<size_t>(currentLayer)]->inputs)
            if (auto* t = dynamic_cast<NotchExposedTextureVariable*>(v.get())) total += FboMemoryMegabytes(t->framebuffer.get());
    vramMB = total;
}

void VPlayNotchBlockNode::OnFrameEnd()
{
    // The play modes' range flag: the layer's local time lies inside the layer.
    VLayer* layer = NotchLayerOf(*this);
    // The start belongs to the layer and the end does not: in a 10 second layer, 0.0 is inside and
    // 10.0 is outside.
    inRange = layer && layer->quantisedLocalTime >= 0.0 && layer->quantisedLocalTime < layer->Duration();
}

bool VPlayNotchBlockNode::GetPlaybackInfo(LayerNodePlaybackInfo& out)
{
    // False leaves out untouched; the position is valid only if the last time update gave the
    // block a time of its own.
    if (!freeRunReported) return false;
    out.objectId = VXId();
    out.hours = freeRunPosition[0];
    out.minutes = freeRunPosition[1];
    out.seconds = freeRunPosition[2];
    out.frames = freeRunPosition[3];
    out.nonNegative = 1;
    VLayer* layer = NotchLayerOf(*this);
    LayerTimeline* timeline = layer ? layer->OwningTimeline() : nullptr;
    out.state = timeline ? timeline->CurrentPlayState() : 0;
    return true;
}

// Modes 1 and 2 run on a clock. Mode 3 does not count, because its time comes from an input.
bool VPlayNotchBlockNode::IsPlaybackActive()
{
    if (!playModePin) return false;
    const int m = playModePin->GetValue();
    return m == 1 || m == 2;
}

void VPlayNotchBlockNode::PurgeContent(bool force)
{
    auto* asset = assetPin ? dynamic_cast<VAsset*>(assetPin->GetObject()) : nullptr;
    if (loadPath.empty() || !(force || (asset && asset->reloading))) return;
    UnloadBlock();
    // Repeated here because UnloadBlock returns early when no block is loaded; this way a failed
    // load is forgotten as well and can be tried again.
    loadResult = NotchLoad_Ok;
    ClearStatusBits(0xffffffffu);
}

bool VPlayNotchBlockNode::OnObjectRemoved(RemovalPayload payload)
{
    // The pointer form of any_cast gives null for a payload of another type instead of throwing.
    const auto* removed = std::any_cast<VAsset*>(&payload);
    VAsset* asset = removed ? *removed : nullptr;
    if (!asset || asset->GetType() != AssetKind_Notch || !assetPin) return false;
    // Two tests, because the pin may already have let go of the asset by now; sourceAsset still
    // holds the one seen by the last RefreshStatus.
    if (assetPin->GetObject() != static_cast<VXObject*>(asset) && sourceAsset != asset) return false;
    sourceAsset = nullptr;
    UnloadBlock();
    return true;
}

// The size the block is really rendered at, after downsampling; it can be smaller than the
// resolution asked for.
glm::ivec2 VPlayNotchBlockNode::RenderSize() const
{
    return target ? glm::ivec2(target->Width(), target->Height()) : glm::ivec2(0);
}

NodeTextureRef VPlayNotchBlockNode::GetPreviewTexture() { return texturePin ? texturePin->texture : nullptr; }

void VPlayNotchBlockNode::DrawNodeUi()
{
    if (!preview || !ranThisFrame || !texturePin || !texturePin->texture || !texturePin->IsConnected()) return;
    // Taken before the thumbnail is drawn, so the label lands on its top left corner.
    const ImVec2 corner = ImGui::GetCursorScreenPos();
    DrawNodeThumbnail(*this, *texturePin->texture);
    if (downsampleFactor != 1) ImGui::GetWindowDrawList()->AddText(corner, IM_COL32_WHITE, "Downsampled");
}

void VPlayNotchBlockNode::DrawSettings()
{
    ImGui::PushID(static_cast<int>(VXId()));
    const double rate = static_cast<double>(frameRate[0]) / std::max(1, frameRate[1]);
    ImGui::Text("Block delta: %.2fFPS (%.5fms)", rate, 1000.0 / rate);
    bool on = AutoPurge.Value();
    if (ImGui::Checkbox("Unload on layer exit", &on))
    {
        ScopedUndoStep step("");
        AutoPurge.Set(on);
    }
    if (ImGui::IsItemHovered()) DelayedTooltip("Unload on layer exit", "Purge block content on layer exit", false);
    ImGui::PopID();
}

// ---- project data ----------------------------------------------------------------------------

void VPlayNotchBlockNode::WriteData(JsonWriter& w)
{
    w.StartObject();
    w.Key("UI.ver");
    w.Int(2);
    // Without a selected layer no name is written. ReadData keeps the name for LoadBlock, which
    // finds the layer by it.
    if (currentLayer >= 0 && static_cast<size_t>(currentLayer) < layers.size())
    {
        w.Key("Layer");
        w.String(layers[static_cast<size_t>(currentLayer)]->name.c_str());
    }
    w.Key("AutoPurge");
    w.Bool(AutoPurge.Value());
    w.EndObject();
}

void VPlayNotchBlockNode::ReadData(const JsonValue& value)
{
    if (!value.IsObject()) return;
    // "Framerate" goes before "RenderCap" when a record has both. The value waits in renderDivider
    // until LoadBlock can put it into the pin.
    const char* capKey = value.HasMember("Framerate") ? "Framerate" : value.HasMember("RenderCap") ? "RenderCap" : nullptr;
    if (capKey && value[capKey].IsInt())
    {
        renderDivider = value[capKey].GetInt();
        pendingRenderCap = true;
    }
    // The pins must be resolved before the next test, which reads the Free run input's value.
    OnPropertyChanged(kNotchInputsResolvedId);
    if (freeRunPin)
    {
        pendingFreeRun = true;
        pendingFreeRunValue = freeRunPin->GetValue();
    }
    // Matters for nodes without a Resolution input, since RefreshStatus otherwise takes the size
    // from the pin. Each side is raised to at least 1.
    if (value.HasMember("Size") && value["Size"].IsArray() && value["Size"].Size() >= 2 && value["Size"][0].IsInt() &&
        value["Size"][1].IsInt())
        resolution = glm::ivec2(std::max(1, value["Size"][0].GetInt()), std::max(1, value["Size"][1].GetInt()));
    UiVersion.SetSilently(value.HasMember("UI.ver") && value["UI.ver"].IsInt() ? value["UI.ver"].GetInt() : 0);
    if (value.HasMember("Layer") && value["Layer"].IsString()) rememberedLayerName = value["Layer"].GetString();
    // A missing or mistyped entry reads as false, the same value a new node starts with.
    AutoPurge.SetSilently(value.HasMember("AutoPurge") && value["AutoPurge"].IsBool() && value["AutoPurge"].GetBool());
    OnPropertyChanged(kNotchInputsResolvedId);
    OnPropertyChanged(kNotchOutputsResolvedId);
    // Applies when a layer is already selected while the data is read: its variables have to be
    // tied to the pins as they are now.
    if (currentLayer >= 0 && static_cast<size_t>(currentLayer) < layers.size())
        MapVariablesToPins(*layers[static_cast<size_t>(currentLayer)]);
    loadResult = NotchLoad_Ok;
    if (UiVersion.Value() != 0) rememberedAssetCounter = 0;
}
