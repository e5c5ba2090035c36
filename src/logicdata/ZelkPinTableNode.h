// A pin table in the stage: a grid of square pins, each raised to its own height, read from a
// JSON list of heights ({"pins": [{"id": "row.column", "position": mm}, ...]}) and built into
// one mesh of boxes that replaces the mesh of a 3D model object. It also reports the height of
// one chosen pin.
#pragma once

#include "core/util/TriMesh.h"
#include "graph/nodes/VLayerNode.h"

#include <functional>
#include <string>
#include <vector>

inline constexpr int32_t kZelkPinTableNodeType = 183;

class ViewportActor;

// One pin of the payload.
struct ZelkPin
{
    int32_t row = -1;
    int32_t column = -1;
    float position = -1.0f;  // height, millimetres
    std::string id = "dummy";
};

// Where the built mesh goes: the 3D model object takes it as its new mesh (releasing its old
// mesh and drawable). Empty until 3D model objects exist; the node then builds the mesh and
// hands it nowhere.
struct ModelMeshLinks
{
    std::function<void(ViewportActor* object, TriMesh mesh)> replaceMesh;
};
ModelMeshLinks& GetModelMeshLinks();

// The most pins one payload may hold; later ones are dropped (with a log line), so that a
// payload from outside cannot make a mesh of any size.
inline constexpr size_t kMaxZelkPins = 65536;

// The pins of a payload in list order, malformed ones skipped, at most kMaxZelkPins; maxRow
// and maxColumn start at 1. dropped (when given) counts the well-formed pins beyond the bound.
std::vector<ZelkPin> ParseZelkPins(const std::string& payload, int32_t& maxRow, int32_t& maxColumn,
                                   size_t* dropped = nullptr);
// The built-in test payload: 32 rows of 50 pins.
std::string ZelkTestPayload(bool random);
// One box per pin at least 1 mm high, laid out on the grid and centred on the origin, in metres.
TriMesh BuildZelkMesh(const std::vector<ZelkPin>& pins, int32_t maxRow, int32_t maxColumn, float boxMm,
                      float gapMm, bool flipX, bool flipY);

class VXZELKJSONPinTableNode : public VLayerNode
{
public:
    VXZELKJSONPinTableNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
    void DrawSettings() override;
    void WriteData(JsonWriter& writer) override;
    void ReadData(const JsonValue& value) override;

    VXProperty<float> BoxSize;      // id 220, "boxWH"
    VXProperty<float> BoxSpacing;   // id 221, "boxSpacing"
    VXProperty<bool> FlipX;         // id 222
    VXProperty<bool> FlipY;         // id 223
    bool random = true;             // the test payload's pattern
    bool droppedPinsNoted = false;  // the log line on too many pins is written once
};

VLayerNode* MakeZelkPinTableNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
