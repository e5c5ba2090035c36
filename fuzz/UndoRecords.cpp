// Feeds arbitrary bytes to the appliers of records that arrive from cluster peers and
// browsers: undo records, live edits and remote value requests. Nothing may crash or hang.
#include "core/object/LiveEdits.h"
#include "core/object/MasterObjectList.h"
#include "core/object/ObjectModelHooks.h"
#include "core/object/UndoApplier.h"
#include "core/object/UndoController.h"
#include "core/object/VXCollectionProperty.h"
#include "core/object/VXItemCollection.h"
#include "core/object/VXProperty.h"
#include "core/util/JsonReaders.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
class FuzzThing : public VXObject
{
public:
    explicit FuzzThing(uint32_t id)
        : VXObject(id, VXType_Device), Count(this, 1, 0, RecordPropertyChange),
          Where(this, 3, glm::vec3(0.0f), RecordPropertyChange), Name(this, 71, "", RecordPropertyChange),
          Other(this, 5, nullptr, RecordPropertyChange), List(this, 62, RecordPropertyChange),
          Turn(this, 45, RecordPropertyChange)
    {
        AddProperty(&Count);
        AddProperty(&Where);
        AddProperty(&Name);
        AddProperty(&Other);
        AddProperty(&List);
        AddProperty(&Turn);
    }
    void WriteJson(JsonWriter&) override {}
    VXProperty<int32_t> Count;
    VXProperty<glm::vec3> Where;
    VXSizedStringProperty<16> Name;
    VXObjectRefProperty<FuzzThing> Other;
    VXObjectCollectionProperty<FuzzThing> List;
    RotationProperty Turn;
};

void Setup()
{
    static bool done = false;
    if (done) return;
    done = true;
    new UndoController();
    // The fixture objects live for the whole run; release them before leak checking. The
    // master list exists before the exit handler is registered, so it is still there when the
    // handler runs.
    MasterObjectCount();
    std::atexit([] { ReleaseAllObjects(); });
    for (uint32_t id = 1; id <= 4; ++id) CreateObject<FuzzThing>(id);
    CreateObject<VXAssetCollection>(10);
    GetObjectModelHooks().isVariable = [](VXObject& o) { return o.VXId() == 1; };
    RegisterObjectUndoHandlers(VXType_Device, {
        [](const JsonValue& data) { return CreateObjectFromJson<FuzzThing>(data) != nullptr; },
        [](const JsonValue& data) {
            unsigned id = 0;
            ReadJsonUint("VXId", data, id);
            // Keep the fixture objects alive so every input meets the same world.
            VXObject* o = FindObjectById(id);
            if (!o || id <= 10) return false;
            RemoveObject(o);
            return true;
        }});
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Setup();
    if (size == 0) return 0;
    std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    bool handled = false;
    switch (data[0] % 4)
    {
    case 0: ApplyUndoRecord(text, true); break;
    case 1: ApplyUndoRecord(text, false); break;
    case 2: ApplyLiveEditsMessage(text); break;
    default: ApplyRemoteValueRequest(text, handled); break;
    }
    // Bound the objects that inputs can create.
    if (MasterObjectCount() > 1000)
        for (VXObject* o : AllObjects())
            if (o->VXId() > 10) RemoveObject(o);
    return 0;
}
