// The four-corner perspective warp (a planar homography applied as the model matrix) and the
// perspective with a bilinear grid inside it: the corners give the coarse perspective, the
// grid points, stored in the inner perspective's content space, refine it.
#pragma once

#include "mapping/warping/WarpBilinear.h"

#include <glm/mat4x4.hpp>

namespace warping
{
// The homography taking src[i] to dst[i], as a 4 × 4 matrix acting on (x, y, 0, 1).
glm::mat4 GetPerspectiveTransform(const std::array<glm::vec2, 4>& src, const std::array<glm::vec2, 4>& dst);
// Solves the 8 × 9 augmented system in place (row-major); the solution is left in column 8.
void GaussianElimination(float* matrix, int rows = 8);

class WarpPerspective : public Warp
{
public:
    WarpPerspective();
    ~WarpPerspective() override;

    using Warp::DrawTextured;
    std::vector<float> ExportPoints(const GlRect&) override { return {}; }
    void Reset() override;
    void ReleaseGpuResources() override;
    // Everything drawn until End is warped; End draws the outline and markers.
    void Begin() override;
    void End() override;
    // Outline, diagonals and corner markers; nothing unless editing.
    void Draw(bool controls = true) override;
    void DrawTextured(const WarpTexture& texture, const WarpArea& source, const GlRect& destination) override;
    // The four corners where Reset puts them, with neutral shading.
    bool MapsOntoItself() const override;

    // Content pixels to window pixels; rebuilt only when dirty.
    const glm::mat4& GetTransform();
    const glm::mat4& GetInverseTransform() const { return m_inverse; }
    const std::array<glm::vec2, 4>& GetSourceCorners() const { return m_source; }
    const std::array<glm::vec2, 4>& GetDestinationCorners() const { return m_destination; }
    void CreateShaders();
    // The parts of the blend-shading program the next textured draw takes (WarpBranch bits):
    // the gamma pattern only in gamma-test mode, the overlay only while editing, the soft-edge
    // ramp only when an edge has a width (otherwise it leaves every pixel as it is).
    unsigned BranchesInUse() const;
    // Off: every draw takes the full program, whatever it uses (for checks).
    bool UseProgramVariants = true;
    // (x1, y1, x2, y2) of the texture coordinates of the last DrawTextured (for checks).
    GlRect GetLastTexCoords() const { return m_lastCoords; }

private:
    std::array<glm::vec2, 4> m_source{};
    std::array<glm::vec2, 4> m_destination{};
    glm::mat4 m_transform{1.0f};
    glm::mat4 m_inverse{1.0f};
    // The full programs, then the reduced variants, built on first use.
    const GlProgramRef& ProgramFor(bool rectangle, unsigned branches);
    // Where the ramp reaches 1 the blend leaves the colour as it is.
    bool FullRampLeavesColour() const;
    // The framebuffer rectangle (x, y, width, height) of the pixels of a draw of dst that no
    // soft edge reaches, under the current matrices and viewport; false when there is none or
    // the draw is not a plain scale and offset.
    bool PlainInterior(const GlRect& dst, std::array<int, 4>& inner) const;
    GlProgramRef m_program2D;
    GlProgramRef m_programRect;
    std::array<std::array<GlProgramRef, 8>, 2> m_variants{};
    GlRect m_lastCoords;
};
using WarpPerspectiveRef = std::shared_ptr<WarpPerspective>;
WarpPerspectiveRef MakeWarpPerspective();

class WarpPerspectiveBilinear : public WarpBilinear
{
public:
    explicit WarpPerspectiveBilinear(const GlFbo::Format& format = GlFbo::Format{});
    ~WarpPerspectiveBilinear() override;

    using Warp::DrawTextured;
    std::vector<float> ExportPoints(const GlRect&) override { return {}; }
    bool SetSize(float width, float height) override;
    using Warp::SetSize;
    void Draw(bool controls = true) override;
    // Corner indices address the inner perspective's corners; grid indices are shown at their
    // projected positions.
    glm::vec2 GetControlPoint(size_t index) const override;
    void SetControlPoint(size_t index, glm::vec2 position) override;
    void MoveControlPoint(size_t index, glm::vec2 delta) override;
    void SelectControlPoint(uint32_t index) override;
    void DeselectControlPoint() override;
    uint32_t MouseMove(WarpMouseEvent& event) override;
    void MouseDown(WarpMouseEvent& event) override;
    void MouseDrag(WarpMouseEvent& event) override;
    void Resize() override;
    using Warp::Resize;
    void AppendPictureKey(std::vector<float>& key) const override;

    // The inner corner (0..3) of a corner index, else −1. Corner indices: 0 → 0, rows − 1 → 1,
    // N − rows → 2, N − 1 → 3 (N = columns × rows).
    int CornerOf(size_t index) const;
    bool IsCornerIndex(size_t index) const { return CornerOf(index) >= 0; }
    // The stored value: the inner corner for corner indices, the content-normalised grid point
    // otherwise; (0, 0) out of range. The setter stores without any transform.
    glm::vec2 GetControlPointRaw(size_t index) const;
    void SetControlPointRaw(size_t index, glm::vec2 value);
    // Content-normalised grid point ↔ displayed normalised position.
    glm::vec2 Project(glm::vec2 p) const;
    glm::vec2 Unproject(glm::vec2 s) const;

    // The four corners' perspective. It follows this warp's warp-enabled flag: with warping off
    // neither the grid nor the corners shape the picture.
    const WarpPerspectiveRef& GetInner() const;

private:
    WarpPerspectiveRef m_inner;
};
using WarpPerspectiveBilinearRef = std::shared_ptr<WarpPerspectiveBilinear>;
WarpPerspectiveBilinearRef MakeWarpPerspectiveBilinear(const GlFbo::Format& format = GlFbo::Format{});
}  // namespace warping
