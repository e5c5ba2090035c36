// The content of a stage surface that receives pictures and shows them on its own geometry (a
// video screen, and the fixture when it comes): its double framebuffer at the surface's
// resolution, the bodies of the content operations that nodes, routes and throwers call on it,
// the projection of throwers onto it, its content areas and the "Sources" inspector section.
// The owner forwards its virtual operations here and keeps its own shape and drawing.
//
// The double framebuffer follows the canvas rule: fbos[index] is the current picture; a draw
// that composites swaps first, so the buffer it leaves is the one underneath.
#pragma once

#include "core/util/FramebufferHelpers.h"
#include "stage/objects/ProjectionShading.h"

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>
#include <memory>
#include <vector>

class InputContentArea;
class NodeTexture;
class ViewportActor;
class VRenderToCanvasOrObjectNode;
struct TriangleMesh;

// Where the surface is for a projection: its bake mesh in its own unit space, the scale that
// brings it to metres, and its world pose.
struct SurfacePlacement
{
    std::shared_ptr<TriangleMesh> bakeMesh;
    glm::vec3 scale{1.0f};
    glm::vec3 worldPosition{0.0f};
    glm::quat worldRotation{1.0f, 0.0f, 0.0f, 0.0f};
};
// The placement of a stage object whose bake mesh is given: scale from its scale matrix, pose
// from its world matrix.
SurfacePlacement PlacementOf(const ViewportActor& owner, std::shared_ptr<TriangleMesh> bakeMesh);

class SurfaceContent
{
public:
    // Makes the buffers at the size, or remakes them at a new size; true when made anew.
    bool Ensure(glm::ivec2 size);
    // Adopts buffers sized elsewhere (the downsampling rule of ResizeRenderTarget).
    DoubleFramebufferRef& Buffers() { return m_buffers; }
    glm::ivec2 Size() const;
    GlFboRef Current() const;
    // The current picture as a texture; null before the buffers exist.
    std::shared_ptr<NodeTexture> Texture() const;
    // Both buffers in one colour.
    void Fill(const glm::vec4& colour);

    // ---- content operations (each does nothing while the owner's content is overridden, and
    // each counts in the owner's FrameRenderCount) ----
    // The texture stretched over the whole content, over what this frame drew before.
    void RenderTexture(ViewportActor& owner, const std::shared_ptr<NodeTexture>& texture, int resolutionWidth);
    // A render-to-object node's placed picture, with its fit and blend.
    void RenderSource(ViewportActor& owner, VRenderToCanvasOrObjectNode& source, int resolutionWidth);
    // A thrower's (or projector's) texture as it lands on the surface, over this frame's content.
    void RenderProjected(ViewportActor& owner, const SurfacePlacement& placement, const ProjectionSource& source);
    // Every content area of the owner's ContentSources drawn into the content (the frame's
    // first pass clears); an owner without areas keeps its content as it was. With
    // `overriddenOnly` only the areas whose source object shows its content override, drawn
    // over what the content shows, never cleared first.
    void RenderAreas(ViewportActor& owner, bool overriddenOnly = false);

    // ---- per-frame helpers of the owner's content step ----
    // The sources' images projected in list order, each over the ones before, over the current
    // picture; how many landed.
    int ProjectOver(const SurfacePlacement& placement, const std::vector<ProjectionSource>& sources);
    // The sources' images in one pass that rewrites the current picture whole (black where
    // none reaches), meeting as `blending` says; false when nothing was drawn.
    bool ProjectAll(const SurfacePlacement& placement, const std::vector<ProjectionSource>& sources, int blending);
    // The texture drawn over the current picture by its alpha.
    void CompositeOver(const NodeTexture& texture);
    void ClearCurrent(const glm::vec4& colour);

    // Lets go of every GL object; the next Ensure makes them again.
    void Release();
    SurfaceShading& Shading() { return m_shading; }

private:
    // Swaps to the other buffer; the frame's first draw clears both.
    bool BeginDraw(ViewportActor& owner);

    DoubleFramebufferRef m_buffers;
    SurfaceShading m_shading;
};

// Turns input areas into output areas of the owner's ContentSources, lettered 'A', 'B' ... in
// order; an empty list empties the collection. True when the owner takes areas.
bool CreateSurfaceContentSources(ViewportActor& owner, const std::vector<InputContentArea*>& areas,
                                 const glm::vec2* point);
// Whether the owner may observe the object: a thrower (type 3) other than itself.
bool IsObservableThrower(const ViewportActor& owner, const ViewportActor& object);
// Throwers (type 3) only, without duplicates, as one undoable change. True when any was added.
bool AddObservedThrowers(ViewportActor& owner, const std::vector<ViewportActor*>& objects);
// As AddObservedThrowers; the content override goes off too when any was added.
bool AddSurfaceThrowers(ViewportActor& owner, const std::vector<ViewportActor*>& objects);
// Removes those of the objects the owner observes. True when any was observed.
bool RemoveObservedIfAny(ViewportActor& owner, const std::vector<ViewportActor*>& objects);
// Header "Sources", the observed throwers' table, and a note while nodes drive the content.
void DrawSurfaceSourcesSection(ViewportActor& owner);
