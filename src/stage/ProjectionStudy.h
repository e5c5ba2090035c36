// The projection study: which surfaces the chosen projectors reach, where they shadow each
// other, how bright each point is in lux and how large a projector pixel is. One process-wide
// controller holds the settings, the two lists the user edits (on the global object, so edits
// are undone and reach peers like any property), the live records built from them and the
// "Projection study" tool window. While it runs, the stage viewport draws its picture instead
// of the normal scene.
//
// Contents: the records; the controller (lifecycle, per-frame step, lists, rendering, window,
// project section); the process-wide access and registration.
#pragma once

#include "core/object/VXCollectionProperty.h"
#include "core/util/ObjectHousekeeping.h"
#include "render/ShadowMap.h"
#include "render/shaders/GlTexture.h"
#include "stage/TriangleMesh.h"

#include <memory>
#include <rapidjson/fwd.h>
#include <vector>

class GlProgram;
class JsonWriter;
class Registrar;
class ViewportActor;
class VProjector;

// The global object's property ids of the two lists.
constexpr uint32_t kStudyProjectorsPropertyId = 90;
constexpr uint32_t kStudyBatchesPropertyId = 91;
// The tool window's place in the window registry.
constexpr int kProjectionStudyToolWindow = 29;

enum StudyMode : int32_t
{
    StudyMode_ProjectedContent = 0,
    StudyMode_ShadowAnalysis = 1,
    StudyMode_Illuminance = 2,
    StudyMode_PixelSize = 3,
};

struct StudyProjector
{
    VProjector* Projector = nullptr;
    // Empty when the projector is not Active.
    ShadowMapRef Shadow;
    // False for a projector added beyond the study-projector limit: it casts no light.
    bool Active = true;
};

struct StudyBatch
{
    ViewportActor* Object = nullptr;
    // The object's mesh as the study draws it.
    std::shared_ptr<TriangleMesh> Batch;
    // Taken again from the object at the next update; left out of drawing until then.
    bool NeedsRebuild = false;
};

class ProjectionStudyController
{
public:
    ProjectionStudyController();
    ~ProjectionStudyController();
    ProjectionStudyController(const ProjectionStudyController&) = delete;
    ProjectionStudyController& operator=(const ProjectionStudyController&) = delete;

    // ---- per frame and lists ---------------------------------------------------------------
    void Update();
    // After a staged load: the update that resyncs, then "Enabled" as the file had it.
    void RefreshAfterLoad();
    bool Contains(const ViewportActor* object) const;
    bool AddStudyObject(ViewportActor* object);
    bool RemoveStudyObject(ViewportActor* object);
    void Resync();
    void OnObjectRemoved(const RemovalPayload& payload);
    void Clear();
    int ActiveProjectorCount() const;

    // ---- drawing (ProjectionStudyRender.cpp) -------------------------------------------------
    // In place of the viewport's scene, under the viewport camera's matrices and into the
    // bound view target.
    void Render();
    // The floor and the surfaces: with a program, the study's own batches with its matrix
    // uniforms (viewProjection is the camera's); without one, plain depth through the
    // solid-colour program under viewProjection.
    void DrawStudyGeometry(const GlProgram* program, const glm::mat4& viewProjection);
    const GlTextureRef& GetLuxRamp();

    // ---- tool window and project section ----------------------------------------------------
    void DrawWindow();
    void WriteJson(JsonWriter& w) const;
    void ReadJson(const rapidjson::Value& json);

    // ---- state -------------------------------------------------------------------------------
    bool Running = false;
    bool Enabled = false;
    int32_t StudyMode = StudyMode_ProjectedContent;
    bool IgnoreNormals = false;
    int32_t ShadowTechnique = 0;
    bool EnableNormSlopeOffset = false;
    float RandomOffset = 0.032f;
    float DepthBias = -0.0005f;
    float TargetLux = 1024.0f;
    int32_t RandomSamples = 32;
    int32_t PixelSize = 1;
    std::vector<ViewportActor*> WaitingObjects;
    bool showPeople = false;
    std::shared_ptr<TriangleMesh> GroundBatch;
    bool GroundDirty = false;
    bool showGround = true;
    bool EnableAfterLoad = false;
    bool ResyncPending = false;
    VXObjectCollectionProperty<ViewportActor> Projectors;  // 90
    VXObjectCollectionProperty<ViewportActor> Batches;     // 91
    std::vector<std::shared_ptr<StudyProjector>> StudyProjectors;
    std::vector<std::shared_ptr<StudyBatch>> StudyObjects;

private:
    void StartRunning();
    unsigned WhiteTextureId();
    GlTextureRef mLuxRamp;
    GlTextureRef mWhite;
    bool mOnGlobalObject = false;
};

// The 128 texels (RGB) of the lux legend: blue through green at the middle to red.
std::vector<uint8_t> LuxRampPixels();
// How many projectors one study renders (the GL limits' figure, 16 at most).
int MaxStudyProjectors();
// The side of every shadow map ("PSSMS", 512 unless the preferences say otherwise).
int& ProjectionStudyShadowMapSize();

// The process-wide controller: made in its row of the controller order, null before and after.
ProjectionStudyController* GetProjectionStudy();
ProjectionStudyController& CreateProjectionStudy();
void DestroyProjectionStudy();
// The study runs (the viewport shows its picture).
bool ProjectionStudyRunning();

// The study's rows, hooks, reset step, section and window body; called by the stage's
// registration after the viewport exists.
void RegisterProjectionStudy(Registrar& r);
void UnregisterProjectionStudy();
