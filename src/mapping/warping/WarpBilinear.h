// The bilinear grid warp: columns × rows control points (column-major, index c × rows + r)
// tessellated into a fine mesh that follows them by Catmull-Rom, linear or Bezier
// interpolation, drawn with the mesh blend shading; its grid can be resampled along splines.
#pragma once

#include "mapping/warping/Warp.h"

namespace warping
{
// A control point with its four handles (up, right, down, left).
struct PointWithHandles
{
    glm::vec2 point{0.0f};
    std::array<glm::vec2, 4> handles{};
};

class WarpBilinear : public Warp
{
public:
    explicit WarpBilinear(const GlFbo::Format& format = GlFbo::Format{});
    ~WarpBilinear() override;
    static std::shared_ptr<WarpBilinear> Make(const GlFbo::Format& format = GlFbo::Format{});

    using Warp::DrawTextured;
    std::vector<float> ExportPoints(const GlRect& rect) override;
    bool SetSize(float width, float height) override;
    using Warp::SetSize;
    void Reset() override;
    void ReleaseGpuResources() override;
    void Begin() override;
    void End() override;
    void Draw(bool controls = true) override;
    void DrawTextured(const WarpTexture& texture, const WarpArea& source, const GlRect& destination) override;
    void AppendPictureKey(std::vector<float>& key) const override;
    // The points where Reset puts them (in the Bezier mode with the handles at the thirds of
    // their edges), with neutral shading.
    bool MapsOntoItself() const override;

    // Resample the grid to n columns (rows); n below 2 counts as 2; refused above 5120 points.
    void SetNumControlX(int n);
    void SetNumControlY(int n);
    // Stored points with mirrored extrapolation outside the grid.
    glm::vec2 GetPoint(int c, int r) const;
    glm::vec2 GetResetPoint(int c, int r) const;
    // Clamped to the grid.
    PointWithHandles GetPointWithHandles(int c, int r) const;

    // Interpolation, adaptive mesh size and pixels per mesh cell; setters mark dirty.
    void SetMode(int32_t mode);
    void SetAdaptive(bool adaptive);
    void SetResolution(int32_t pixelsPerCell);
    int32_t Mode = WarpMode_CatmullRom;
    bool Adaptive = true;
    int32_t Resolution = 16;

    // ---- what the last mesh build made (for owners and checks) ----------------------------
    size_t GetMeshColumns() const { return m_meshColumns; }
    size_t GetMeshRows() const { return m_meshRows; }
    const std::vector<glm::vec2>& GetVertexPositions() const { return m_positions; }
    const std::vector<uint32_t>& GetIndices() const { return m_indices; }
    const std::vector<glm::vec2>& GetTexCoords() const { return m_texCoords; }
    // (X1, Y1, X2, Y2) of the last texture drawn: normalised, or texels for rectangle textures.
    glm::vec4 GetTextureSubRect() const { return m_subRect; }
    unsigned GetTextureTarget() const { return m_textureTarget; }
    const GlFboRef& GetFramebuffer() const { return m_fbo; }
    bool HasMesh() const { return m_mesh != nullptr; }

    // Vertices per mesh row for n control points and a request of q cells.
    static size_t Fit(size_t n, size_t q);
    static glm::vec2 CatmullRom(glm::vec2 p0, glm::vec2 p1, glm::vec2 p2, glm::vec2 p3, float t);

protected:
    // Queues a marker for every control point, each sized to the grid's spacing.
    void QueueGridMarkers();
    void CreateShaders();
    void SetupMesh();
    void CreateBuffers(size_t requestX, size_t requestY);
    void UpdateBuffers();
    // Mirrors (c, r) into the grid over a list in grid order.
    glm::vec2 MirroredPoint(const std::vector<glm::vec2>& list, int c, int r) const;
    // Resamples one line of points (a row for X, a column for Y) to n points.
    std::vector<glm::vec2> ResampleLine(const std::vector<glm::vec2>& line, bool alongColumns, int fixedIndex, int n) const;

    GlFboRef m_fbo;
    GlFbo::Format m_fboFormat;
    warpgl::GlVboMeshRef m_mesh;
    GlProgramRef m_program2D;
    GlProgramRef m_programRect;
    warpgl::GlBatchRef m_batch2D;
    warpgl::GlBatchRef m_batchRect;
    unsigned m_textureTarget = 0x0DE1;  // GL_TEXTURE_2D
    glm::vec4 m_subRect{0.0f, 0.0f, 1.0f, 1.0f};
    size_t m_meshColumns = 0;
    size_t m_meshRows = 0;
    std::vector<glm::vec2> m_positions;
    std::vector<uint32_t> m_indices;
    std::vector<glm::vec2> m_texCoords;
    // Viewport and draw framebuffer saved by Begin for End.
    std::array<int, 4> m_savedViewport{};
    int m_savedFramebuffer = 0;
    bool m_begun = false;
};

using WarpBilinearRef = std::shared_ptr<WarpBilinear>;
}  // namespace warping
