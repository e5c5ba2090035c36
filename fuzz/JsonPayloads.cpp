// Feeds arbitrary bytes to a JSON Unpack node as its payload, with one value output of every
// type it offers, and packs what came out again. Nothing may crash or hang, and the packed
// text is always valid JSON.
#include "core/object/MasterObjectList.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "graph/pins/StringPins.h"
#include "logic/JsonNodes.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <rapidjson/document.h>
#include <string>

namespace
{
VXJSONUnpackNode* gUnpack = nullptr;
VXJSONPackNode* gPack = nullptr;

void Setup()
{
    if (gUnpack) return;
    BuildPinDataTypeTable();
    MasterObjectCount();
    std::atexit([] { ReleaseAllObjects(); });
    gUnpack = static_cast<VXJSONUnpackNode*>(MakeJsonUnpackNode(AllocateObjectId(nullptr), glm::vec2(0.0f), true));
    gPack = static_cast<VXJSONPackNode*>(MakeJsonPackNode(AllocateObjectId(nullptr), glm::vec2(0.0f), true));
    char key[2] = {'a', 0};
    for (int32_t type : kJsonPairValueTypes)
    {
        gUnpack->AddPair(type);
        gPack->AddPair(type);
        static_cast<VStringInput*>(gUnpack->inputs.back())->SetValue(key);
        static_cast<VStringInput*>(gPack->inputs[gPack->inputs.size() - 2])->SetValue(key);
        ++key[0];
    }
    // Each unpacked value feeds the pack's value of the same key.
    for (size_t i = 1; i < gUnpack->outputs.size(); ++i)
    {
        VNodeOutput* out = gUnpack->outputs[i];
        VNodeInput* in = gPack->inputs[2 * (i - 1) + 1];
        out->AddConnection(in);
        in->Connect(out);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Setup();
    static_cast<VStringInput*>(gUnpack->inputs[0])->value.SetSilently(std::string(reinterpret_cast<const char*>(data), size));
    gUnpack->ranThisFrame = false;
    gPack->ranThisFrame = false;
    gPack->Execute(nullptr);
    rapidjson::Document d;
    d.Parse(gPack->JsonText.c_str());
    if (d.HasParseError()) std::abort();
    return 0;
}
