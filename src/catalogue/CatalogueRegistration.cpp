#include "catalogue/CatalogueRegistration.h"

#include "core/object/MasterObjectList.h"
#include "core/util/JsonReaders.h"
#include "core/wiring/Registrar.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "catalogue/AddNodeMenu.h"
#include "catalogue/NodeCatalogue.h"
#include "catalogue/NodeWindowOwner.h"
#include "catalogue/VLayerWindow.h"
#include "graph/pins/PinConversion.h"
#include "ui/windows/VScrollableNodesWindow.h"

#include <rapidjson/document.h>

namespace
{
// Nodes and wires are undone and redone by the node window that holds them; their records
// name the window's owner (the layer, projector or content area) in "Window". A layer is its
// own window; a projector or a content area holds its program's window apart, which the record
// reaches through its owner. A record without one, or whose owner is gone, cannot be applied.
VLayerWindow* WindowOfElement(const JsonValue& data)
{
    unsigned owner = 0;
    if (!data.IsObject() || !ReadJsonUint("Window", data, owner)) return nullptr;
    VXObject* object = FindObjectById(owner);
    if (auto* window = dynamic_cast<VLayerWindow*>(object)) return window;
    if (auto* holder = dynamic_cast<NodeWindowOwner*>(object)) return holder->OwnedNodeWindow();
    return nullptr;
}

bool RecreateElement(const JsonValue& data)
{
    VLayerWindow* window = WindowOfElement(data);
    return window && window->CreateElementFromJson(data);
}

bool RemoveElement(const JsonValue& data)
{
    VLayerWindow* window = WindowOfElement(data);
    return window && window->RemoveElementByJson(data);
}
} // namespace

void RegisterNodeCatalogue(Registrar& r)
{
    r.UndoHandlers(VXType_LayerElement, ObjectUndoHandlers{RecreateElement, RemoveElement});
    // A wire dropped between pins of different types asks the pin conversion matrix whether
    // a Convert node can join them.
    GetPinConversionQuery() = [](int32_t from, int32_t to, int32_t assetKind) {
        return GetPinConversion(from, to, assetKind);
    };
    // A node canvas that opens its add-node popup (right click, Shift + A) filters the
    // catalogue for the window's node kinds and the pin a wire is dragged from.
    NodeMenuBuilder = [](VScrollableNodesWindow& window, int mask) { BuildNodeMenu(window, mask); };
    // Near the end of shut-down the entries, the tree and the menus go; the nodes of the show
    // are deleted later, with the application's objects, and keep their type records until
    // the catalogue is unregistered.
    r.Shutdown(ShutdownRow::StartupTables, [] {
        FreeStartupTables();
        DestroyNodeMenuState();
    });
}

// A registrar that goes without running its shut-down rows leaves the catalogue to the next
// build, which frees what it finds first.
void UnregisterNodeCatalogue()
{
    // The application has deleted its objects by now, the nodes with them: the records they
    // and their pins pointed at can go.
    FreeNodeTypeRecords();
    FreePinDataTypeTable();
    GetPinConversionQuery() = nullptr;
    NodeMenuBuilder = nullptr;
}
