// The Devices window's clipboard ({"Source":"DevicesWindow","Data":{"Devices":[...],"Dock":
// [x,y]}} in the program's own clipboard text) and the undo stage of object kind 3, which
// removes and recreates devices and the window's comments.
//
// The clipboard is outside input: another program may have put any text there, so every
// member is checked before it is used and a bad element is skipped.
#include "devices/window/VDevicesWindow.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/ObjectHousekeeping.h"
#include "devices/DeviceMakers.h"
#include "devices/DeviceTypes.h"
#include "devices/VDeviceNode.h"
#include "devices/ndi/NDISenderDeviceNode.h"
#include "graph/wires/VComment.h"
#include "platform/OutsideJson.h"
#include "stage/SceneRoot.h"

#include <imgui.h>
#include <rapidjson/document.h>

#include <algorithm>

namespace
{
constexpr const char* kClipboardSource = "DevicesWindow";
// A clipboard this large is no copy of devices; it is refused before it is parsed.
constexpr size_t kMaxClipboardBytes = 8u * 1024u * 1024u;
// Kind 3 names devices and the Devices window's comments in records and in names.
constexpr int kDeviceObjectKind = 3;

// The first two numbers of an array (integers of any width or floating point); false when it
// is shorter or one of them is no number.
bool ReadTwoNumbers(const JsonValue* value, glm::vec2& out)
{
    if (!value || !value->IsArray() || value->Size() < 2) return false;
    if (!(*value)[0].IsNumber() || !(*value)[1].IsNumber()) return false;
    out = glm::vec2(static_cast<float>((*value)[0].GetDouble()), static_cast<float>((*value)[1].GetDouble()));
    return true;
}

// "Type" as an integer, -1 when absent or not an integer.
int32_t RecordType(const JsonValue& json)
{
    int type = -1;
    if (!ReadJsonInt("Type", json, type)) return -1;
    return type;
}
}  // namespace

void VDevicesWindow::CopySelection()
{
    if (ImGui::GetCurrentContext() && ImGui::GetIO().WantTextInput) return;
    std::string text;
    JsonWriter w(text, JsonWriter::CompactStyle());
    w.SetMaxDecimalPlaces(5);
    int count = 0;
    glm::vec2 dock(0.0f);
    float dockY = 0.0f;
    w.StartObject();
    w.Member("Source", kClipboardSource);
    w.Key("Data");
    w.StartObject();
    w.Key("Devices");
    w.StartArray();
    for (VDeviceNode* d : DevicesOfScene())
    {
        if (!d || !IsElementSelected(*d)) continue;
        w.StartObject();
        WriteObjectIdentity(*d, w);
        d->WriteJson(w);
        w.EndObject();
        const glm::vec3 p = d->Position.Value();
        // The highest device is the dock; the first one among equals.
        if (count == 0 || p.y < dockY)
        {
            dock = glm::vec2(p.x, p.y);
            dockY = p.y;
        }
        ++count;
    }
    w.EndArray();
    if (count > 0)
    {
        w.Key("Dock");
        w.StartArray();
        w.Float(dock.x);
        w.Float(dock.y);
        w.EndArray();
    }
    w.EndObject();
    w.EndObject();
    if (count == 0) return;
    SetClipboardText(text);
    LogMessage("Clipboard", LogLevel_Info, "Selection copied to clipboard");
}

void VDevicesWindow::PasteFromClipboard()
{
    const std::string text = GetClipboardText();
    if (text.empty()) return;
    if (text.size() > kMaxClipboardBytes)
    {
        LogMessage("Clipboard", LogLevel_Error, "Clipboard contents are too large to paste (%zu bytes)", text.size());
        return;
    }
    rapidjson::Document document;
    if (!vxplatform::ParseOutsideJson(document, text))
    {
        LogMessage("Clipboard", LogLevel_Error, "Couldn't parse clipboard contents");
        return;
    }
    const JsonValue* source = FindJsonMember("Source", document);
    if (!source)
    {
        CopySelection();
        return;
    }
    const JsonValue* data = FindJsonMember("Data", document);
    if (!data) return;
    if (source->IsString() && std::string(source->GetString()) == kClipboardSource && data->IsObject())
        PasteDevices(*data);
    // The clipboard now holds the pasted devices, which are selected.
    CopySelection();
}

void VDevicesWindow::PasteDevices(const JsonValue& data)
{
    ClearSelection();
    // Ids met in the clip map to the new devices' ids.
    ScopedCreationScope pasting;
    glm::vec2 dock(0.0f);
    if (!ReadTwoNumbers(FindJsonMember("Dock", data), dock)) dock = glm::vec2(0.0f);
    const JsonValue* list = FindJsonMember("Devices", data);
    if (!list || !list->IsArray()) return;
    for (const JsonValue& element : list->GetArray())
    {
        if (!element.IsObject()) continue;
        const int32_t type = RecordType(element);
        glm::vec2 pos(0.0f);
        if (!ReadTwoNumbers(FindJsonMember("Pos", element), pos)) pos = glm::vec2(0.0f);
        if (type == -1) continue;
        VDeviceNode* device = nullptr;
        {
            // The device's own commits while it is made and reads the clip are no edits:
            // AddDevice records the device as it then is.
            ScopedUndoSuppress quiet;
            device = CreateDeviceNodeOfType(type, pos);
            if (device) device->ReadJson(element);
        }
        if (!device) continue;
        SetElementSelected(*device, true);
        device->DMXIndex.SetSilently(-1);
        device->Name.SetSilently(MakeUniqueObjectName(device->GetDragLabel(), kDeviceObjectKind));
        // An NDI sender's stream name gets ".copy", so the copy does not publish under the
        // same NDI name.
        if (auto* ndi = dynamic_cast<NDISenderDeviceNode*>(device))
            ndi->StreamName.SetText(ConcatEllipsized(ndi->StreamName.Text(), ".copy"));
        const glm::vec2 at = pos - dock + menuPosition;
        const glm::vec3 before = device->Position.Value();
        device->Position.SetSilently(glm::vec3(at.x, at.y, before.z));
        device->BeginDrag();
        device->DragBy(glm::vec2(0.0f));
        device->Position.Accept();
        if (AddDevice(device))
        {
            SetElementSelected(*device, true);
            inspected = device;
        }
    }
}

bool VDevicesWindow::ApplyUndoRemove(const JsonValue& json)
{
    unsigned id = 0;
    if (!ReadJsonUint("VXId", json, id)) return false;
    if (RecordType(json) == -1)
    {
        auto it = std::find_if(comments.begin(), comments.end(), [id](VComment* c) { return c->VXId() == id; });
        if (it == comments.end()) return false;
        ClearSelection();
        SetElementSelected(**it, true);
        DeleteSelected();
        return true;
    }
    VDeviceNode* device = dynamic_cast<VDeviceNode*>(FindObjectById(id));
    if (!device) return false;
    if (inspected == device) inspected = nullptr;
    const int32_t type = device->TypeId();
    if (type == DeviceType_DepthAiReceiver || type == DeviceType_SickVisionaryReceiver)
    {
        QueueDeferredRemoval(device);
        return true;
    }
    // Whatever holds the device (a device pin or variable, a binding, the latency tool) lets go
    // of it first, as when the Delete key removes it: an undone creation or a redone deletion
    // would otherwise leave them a freed pointer.
    NotifyObjectRemoved(RemovalPayload(device));
    // The collection's own record takes the device out of the list; a record that did not
    // (a peer's, a damaged one) must not leave the list pointing at a deleted device.
    if (SceneRoot* root = GetSceneRoot()) std::erase(root->DeviceNodeCollection.items, device);
    LogMessage("Devices", LogLevel_Info, "\"%s\" removed", device->Name.Value().c_str());
    RemoveObject(device);
    return true;
}

bool VDevicesWindow::ApplyUndoCreate(const JsonValue& json)
{
    if (RecordType(json) == -1)
    {
        VComment* comment = CreateCommentFromJson(json);
        if (!comment) return false;
        comment->BeginDrag();
        AddCommentObject(comment);
        return true;
    }
    VDeviceNode* device = CreateDeviceFromJson(json);
    if (!device) return false;
    device->BeginDrag();
    return true;
}

void VDevicesWindow::QueueDeferredRemoval(VDeviceNode* device)
{
    if (device && std::find(deferredRemovals.begin(), deferredRemovals.end(), device) == deferredRemovals.end())
        deferredRemovals.push_back(device);
}

bool VDevicesWindow::AwaitsDeferredRemoval(const VDeviceNode* device) const
{
    return device && std::find(deferredRemovals.begin(), deferredRemovals.end(), device) != deferredRemovals.end();
}

VComment* VDevicesWindow::CreateCommentFromJson(const JsonValue& json)
{
    if (!json.IsObject()) return nullptr;
    auto* comment = CreateObjectFromJson<VComment>(json, VXType_Device, glm::vec2(0.0f), glm::vec2(0.0f),
                                                   glm::vec4(0.75f, 0.78f, 0.9f, 0.14f));
    if (comment && SuppressReadJsonDepth() == 0) comment->ReadJson(json);
    return comment;
}

VDeviceNode* VDevicesWindow::CreateDeviceFromJson(const JsonValue& json)
{
    if (!json.IsObject()) return nullptr;
    const int32_t type = RecordType(json);
    if (type == -1) return nullptr;
    ReaderId rid = ChooseReaderId(json);
    if (!rid.create)
    {
        ReportRecordWithoutId(json);
        return nullptr;
    }
    glm::vec2 pos(0.0f);
    if (!ReadTwoNumbers(FindJsonMember("Pos", json), pos)) pos = glm::vec2(0.0f);
    VXObject* holder = HolderOfStoredId(rid);
    // A camera taken out of the scene (an undone creation) is deleted only once its thread has
    // let go, and keeps its id until then. A redo or a peer's record that brings the device
    // back in the meantime must have that id, which the collection's record and every
    // reference name; the waiting camera takes a fresh one, and goes as it would have.
    if (auto* waiting = dynamic_cast<VDeviceNode*>(holder); waiting && AwaitsDeferredRemoval(waiting))
    {
        const std::vector<VDeviceNode*> scene = DevicesOfScene();
        if (std::find(scene.begin(), scene.end(), waiting) == scene.end())
        {
            AssignObjectId(waiting, AllocateObjectId());
            holder = nullptr;
        }
    }
    // A stored id that is taken is replaced as for every other record: during a staged project
    // read the device waits under the pending id for the load's last stage, as a fresh id taken
    // now would be the stored id of a device (or another object) read after it.
    const uint32_t id = !holder ? rid.id : StagedProjectRead() ? kPendingObjectId : AllocateObjectId(&json);
    VDeviceNode* device = CreateDeviceNodeWithId(id, type, pos);
    if (!device) return nullptr;
    if (rid.key) device->SetKey(rid.key);
    if (holder)
    {
        device->RequestedId = rid.id;
        ReportStoredIdTaken(*device, rid.id, *holder);
    }
    if (SuppressReadJsonDepth() == 0) device->ReadJson(json);
    return device;
}

bool ApplyDeviceUndoRemove(const JsonValue& json)
{
    VDevicesWindow* window = GetDevicesWindow();
    return window && json.IsObject() && window->ApplyUndoRemove(json);
}

bool ApplyDeviceUndoCreate(const JsonValue& json)
{
    VDevicesWindow* window = GetDevicesWindow();
    return window && json.IsObject() && window->ApplyUndoCreate(json);
}
