#include "outputs/OutputsRegistration.h"

#include "core/object/UndoApplier.h"
#include "core/util/JsonReaders.h"
#include "core/wiring/Registrar.h"
#include "devices/video/ContentOverride.h"
#include "outputs/ContentAreaWindowEditor.h"
#include "outputs/ContentSource.h"
#include "stage/ViewportActor.h"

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

// A stage object's override reads the object's own override properties, its edit colour, its
// name and its content resolution.
void ReadStageObjectOverride(ViewportActor& object, ContentOverrideSettings& s)
{
    s.mode = object.Override.Value();
    s.overrideColour = object.Color.Value();
    s.line0 = object.OverrideLine0.Value();
    s.line1 = object.OverrideLine1.Value();
    s.line2 = object.OverrideLine2.Value();
    s.line3 = object.OverrideLine3.Value();
    s.boxSize = object.OverrideBoxSize.Value();
    s.symbols = object.OverrideSymbols.Value();
    s.name = object.Name.Text();
    s.hasResolution = true;
    s.resolution = object.GetResolution();
}

void InstallClasses()
{
    GetContentOverrideOwnerReaders().stageObject = ReadStageObjectOverride;
    InstallAreaLayouts();
}
void UninstallClasses()
{
    UninstallAreaLayouts();
    GetContentOverrideOwnerReaders().stageObject = nullptr;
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
    InstallClasses();
    registrar.UndoHandlers(VXType_ContentPolygon, ContentAreaUndoHandlers());
    registrar.UndoHandlers(VXType_ContentAreaWindowWrapper, AreaLayoutUndoHandlers());
    // The output objects and their windows bind these.
    registrar.Awaiting(ControllerRow::VideoOutputController, "video output objects");
    registrar.Awaiting(ControllerRow::NvApiFlag, "display driver settings");
    registrar.Awaiting(UpdateRow::OutputWindows, "output windows");
    registrar.Awaiting(ShutdownRow::VideoOutputs, "video output objects");
    registrar.Awaiting(ShutdownRow::NvApi, "display driver settings");
}

void UnregisterOutputs() { UninstallClasses(); }

void RegisterOutputClasses()
{
    InstallClasses();
    RegisterObjectUndoHandlers(VXType_ContentPolygon, ContentAreaUndoHandlers());
    RegisterObjectUndoHandlers(VXType_ContentAreaWindowWrapper, AreaLayoutUndoHandlers());
}

void UnregisterOutputClasses()
{
    UnregisterObjectUndoHandlers(VXType_ContentAreaWindowWrapper);
    UnregisterObjectUndoHandlers(VXType_ContentPolygon);
    UninstallClasses();
}
