// The "Play Notch block" layer node: plays one Notch block (a Notch asset's block library)
// through the Notch host, renders it on one frame out of 1 to 4 at the Resolution input's
// size into a framebuffer of its own (the Texture output), and turns the block's exposed
// properties into further pins whose values it exchanges with the block around each render.
// Loading is spread over several frames; a failure leaves a status bit and one log line.
// Main thread only: RefreshStatus loads and keeps the bookkeeping, Update renders.
#pragma once

#include "core/object/VXProperty.h"
#include "core/util/GlFbo.h"
#include "core/util/NodeTexture.h"
#include "graph/nodes/VLayerNode.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class NotchExposedProperty;
class NotchInstancePlayer;
class NotchRenderTarget;
class VAsset;
class VAssetInput;
class VBooleanInput;
class VIntegerInput;
class VNodeInputOutput;
class VTextureOutput;
class VXFloatInput;
class VXResolutionInput;

inline constexpr int kPlayNotchBlockNodeType = 61;
inline constexpr int kNotchAutoPurgePropertyId = 221;
inline constexpr int kNotchUiVersionPropertyId = 220;

// Load results.
enum NotchLoadResult : int32_t
{
    NotchLoad_Ok = 0,
    NotchLoad_FileMissing = 1,
    NotchLoad_SetupFailed = 3,
    NotchLoad_LoadFailed = 4,
    NotchLoad_LayersUnreadable = 6,
    NotchLoad_NeedsRebuild = 8,
};

// Variable kinds: the property kinds that make one pin each, and the two halves of a
// position-rotation property and the transform arrays.
enum NotchVariableKind : int32_t
{
    NotchVar_Float = 0,
    NotchVar_Colour = 1,
    NotchVar_Int = 2,
    NotchVar_String = 3,
    NotchVar_Texture = 4,
    NotchVar_Enum = 6,
    NotchVar_Camera = 8,
    NotchVar_Position = 12,
    NotchVar_Rotation = 13,
    NotchVar_TransformArray = 14,
};

// The pin data type a variable kind needs; -1 for a kind that makes no pin.
int32_t NotchPinTypeOfKind(int32_t kind);

// One pin-to-be of a block layer.
class NotchExposedVariable
{
public:
    virtual ~NotchExposedVariable() { Release(); }
    virtual void Release() {}
    // The pin index is inside the list and the pin there has the data type the kind needs.
    template <class PinList>
    bool MatchesPin(const PinList& pins) const;

    std::string id;
    std::string displayName;
    std::string group;
    int32_t kind = NotchVar_Enum;
    NotchExposedProperty* property = nullptr;
    int32_t pinIndex = -1;
};

// An image property: a texture of the block's format into which the input's picture is drawn.
class NotchExposedTextureVariable : public NotchExposedVariable
{
public:
    void Release() override;
    GlFboRef framebuffer;
    int32_t width = 0, height = 0;
};

class NotchExposedTransformArrayVariable : public NotchExposedVariable
{
public:
    int32_t sourceKind = 9;
    int32_t elementCount = 10;
};

struct NotchBlockLayer
{
    std::string name;
    int32_t index = -1;
    std::vector<std::unique_ptr<NotchExposedVariable>> inputs;
    std::vector<std::unique_ptr<NotchExposedVariable>> outputs;
};

// The variables a list of block properties makes, in pin order (display names, kinds, ids).
void BuildNotchVariables(NotchBlockLayer& layer, const std::vector<NotchExposedProperty*>& properties);

// Clears the framebuffer `target` to transparent black and blits the rectangle (0, 0)-(sw, sh)
// of `texture` onto (dx0, dy0)-(dx1, dy1) of it with `filter`; the bound draw and read
// framebuffers stay bound. The way pictures are exchanged with a block both ways.
void ClearAndBlitTexture(unsigned texture, unsigned target, int sw, int sh, int dx0, int dy0, int dx1, int dy1,
                         unsigned filter);

class VPlayNotchBlockNode : public VLayerNode
{
public:
    VPlayNotchBlockNode(uint32_t id, const glm::vec2& position, bool createPins);
    ~VPlayNotchBlockNode() override;

    void OnPropertyChanged(int id) override;
    void Update(VLayerNode* loopSource) override;
    void RefreshStatus() override;
    void UpdateVramUsage() override;
    void DrawSettings() override;
    void PurgeContent(bool force) override;
    void DrawNodeUi() override;
    bool GetPlaybackInfo(LayerNodePlaybackInfo& out) override;
    bool IsPlaybackActive() override;
    void OnFrameEnd() override;
    bool OnObjectRemoved(RemovalPayload payload) override;
    void WriteData(JsonWriter& writer) override;
    void ReadData(const JsonValue& value) override;
    // An undo brought pins back or took them: the references and the variables' pins again.
    void OnPinsChanged() override;
    NodeTextureRef GetPreviewTexture();

    // ---- exposed variables ----
    bool ReadLayers();
    void ClearLayers();
    void MapVariablesToPins(NotchBlockLayer& layer);
    bool LayerNamesDiffer();
    bool InterfaceDiffers();
    bool RefreshLayerLabels();
    void CheckInterfaceChange();
    bool RebuildInterface(bool force);
    bool SelectLayer(int index);
    void TransferValues(bool beforeRender);

    NotchInstancePlayer* Instance() const { return instance; }
    int32_t LoadResult() const { return loadResult; }
    int32_t LoadStep() const { return loadStep; }
    int StandardInputCount() const;
    const std::vector<std::unique_ptr<NotchBlockLayer>>& BlockLayers() const { return layers; }
    int32_t CurrentLayer() const { return currentLayer; }
    glm::ivec2 Resolution() const { return resolution; }
    // The size the block renders at (the resolution divided by the downsampling factor).
    glm::ivec2 RenderSize() const;
    int32_t RenderDivider() const { return renderDivider; }
    double BlockTime() const { return blockTime; }
    bool InterfaceDiffersFlag() const { return interfaceDiffersFlag; }
    int32_t VramTimerState() const { return vramTimerState; }

    VXProperty<bool> AutoPurge;   // 221 "Unload on layer exit"
    VXProperty<int32_t> UiVersion; // 220 "UI.ver"

    VAssetInput* assetPin = nullptr;
    VXResolutionInput* resolutionPin = nullptr;
    VIntegerInput* layerPin = nullptr;
    VIntegerInput* renderPin = nullptr;
    VIntegerInput* playModePin = nullptr;
    VXFloatInput* timecodePin = nullptr;
    VBooleanInput* freeRunPin = nullptr;  // older layouts only
    VTextureOutput* texturePin = nullptr;

private:
    void AddStandardInputs();
    void StepLoad();
    bool LoadBlock();
    bool SetupNotch();
    void UnloadBlock();
    void UpdateBlockTime();
    // Puts the node on the cluster's free-run list or takes it off, once each way: the list
    // must not keep a node after its mode stops playing its own time, nor after it is gone.
    void SetFreeRunListed(bool listed);
    void CopyBlockOutput();
    void EnsureNodeFbo(int width, int height);
    double FreeRunTime(double fps) const;
    // The block re-read its properties during the render: the variables point at records
    // that are gone, so they are built again from the new lists before any further exchange.
    void RebindAfterPropertyChange();
    void SendTexture(NotchExposedTextureVariable& variable);
    void HideBusy();
    // Ends the cluster's busy notice of a load, once: a load let go of before its end (another
    // file, no asset, the node deleted) leaves no machine shown as busy for good.
    void TellClusterReady();
    // Shows the load's busy message and tells the cluster this machine is busy, each once.
    void AnnounceLoad();
    bool InstanceAlive() const;

    std::filesystem::path loadPath;
    // The asset the path was last taken from, only ever compared: the Asset pin hears of the
    // asset's removal before the node and has let go of it by then.
    const VAsset* sourceAsset = nullptr;
    int32_t loadStep = 0;
    int32_t waitCounter = 0;
    int32_t loadResult = 0;
    bool loaded = false;
    NotchInstancePlayer* instance = nullptr;
    std::unique_ptr<NotchRenderTarget> target;
    std::vector<std::unique_ptr<NotchBlockLayer>> layers;
    int32_t currentLayer = 0;
    std::string rememberedLayerName = "null";
    glm::ivec2 resolution{1920, 1080};
    int32_t downsampleFactor = 1;
    int32_t renderDivider = 0;
    int32_t renderCounter = 0;
    int32_t frameRate[2] = {60, 1};
    GlFboRef nodeFbo;
    NodeTextureRef nodeTexture;
    bool freeRunActive = false;
    bool freeRunListed = false;
    int64_t freeRunStartNs = 0;  // on the media nodes' clock
    double freeRunOffset = 0.0;
    int32_t lastPlayMode = 0;
    bool inRange = false;
    int32_t freeRunPosition[4] = {0, 0, 0, 0};
    bool freeRunReported = false;
    bool pendingRenderCap = false;
    bool pendingFreeRun = false;
    bool pendingFreeRunValue = false;
    int32_t rememberedAssetCounter = 128;
    int32_t rememberedLayerCounter = 128;
    bool interfaceDiffersFlag = false;
    double blockTime = 0.0;
    int propertyGeneration = -1;
    bool busyShown = false;
    bool clusterBusy = false;
    int documentHandle = 0;
    // The block's video memory grows with its first renders: one recount two seconds after the
    // first render of a load (state 0 waits for that render, 1 for the two seconds, 2 is done).
    int32_t vramTimerState = 0;
    int64_t vramTimerStartNs = 0;
};

VLayerNode* MakePlayNotchBlockNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);

template <class PinList>
bool NotchExposedVariable::MatchesPin(const PinList& pins) const
{
    if (pinIndex < 0 || static_cast<size_t>(pinIndex) >= pins.size() || !pins[static_cast<size_t>(pinIndex)]) return false;
    const int32_t wanted = NotchPinTypeOfKind(kind);
    return wanted >= 0 && pins[static_cast<size_t>(pinIndex)]->DataTypeId() == wanted;
}
