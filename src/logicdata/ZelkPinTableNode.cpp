#include "logicdata/ZelkPinTableNode.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/RandomFloat.h"
#include "core/util/StringHelpers.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/PinConversion.h"
#include "graph/pins/StageReferencePins.h"
#include "graph/pins/StringPins.h"
#include "platform/OutsideJson.h"
#include "stage/ViewportActor.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <imgui.h>
#include <rapidjson/document.h>

namespace
{
// A float truncated to an int; out-of-range heights saturate and NaN gives -1.
int32_t TruncateSaturated(float value)
{
    if (!(value == value)) return -1;
    const double t = std::trunc(static_cast<double>(value));
    return static_cast<int32_t>(std::clamp(t, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

// The leading decimal integer of a text, as atol reads it, saturated to 32 bits.
int32_t LeadingInteger(const std::string& text)
{
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    return static_cast<int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

// A centred box of the given size: four corners per face, each face with its own normal and
// texture coordinates 0..1, two triangles per face.
void AppendBox(TriMesh& mesh, const glm::vec3& size, const glm::vec3& offset)
{
    struct Face
    {
        glm::vec3 normal, u, v;
    };
    static const Face kFaces[6] = {
        {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
        {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},  {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
    };
    const glm::vec3 half = size * 0.5f;
    for (const Face& face : kFaces)
    {
        const auto base = static_cast<uint32_t>(mesh.positions.size());
        static const glm::vec2 kCorners[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (const glm::vec2& corner : kCorners)
        {
            const glm::vec3 unit = face.normal + face.u * (corner.x * 2.0f - 1.0f) + face.v * (corner.y * 2.0f - 1.0f);
            mesh.positions.push_back(unit * half + offset);
            mesh.normals.push_back(face.normal);
            mesh.texCoords0.push_back(corner);
        }
        for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) mesh.indices.push_back(base + i);
    }
}
} // namespace

ModelMeshLinks& GetModelMeshLinks()
{
    static ModelMeshLinks links;
    return links;
}

std::string ZelkTestPayload(bool random)
{
    std::string text = "{\"pins\": [";
    char item[96];
    for (int r = 0; r < 32; ++r)
    {
        for (int c = 0; c < 50; ++c)
        {
            float v = 0.0f;
            if (random)
            {
                v = 40.0f * RandomFloat();
                if (v < 5.0f) v = 0.0f;
            }
            else
            {
                v = std::max(1.0f, 0.2f * static_cast<float>(r) * static_cast<float>(c));
            }
            std::snprintf(item, sizeof item, "{ \"id\": \"%03d.%03d\", \"position\": %.2f},", r, c, 5.0f * v);
            text += item;
        }
    }
    text.pop_back();  // the last item's comma
    text += "]}";
    return text;
}

std::vector<ZelkPin> ParseZelkPins(const std::string& payload, int32_t& maxRow, int32_t& maxColumn, size_t* dropped)
{
    if (dropped) *dropped = 0;
    maxRow = 1;
    maxColumn = 1;
    std::vector<ZelkPin> pins;
    rapidjson::Document document;
    if (!vxplatform::ParseOutsideJson(document, payload) || !document.IsObject()) return pins;
    const auto list = document.FindMember("pins");
    if (list == document.MemberEnd() || !list->value.IsArray()) return pins;
    for (const JsonValue& element : list->value.GetArray())
    {
        if (!element.IsObject()) continue;
        ZelkPin pin;
        if (const auto id = element.FindMember("id"); id != element.MemberEnd() && id->value.IsString())
            pin.id.assign(id->value.GetString(), id->value.GetStringLength());
        if (const auto p = element.FindMember("position"); p != element.MemberEnd())
        {
            if (p->value.IsNumber())
                pin.position = static_cast<float>(p->value.GetDouble());
            else if (p->value.IsString())
                pin.position = static_cast<float>(std::atof(p->value.GetString()));
        }
        // A height no float holds (beyond its range, infinite or not a number) is no height.
        if (!std::isfinite(pin.position)) continue;
        if (pin.position == -1.0f || pin.id == "dummy") continue;
        const std::vector<std::string> parts = SplitByString(pin.id, ".");
        if (parts.size() != 2) continue;
        if (pins.size() >= kMaxZelkPins)
        {
            if (dropped) ++*dropped;
            continue;
        }
        pin.row = LeadingInteger(parts[0]);
        pin.column = LeadingInteger(parts[1]);
        maxRow = std::max(maxRow, pin.row);
        maxColumn = std::max(maxColumn, pin.column);
        pins.push_back(std::move(pin));
    }
    return pins;
}

TriMesh BuildZelkMesh(const std::vector<ZelkPin>& pins, int32_t maxRow, int32_t maxColumn, float boxMm, float gapMm,
                      bool flipX, bool flipY)
{
    // Millimetres in, metres out. Indices come from outside text and may sit at either end of
    // the int range, and sizes come from files and typed values: the grid arithmetic runs in
    // doubles, and a box whose size or place a float cannot hold is left out, so that the mesh
    // never holds a vertex at infinity or one that is not a number.
    const double box = static_cast<double>(boxMm) * 0.001;
    const double gap = static_cast<double>(gapMm) * 0.001;
    const double extentX = static_cast<double>(maxColumn) * gap + (static_cast<double>(maxColumn) + 1.0) * box;
    const double extentZ = static_cast<double>(maxRow) * gap + (static_cast<double>(maxRow) + 1.0) * box;
    const double half = box * 0.5;
    auto fits = [](double v) { return std::isfinite(v) && std::fabs(v) <= static_cast<double>(FLT_MAX); };
    TriMesh mesh;
    for (const ZelkPin& pin : pins)
    {
        if (!(pin.position >= 1.0f)) continue;
        const double i = flipX ? static_cast<double>(maxColumn) - pin.column : static_cast<double>(pin.column);
        const double j = flipY ? static_cast<double>(maxRow) - pin.row : static_cast<double>(pin.row);
        const double height = static_cast<double>(pin.position) * 0.001;
        const double x = half + i * (box + gap) - extentX / 2.0;
        const double z = half + j * (box + gap) - extentZ / 2.0;
        // The corners lie half a size either side of the centre.
        if (!fits(box) || !fits(height) || !fits(x - half) || !fits(x + half) || !fits(z - half) || !fits(z + half))
            continue;
        AppendBox(mesh, glm::vec3(static_cast<float>(box), static_cast<float>(height), static_cast<float>(box)),
                  glm::vec3(static_cast<float>(x), static_cast<float>(height * 0.5), static_cast<float>(z)));
    }
    return mesh;
}

VXZELKJSONPinTableNode::VXZELKJSONPinTableNode(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kZelkPinTableNodeType, position),
      BoxSize(this, 220, 30.0f, RecordPropertyChange),
      BoxSpacing(this, 221, 1.0f, RecordPropertyChange),
      FlipX(this, 222, false, RecordPropertyChange),
      FlipY(this, 223, false, RecordPropertyChange)
{
    AddProperty(&BoxSize);
    AddProperty(&BoxSpacing);
    AddProperty(&FlipX);
    AddProperty(&FlipY);
    nodeFlags |= NodeFlag_PerformanceHeavy;
    CreateInLife();
    CreateOutLife();
    AddInput(PinDataType_String, "JSON payload");
    if (auto* object = dynamic_cast<VFullElementInput*>(AddInput(PinDataType_ViewportObject, "Object")))
        object->acceptedTypes = {kStageType3DModel};
    AddInput(PinDataType_Integer, "X");
    AddInput(PinDataType_Integer, "Y");
    AddOutput(PinDataType_Blank, "blank1");
    AddOutput(PinDataType_Blank, "blank2");
    if (auto* height = dynamic_cast<VIntegerOutput*>(AddOutput(PinDataType_Integer, "Height"))) height->value = -1;
}

void VXZELKJSONPinTableNode::Update(VLayerNode*)
{
    if (inputs.size() < 4 || outputs.size() < 3) return;
    auto* height = dynamic_cast<VIntegerOutput*>(outputs[2]);
    if (height) height->value = -1;
    // The wired object, else the pin's own.
    ViewportActor* object = nullptr;
    if (auto* objectPin = dynamic_cast<VFullElementInput*>(inputs[1]))
    {
        object = objectPin->reference.Value();
        if (!objectPin->connections.empty())
        {
            auto* out = dynamic_cast<VFullElementOutput*>(objectPin->connections.front());
            object = out ? out->object : nullptr;
        }
    }
    if (!object || object->Type != kStageType3DModel) return;

    auto* payloadPin = dynamic_cast<VStringInput*>(inputs[0]);
    std::string payload = payloadPin ? payloadPin->GetValue() : std::string();
    if (payload.empty()) payload = ZelkTestPayload(random);
    int32_t maxRow = 1;
    int32_t maxColumn = 1;
    size_t dropped = 0;
    const std::vector<ZelkPin> pins = ParseZelkPins(payload, maxRow, maxColumn, &dropped);
    if (dropped > 0 && !droppedPinsNoted)
    {
        droppedPinsNoted = true;
        LogMessage("ZELK pin table: the payload holds %zu pins more than the %zu used", dropped, kMaxZelkPins);
    }
    if (pins.empty()) return;

    TriMesh mesh = BuildZelkMesh(pins, maxRow, maxColumn, BoxSize.Value(), BoxSpacing.Value(), FlipX.Value(), FlipY.Value());
    if (const ModelMeshLinks& links = GetModelMeshLinks(); links.replaceMesh) links.replaceMesh(object, std::move(mesh));

    const int32_t x = ReadIntegerInput(inputs[2]);
    const int32_t y = ReadIntegerInput(inputs[3]);
    for (const ZelkPin& pin : pins)
        if (pin.column == x && pin.row == y && height) height->value = TruncateSaturated(pin.position);
}

void VXZELKJSONPinTableNode::DrawSettings()
{
    // Dragging applies each step at once without an undo record; the release commits one.
    auto dragField = [](const char* label, VXProperty<float>& property) {
        float v = property.Value();
        if (ImGui::DragFloat(label, &v, 1.0f, 0.0f, 0.0f, "%.3f"))
        {
            property.Store(v);
            property.InvokeCallback(true);
        }
        if (ImGui::IsItemDeactivatedAfterEdit()) property.Commit();
    };
    dragField("boxWH [mm]", BoxSize);
    dragField("boxSpacing [mm]", BoxSpacing);
    bool flipX = FlipX.Value();
    if (ImGui::Checkbox("flipX", &flipX)) FlipX.Set(flipX);
    bool flipY = FlipY.Value();
    if (ImGui::Checkbox("flipY", &flipY)) FlipY.Set(flipY);
    ImGui::Checkbox("Random", &random);
}

void VXZELKJSONPinTableNode::WriteData(JsonWriter& writer)
{
    writer.StartObject();
    writer.Key("boxWH");
    writer.Float(BoxSize.Value());
    writer.Key("boxSpacing");
    writer.Float(BoxSpacing.Value());
    writer.Key("flipX");
    writer.Bool(FlipX.Value());
    writer.Key("flipY");
    writer.Bool(FlipY.Value());
    writer.Key("random");
    writer.Bool(random);
    writer.EndObject();
}

void VXZELKJSONPinTableNode::ReadData(const JsonValue& value)
{
    if (!value.IsObject()) return;
    auto readFloat = [&value](const char* key, VXProperty<float>& property) {
        const JsonValue* v = FindJsonMember(key, value);
        // A size no float holds keeps the current one.
        if (!v || !v->IsNumber() || !(std::fabs(v->GetDouble()) <= static_cast<double>(FLT_MAX))) return;
        property.Store(static_cast<float>(v->GetDouble()));
        property.Accept();
    };
    auto readFlag = [&value](const char* key, bool& out) {
        const JsonValue* v = FindJsonMember(key, value);
        if (v) out = v->IsTrue();
        return v != nullptr;
    };
    readFloat("boxWH", BoxSize);
    readFloat("boxSpacing", BoxSpacing);
    bool flag = false;
    if (readFlag("flipX", flag))
    {
        FlipX.Store(flag);
        FlipX.Accept();
    }
    if (readFlag("flipY", flag))
    {
        FlipY.Store(flag);
        FlipY.Accept();
    }
    readFlag("random", random);
}

VLayerNode* MakeZelkPinTableNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return CreateObject<VXZELKJSONPinTableNode>(requestedId, position);
}
