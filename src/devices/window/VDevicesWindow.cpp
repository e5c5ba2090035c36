// The Devices window's element lists: devices added to and removed from the scene root's
// collection, comments adopted and deleted, selection and the comments' carried contents.
#include "devices/window/VDevicesWindow.h"

#include "core/object/MasterObjectList.h"
#include "core/object/ObjectModelHooks.h"
#include "core/object/UndoController.h"
#include "core/util/LogMessage.h"
#include "core/util/ObjectHousekeeping.h"
#include "devices/DeviceMakers.h"
#include "devices/DeviceTypes.h"
#include "devices/VDeviceNode.h"
#include "catalogue/AddNodeMenu.h"
#include "graph/wires/VComment.h"
#include "stage/SceneRoot.h"
#include "ui/KeyboardState.h"
#include "ui/UiStyle.h"
#include "ui/WindowRegistry.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace
{
VDevicesWindow* gDevicesWindow = nullptr;

constexpr float kVDevicesWindowPaddingX = 12.0f, kVDevicesWindowPaddingY = 8.0f;
// The Devices window's comments: a pale blue, nearly clear box.
const glm::vec4 kCommentColour(0.75f, 0.78f, 0.9f, 0.14f);

bool Recording() { return InTransaction() && UndoSuppressDepth() == 0; }

bool SceneHasDeviceOfType(int32_t type, const VDeviceNode* except)
{
    for (VDeviceNode* d : DevicesOfScene())
        if (d && d != except && d->TypeId() == type) return true;
    return false;
}

glm::vec2 VDevicesWindowXy(const glm::vec3& v) { return glm::vec2(v.x, v.y); }
}  // namespace

VDevicesWindow* GetDevicesWindow() { return gDevicesWindow; }

std::vector<VDeviceNode*> DevicesOfScene()
{
    SceneRoot* root = GetSceneRoot();
    return root ? root->DeviceNodeCollection.Items() : std::vector<VDeviceNode*>{};
}

VDeviceNode* FindDeviceNodeById(uint32_t id)
{
    for (VDeviceNode* d : DevicesOfScene())
        if (d && d->VXId() == id) return d;
    return nullptr;
}

VDevicesWindow::VDevicesWindow()
{
    WindowRegistryEntry* entry = RegistryEntry(kDevicesRegistryWindow);
    std::string text = entry ? entry->title : std::string("DEVICES");
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    title = text.substr(0, 31);
    nodeKindMask = 2;
    BuildNodeMenu(*this, nodeKindMask);
    if (entry)
    {
        // Whatever opened the window before (a workspace, F7) keeps it open.
        if (entry->window) open = entry->window->open;
        entry->window = this;
    }
    quickTipsButton = true;
    gDevicesWindow = this;
}

VDevicesWindow::~VDevicesWindow()
{
    // At shut-down every object is released before the window goes: the comments already
    // deleted are forgotten rather than removed a second time.
    std::erase_if(comments, [](VComment* c) { return !IsObjectListed(c); });
    ClearComments();
    if (WindowRegistryEntry* entry = RegistryEntry(kDevicesRegistryWindow); entry && entry->window == this)
    {
        entry->window = entry->ownWindow.get();
        if (entry->window) entry->window->open = open;
    }
    if (gDevicesWindow == this) gDevicesWindow = nullptr;
}

void VDevicesWindow::ClearComments()
{
    if (inspected && std::find(comments.begin(), comments.end(), inspected) != comments.end()) inspected = nullptr;
    std::vector<VComment*> going;
    going.swap(comments);
    for (VComment* comment : going) RemoveObject(comment);
}

void VDevicesWindow::AddComment(const glm::vec2& contentPosition)
{
    const float u = UiUnit();
    glm::vec2 position = contentPosition, size(128.0f, 128.0f);
    glm::vec2 lo(32767.0f), hi(-32768.0f);
    bool any = false;
    for (VDeviceNode* d : DevicesOfScene())
    {
        if (!d || !IsElementSelected(*d)) continue;
        any = true;
        const glm::vec2 p = VDevicesWindowXy(d->Position.Value()), s = VDevicesWindowXy(d->Size.Value());
        lo = glm::min(lo, p);
        hi = glm::max(hi, p + s);
    }
    if (any)
    {
        // The comment frames the selected devices with a margin of two snap steps.
        position = lo - glm::vec2(2.0f * u);
        size = glm::abs(hi - lo) + glm::vec2(4.0f * u);
    }
    VComment* comment = CreateObjectWithNewId<VComment>(VXType_Device, position, size, kCommentColour);
    AddCommentObject(comment);
}

void VDevicesWindow::AddCommentObject(VComment* comment)
{
    if (!comment) return;
    comment->ownerWindow = nullptr;
    comment->BeginDrag();
    comment->Position.Accept();
    comment->Size.Accept();
    if (Recording()) GetUndoController()->RecordObjectCreated(*comment);
    comments.push_back(comment);
}

VDeviceNode* VDevicesWindow::NewDevice(int32_t typeId, const glm::vec2& position)
{
    ScopedUndoSuppress quiet;
    return CreateDeviceNodeOfType(typeId, position);
}

bool VDevicesWindow::AddDevice(VDeviceNode* device)
{
    if (!device) return false;
    const int32_t type = device->TypeId();
    if (type == DeviceType_ViveTracker && SceneHasDeviceOfType(type, device))
    {
        LogMessage("Devices", LogLevel_Warning, "You can create one Vive controller only.");
        LogMessage("Devices", LogLevel_Warning, "You can create only one Vive receiver.");
        RemoveObject(device);
        return false;
    }
    if (type == DeviceType_AntilatencyReceiver && SceneHasDeviceOfType(type, device))
    {
        LogMessage("Devices", LogLevel_Warning, "You can create only one Antilatency receiver.");
        RemoveObject(device);
        return false;
    }
    device->BeginDrag();
    device->Position.Accept();
    SceneRoot* root = GetSceneRoot();
    if (!root)
    {
        // Without a scene there is no collection to hold the device.
        LogMessage("Devices", LogLevel_Error, "\"%s\" not added: there is no scene", device->Name.Value().c_str());
        RemoveObject(device);
        return false;
    }
    if (Recording())
    {
        GetUndoController()->RecordObjectCreated(*device);
        root->DeviceNodeCollection.PushBack(device);
    }
    else
        root->DeviceNodeCollection.items.push_back(device);
    return true;
}

void VDevicesWindow::DeleteSelected()
{
    for (VDeviceNode* d : DevicesOfScene())
    {
        if (!d || !IsElementSelected(*d)) continue;
        const int32_t type = d->TypeId();
        if (type == DeviceType_DepthAiReceiver || type == DeviceType_SickVisionaryReceiver)
        {
            // The controller removes a camera once its thread has stopped.
            QueueDeferredRemoval(d);
            d->deleteRequested = false;
            d->markedForRemoval = false;
        }
        else
            d->markedForRemoval = true;
    }
    inspected = nullptr;
    for (VDeviceNode* d : DevicesOfScene())
        if (d && d->markedForRemoval) RemoveDevice(d);

    std::vector<VComment*> going;
    for (VComment* c : comments)
        if (IsElementSelected(*c)) going.push_back(c);
    for (VComment* c : going)
    {
        if (Recording()) GetUndoController()->RecordObjectRemoved(*c);
        std::erase(comments, c);
        RemoveObject(c);
    }
}

void VDevicesWindow::RemoveDevice(VDeviceNode* device)
{
    SceneRoot* root = GetSceneRoot();
    if (!device || !root) return;
    auto& list = root->DeviceNodeCollection;
    auto position = [&] { return std::find(list.items.begin(), list.items.end(), device); };
    if (position() == list.items.end()) return;
    NotifyObjectRemoved(RemovalPayload(device));
    device->Disable();
    if (inspected == device) inspected = nullptr;
    if (auto at = position(); at != list.items.end())
    {
        const size_t index = static_cast<size_t>(at - list.items.begin());
        if (Recording())
        {
            list.Erase(index);
            GetUndoController()->RecordObjectRemoved(*device);
        }
        else
            list.items.erase(at);
    }
    LogMessage("Devices", LogLevel_Info, "\"%s\" removed", device->Name.Value().c_str());
    RemoveObject(device);
    // What the outputs show may have come from the device: content routing is worked out
    // again two frames later.
    if (auto& refresh = GetObjectModelHooks().requestContentRefresh) refresh();
}

void VDevicesWindow::SelectRect(const glm::vec2& start, const glm::vec2& end)
{
    const glm::vec2 lo = glm::min(start, end), hi = glm::max(start, end);
    const float z = CanvasScale(), u = UiScale;
    auto meets = [&](glm::vec2 a, glm::vec2 b) { return !(b.x < lo.x || a.x > hi.x || b.y < lo.y || a.y > hi.y); };
    for (VDeviceNode* d : DevicesOfScene())
    {
        if (!d) continue;
        const glm::vec2 a = ContentToScreen(VDevicesWindowXy(d->Position.Value()), canvasOrigin);
        if (!meets(a, a + VDevicesWindowXy(d->Size.Value()) * z)) continue;
        SetElementSelected(*d, true);
        inspected = d;
    }
    for (VComment* c : comments)
    {
        const glm::vec2 a = ContentToScreen(VDevicesWindowXy(c->Position.Value()), canvasOrigin);
        const glm::vec2 b = a + glm::vec2((c->Size.Value().x + 2.0f * kVDevicesWindowPaddingX * u) * z,
                                          2.0f * kVDevicesWindowPaddingY * u * z + c->titleSize.y);
        if (!meets(a, b)) continue;
        SetElementSelected(*c, true);
        inspected = c;
    }
    MarkCommentContents();
}

void VDevicesWindow::ClearSelection()
{
    for (VComment* c : comments)
    {
        SetElementSelected(*c, false);
        SetElementCarried(*c, false);
        // A title field opened by a double-click closes with its comment let go of: only its own
        // deactivation closes it otherwise, and one never clicked into would stay open for good.
        c->editingTitle = false;
    }
    for (VDeviceNode* d : DevicesOfScene())
        if (d)
        {
            SetElementSelected(*d, false);
            SetElementCarried(*d, false);
        }
    inspected = nullptr;
}

void VDevicesWindow::MarkCommentContents()
{
    const std::vector<VDeviceNode*> devices = DevicesOfScene();
    for (VDeviceNode* d : devices)
        if (d) SetElementCarried(*d, false);
    for (VComment* c : comments) SetElementCarried(*c, false);
    // With Shift held a comment moves alone.
    if (IsShiftDown) return;
    auto inside = [](const VMovableElement& outer, const VMovableElement& e) {
        const glm::vec2 op = VDevicesWindowXy(outer.Position.Value()), os = VDevicesWindowXy(outer.Size.Value());
        const glm::vec2 p = VDevicesWindowXy(e.Position.Value()), s = VDevicesWindowXy(e.Size.Value());
        return p.x >= op.x && p.y >= op.y && p.x + s.x <= op.x + os.x && p.y + s.y <= op.y + os.y;
    };
    for (VComment* c : comments)
    {
        if (!IsElementSelected(*c)) continue;
        for (VDeviceNode* d : devices)
            if (d && inside(*c, *d)) SetElementCarried(*d, true);
        for (VComment* other : comments)
            if (other != c && !IsElementSelected(*other) && !IsElementCarried(*other) && inside(*c, *other))
                SetElementCarried(*other, true);
    }
}
