#include "stage/objects/StageObjectsRegistration.h"

#include "core/object/ObjectModelHooks.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/wiring/Registrar.h"
#include "devices/video/ContentOverride.h"
#include "stage/StageObjectJson.h"
#include "stage/StageQueries.h"
#include "stage/objects/Canvas.h"
#include "stage/objects/Primitive.h"
#include "stage/objects/VProjector.h"
#include "stage/objects/VThrower.h"

namespace
{
VCanvas* CastToCanvas(VXObject* object) { return AsCanvas(object); }
VXObject* CanvasToObject(VCanvas* canvas) { return canvas; }

void TellEveryActor(const RemovalPayload& payload)
{
    for (ViewportActor* a : CollectEveryActor()) a->HandleObjectRemoved(payload);
}

// A new preview downsampling power: objects that show an override let go of the frame they
// hold and rebuild their content at the new size.
void RebuildOverriddenContent()
{
    std::vector<ViewportActor*> actors;
    CollectAllActors(actors);
    for (ViewportActor* a : actors)
    {
        if (!a || !a->HasCapability(CapabilityFlags_HasContentOverride)) continue;
        if (a->OverrideFrame) a->OverrideFrame->ReleaseSourceFrame();
        a->InvalidateContent();
    }
}

}  // namespace

void RegisterCanvasAndPrimitiveKinds()
{
    UpwardCast<VCanvas>::fn = &CastToCanvas;
    UpwardCast<VCanvas>::toObject = &CanvasToObject;
    // The factory reads the JSON into the new object; a canvas file without a "Data" object
    // or array makes no canvas.
    RegisterStageObjectMaker(ViewportActorType_Canvas,
                             StageObjectMaker{[](uint32_t id, const glm::vec3&, const JsonValue& json) -> ViewportActor* {
                                                  if (!HasCanvasData(json)) return nullptr;
                                                  return CreateObject<VCanvas>(id, VCanvas::kDefaultResolution);
                                              },
                                              false});
    RegisterStageObjectMaker(ViewportActorType_Primitive,
                             StageObjectMaker{[](uint32_t id, const glm::vec3& position, const JsonValue&) {
                                                  return static_cast<ViewportActor*>(
                                                      CreateObject<VPrimitive>(id, position, PrimitiveType_Plane));
                                              },
                                              false});
}

void UnregisterCanvasAndPrimitiveKinds()
{
    UnregisterStageObjectMaker(ViewportActorType_Canvas);
    UnregisterStageObjectMaker(ViewportActorType_Primitive);
    UpwardCast<VCanvas>::fn = nullptr;
    UpwardCast<VCanvas>::toObject = nullptr;
}

void RegisterStageObjects()
{
    RegisterThrowerKind();
    RegisterProjectorKind();
    RegisterCanvasAndPrimitiveKinds();
}

void UnregisterStageObjects()
{
    UnregisterThrowerKind();
    UnregisterProjectorKind();
    UnregisterCanvasAndPrimitiveKinds();
}

void RegisterStageObjectsSubsystem(Registrar& r)
{
    RegisterStageObjects();
    r.Removal(RemovalStep::StageObjects, TellEveryActor);
    GetObjectModelHooks().onPreviewDownsamplingChanged = &RebuildOverriddenContent;
    // 3D models come with their own object kind.
    r.Awaiting(UpdateRow::ModelLoads, "3D model objects");
}

void UnregisterStageObjectsSubsystem()
{
    GetObjectModelHooks().onPreviewDownsamplingChanged = nullptr;
    UnregisterStageObjects();
}
