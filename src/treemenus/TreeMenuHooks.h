// What the tree menus ask of parts that other subsystems build: the stage objects' clipboard and
// deletion, the viewport's framing and picking, the DMX fixture editor and the 3D model reload.
// Each hook left empty leaves its entry doing nothing but a log line.
#pragma once

#include <glm/vec2.hpp>

#include <functional>

class StageViewport;
class ViewportActor;

struct ObjectTreeMenuHooks
{
    // The Objects window's selection deleted (one undo step is open around the call).
    std::function<void()> deleteSelected;
    // The Objects window's selection copied to the clipboard (inside a fresh-id scope), and the
    // clipboard pasted back: together the "Duplicate" entries.
    std::function<void()> copySelectionToClipboard;
    std::function<void()> pasteFromClipboard;
    // The viewport camera moved so that the Objects window's selection fills the view.
    std::function<void()> frameSelection;
    // The stage object under a viewport pixel (origin top left), or null.
    std::function<ViewportActor*(StageViewport& viewport, glm::vec2 pixel)> objectAtViewportPixel;
    // A surface-point pick runs in the viewport: the object menu stays shut.
    std::function<bool()> surfacePickActive;
    // The DMX window's fixture editor on a fixture's model.
    std::function<void(ViewportActor& fixture)> showFixtureModel;
    // A 3D model reads its mesh again from its asset.
    std::function<void(ViewportActor& model)> reloadModel;
};
ObjectTreeMenuHooks& GetObjectTreeMenuHooks();
