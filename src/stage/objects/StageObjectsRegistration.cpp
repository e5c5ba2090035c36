#include "stage/objects/StageObjectsRegistration.h"

#include "stage/StageObjectJson.h"
#include "stage/objects/Canvas.h"
#include "stage/objects/Primitive.h"
#include "stage/objects/VThrower.h"

namespace
{
VCanvas* CastToCanvas(VXObject* object) { return AsCanvas(object); }
VXObject* CanvasToObject(VCanvas* canvas) { return canvas; }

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
    RegisterCanvasAndPrimitiveKinds();
}

void UnregisterStageObjects()
{
    UnregisterThrowerKind();
    UnregisterCanvasAndPrimitiveKinds();
}
