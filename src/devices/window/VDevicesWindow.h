// The Devices window: the node canvas of the project's devices (the boxes of the scene root's
// device collection) and of the free comment boxes that group them. Devices are added from the
// add-node menu, moved, selected, deleted, copied and pasted, and Alt-dragged onto a node window
// to be referred to there; the side panel shows the settings of the last clicked device. The
// devices live in the scene root; the window owns only its comments. One window per process:
// the device controller derives from it. Main thread only.
#pragma once

#include "ui/windows/VScrollableNodesWindow.h"

#include <glm/vec2.hpp>
#include <rapidjson/fwd.h>

#include <string>
#include <vector>

class VComment;
class VDeviceNode;
class VMovableElement;
using JsonValue = rapidjson::Value;

// The registry window the Devices window is, and the tool-window pass step that draws it.
inline constexpr int kDevicesRegistryWindow = 2;
inline constexpr int kDevicesToolWindowStep = 19;
// The popup of the canvas's add-node menu.
inline constexpr const char* kDevicesContextMenu = "layer_window_context_menu";

class VDevicesWindow : public VScrollableNodesWindow
{
public:
    // Title from registry entry 2, node-kind mask 2, the add-node menu built for it; the window
    // becomes the window of registry entry 2 and the process's Devices window.
    VDevicesWindow();
    // Deletes the comments (devices belong to the scene root) and gives registry entry 2 its
    // own window state back.
    ~VDevicesWindow() override;

    // ---- window slots ---------------------------------------------------------------------
    // "Devices": the quick-tips topic.
    const char* GetName() override { return "Devices"; }
    std::string GetTitle() override { return title; }
    void DrawSidePanel(unsigned options) override;
    void DrawCanvas(const glm::vec2& origin, const glm::vec2& size, ImDrawList* drawList) override;
    void AddComment(const glm::vec2& contentPosition) override;
    void SelectRect(const glm::vec2& start, const glm::vec2& end) override;
    void ClearSelection() override;

    // The window's frame at the tool-window pass: begins the window, places the devices and
    // draws canvas and side panel.
    void Draw();

    // ---- devices and comments -----------------------------------------------------------
    // Adds a device made by the device makers to the scene root's collection (a recorded
    // change inside an undo transaction). A second Vive tracker or Antilatency receiver is
    // refused with its warnings and removed again: false, and the device no longer exists.
    bool AddDevice(VDeviceNode* device);
    // A new device of the type at the position, made without undo records of its own (its
    // constructor snaps and commits its position): AddDevice records its creation. Null for a
    // type no maker knows.
    static VDeviceNode* NewDevice(int32_t typeId, const glm::vec2& position);
    // Removes the selected devices and comments (inside the caller's undo transaction).
    void DeleteSelected();
    // Removes one device of the scene root's collection; a device not in it is left alone.
    void RemoveDevice(VDeviceNode* device);
    // Devices and comments lying whole inside a selected comment move with it (not while
    // Shift is held).
    void MarkCommentContents();
    // Adopts a new comment (recorded inside an undo transaction).
    void AddCommentObject(VComment* comment);
    // The device or comment whose settings the side panel shows; null for none.
    VMovableElement* InspectedElement() const { return inspected; }
    const std::vector<VComment*>& Comments() const { return comments; }
    // Deletes every comment at once, without undo records (the project's clearing).
    void ClearComments();

    // ---- clipboard -----------------------------------------------------------------------
    // Ctrl+C: the selected devices as {"Source":"DevicesWindow","Data":{"Devices":[...],
    // "Dock":[x,y]}}; nothing while a text field has the keyboard or nothing is selected.
    void CopySelection();
    // Ctrl+V at the menu position, inside the caller's undo transaction.
    void PasteFromClipboard();
    void PasteDevices(const JsonValue& data);

    // ---- the undo stage of object kind 3 -------------------------------------------------
    // Both answer whether they dealt with an object.
    bool ApplyUndoRemove(const JsonValue& json);
    bool ApplyUndoCreate(const JsonValue& json);

    // ---- what the device controller provides ---------------------------------------------
    // The window calls these where the device controller owns the work; until the controller
    // takes them over the window does them itself (in DevicesClipboard.cpp).
    // A camera device that must stop its thread before it goes: queued once, removed later.
    virtual void QueueDeferredRemoval(VDeviceNode* device);
    // Whether the device is queued for its deferred removal and not yet gone.
    virtual bool AwaitsDeferredRemoval(const VDeviceNode* device) const;
    // A comment of the Devices window from its record, by the readers' id rule; null when the
    // record holds no usable reference.
    virtual VComment* CreateCommentFromJson(const JsonValue& json);
    // A device from its record: id by the readers' id rule, type from "Type", position from
    // "Pos", then the device reads the record. Null when nothing could be made.
    virtual VDeviceNode* CreateDeviceFromJson(const JsonValue& json);
    // The devices waiting for their deferred removal (the stand-in queue).
    const std::vector<VDeviceNode*>& DeferredRemovals() const { return deferredRemovals; }

    // ---- fields --------------------------------------------------------------------------
    std::string title;  // at most 31 characters
    VMovableElement* inspected = nullptr;
    bool commitPending = false;
    std::vector<VComment*> comments;  // owned

protected:
    std::vector<VDeviceNode*> deferredRemovals;

private:
    // Steps 4 and 5 of the canvas pass: the devices' and comments' handles.
    void DeviceHandles(bool& clicked, bool& moved, bool& deleteAsked);
    void CommentHandles(bool& moved, bool& resizing);
    void MoveSelection(const glm::vec2& delta);
    void DrawContextMenu();
    void SelectOnly(VMovableElement& element, bool toggleWithCtrl);
};

// The devices of the scene root's collection, in its order; empty without a scene root.
std::vector<VDeviceNode*> DevicesOfScene();
// The process's Devices window (the device controller); null when there is none.
VDevicesWindow* GetDevicesWindow();

// The device of the scene root's collection with that id; null when there is none.
VDeviceNode* FindDeviceNodeById(uint32_t id);
// The undo handlers of object kind 3 (devices and the Devices window's comments): false when
// there is no Devices window or nothing was dealt with.
bool ApplyDeviceUndoRemove(const JsonValue& json);
bool ApplyDeviceUndoCreate(const JsonValue& json);
