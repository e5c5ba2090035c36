// Feeds arbitrary bytes to the readers of layer records and node-window programs as project
// files, layer templates and undo records hold them: the layer's own keys, its "Setup" and the
// single-element readers of undo and redo. Nothing may crash or hang, and a record read is
// always written back as valid JSON.
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/util/JsonWriter.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "catalogue/NodeCatalogue.h"
#include "layers/VLayer.h"
#include "logicdata/LogicRegistration.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <rapidjson/document.h>
#include <string>

namespace
{
void Setup()
{
    static bool done = false;
    if (done) return;
    done = true;
    BuildPinDataTypeTable();
    BuildNodeCatalogue({});
    new UndoController();
    static Registrar registrar;
    registrar.Register(Subsystem_LogicNodes, RegisterLogicNodes, UnregisterLogicNodes);
    // The master list exists before the exit handler is registered, so it is still there
    // when the handler releases the objects.
    MasterObjectCount();
    std::atexit([] { ReleaseAllObjects(); });
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Setup();
    if (size == 0) return 0;
    rapidjson::Document doc;
    doc.Parse(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (doc.HasParseError()) return 0;

    VLayer* layer = CreateObject<VLayer>(AllocateObjectId(nullptr), nullptr, 0.0f, 0.0f, 0.0f);
    switch (data[0] % 4)
    {
    case 0: layer->ReadJson(doc); break;
    case 1:
    {
        ScopedCreationScope scope;
        layer->ReadSetupJson(doc, layer);
        break;
    }
    case 2:
        layer->ReadSetupJson(doc, layer);
        if (doc.IsObject() && doc.HasMember("Nodes") && doc["Nodes"].IsArray())
            for (const JsonValue& element : doc["Nodes"].GetArray()) layer->RemoveElementByJson(element);
        break;
    default:
        if (doc.IsArray())
            for (const JsonValue& element : doc.GetArray()) layer->CreateElementFromJson(element);
        else
            layer->CreateElementFromJson(doc);
        break;
    }
    std::string out;
    JsonWriter w(out, JsonWriter::CompactStyle());
    w.StartObject();
    layer->WriteJson(w);
    w.EndObject();
    rapidjson::Document back;
    back.Parse(out.c_str());
    if (back.HasParseError()) std::abort();
    RemoveObject(layer);
    return 0;
}
