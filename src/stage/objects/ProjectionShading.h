// Projective texturing of stage surfaces in their own texture space: a surface's mesh is drawn
// by its texture coordinates into a target the size of its content, and every fragment takes
// the colour of each thrower or projector image that its world position falls into, where the
// surface faces the source. The single-source program bakes one source per draw; the
// multi-source program takes a list of sources in one draw, within its array budget.
#pragma once

#include "core/util/FramebufferHelpers.h"
#include "core/util/GlFbo.h"

#include <cstddef>
#include <cstdint>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <memory>
#include <vector>

class GlProgram;
class NodeTexture;
class VThrower;
struct TriangleMesh;

// What a surface needs of one source for one draw.
struct ProjectionSource
{
    glm::mat4 projection{1.0f};
    glm::mat4 view{1.0f};  // world to the source's eye space
    glm::vec3 eye{0.0f};   // world space
    int32_t projectionType = 0;  // the thrower's shape; 0 for every projector
    bool flip = false;           // mirror the image left to right
    std::shared_ptr<NodeTexture> content;  // may be empty
};

// A thrower's matrices, eye, shape, Flip and current content.
ProjectionSource ProjectionSourceOf(VThrower& thrower);
// A projector-like source: its view and projection, the eye taken from the view, type 0.
ProjectionSource ProjectionSourceFromCamera(const glm::mat4& view, const glm::mat4& projection,
                                            std::shared_ptr<NodeTexture> content);

// The number of coordinate entries the type emits in the single or the multi program.
int ProjectionEntryCount(int32_t projectionType, bool multiProgram);

// The multi program's arrays hold this many sources and this many coordinate entries.
constexpr int kMaxProjectionSources = 16;
constexpr int kProjectionEntryBudget = 24;

// The indices (in list order) of the sources that one multi-program draw takes: a type-0
// source costs one entry, any other six; the first source that does not fit the entry budget
// ends the list, and so does the seventeenth source even when the budget would allow it.
std::vector<size_t> SelectMultiProjectionSources(const std::vector<ProjectionSource>& sources);

// The value of "uType": (type, 1 when flipped else 0).
glm::vec2 ProjectionTypeUniform(const ProjectionSource& source);

// The bake camera of a surface: an orthographic camera over texture space whose eye is the
// surface's world position and whose orientation is its world rotation turned 90 degrees
// about -X, so texel (u, v) of the target receives the surface point at (u, v).
glm::mat4 BakeCameraView(const glm::vec3& worldPosition, const glm::quat& worldRotation);
glm::mat4 BakeCameraProjection();

// A surface mesh uploaded for baking (positions, texture coordinates, normals), drawn once per
// source until the surface's shape or size changes.
class BakeBatch
{
public:
    explicit BakeBatch(const TriangleMesh& mesh);
    ~BakeBatch();
    BakeBatch(const BakeBatch&) = delete;
    BakeBatch& operator=(const BakeBatch&) = delete;

    bool Empty() const { return m_count == 0; }
    void Draw() const;

private:
    unsigned m_vao = 0, m_vbo = 0, m_ibo = 0;
    int m_count = 0;
};

// The mesh with its positions multiplied by the surface's scale (its own size and its
// ancestors'), and its normals turned to match, as the bake draws it under the unscaled world
// matrix.
TriangleMesh ScaledBakeMesh(const TriangleMesh& mesh, const glm::vec3& scale);

// The surface side of one bake: the batch when the surface keeps one, else the mesh (uploaded
// for this draw only).
struct BakeSurface
{
    const TriangleMesh* mesh = nullptr;  // local positions already scaled, with uvs and normals
    glm::vec3 worldPosition{0.0f};
    glm::quat worldRotation{1.0f, 0.0f, 0.0f, 0.0f};
    const BakeBatch* batch = nullptr;
};

// The world matrix a bake draws the surface with: translation and rotation, no scale.
glm::mat4 BakeModelMatrix(const BakeSurface& surface);

// Bakes one source into target through the single-source program: clears the target to
// transparent black, then writes the source's content where it reaches the surface. False
// (and the target untouched) when the source has no content, the mesh is empty or the program
// cannot be built.
bool BakeSingleSource(const BakeSurface& surface, const ProjectionSource& source, GlFbo& target);

// Bakes the selected sources of the list in one draw through the multi-source program into
// target (cleared first): texels no source reaches become opaque black. A source without
// content samples white. blending 0: the last source reaching a texel wins; else colours add
// (only when at least two sources are drawn). False when nothing could be drawn.
bool BakeMultiSource(const BakeSurface& surface, const std::vector<ProjectionSource>& sources, int blending,
                     GlFbo& target);

// What a surface keeps for projection shading: its bake batch, made from the scaled mesh and
// made again only when the mesh, the scale or a dirty mark says so; its bake target, which
// follows the content size; and the pair of framebuffers its bakes are composited into.
class SurfaceShading
{
public:
    // The shape changed in a way the mesh and scale do not show.
    void MarkBatchDirty() { m_batchDirty = true; }

    // Bakes every source with content in list order into the bake target and composites each
    // over the result of the ones before it, in a content of `size` that starts transparent
    // black. Returns how many sources were baked; the content is empty when none was.
    int Bake(const std::shared_ptr<TriangleMesh>& mesh, const glm::vec3& scale, const glm::vec3& worldPosition,
             const glm::quat& worldRotation, const std::vector<ProjectionSource>& sources, glm::ivec2 size);

    // Every source in one draw of the multi-source program, straight into `target` (a
    // fixture's current content), which it rewrites whole: texels no source reaches become
    // opaque black. `blending` 0: where sources meet the later one wins; else they add.
    bool BakeAll(const std::shared_ptr<TriangleMesh>& mesh, const glm::vec3& scale, const glm::vec3& worldPosition,
                 const glm::quat& worldRotation, const std::vector<ProjectionSource>& sources, int blending,
                 GlFbo& target);

    // The composited content of the last bake; null when it baked nothing.
    std::shared_ptr<NodeTexture> Content() const;
    const BakeBatch* Batch() const { return m_batch.get(); }
    const GlFboRef& Target() const { return m_target; }
    // How many times the batch was built (it is kept between bakes), and how many bakes ran.
    int BatchBuilds() const { return m_batchBuilds; }
    int Bakes() const { return m_bakes; }
    // Lets go of every GL object (made again at the next bake).
    void Release();

private:
    // The bake batch of the mesh at this scale, built again when either changed or it was
    // marked dirty.
    void KeepBatch(const std::shared_ptr<TriangleMesh>& mesh, const glm::vec3& scale);
    std::unique_ptr<BakeBatch> m_batch;
    std::shared_ptr<TriangleMesh> m_batchMesh;
    glm::vec3 m_batchScale{0.0f};
    bool m_batchDirty = true;
    int m_batchBuilds = 0;
    int m_bakes = 0;
    GlFboRef m_target;
    DoubleFramebufferRef m_content;
    bool m_baked = false;
};
