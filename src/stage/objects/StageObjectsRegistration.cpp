#include "stage/objects/StageObjectsRegistration.h"

#include "graph/pins/StageReferencePins.h"
#include "stage/StageObjectJson.h"
#include "stage/objects/Canvas.h"
#include "stage/objects/Primitive.h"
#include "stage/objects/VProjector.h"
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
    // Trigger volumes ask a primitive for its shape and placement.
    GetStagePinLinks().primitiveShape = [](VXObject* object, int32_t& shape, glm::mat4& model) {
        auto* primitive = dynamic_cast<VPrimitive*>(AsViewportActor(object));
        if (!primitive) return false;
        shape = primitive->PrimitiveType;
        model = primitive->WorldMatrix * primitive->GetScaleMatrix();
        return true;
    };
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
    GetStagePinLinks().primitiveShape = nullptr;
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
