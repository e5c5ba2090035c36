// Pins that refer to a media asset of the project (data type 19). The input holds a reference
// of its own while nothing is wired to it, the asset kinds it accepts (the filter) and the kind
// it stands for, and a version counter by which readers notice a new asset. The graph core
// knows assets only as objects; the nodes that play them cast to the asset classes.
#pragma once

#include "core/object/VXProperty.h"
#include "graph/pins/ObjectReferencePins.h"
#include "graph/pins/VNodeInputOutput.h"

#include <functional>

// Every asset kind but the image bit: 2, 4, 8, 16, 32, 64, 128 and 1024.
inline constexpr int32_t kAssetPinDefaultFilter = 1278;

class VAssetInput : public VNodeInput
{
public:
    VAssetInput(const std::string& name, VLayerNode* owner, int32_t index);
    ~VAssetInput() override;

    bool IsUnconnected() const override { return connections.empty(); }
    bool OnObjectRemoved(RemovalPayload payload) override;
    void WriteData(JsonWriter& writer) override;
    void ReadData(const JsonValue& value) override;
    void DrawValueWidget(ImDrawList* drawList, const ImVec2& position, int drawFlags) override;
    VXCallbackPropertyBase* GetValueProperty() override { return &reference; }

    // The asset at the first connection (an asset output's object), else the own reference.
    VXObject* GetObject() const;
    // Sets the own reference as a pick does: the version and the change counter move on.
    void Pick(VXObject* asset);

    VXObjectRefProperty<VXObject> reference;
    int32_t changeCount = 0;
    int32_t filter = kAssetPinDefaultFilter;
    int32_t kind = 0;
    int32_t version = -1;

private:
    VXObject* mPropertyOwner;
};

class VAssetOutput : public VNodeOutput
{
public:
    explicit VAssetOutput(const std::string& name, VLayerNode* owner);
    void AdoptValue(VNodeInputOutput* other) override;
    bool OnObjectRemoved(RemovalPayload payload) override;
    void WriteData(JsonWriter& writer) override;
    void ReadData(const JsonValue& value) override;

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
