/*
 * Carries an editor window's state into and out of its node's record, and gives the nodes built
 * around such a window their common body, status steps and pin undo records. The Find functions
 * only look into a record and return null for a path they cannot follow, while the Read functions
 * change the window and, where there is one, its setup object.
 */
#include "texnodes/EditorBackedNodes.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "graph/pins/TexturePins.h"
#include "texnodes/PatternGeneratorNodes.h"
#include "ui/DrawingHelpers.h"
#include "ui/windows/VSetupWindow.h"

#include <rapidjson/document.h>

void WriteEditorData(JsonWriter& writer, const char* windowKey, VSetupWindow& window)
{
    writer.StartObject();
    writer.Key(windowKey);
    window.WriteJson(writer);
    writer.EndObject();
}

void ReadEditorData(const JsonValue& data, const char* windowKey, VSetupWindow& window)
{
    if (!data.IsObject()) return;
    if (const JsonValue* value = FindJsonMember(windowKey, data)) window.ReadJson(*value);
}

const JsonValue* FindEditorJson(const JsonValue& nodeRecord, const char* windowKey)
{
    if (!nodeRecord.IsObject()) return nullptr;
    const JsonValue* data = FindJsonMember("Data", nodeRecord);
    if (!data || !data->IsObject()) return nullptr;
    const JsonValue* value = FindJsonMember(windowKey, *data);
    // An array passes here but not in FindStoredEditorObject, so
    // CreateEditorNodeAroundStoredObject then makes the node around a fresh object.
    if (!value || !(value->IsObject() || value->IsArray())) return nullptr;
    return value;
}

const JsonValue* FindStoredEditorObject(const JsonValue& nodeRecord, const char* windowKey, const char* objectKey)
{
    const JsonValue* setup = FindEditorJson(nodeRecord, windowKey);
    if (!setup || !setup->IsObject()) return nullptr;
    const JsonValue* stored = FindJsonMember(objectKey, *setup);
    return stored && stored->IsObject() ? stored : nullptr;
}

void AdoptStoredObjectId(VXObject& object, const JsonValue& objectJson)
{
    ReaderId rid = ChooseReaderId(objectJson);
    // With id 7 and a record naming 9, the object becomes 9 if no object holds 9 and otherwise
    // stays 7. The pending id is taken without that test.
    if (rid.create && rid.id != object.VXId() && (rid.id == kPendingObjectId || !IsObjectIdTaken(rid.id)))
        AssignObjectId(&object, rid.id);
    // The key is adopted even when the id was not.
    if (rid.create && rid.key) object.SetKey(rid.key);
}

void ReadEditorDataWithObject(const JsonValue& data, const char* windowKey, const char* objectKey, VXObject* object,
                              VSetupWindow& window)
{
    if (!data.IsObject()) return;
    const JsonValue* value = FindJsonMember(windowKey, data);
    // Unlike ReadEditorData, this ignores an array under the window key.
    if (!value || !value->IsObject()) return;
    // A missing record or a null object skips only the adoption; the window still reads its value.
    if (const JsonValue* stored = FindJsonMember(objectKey, *value); stored && object)
        AdoptStoredObjectId(*object, *stored);
    window.ReadJson(*value);
}

void DrawEditorNodeUi(VLayerNode& node, VSetupWindow& window, VTextureOutput* output)
{
    NodeBodySeparator();
    if (node.NodeButton("Setup")) window.OpenEditor();
    if (node.ranThisFrame && node.preview && output && output->texture && output->IsConnected())
        DrawNodeThumbnail(node, *output->texture);
}

bool BeginEditorStatus(VLayerNode& node)
{
    // Comes before the bypass test, so a bypassed node loses its old status too.
    if (node.statusBits != 0) node.ClearStatusBits(node.statusBits);
    return !node.Passthrough.Value();
}

void FinishEditorStatus(VLayerNode& node, VSetupWindow& window)
{
    // Only ever sets the bit; it goes again through BeginEditorStatus on the next pass.
    if (window.BuildingHelpers()) node.SetStatusBits(NodeStatus_RenderingHelpers);
}

void RecordPinEvent(VNodeInputOutput& pin, bool created)
{
    UndoController* undo = GetUndoController();
    if (!undo || !undo->InTransaction()) return;
    std::string record;
    {
        // The block ends the writer before record is handed on.
        JsonWriter writer(record);
        pin.WriteJson(writer);
    }
    // A removal stores the pin's JSON as well, so call this while the pin still exists.
    undo->RecordDataEvent(UndoStage_Objects, created ? UndoEvent_Create : UndoEvent_Destroy, record);
}
