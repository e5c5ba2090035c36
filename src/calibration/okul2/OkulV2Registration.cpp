#include "calibration/okul2/OkulV2Registration.h"

#include "calibration/okul/OkulController.h"
#include "calibration/okul2/OKULControllerV2.h"
#include "calibration/okul2/VXOkulSystem.h"
#include "core/object/VXObject.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/wiring/Registrar.h"
#include "stage/StageHierarchy.h"
#include "stage/StageObjectJson.h"
#include "ui/ToolWindowsPass.h"
#include "ui/WindowRegistry.h"
#include "panels/StageObjectCreation.h"

namespace
{
constexpr int kOkulV2Window = 26;
constexpr int kOkulV2LogResetStep = 19;
constexpr int kOkulV2ProgressStep = 10;

}  // namespace

void RegisterOkulV2(Registrar& registrar)
{
    registrar.Controller(ControllerRow::OkulV2Controller, [] {
        CreateOkulControllerV2();
        AdoptRegistryWindow(kOkulV2Window, GetOkulControllerV2());
    });
    // Okul 1.0's "Grab images" is the legacy capture: the system this window works on is let go.
    // That is a change of the window's system choice like one made in its combo: an undo step
    // of its own, which the cluster peers are sent.
    GetOkulV2Links().releaseSystem = [] {
        OKULControllerV2* controller = GetOkulControllerV2();
        if (!controller || !controller->ParentSystem.current) return;
        controller->ParentSystem.Set(nullptr);
        LogMessage("Okul", LogLevel_Warning, "Unsetting OkulSystem (using legacy capture)");
    };
    // The window's system or preview projector deleted: the choice is let go through the
    // property, so the change joins the deletion's undo step and undo gives the choice back.
    // Objects that go by a way that tells nobody are still let go by the controller's update.
    registrar.Removal(RemovalStep::OkulV2Controller, [](const RemovalPayload& payload) {
        OKULControllerV2* controller = GetOkulControllerV2();
        VXObject* removed = RemovedObjectOf(payload);
        if (!controller || !removed) return;
        if (controller->ParentSystem.current && removed == static_cast<VXObject*>(controller->ParentSystem.current))
            controller->ParentSystem.Set(nullptr);
        if (controller->BlobProjector.current && removed == static_cast<VXObject*>(controller->BlobProjector.current))
            controller->BlobProjector.Set(nullptr);
    });
    registrar.WindowBody(kOkulV2Window, [] {
        if (OKULControllerV2* controller = GetOkulControllerV2()) controller->DrawWindowBody();
    });
    ToolWindowStep(kOkulV2ProgressStep).draw = [] {
        if (OKULControllerV2* controller = GetOkulControllerV2()) controller->DrawCaptureProgress();
    };
    registrar.Update(UpdateRow::OkulV2, [] {
        if (OKULControllerV2* controller = GetOkulControllerV2()) controller->Update();
    });
    // A new project starts with an empty run log, the run settings of a fresh project and no
    // system or point the old project's objects held (they are swept away after this step).
    registrar.Reset(kOkulV2LogResetStep, [] {
        if (OKULControllerV2* controller = GetOkulControllerV2())
        {
            controller->ClearLog();
            controller->ResetProjectSettings();
        }
    });
    registrar.Section(
        "OKULV2",
        [](const rapidjson::Value& section) {
            if (OKULControllerV2* controller = GetOkulControllerV2()) controller->ReadJson(section);
        },
        [](JsonWriter& writer, bool) {
            if (OKULControllerV2* controller = GetOkulControllerV2()) controller->WriteJson(writer);
            else
            {
                writer.StartObject();
                writer.EndObject();
            }
        });
    for (const int32_t kind : {int32_t(VXType_OKUL2WorldPoint), int32_t(VXType_OKUL2ScreenPoint)})
        registrar.UndoHandlers(kind, ObjectUndoHandlers{
                                         [kind](const JsonValue& data) { return ApplyOkul2PointUndoEvent(data, kind, false); },
                                         [kind](const JsonValue& data) { return ApplyOkul2PointUndoEvent(data, kind, true); }});
    // From a file, an undo record or a paste; the factory reads the rest of the JSON.
    RegisterStageObjectClass<VXOkulSystem>(ViewportActorType_OkulSystem);
    // From the add menu and the toolbar.
    SetNewStageObjectMaker(ViewportActorType_OkulSystem,
                           [](uint32_t id, const glm::vec3& position, const NewStageObjectArgs&) -> ViewportActor* {
                               return CreateObject<VXOkulSystem>(id, position);
                           });
}

void UnregisterOkulV2()
{
    GetOkulV2Links() = OkulV2Links{};
    ToolWindowStep(kOkulV2ProgressStep).draw = nullptr;
    SetRegistryWindowDrawer(kOkulV2Window, nullptr);
    AdoptRegistryWindow(kOkulV2Window, nullptr);
    UnregisterStageObjectMaker(ViewportActorType_OkulSystem);
    SetNewStageObjectMaker(ViewportActorType_OkulSystem, nullptr);
    DestroyOkulControllerV2();
}
