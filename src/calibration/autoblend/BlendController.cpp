// The automatic blend's calculation: which projectors and surfaces take part, the targets each
// projector gets, and their release.
#include "calibration/autoblend/BlendController.h"

#include "assets/VBatchAsset.h"
#include "stage/StageQueries.h"
#include "stage/ViewportActor.h"
#include "stage/objects/Primitive.h"
#include "stage/objects/VBatch.h"
#include "stage/objects/VProjector.h"
#include "stage/objects/VVideoScreen.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <exception>

namespace
{
bool IsBlendSurfaceType(int32_t type)
{
    return type == ViewportActorType_VideoScreen || type == ViewportActorType_Primitive ||
           type == ViewportActorType_Model3D;
}

// The "Autoblend" switch of the three surface kinds.
bool AutoblendOn(ViewportActor& object)
{
    if (auto* p = dynamic_cast<VPrimitive*>(&object)) return p->Autoblend.current;
    if (auto* m = dynamic_cast<VBatch*>(&object)) return m->Autoblend.current;
    if (auto* s = dynamic_cast<VVideoScreen*>(&object)) return s->Autoblend.current;
    return false;
}

// A 3D model with an asset whose mesh is still on its way.
bool ModelStillLoading(ViewportActor& object)
{
    auto* model = dynamic_cast<VBatch*>(&object);
    if (!model || !model->Asset.current) return false;
    if (model->Asset.current->LoadRunning()) return true;
    return model->LoadPending || model->LoadStateNow() == ModelLoadState_ThreadRunning;
}

bool Observes(VProjector& projector, const std::vector<ViewportActor*>& objects)
{
    const std::vector<ViewportActor*>& observed = projector.ObservedObjects.items;
    return std::any_of(objects.begin(), objects.end(), [&](ViewportActor* o) {
        return std::find(observed.begin(), observed.end(), o) != observed.end();
    });
}

// Makes or keeps a result target at the projector's output size. A size the GPU refused has a
// stand-in of another size, which serves it: dropped because its size differs, the every-frame
// blend asked the GPU again each update, logged the refusal and lost what was drawn.
void EnsureResultTarget(GlFboRef& target, glm::ivec2 size)
{
    if (target && !FboServesSize(target, size.x, size.y)) target.reset();
    if (!target) EnsureFbo(size.x, size.y, target, 0);
}
}  // namespace

ProjectorBlend::ProjectorBlend(VProjector* p) : projector(p)
{
    size = p->OutputSize();
    if (size.x <= 0 || size.y <= 0) return;
    // A failure leaves whatever was made; an entry without both targets takes no part.
    try
    {
        GlFbo::Format format;
        format.colourInternalFormat = GL_RGBA32F;
        // The pass draws the surfaces from the viewer's camera with depth testing: the nearest
        // surface wins where two overlap in the viewer's image.
        format.depthRenderbuffer = true;
        visibilityFbo = GlFbo::Create(size.x, size.y, format);
        if (visibilityFbo)
        {
            GLint previous = 0;
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
            glBindTexture(GL_TEXTURE_2D, visibilityFbo->GetColourTexture());
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
            glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
        }
        shadow.Reset(2 * size.x);
    }
    catch (const std::exception&)
    {
    }
}

void BlendController::BlendCalc::AddSurface(ViewportActor& object)
{
    if (!IsBlendSurfaceType(object.Type)) return;
    if (!object.MeshBuilt || !object.Mesh)
    {
        failed = true;
        return;
    }
    if (!AutoblendOn(object)) return;
    auto surface = std::make_unique<BlendSurface>();
    surface->object = &object;
    surface->batch = object.Mesh;
    if (depthCalc) surface->depthBatch = object.Mesh;
    surfaces.push_back(std::move(surface));
    objects.push_back(&object);
}

bool BlendController::Prepare(bool& assetsMissing)
{
    assetsMissing = false;
    std::vector<ViewportActor*> projectorObjects, surfaceObjects;
    if (!CollectActorsOfTypes(projectorObjects, {ViewportActorType_Projector})) return false;
    if (!CollectActorsOfTypes(surfaceObjects,
                              {ViewportActorType_Model3D, ViewportActorType_Primitive, ViewportActorType_VideoScreen}))
        return false;

    Release();
    calc = std::make_shared<BlendCalc>();
    calc->depthCalc = settings.depthCalc;
    for (ViewportActor* object : surfaceObjects)
    {
        if (object->Hidden.current) continue;
        if (ModelStillLoading(*object))
        {
            assetsMissing = true;
            Release();
            return false;
        }
        calc->AddSurface(*object);
    }
    if (!calc->surfaces.empty() && !calc->failed)
        for (ViewportActor* object : projectorObjects)
        {
            auto* projector = dynamic_cast<VProjector*>(object);
            if (projector && Observes(*projector, calc->objects))
                calc->projectors.push_back(std::make_unique<ProjectorBlend>(projector));
        }
    if (!calc->projectors.empty() && !calc->failed) return true;
    Release();
    return false;
}

bool BlendController::StageChangedSincePrepared() const
{
    if (!calc) return false;
    std::vector<ViewportActor*> projectorObjects, surfaceObjects;
    if (!CollectActorsOfTypes(projectorObjects, {ViewportActorType_Projector})) return false;
    if (!CollectActorsOfTypes(surfaceObjects,
                              {ViewportActorType_Model3D, ViewportActorType_Primitive, ViewportActorType_VideoScreen}))
        return false;
    // The surfaces and the projectors in the order the preparation takes them.
    std::vector<ViewportActor*> objects;
    size_t next = 0;
    for (ViewportActor* object : surfaceObjects)
    {
        if (object->Hidden.current || !IsBlendSurfaceType(object->Type)) continue;
        // Preparing now would fail and switch the every-frame blend off.
        if (ModelStillLoading(*object) || !object->MeshBuilt || !object->Mesh) return false;
        if (!AutoblendOn(*object)) continue;
        if (next >= calc->surfaces.size() || calc->surfaces[next]->object != object ||
            calc->surfaces[next]->batch != object->Mesh)
            return true;
        ++next;
        objects.push_back(object);
    }
    if (next != calc->surfaces.size()) return true;
    next = 0;
    for (ViewportActor* object : projectorObjects)
    {
        auto* projector = dynamic_cast<VProjector*>(object);
        if (!projector || !Observes(*projector, objects)) continue;
        if (next >= calc->projectors.size() || calc->projectors[next]->projector != projector) return true;
        ++next;
    }
    return next != calc->projectors.size();
}

void BlendController::CreateMaskTargets()
{
    if (!calc) return;
    for (const std::unique_ptr<ProjectorBlend>& entry : calc->projectors)
        EnsureResultTarget(entry->projector->blendMask, entry->projector->OutputSize());
}

void BlendController::CreateDepthTargets()
{
    if (!calc) return;
    for (const std::unique_ptr<ProjectorBlend>& entry : calc->projectors)
        EnsureResultTarget(entry->projector->depthImage, entry->projector->OutputSize());
}

void BlendController::Release()
{
    if (!calc) return;
    calc->surfaces.clear();
    calc->projectors.clear();
    calc->objects.clear();
    calc.reset();
}
