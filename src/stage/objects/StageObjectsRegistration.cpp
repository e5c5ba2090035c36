#include "stage/objects/StageObjectsRegistration.h"

#include "core/object/ObjectModelHooks.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/util/AppHooks.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/LogMessage.h"
#include "core/util/NodeTexture.h"
#include "core/util/TextConversion.h"
#include "core/wiring/Registrar.h"
#include "assets/library/AssetManager.h"
#include "contentoverride/ContentOverride.h"
#include "graph/pins/StageReferencePins.h"
#include "stage/ObjectsWindow.h"
#include "stage/StageHierarchy.h"
#include "stage/StageObjectJson.h"
#include "stage/StageQueries.h"
#include "stage/objects/Canvas.h"
#include "stage/objects/MarkerAndNull.h"
#include "stage/objects/Primitive.h"
#include "stage/objects/VBatch.h"
#include "stage/objects/VProp.h"
#include "stage/objects/VProjector.h"
#include "stage/objects/VThrower.h"
#include "stage/objects/VVideoScreen.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
VCanvas* CastToCanvas(VXObject* object) { return AsCanvas(object); }
VXObject* CanvasToObject(VCanvas* canvas) { return canvas; }

void TellEveryActor(const RemovalPayload& payload)
{
    // The browser lets go of the object first, so that no list holds it once it is gone.
    GetObjectsWindow().ForgetRemoved(RemovedObjectOf(payload));
    for (ViewportActor* a : CollectEveryActor()) a->HandleObjectRemoved(payload);
}

// A new preview downsampling power: objects that show an override let go of the frame they
// hold and rebuild their content at the new size.
void RebuildOverriddenContent()
{
    // Canvases too: they hold override pictures as the other stage objects do.
    for (ViewportActor* a : CollectEveryActor())
    {
        if (!a || !a->HasCapability(CapabilityFlags_HasContentOverride)) continue;
        if (a->OverrideFrame) a->OverrideFrame->ReleaseSourceFrame();
        a->InvalidateContent();
    }
}

// Every canvas's and projector's content as "<name>.png" (the name made safe as a file name;
// a name already written this time gets the object's id added).
void WriteContentPictures(const std::filesystem::path& folder)
{
    std::vector<ViewportActor*> objects;
    CollectActorsOfTypes(objects, {ViewportActorType_Canvas, ViewportActorType_Projector});
    std::vector<std::string> written;
    for (ViewportActor* a : objects)
    {
        const std::shared_ptr<NodeTexture> texture = a ? a->GetContentTexture() : nullptr;
        if (!texture) continue;
        std::string name = SanitizeFileName(a->Name.Text(), '_');
        if (name.empty() || name == "." || name == "..") name = a->TypeLabel();
        if (std::find(written.begin(), written.end(), name) != written.end()) name += " " + std::to_string(a->VXId());
        written.push_back(name);
        const std::filesystem::path file = folder / (name + ".png");
        if (!WriteTextureAsPng(file, texture->View()))
            LogMessage("Viewport", LogLevel_Error, "Cannot write \"%s\"", file.string().c_str());
    }
}

// What Get texture and Texture resolution read of a stage object or canvas.
void BindContentPinLinks()
{
    StagePinLinks& links = GetStagePinLinks();
    links.contentTexture = [](VXObject* object) -> NodeTextureRef {
        ViewportActor* actor = AsViewportActor(object);
        return actor ? actor->GetContentTexture() : nullptr;
    };
    links.contentResolution = [](VXObject* object, glm::ivec2& resolution) {
        ViewportActor* actor = AsViewportActor(object);
        if (!actor) return false;
        resolution = actor->GetResolution();
        return true;
    };
}

void UnbindContentPinLinks()
{
    GetStagePinLinks().contentTexture = nullptr;
    GetStagePinLinks().contentResolution = nullptr;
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
    GetAppHooks().writeContentScreenshots = &WriteContentPictures;
    RegisterThrowerKind();
    RegisterProjectorKind();
    RegisterCanvasAndPrimitiveKinds();
    RegisterMarkerAndNullKinds();
    RegisterVideoScreenKind();
    RegisterModelKind();
    RegisterPropKind();
    BindContentPinLinks();
}

void UnregisterStageObjects()
{
    GetAppHooks().writeContentScreenshots = nullptr;
    UnregisterThrowerKind();
    UnregisterProjectorKind();
    UnregisterCanvasAndPrimitiveKinds();
    UnregisterMarkerAndNullKinds();
    UnregisterVideoScreenKind();
    UnregisterModelKind();
    UnregisterPropKind();
    UnbindContentPinLinks();
}

void RegisterStageObjectsSubsystem(Registrar& r)
{
    RegisterStageObjects();
    r.Removal(RemovalStep::StageObjects, TellEveryActor);
    GetObjectModelHooks().onPreviewDownsamplingChanged = &RebuildOverriddenContent;
    // At most one model load starts a frame, and none while assets wait for their reload.
    r.Update(UpdateRow::ModelLoads, [] {
        AssetManager* assets = GetAssetManager();
        if (!assets || assets->assetReloadQueue.Empty()) StepPendingModelLoads();
    });
}

void UnregisterStageObjectsSubsystem()
{
    GetObjectModelHooks().onPreviewDownsamplingChanged = nullptr;
    UnregisterStageObjects();
}
