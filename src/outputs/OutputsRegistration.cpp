#include "outputs/OutputsRegistration.h"

#include "core/object/UndoApplier.h"
#include "core/util/JsonReaders.h"
#include "core/wiring/Registrar.h"
#include "outputs/ContentSource.h"

#include <string>

namespace
{
// An area's record holds its owner's hash in "OwnerTag"; an output area's record also names
// its input area, which tells the two kinds of owner apart.
bool ApplyAreaRecord(const JsonValue& data, bool remove)
{
    std::string tag;
    if (!ReadJsonString("OwnerTag", data, tag)) return false;
    if (FindJsonMember("Input.VXId", data))
    {
        ContentSourceCollection* target = FindContentTargetByHash(tag);
        return target && target->ApplyAreaUndo(data, remove);
    }
    ContentSource* source = FindContentSourceByHash(tag);
    return source && source->ApplyAreaUndo(data, remove);
}
}  // namespace

ObjectUndoHandlers ContentAreaUndoHandlers()
{
    ObjectUndoHandlers handlers;
    handlers.recreate = [](const JsonValue& data) { return ApplyAreaRecord(data, false); };
    handlers.remove = [](const JsonValue& data) { return ApplyAreaRecord(data, true); };
    return handlers;
}

void RegisterOutputs(Registrar& registrar)
{
    registrar.UndoHandlers(VXType_ContentPolygon, ContentAreaUndoHandlers());
}

void UnregisterOutputs() {}

void RegisterOutputClasses() { RegisterObjectUndoHandlers(VXType_ContentPolygon, ContentAreaUndoHandlers()); }

void UnregisterOutputClasses() { UnregisterObjectUndoHandlers(VXType_ContentPolygon); }
