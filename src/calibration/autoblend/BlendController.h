// The automatic blend: one grey mask per projector, computed on the GPU from the projectors'
// views of the blend surfaces (video screens, primitives and 3D models with "Autoblend" on).
// A pixel of a projector's mask is the share of light this projector gives the surface point
// it hits among every projector that reaches the point, ramped down near image edges. Each
// pair of projectors costs a shadow map and a visibility image; a full-screen pass per
// projector turns them into its mask. Optional depth images grey the projector's near-to-far
// range. Main thread only, with the GL context current.
#pragma once

#include "core/util/FramebufferHelpers.h"
#include "render/ShadowMap.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>
#include <vector>

struct TriangleMesh;
class ViewportActor;
class VProjector;

// The settings the computation reads (the controller keeps them as global-object properties,
// under the JSON keys named beside each field).
struct BlendSettings
{
    bool blendWithDistance = true;  // "BlendWithDistance"
    bool muteNodes = false;         // "MuteNodes"
    bool applyGamma = false;        // "Gamma.Apply"
    float gamma = 1.0f;             // "Gamma"
    bool enableCutoff = true;       // "enableCutoff"
    float angleCutoff = 45.0f;      // "angleCutoff", degrees
    bool cutoffLinear = true;       // "cutoffLinear"
    float ramp = 20.0f;             // "Ramp", percent of the image
    float depthBias = 0.0f;         // "depthBias"
    int32_t shadowAlg = 0;          // "shadowAlg": 0 one comparison, 1 3 x 3, 2 random
    bool depthCalc = false;         // "DepthCalc"
};

// One projector taking part in one calculation. Without a positive output size, or when GL
// refuses them, it has no targets (and is then left out of the passes).
struct ProjectorBlend
{
    explicit ProjectorBlend(VProjector* p);
    bool HasTargets() const { return visibilityFbo && shadow.Held(); }

    VProjector* projector = nullptr;
    // Output size, RGBA32F: (u, v) where the light lands in its own image, and its strength.
    GlFboRef visibilityFbo;
    // A square depth map of side twice the output width, with comparison lookups.
    ShadowMap shadow;
};

// One blend surface: the object and the mesh its passes draw.
struct BlendSurface
{
    ViewportActor* object = nullptr;
    std::shared_ptr<TriangleMesh> batch;       // drawn by the visibility program
    std::shared_ptr<TriangleMesh> depthBatch;  // drawn by the depth-range program; only with depthCalc
};

// The highest number of projectors one mask pass reads: the pass's texture arrays hold this
// many (the projector itself and up to 15 others).
inline constexpr int kMaxBlendSources = 16;

class BlendController
{
public:
    struct BlendCalc
    {
        // Takes in a video screen, primitive or 3D model: a surface without a built mesh fails
        // the whole calculation; one with "Autoblend" off is left out.
        void AddSurface(ViewportActor& object);

        bool depthCalc = false;
        bool failed = false;
        std::vector<ViewportActor*> objects;
        std::vector<std::unique_ptr<ProjectorBlend>> projectors;  // in the stage's order
        std::vector<std::unique_ptr<BlendSurface>> surfaces;
    };

    // Pass modes, named by the programs they run.
    static constexpr int kMaskPass = 19;
    static constexpr int kDepthPass = 45;

    // A new calculation of the stage's projectors and blend surfaces, replacing (and releasing)
    // the current one; false when there is nothing to blend, a surface's mesh is not built,
    // or (with assetsMissing set) a 3D model is still loading.
    bool Prepare(bool& assetsMissing);
    // Gives every projector of the calculation its mask (depth image) at its output size,
    // keeping one of the right size.
    void CreateMaskTargets();
    void CreateDepthTargets();
    // kMaskPass: every projector's mask (nothing while muteNodes is set); kDepthPass: every
    // projector's depth image (only when the calculation was made with depthCalc).
    void RenderBlendPass(int mode);
    // The depth of the blend surfaces as light's camera sees them, into target's shadow map.
    void RenderShadowMap(ProjectorBlend& target, ProjectorBlend& light);
    // From viewer's camera: where light's image lands on the surfaces it observes and how
    // strongly, into the framebuffer (light's visibility target).
    void RenderVisibility(ProjectorBlend& viewer, ProjectorBlend& light, GlFbo& framebuffer);
    // The grey near-to-far ramp of viewer's own light, into the framebuffer.
    void RenderDepthRange(ProjectorBlend& viewer, ProjectorBlend& light, GlFbo& framebuffer);
    // Frees the calculation; the projectors keep their masks and depth images.
    void Release();

    BlendCalc* Calculation() const { return calc.get(); }

    BlendSettings settings;
    std::shared_ptr<BlendCalc> calc;
};
