#include "mapping/warping/AdvancedWarpNode.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"

#include <rapidjson/document.h>

void WriteJsonVec2(JsonWriter& writer, const glm::vec2& value)
{
    // The writer turns an infinity into 1 and a NaN into 0: JSON has no form for either.
    writer.StartArray();
    // As floats, with the fewest digits that read back as the same float: a point below 0.125
    // cut from its exact value at the record's decimal places came back one float lower.
    writer.Float(value.x);
    writer.Float(value.y);
    writer.EndArray();
}

bool ReadJsonVec2(const char* name, const JsonValue& object, glm::vec2& out)
{
    const JsonValue* member = FindJsonMember(name, object);
    if (!member || !member->IsArray() || member->Size() != 2) return false;
    // A number no float holds (a hand-edited file, a peer's payload) is no place: as a float it
    // would be an infinity, which the warp refuses to show and a save writes as 1.
    glm::vec2 value(0.0f);
    if (!JsonNumberAsFloat((*member)[0], value.x) || !JsonNumberAsFloat((*member)[1], value.y)) return false;
    out = value;
    return true;
}

AdvancedWarpNode::AdvancedWarpNode(uint32_t id)
    : VXObject(id, VXType_AdvancedWarpPoint),
      Position(this, kPositionId, glm::vec2(0.0f), RecordPropertyChange, QueueLiveEditCallback),
      Handle0(this, kHandle0Id, glm::vec2(0.0f), RecordPropertyChange, QueueLiveEditCallback),
      Handle1(this, kHandle1Id, glm::vec2(0.0f), RecordPropertyChange, QueueLiveEditCallback),
      Handle2(this, kHandle2Id, glm::vec2(0.0f), RecordPropertyChange, QueueLiveEditCallback),
      Handle3(this, kHandle3Id, glm::vec2(0.0f), RecordPropertyChange, QueueLiveEditCallback)
{
    AddProperty(&Position);
    AddProperty(&Handle0);
    AddProperty(&Handle1);
    AddProperty(&Handle2);
    AddProperty(&Handle3);
}

AdvancedWarpNode::~AdvancedWarpNode() = default;

namespace
{
constexpr const char* kKeys[5] = {"Node", "H0", "H1", "H2", "H3"};
}

void AdvancedWarpNode::WriteJson(JsonWriter& writer)
{
    VXProperty<glm::vec2>* props[5] = {&Position, &Handle0, &Handle1, &Handle2, &Handle3};
    for (int i = 0; i < 5; ++i)
    {
        writer.Key(kKeys[i]);
        WriteJsonVec2(writer, props[i]->current);
    }
}

void AdvancedWarpNode::ReadJson(const JsonValue& json)
{
    if (!json.IsObject()) return;
    VXProperty<glm::vec2>* props[5] = {&Position, &Handle0, &Handle1, &Handle2, &Handle3};
    for (int i = 0; i < 5; ++i)
    {
        glm::vec2 v(0.0f);
        if (!ReadJsonVec2(kKeys[i], json, v)) continue;
        props[i]->Store(v);
        props[i]->Accept();
    }
}

void AdvancedWarpNode::OnPropertyChanged(int) { Changed = true; }

VXProperty<glm::vec2>& AdvancedWarpNode::Handle(int k)
{
    switch (k)
    {
    case 0: return Handle0;
    case 1: return Handle1;
    case 2: return Handle2;
    default: return Handle3;
    }
}

const VXProperty<glm::vec2>& AdvancedWarpNode::Handle(int k) const
{
    return const_cast<AdvancedWarpNode*>(this)->Handle(k);
}

AdvancedWarpNode* CreateAdvancedWarpNodeFromJson(const JsonValue& json)
{
    if (!json.IsObject()) return nullptr;
    AdvancedWarpNode* node = CreateObjectFromJson<AdvancedWarpNode>(json);
    if (node && SuppressReadJsonDepth() == 0) node->ReadJson(json);
    return node;
}
