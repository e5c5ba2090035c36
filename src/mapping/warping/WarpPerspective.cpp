/*
 * Maps a content rectangle onto a freely placed quadrilateral through a homography, and combines
 * that mapping with a bilinear grid. The corners are kept as fractions of the window; a change
 * marks the warp dirty, and GetTransform rebuilds the matrix, its inverse and the corner pixels
 * when next called, so it has to run before those are used. Drawing picks a shader variant for the
 * features in use and may split the quad by scissor so that its interior skips the edge ramp. The
 * combined warp leaves its corners to an inner perspective warp, stores its other points as they
 * are before projection, and routes edits and mouse events to the owner of the point.
 */
#include "mapping/warping/WarpPerspective.h"

#include "mapping/warping/WarpShaders.h"
#include "render/shaders/GlTexture.h"

#include <epoxy/gl.h>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/mat4x4.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

namespace warping
{
// ---- homography -----------------------------------------------------------------------------
void GaussianElimination(float* a, int rows)
{
    // The matrix is row-major with the right-hand side as its extra last column, and the solution
    // replaces that column.
    const int cols = rows + 1;
    auto at = [&](int r, int c) -> float& { return a[r * cols + c]; };
    int placed = 0;
    for (int k = 0; k < cols && placed < rows; ++k)
    {
        // The largest magnitude among the rows not yet placed; ties keep the upper row.
        int best = placed;
        for (int r = placed + 1; r < rows; ++r)
            if (std::fabs(at(r, k)) > std::fabs(at(best, k))) best = r;
        const float pivot = at(best, k);
        // A column with nothing left to pivot on places no row; the next column is tried for the
        // same row.
        if (pivot == 0.0f) continue;
        if (best != placed)
            for (int c = 0; c < cols; ++c) std::swap(at(best, c), at(placed, c));
        // The pivot was copied by value, so the division keeps using it after the pivot cell
        // itself has become 1. The factor f below is a copy for the same reason.
        for (int c = 0; c < cols; ++c) at(placed, c) /= pivot;
        for (int r = placed + 1; r < rows; ++r)
        {
            const float f = at(r, k);
            if (f == 0.0f) continue;
            for (int c = 0; c < cols; ++c) at(r, c) -= f * at(placed, c);
        }
        ++placed;
    }
    // Back substitution from the last row up: the pivots are 1, so subtracting the solved unknowns
    // leaves the answer. Rows x + 2y = 8 and y = 3 give x = 8 - 2 * 3 = 2.
    for (int i = rows - 1; i >= 0; --i)
        for (int j = i + 1; j < rows; ++j) at(i, rows) -= at(i, j) * at(j, rows);
}

// Solves for the eight coefficients of X = (h0 x + h1 y + h2) / (h6 x + h7 y + 1), with Y using h3
// to h5 over the same denominator. The ninth coefficient is fixed at 1, so four point pairs with
// two equations apiece are enough. Source and destination are paired by index and need the same
// corner order.
glm::mat4 GetPerspectiveTransform(const std::array<glm::vec2, 4>& src, const std::array<glm::vec2, 4>& dst)
{
    float a[8][9];
    for (int i = 0; i < 4; ++i)
    {
        const float x = src[i].x, y = src[i].y, X = dst[i].x, Y = dst[i].y;
        // The equation for X with its denominator multiplied out. The pair (2, 3) to (10, 20)
        // gives -2, -3, -1, 0, 0, 0, 20, 30 and -10 on the right.
        const float r0[9] = {-x, -y, -1, 0, 0, 0, x * X, y * X, -X};
        const float r1[9] = {0, 0, 0, -x, -y, -1, x * Y, y * Y, -Y};
        for (int c = 0; c < 9; ++c)
        {
            a[2 * i][c] = r0[c];
            a[2 * i + 1][c] = r1[c];
        }
    }
    GaussianElimination(&a[0][0], 8);
    float h[8];
    for (int i = 0; i < 8; ++i) h[i] = a[i][8];
    glm::mat4 m(1.0f);
    // glm takes columns, so h6 and h7 end up in the bottom row, where they make w depend on x and
    // y. That varying w produces the perspective divide.
    m[0] = glm::vec4(h[0], h[3], 0.0f, h[6]);
    m[1] = glm::vec4(h[1], h[4], 0.0f, h[7]);
    m[2] = glm::vec4(0.0f, 0.0f, 1.0f, 0.0f);
    m[3] = glm::vec4(h[2], h[5], 0.0f, 1.0f);
    return m;
}

// ---- WarpPerspective ------------------------------------------------------------------------
WarpPerspective::WarpPerspective() : Warp(WarpKind_Perspective)
{
    m_source = {glm::vec2(0.0f), glm::vec2(m_contentSize.x, 0.0f), m_contentSize, glm::vec2(0.0f, m_contentSize.y)};
    Reset();
}

WarpPerspective::~WarpPerspective() = default;

WarpPerspectiveRef MakeWarpPerspective() { return std::make_shared<WarpPerspective>(); }

void WarpPerspective::Reset()
{
    // The order runs around the quad and has to match m_source in GetTransform, which pairs
    // corners by index.
    m_points = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    m_resetGrid = m_points;
    m_dirty = true;
}

bool WarpPerspective::MapsOntoItself() const
{
    const std::vector<glm::vec2> corners = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    // The comparison is exact: a corner brought back with a rounding error still counts as moved.
    return ShadesNeutrally() && m_points == corners;
}

// CreateShaders and ProgramFor build a program again when they find its reference empty, so
// drawing can resume after a release.
void WarpPerspective::ReleaseGpuResources()
{
    m_program2D.reset();
    m_programRect.reset();
    for (auto& family : m_variants)
        for (GlProgramRef& program : family) program.reset();
}

void WarpPerspective::CreateShaders()
{
    // These two are the full programs that ProgramFor falls back on; if either is missing, both
    // are built again.
    if (m_program2D && m_programRect) return;
    m_programRect = BuildWarpProgram(true, false);
    m_program2D = BuildWarpProgram(false, false);
}

// Collects the shader features that the present settings call for; ProgramFor uses the bits to
// choose a variant.
unsigned WarpPerspective::BranchesInUse() const
{
    unsigned branches = 0;
    if (GammaModeOn()) branches |= WarpBranch_GammaTest;
    if (Editing) branches |= WarpBranch_EditMode;
    // The same edge tests as the shader's: with none passing the ramp sits at 1 everywhere.
    const bool edge = Edges.x > 0.0f || Edges.y > 0.0f || Edges.z < 1.0f || Edges.w < 1.0f;
    // Edges of (0, 0, 1, 1) ask for no ramp, while (0.1, 0, 1, 1) turns it on. The ramp also stays
    // in when a full ramp might alter the colour.
    if (edge || !FullRampLeavesColour()) branches |= WarpBranch_SoftEdges;
    return branches;
}

// The comparisons also reject NaN, since a comparison with NaN is false. A false result keeps the
// ramp in BranchesInUse and prevents the split in DrawTextured.
bool WarpPerspective::FullRampLeavesColour() const
{
    // A ramp of 1 raised to any finite power stays 1 for finite luminances and gammas above 0.
    return std::isfinite(Exponent) && Exponent > 0.0f && std::isfinite(Luminance.x) && std::isfinite(Luminance.y) &&
           std::isfinite(Luminance.z) && Gamma.x > 0.0f && Gamma.y > 0.0f && Gamma.z > 0.0f &&
           std::isfinite(Gamma.x) && std::isfinite(Gamma.y) && std::isfinite(Gamma.z);
}

// Projects the part of dst between the soft edges to window pixels, shrinks it by a margin and
// clips it to the viewport. On false, inner is left untouched.
bool WarpPerspective::PlainInterior(const GlRect& dst, std::array<int, 4>& inner) const
{
    // Only a draw that maps content to pixels by scale and offset has a rectangle of pixels
    // inside its edges; a perspective or a turn is drawn whole.
    const glm::mat4 m = glmat::ModelViewProjection();
    // glm indexes the column first: the first two terms mix x and y, the next two make w vary with
    // position. The negated comparison also refuses a NaN.
    if (m[1][0] != 0.0f || m[0][1] != 0.0f || m[0][3] != 0.0f || m[1][3] != 0.0f || !(m[3][3] > 0.0f)) return false;
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    auto pixel = [&](float cx, float cy) {
        const float nx = (m[0][0] * cx + m[3][0]) / m[3][3];
        const float ny = (m[1][1] * cy + m[3][1]) / m[3][3];
        // Takes -1..1 to the viewport: with origin 0 and width 1920, nx = 0.5 gives 1.5 * 0.5 *
        // 1920 = 1440.
        return glm::vec2(static_cast<float>(viewport[0]) + (nx + 1.0f) * 0.5f * static_cast<float>(viewport[2]),
                         static_cast<float>(viewport[1]) + (ny + 1.0f) * 0.5f * static_cast<float>(viewport[3]));
    };
    // The same edge tests as the shader's; an edge without width leaves its whole side plain.
    const float left = Edges.x > 0.0f ? Edges.x : 0.0f, top = Edges.y > 0.0f ? Edges.y : 0.0f;
    const float right = Edges.z < 1.0f ? Edges.z : 1.0f, bottom = Edges.w < 1.0f ? Edges.w : 1.0f;
    const float w = dst.x2 - dst.x1, h = dst.y2 - dst.y1;
    const glm::vec2 a = pixel(dst.x1 + left * w, dst.y1 + top * h);
    const glm::vec2 b = pixel(dst.x1 + right * w, dst.y1 + bottom * h);
    // Two pixels inside the edges' ends, so that rounding in the interpolation never brings a
    // pixel of the ramp into the plain part.
    constexpr float kMargin = 2.0f;
    // Min and max put the corners in order, as a projection that flips an axis swaps them.
    // Rounding goes inwards: ends at 100.3 and 500.6 become ceil(102.3) = 103 and floor(498.6) =
    // 498.
    const float x0 = std::ceil(std::min(a.x, b.x) + kMargin), x1 = std::floor(std::max(a.x, b.x) - kMargin);
    const float y0 = std::ceil(std::min(a.y, b.y) + kMargin), y1 = std::floor(std::max(a.y, b.y) - kMargin);
    // Has to precede the integer casts below, because converting a non-finite float to int is
    // undefined.
    if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1)) return false;
    const float maxX = static_cast<float>(viewport[0] + viewport[2]), maxY = static_cast<float>(viewport[1] + viewport[3]);
    // The lower bound of 0 matters to DrawTextured, whose strips start at 0 and use the box's x
    // and y as their sizes.
    const float cx0 = std::max(x0, std::max(0.0f, static_cast<float>(viewport[0]))), cx1 = std::min(x1, maxX);
    const float cy0 = std::max(y0, std::max(0.0f, static_cast<float>(viewport[1]))), cy1 = std::min(y1, maxY);
    if (!(cx1 > cx0) || !(cy1 > cy0)) return false;
    inner = {static_cast<int>(cx0), static_cast<int>(cy0), static_cast<int>(cx1 - cx0), static_cast<int>(cy1 - cy0)};
    return true;
}

const GlProgramRef& WarpPerspective::ProgramFor(bool rectangle, unsigned branches)
{
    CreateShaders();
    // With the whole set of branches in use a variant would equal the full program, so that one is
    // shared.
    if (!UseProgramVariants || (branches & WarpBranch_All) == WarpBranch_All) return rectangle ? m_programRect : m_program2D;
    // Variants are built on first use and kept by texture target and branch bits; the mask keeps
    // stray bits out of the index.
    GlProgramRef& variant = m_variants[rectangle ? 1 : 0][branches & WarpBranch_All];
    if (!variant) variant = BuildWarpProgram(rectangle, false, branches);
    // A variant that fails to build leaves the draw to the full program.
    if (!variant) return rectangle ? m_programRect : m_program2D;
    return variant;
}

// Besides the returned matrix this refreshes m_source, m_destination and m_inverse, which hold
// their earlier state until it runs.
const glm::mat4& WarpPerspective::GetTransform()
{
    if (m_dirty)
    {
        const float W = m_contentSize.x, H = m_contentSize.y;
        m_source = {glm::vec2(0.0f), glm::vec2(W, 0.0f), glm::vec2(W, H), glm::vec2(0.0f, H)};
        for (int i = 0; i < 4; ++i)
        {
            // Scales window fractions to pixels: (0.5, 1) in an 800 x 600 window becomes (400,
            // 600).
            if (WarpEnabled)
                m_destination[i] = GetControlPoint(static_cast<size_t>(i)) * m_windowSize;
            else
            {
                // A disabled warp fills the window; the stored points stay as they are for when it
                // is enabled again.
                const glm::vec2 corners[4] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
                m_destination[i] = corners[i] * m_windowSize;
            }
        }
        m_transform = GetPerspectiveTransform(m_source, m_destination);
        m_inverse = glm::inverse(m_transform);
        m_dirty = false;
    }
    return m_transform;
}

// Until End, drawing takes content coordinates. The two calls have to be paired, or the model-view
// stack is left one level off.
void WarpPerspective::Begin()
{
    glmat::PushModelView();
    glmat::MultModelView(GetTransform());
}

void WarpPerspective::End()
{
    // The pop comes before Draw, which pushes the transform itself; left on the stack it would
    // apply twice.
    glmat::PopModelView();
    Draw(true);
}

void WarpPerspective::DrawTextured(const WarpTexture& texture, const WarpArea& source, const GlRect& destination)
{
    if (!texture.IsValid()) return;
    WarpArea src = source;
    GlRect dst = destination;
    Clip(src, dst);
    {
        warpgl::ScopedColour savedColour;
        if (Brightness < 1.0f)
        {
            const glm::vec4 c = warpgl::Colour();
            // Dims the colour but keeps alpha: a brightness of 0.5 turns white into (0.5, 0.5,
            // 0.5, 1). ScopedColour restores the caller's colour at the end of the block.
            warpgl::SetColour({c.r * Brightness, c.g * Brightness, c.b * Brightness, c.a});
        }
        // GLSL reads rectangle textures through a sampler type of their own, so the target decides
        // which program fits.
        const bool rectangle = texture.target == GL_TEXTURE_RECTANGLE;
        const unsigned branches = BranchesInUse();
        const GlProgramRef& program = ProgramFor(rectangle, branches);
        m_lastCoords = texture.AreaTexCoords(src);
        if (program)
        {
            glmat::PushModelView();
            glmat::MultModelView(GetTransform());
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(texture.target, texture.id);
            // Bilinear and held at the picture's edges: the corners move the picture between
            // its texels, and a node's picture is a framebuffer's, whose own wrap repeats past
            // its edges (a stretched border took in the opposite one) and whose own filter
            // takes the nearest texel where the corners shrink it.
            ScopedSampler sampler(0, GL_LINEAR, GL_CLAMP_TO_EDGE);
            // Uniform values belong to one program, so a split draw needs them set a second time,
            // on the plain variant.
            auto prepare = [&](const GlProgram& p) {
                ApplyBlendUniforms(p);
                // Sent as origin and extent: corners (0.25, 0) and (0.75, 1) become (0.25, 0, 0.5,
                // 1).
                p.Uniform("uCoords", glm::vec4(m_lastCoords.x1, m_lastCoords.y1, m_lastCoords.x2 - m_lastCoords.x1,
                                               m_lastCoords.y2 - m_lastCoords.y1));
                p.Uniform("uEditMode", Editing);
                p.Uniform("uColor", warpgl::Colour());
            };
            // (0, 0) at the upper-left corner and (1, 1) at the lower-right.
            const GlRect tex{0.0f, 1.0f, 1.0f, 0.0f};
            prepare(*program);
            std::array<int, 4> inner{};
            // A scissor test already enabled by the caller rules the split out, as the boxes below
            // would replace the caller's. PlainInterior stands after the flag tests because it has
            // to query the viewport.
            const bool split = UseProgramVariants && (branches & WarpBranch_SoftEdges) &&
                               !(branches & WarpBranch_GammaTest) && FullRampLeavesColour() &&
                               PlainInterior(dst, inner) &&
                               !glIsEnabled(GL_SCISSOR_TEST);
            // When neither variant builds, both references name the same full program and the quad
            // is drawn whole.
            const GlProgramRef& plain = split ? ProgramFor(rectangle, branches & ~WarpBranch_SoftEdges) : program;
            if (!split || !plain || plain == program)
                DrawTexturedRect(*program, dst, tex);
            else
            {
                // The soft edges are shaded where they reach; the rest of the picture, where the
                // ramp is 1 and leaves the colour as it is, takes the program without the ramp.
                // The same quad is drawn each time and the scissor boxes do not overlap, so every
                // pixel is shaded once with the value the whole draw would give it.
                prepare(*plain);
                // The split requires the scissor test to be off on entry, so putting the box back
                // and disabling the test restores the caller's state.
                GLint savedBox[4] = {};
                glGetIntegerv(GL_SCISSOR_BOX, savedBox);
                glEnable(GL_SCISSOR_TEST);
                const int x = inner[0], y = inner[1], w = inner[2], h = inner[3];
                constexpr int kFar = 1 << 16;
                glScissor(x, y, w, h);
                DrawTexturedRect(*plain, dst, tex);
                // The first two strips run across the full width, the other two have just the
                // inner box's height. An inner box at (100, 50) of 600 x 400 leaves y below 50, y
                // from 450, x below 100 and x from 700.
                const std::array<int, 4> strips[] = {
                    {0, 0, kFar, y}, {0, y + h, kFar, kFar}, {0, y, x, h}, {x + w, y, kFar, h}};
                for (const auto& box : strips)
                {
                    // An inner box that starts at 0 leaves an empty strip on that side.
                    if (box[2] <= 0 || box[3] <= 0) continue;
                    glScissor(box[0], box[1], box[2], box[3]);
                    DrawTexturedRect(*program, dst, tex);
                }
                glScissor(savedBox[0], savedBox[1], savedBox[2], savedBox[3]);
                glDisable(GL_SCISSOR_TEST);
            }
            glBindTexture(texture.target, 0);
            glmat::PopModelView();
        }
    }
    Draw(true);
}

void WarpPerspective::Draw(bool controls)
{
    if (!Editing) return;
    {
        glmat::PushModelView();
        glmat::MultModelView(GetTransform());
        warpgl::ScopedLineSmooth lines;
        glLineWidth(1.0f);
        warpgl::ScopedColour white(glm::vec4(1.0f));
        const float W = m_contentSize.x, H = m_contentSize.y;
        // Pairs of end points in content coordinates: the four sides, then both diagonals.
        const glm::vec2 outline[] = {{0, 0}, {0, H}, {0, 0}, {W, 0}, {W, 0}, {W, H},
                                     {0, H}, {W, H}, {0, 0}, {W, H}, {W, 0}, {0, H}};
        warpgl::DrawLines(outline);
        glmat::PopModelView();
    }
    if (controls && IsSelectedValid())
    {
        // m_destination is in window pixels, brought up to date by GetTransform above, so the
        // markers are queued after the pop.
        for (size_t i = 0; i < 4; ++i) QueueControlPoint(m_destination[i], i == m_selected);
        DrawControlPoints();
    }
}

// ---- WarpPerspectiveBilinear ----------------------------------------------------------------
WarpPerspectiveBilinear::WarpPerspectiveBilinear(const GlFbo::Format& format) : WarpBilinear(format)
{
    // The WarpBilinear constructor takes no kind, so it is assigned here.
    m_kind = WarpKind_PerspectiveBilinear;
    m_inner = MakeWarpPerspective();
}

WarpPerspectiveBilinear::~WarpPerspectiveBilinear() = default;

WarpPerspectiveBilinearRef MakeWarpPerspectiveBilinear(const GlFbo::Format& format)
{
    return std::make_shared<WarpPerspectiveBilinear>(format);
}

// Brings WarpEnabled across on access; the transform depends on it, so a difference also marks the
// inner warp dirty. Code that needs the current transform should come through here instead of
// reading m_inner.
const WarpPerspectiveRef& WarpPerspectiveBilinear::GetInner() const
{
    if (m_inner->WarpEnabled != WarpEnabled)
    {
        m_inner->WarpEnabled = WarpEnabled;
        m_inner->SetDirty();
    }
    return m_inner;
}

// The picture depends on the inner corners as well as on the grid, so both contribute to the key.
void WarpPerspectiveBilinear::AppendPictureKey(std::vector<float>& key) const
{
    WarpBilinear::AppendPictureKey(key);
    m_inner->AppendPictureKey(key);
}

bool WarpPerspectiveBilinear::SetSize(float width, float height)
{
    // The results are stored separately because a single || expression would skip the inner call
    // whenever the grid reports a change. The inner warp gets m_windowSize as the base call left
    // it.
    const bool own = WarpBilinear::SetSize(width, height);
    const bool inner = m_inner->SetSize(m_windowSize.x, m_windowSize.y);
    return own || inner;
}

void WarpPerspectiveBilinear::Resize()
{
    const glm::ivec2 size = warpgl::AppWindowSize();
    m_inner->SetSize(static_cast<float>(size.x), static_cast<float>(size.y));
    m_inner->Resize();
    Warp::Resize();
}

int WarpPerspectiveBilinear::CornerOf(size_t index) const
{
    const uint32_t rows = static_cast<uint32_t>(m_rows);
    const uint32_t n = static_cast<uint32_t>(m_columns) * rows;
    const uint32_t i = static_cast<uint32_t>(index);
    // An index past the grid is no corner; the point getters and setters then test it against
    // m_points themselves.
    if (index >= n) return -1;
    if (i == 0) return 0;
    if (i == n - rows) return 2;
    if (i == n - 1) return 3;
    if (i == rows - 1) return 1;
    return -1;
}

// Scales a grid point from 0..1 to content pixels, applies the perspective and returns a fraction
// of the window.
glm::vec2 WarpPerspectiveBilinear::Project(glm::vec2 p) const
{
    const glm::mat4& m = GetInner()->GetTransform();
    const glm::vec2 size = m_inner->GetContentSize();
    glm::vec4 q = m * glm::vec4(p.x * size.x, p.y * size.y, 0.0f, 1.0f);
    // With w at 0 the point lies at infinity, and skipping the division avoids dividing by zero.
    if (q.w != 0.0f) q /= q.w;
    return {q.x / m_windowSize.x, q.y / m_windowSize.y};
}

// Reverses Project. SetControlPoint calls GetTransform just before, so that the inverse belongs to
// the present corners.
glm::vec2 WarpPerspectiveBilinear::Unproject(glm::vec2 s) const
{
    const glm::vec2 size = m_inner->GetContentSize();
    glm::vec4 q = m_inner->GetInverseTransform() * glm::vec4(s.x * m_windowSize.x, s.y * m_windowSize.y, 0.0f, 1.0f);
    if (q.w != 0.0f) q /= q.w;
    return {q.x / size.x, q.y / size.y};
}

// Returns the place on screen, so moving a corner shifts the other points' results too, while
// m_points stays unchanged. An index out of range gives the origin.
glm::vec2 WarpPerspectiveBilinear::GetControlPoint(size_t index) const
{
    const int corner = CornerOf(index);
    if (corner >= 0) return m_inner->GetControlPoint(static_cast<size_t>(corner));
    if (index >= m_points.size()) return glm::vec2(0.0f);
    return Project(m_points[index]);
}

void WarpPerspectiveBilinear::SetControlPoint(size_t index, glm::vec2 position)
{
    const int corner = CornerOf(index);
    if (corner >= 0)
    {
        m_inner->SetControlPoint(static_cast<size_t>(corner), position);
        return;
    }
    if (index >= m_points.size()) return;
    // The point goes through the perspective as it now stands. Corners pulled onto each other
    // leave no perspective to place it through (the inverse is infinite): it keeps its place
    // until the corners are apart.
    GetInner()->GetTransform();
    // The stored value is the one before projection, so that GetControlPoint later returns the
    // requested position.
    const glm::vec2 raw = Unproject(position);
    if (!std::isfinite(raw.x) || !std::isfinite(raw.y)) return;
    m_points[index] = raw;
    m_dirty = true;
}

void WarpPerspectiveBilinear::MoveControlPoint(size_t index, glm::vec2 delta)
{
    const int corner = CornerOf(index);
    if (corner >= 0)
    {
        m_inner->MoveControlPoint(static_cast<size_t>(corner), delta);
        return;
    }
    if (index >= m_points.size()) return;
    // The step is added in window space and the sum converted back, so a point travels the same
    // distance on screen wherever the perspective places it.
    SetControlPoint(index, GetControlPoint(index) + delta);
}

// Returns values as stored: a grid point before the perspective, a corner straight from the inner
// warp's list.
glm::vec2 WarpPerspectiveBilinear::GetControlPointRaw(size_t index) const
{
    const int corner = CornerOf(index);
    if (corner >= 0) return m_inner->GetControlPoints()[static_cast<size_t>(corner)];
    return index < m_points.size() ? m_points[index] : glm::vec2(0.0f);
}

void WarpPerspectiveBilinear::SetControlPointRaw(size_t index, glm::vec2 value)
{
    const int corner = CornerOf(index);
    if (corner >= 0)
    {
        // The qualified name selects the base class's setter and bypasses virtual dispatch.
        m_inner->Warp::SetControlPoint(static_cast<size_t>(corner), value);
        return;
    }
    // A grid point that is no finite number (a file's or a peer's number beyond a float) would
    // take the whole mesh with it and be saved as another place: it keeps its own, as a corner
    // does in the engine's setter.
    if (index >= m_points.size() || !std::isfinite(value.x) || !std::isfinite(value.y)) return;
    m_points[index] = value;
    m_dirty = true;
}

void WarpPerspectiveBilinear::SelectControlPoint(uint32_t index)
{
    const int corner = CornerOf(index);
    // The inner selection follows this one: a corner is selected under its inner number, while
    // another point clears it so that no earlier corner stays selected.
    if (corner >= 0) m_inner->SelectControlPoint(static_cast<uint32_t>(corner));
    else m_inner->DeselectControlPoint();
    Warp::SelectControlPoint(index);
}

void WarpPerspectiveBilinear::DeselectControlPoint()
{
    m_inner->DeselectControlPoint();
    Warp::DeselectControlPoint();
}

uint32_t WarpPerspectiveBilinear::MouseMove(WarpMouseEvent& event)
{
    m_inner->MouseMove(event);
    // The inner warp's return value is dropped, since it counts corners while m_selected is a grid
    // index.
    m_selected = FindControlPoint(glm::vec2(static_cast<float>(event.x), static_cast<float>(event.y)));
    return m_selected;
}

void WarpPerspectiveBilinear::MouseDown(WarpMouseEvent& event)
{
    if (!Editing || !IsSelectedValid()) return;
    // A corner's position lives in the inner warp, so the press goes there; other points take the
    // base handling.
    if (IsCornerIndex(m_selected)) m_inner->MouseDown(event);
    else Warp::MouseDown(event);
}

void WarpPerspectiveBilinear::MouseDrag(WarpMouseEvent& event)
{
    if (!Editing || !IsSelectedValid()) return;
    // Chosen by m_selected as in MouseDown, so a drag reaches the warp that took the press.
    if (IsCornerIndex(m_selected)) m_inner->MouseDrag(event);
    else Warp::MouseDrag(event);
}

void WarpPerspectiveBilinear::Draw(bool controls)
{
    glmat::PushModelView();
    glmat::MultModelView(GetInner()->GetTransform());
    {
        warpgl::ScopedColour colour(glm::vec4(EditColour, 1.0f));
        // Passing false keeps the base class from drawing its controls under the perspective
        // matrix; the markers are queued after the pop.
        WarpBilinear::Draw(false);
    }
    glmat::PopModelView();
    if (ShowGrid && controls)
    {
        QueueGridMarkers();
        DrawControlPoints();
    }
}
}  // namespace warping
