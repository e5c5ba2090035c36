// Pins that refer to a media asset of the project (data type 19). The input holds a reference
// of its own, picked in the "##assets" combo box while nothing is wired to it, the asset kinds
// it accepts (the filter) and the kind it stands for, and a version counter by which readers
// notice a new asset. The graph core knows assets only as objects; the asset library answers
// its questions about them through AssetPinLinks.
#pragma once

#include "core/object/VXProperty.h"
#include "core/util/NodeTexture.h"
#include "graph/pins/ObjectReferencePins.h"
#include "graph/pins/TexturePins.h"
#include "graph/pins/VNodeInputOutput.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

// Every asset kind but the image bit: 2, 4, 8, 16, 32, 64, 128 and 1024.
inline constexpr int32_t kAssetPinDefaultFilter = 1278;
inline constexpr int32_t kVideoAssetKind = 2;
inline constexpr int32_t kAudioAssetKind = 8;

// What the pins need of the asset library; filled at start-up, an empty slot offers or finds
// nothing.
struct AssetPinLinks
{
    // The scene root's asset list (its repository assets), then its other assets collection
    // (the dispersed ones), each in list order.
    std::function<std::vector<VXObject*>()> repositoryAssets;
    std::function<std::vector<VXObject*>()> dispersedAssets;
    // A video-kind asset that holds a still image.
    std::function<bool(VXObject*)> isStillImage;
    // The two lines of an asset output's watch text: the asset's file line and its media
    // details ("No data" until the asset was probed).
    std::function<std::pair<std::string, std::string>(VXObject*)> watchLines;
    // The asset a removal payload (a VAsset pointer) announces; null for other payloads.
    std::function<VXObject*(const RemovalPayload&)> announcedAsset;
    // The texture of a video asset, and the audio buffer of an audio asset (null otherwise),
    // for the Asset to Texture and Asset to Audio conversions.
    std::function<NodeTextureRef(VXObject*)> assetTexture;
    std::function<AudioSampleBufferRef(VXObject*)> assetAudio;
};
AssetPinLinks& GetAssetPinLinks();

class VAssetInput : public VObjectReferenceInputBase
{
public:
    VAssetInput(const std::string& name, VLayerNode* owner, int32_t index);
    // The "Value" pin of an asset variable.
    explicit VAssetInput(PinOwnerVariable* owner);
    ~VAssetInput() override;

    bool OnObjectRemoved(RemovalPayload payload) override;
    void WriteData(JsonWriter& writer) override;
    void ReadData(const JsonValue& value) override;
    VXCallbackPropertyBase* GetValueProperty() override { return &reference; }

    VXObject* ReferencedObject() const override { return reference.current; }
    void PickValue(const void* value) override { Pick(static_cast<VXObject*>(const_cast<void*>(value))); }
    const char* ComboId() const override { return "##assets"; }
    // "None", then with filter 2 the video-kind assets as "Images:" and "Videos:", with any
    // other filter every asset whose kind shares a bit with it.
    void RebuildPickList() override;

    // The asset at the first connection (an asset output's object; null from any other
    // output), else the own reference.
    VXObject* GetObject() const;
    // Sets the own reference as a pick does: the version and the change counter move on even
    // when the asset is the one already referenced.
    void Pick(VXObject* asset);
    // The version a reader compares: the connected asset output's, else the own.
    int32_t SourceVersion() const;
    // A node that takes one asset kind only (an audio node, a TouchDesigner player): the pick
    // list offers that kind and the input stands for it, as a stored input with that filter
    // reads back. Readers that convert the asset (Asset to Audio) go by the kind.
    void TakeOnlyKind(int32_t assetKind);

    VXObjectRefProperty<VXObject> reference;
    int32_t changeCount = 0;
    int32_t filter = kAssetPinDefaultFilter;
    int32_t kind = 0;
    int32_t version = -1;

private:
    // The undo recorder, and both counters moved on when the reference comes from a record.
    PropertyCallback ReferenceChanged();
    // A new asset to every reader: they notice it only by the counters.
    void MarkNewAsset();
};

class VAssetOutput : public VObjectReferenceOutputBase
{
public:
    explicit VAssetOutput(const std::string& name, VLayerNode* owner);
    void AdoptValue(VNodeInputOutput* other) override;
    bool OnObjectRemoved(RemovalPayload payload) override;
    void WriteData(JsonWriter& writer) override;
    void ReadData(const JsonValue& value) override;
    VXObject* HeldObject() const override { return object; }
    // "File: <file line>\n<media details>", or "File: None" without an asset.
    std::string WatchText() const override;

    int32_t kind = 0;
    VXObject* object = nullptr;
    int32_t version = -1;
};

// The kind (AssetKind bit) of an object when it is a media asset, else 0. The media nodes
// install it; without it any object read from a record counts as an asset of unknown kind.
using AssetKindQuery = std::function<int32_t(VXObject* object)>;
AssetKindQuery& GetAssetKindQuery();

// The asset kind a filter stands for, by its first bit that names one (0 for none).
int32_t AssetKindOfFilter(int32_t filter);

// Asset to Texture (kind 5) and Asset to Audio (kind 22) of the pin conversion.
bool ConvertAssetToTexture(VAssetInput& input, VTextureOutput& output);
bool ConvertAssetToAudio(VAssetInput& input, VAudioBufferOutput& output);
