// Feeds arbitrary bytes to the Devices window's paste as clipboard text, with the device
// framework registered as the program registers it (its controller is the window, the real
// makers of every device family that has one) and a few devices of the network, tracking and
// MIDI families in the scene. The paste lands at the menu position as Ctrl+V places it, in one
// undo step; the copy it leaves must parse, and the step is undone and redone. No device is
// started: nothing runs the frames that open them. Nothing may crash, hang or leak.
//
// With VX_FUZZ_PRINT_COPY set, the first input prints the copy of all devices instead, which
// is how the seed of a real copy is made.
#include "FuzzChecks.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "devices/DeviceController.h"
#include "devices/DeviceTypes.h"
#include "devices/DevicesRegistration.h"
#include "devices/VDeviceNode.h"
#include "devices/window/VDevicesWindow.h"
#include "catalogue/NodeCatalogue.h"
#include "stage/SceneRoot.h"
#include "ui/UiStyle.h"

#include <rapidjson/document.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace
{
using fuzzchecks::CheckParses;
struct World
{
    std::unique_ptr<Registrar> registrar;
    std::unique_ptr<UndoController> undo;
    std::unique_ptr<SceneRoot> scene;
};

World* gWorld = nullptr;

void TearDown()
{
    if (!gWorld) return;
    if (DeviceController* c = GetDeviceController()) c->Clear();
    gWorld->registrar.reset();
    SetSceneRoot(nullptr);
    gWorld->scene.reset();
    ReleaseAllObjects();
    SetUndoController(nullptr);
    gWorld->undo.reset();
    FreeNodeCatalogue();
    delete gWorld;
    gWorld = nullptr;
}

World& Setup()
{
    if (gWorld) return *gWorld;
    gWorld = new World;
    UiScale = 1.0f;
    BuildPinDataTypeTable();
    if (!BuildNodeCatalogue({})) std::abort();
    CreateGlobalObject();
    gWorld->registrar = std::make_unique<Registrar>();
    gWorld->registrar->Register(Subsystem_Devices, [](Registrar& r) { RegisterDevices(r); }, UnregisterDevices);
    gWorld->registrar->Run(ControllerRow::DeviceController);
    if (!GetDeviceController() || GetDevicesWindow() != GetDeviceController()) std::abort();
    // The master list exists before the exit handler is registered, so it is still there when
    // the handler releases the objects (exit handlers run in reverse order).
    MasterObjectCount();
    std::atexit(TearDown);
    return *gWorld;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    World& w = Setup();
    DeviceController& window = *GetDeviceController();

    // A fresh scene for every input, so that ids in the seeds name the same objects.
    window.Clear();
    SetSceneRoot(nullptr);
    w.scene.reset();
    ReleaseAllObjects();
    ResetObjectIdCounter();
    w.undo = std::make_unique<UndoController>();
    SetUndoController(w.undo.get());
    CreateGlobalObject();
    w.scene = std::make_unique<SceneRoot>();
    SetSceneRoot(w.scene.get());
    {
        const int32_t types[] = {DeviceType_OscReceiver, DeviceType_OscSender, DeviceType_TcpSender,
                                 DeviceType_UdpReceiver, DeviceType_PsnReceiver, DeviceType_MidiReceiver};
        float x = 40.0f;
        for (int32_t type : types)
        {
            if (VDeviceNode* device = VDevicesWindow::NewDevice(type, glm::vec2(x, 80.0f + x * 0.25f)))
                window.AddDevice(device);
            x += 160.0f;
        }
    }
    w.undo->ClearHistory();

    if (std::getenv("VX_FUZZ_PRINT_COPY"))
    {
        for (VDeviceNode* d : DevicesOfScene()) SetElementSelected(*d, true);
        window.CopySelection();
        std::printf("%s\n", GetClipboardText().c_str());
        std::fflush(stdout);
        std::_Exit(0);
    }

    const std::string text(reinterpret_cast<const char*>(data), size);
    SetClipboardText(text);
    window.menuPosition = glm::vec2(300.0f, 500.0f);
    {
        ScopedUndoStep step("");
        window.PasteFromClipboard();
    }
    // A paste that made devices leaves their copy on the clipboard; a refused text stays.
    if (GetClipboardText() != text) CheckParses(GetClipboardText(), "copy after paste");
    window.ClearSelection();
    if (w.undo->Undo()) w.undo->Redo();
    window.ProcessPendingRemovals();

    SetClipboardText("");
    window.Clear();
    SetSceneRoot(nullptr);
    w.scene.reset();
    ReleaseAllObjects();
    SetUndoController(nullptr);
    w.undo.reset();
    return 0;
}
