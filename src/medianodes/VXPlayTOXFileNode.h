// The "Play TouchDesigner component (Beta)" layer node: runs the TouchDesigner component of
// the asset on its Asset input in the component runtime, makes pins of the component's input
// and output links, sends the input pins' values in, reads the outputs and copies each texture
// output into a framebuffer of its own. Loads in steps over several frames (announce, wait,
// load, finish) with a busy message and the cluster's control frames; the pins are rebuilt,
// as one undo step, only when the Asset input changed and the component's links differ from
// them. Main thread only.
#pragma once

#include "core/util/GlFbo.h"
#include "core/util/NodeTexture.h"
#include "graph/nodes/VLayerNode.h"
#include "render/touchengine/TOXPlayer.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class VAsset;
class VAssetInput;
class VIntegerInput;

inline constexpr int kPlayToxNodeType = 196;

class VXPlayTOXFileNode : public VLayerNode
{
public:
    VXPlayTOXFileNode(uint32_t id, const glm::vec2& position, bool standardPins);
    ~VXPlayTOXFileNode() override;

    void OnPropertyChanged(int id) override;
    void Update(VLayerNode* loopSource) override;
    void RefreshStatus() override;
    void PurgeContent(bool force) override;
    void DrawNodeUi() override;
    bool OnObjectRemoved(RemovalPayload payload) override;
    void WriteData(JsonWriter& writer) override;
    void ReadData(const JsonValue& value) override;
    NodeTextureRef GetPreviewTexture() const { return previewTexture; }

    TOXPlayer& Player() { return *player; }
    int32_t LoadStep() const { return loadStep; }
    const std::filesystem::path& LoadedPath() const { return loadedPath; }
    int32_t RenderDivider() const { return renderDivider; }

    struct OutputRecord
    {
        int32_t textureName = -1;
        GlFboRef framebuffer;
    };
    const std::vector<OutputRecord>& OutputRecords() const { return outputRecords; }

    VAssetInput* assetPin = nullptr;
    VIntegerInput* renderPin = nullptr;

private:
    void Unload();
    void EndLoadInProgress();
    void RunLoadStep();
    void DropPendingBuild();
    void BuildFromLinks();
    bool PinsMatchLinks() const;
    void RebuildPins();
    void TakeStartingValue(VNodeInput* pin, const ToxLinkEntry& link);
    void PushInputs();
    void PullOutputs();
    void CopyTextureOutputs();
    void EnsureCopyResources();
    void SendControlFrame(uint8_t type);
    int32_t AssetCounter() const;
    void UpdateVramFigure();

    std::shared_ptr<TOXPlayer> player;
    int32_t loadStep = 0;
    int32_t waitCounter = 0;
    std::filesystem::path loadedPath;
    // The asset the path was last taken from, only ever compared: the Asset pin hears of the
    // asset's removal before the node and has let go of it by then.
    const VAsset* sourceAsset = nullptr;
    int32_t rememberedAssetCounter = -1;
    bool rebuildPins = false;
    // Set by every load that succeeded: the output records follow the loaded component's
    // texture outputs once it reports loaded, whether or not the pins are rebuilt.
    bool refreshRecords = false;
    int32_t loadOutcome = 0;
    int32_t renderDivider = -1;
    int32_t frameCounter = 0;
    std::vector<OutputRecord> outputRecords;
    uint32_t copyProgram = 0;
    uint32_t quadBuffer = 0;
    uint32_t quadArray = 0;
    bool copyResourcesTried = false;
    NodeTextureRef previewTexture;
    std::vector<NodeTextureRef> recordTextures;
};

VLayerNode* MakePlayToxNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
