#include "graph/GraphRegistration.h"

#include "core/object/MasterObjectList.h"
#include "core/util/JsonReaders.h"
#include "core/wiring/Registrar.h"
#include "graph/nodes/VNode.h"

#include <rapidjson/document.h>

namespace
{
// Pins are not listed objects: their records name the owner node in "Parent", and the node
// rebuilds or removes the pin itself.
bool ApplyPinRecord(const JsonValue& data, bool remove)
{
    unsigned parent = 0;
    if (!data.IsObject() || !ReadJsonUint("Parent", data, parent)) return false;
    auto* node = dynamic_cast<VNode*>(FindObjectById(parent));
    return node ? node->ApplyPinUndo(data, remove) : false;
}
} // namespace

void RegisterNodeGraph(Registrar& r)
{
    r.UndoHandlers(VXType_NodeInputOutput,
                   ObjectUndoHandlers{[](const JsonValue& data) { return ApplyPinRecord(data, false); },
                                      [](const JsonValue& data) { return ApplyPinRecord(data, true); }});
}

void UnregisterNodeGraph() {}
