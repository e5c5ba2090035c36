// The abstract warp engine: content and window geometry, control points and handles, blend
// parameters (luminance, gamma, edge widths, exponent) and flags, selection and mouse editing,
// and the control-point markers. The concrete warps are WarpBilinear, WarpPerspective and
// WarpPerspectiveBilinear; engine objects always live in shared ownership. Main thread only.
#pragma once

#include "core/util/GlFbo.h"
#include "mapping/warping/WarpGl.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class GlTexture;
class NodeTexture;

namespace warping
{
enum WarpKind : int32_t
{
    WarpKind_Bilinear = 1,
    WarpKind_Perspective = 2,
    WarpKind_PerspectiveBilinear = 3,
};

// Grid interpolation of the bilinear warps.
enum WarpMode : int32_t
{
    WarpMode_CatmullRom = 0,
    WarpMode_Linear = 1,
    WarpMode_Bezier = 2,
};
// "Catmul-Rom", "Linear", "Bezier"; "" for other values.
const char* WarpModeLabel(int32_t mode);

// A mouse event in window pixels; the engine sets handled when it consumed it.
struct WarpMouseEvent
{
    int x = 0;
    int y = 0;
    bool handled = false;
};

// An integer source area of a texture (x1, y1, x2, y2 in texels, y measured from the top of the
// picture).
struct WarpArea
{
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool operator==(const WarpArea&) const = default;
};

// The texture a warp draws: its GL name and target (GL_TEXTURE_2D or GL_TEXTURE_RECTANGLE),
// its size, and whether its first row is the top of the picture. Framebuffer colour textures
// drawn y-down hold the top of the picture in their last row (topDown false).
struct WarpTexture
{
    unsigned id = 0;
    unsigned target = 0x0DE1;  // GL_TEXTURE_2D
    int width = 0;
    int height = 0;
    bool topDown = false;

    bool IsValid() const { return id != 0 && width > 0 && height > 0; }
    static WarpTexture Of(const NodeTexture& texture);
    static WarpTexture Of(const GlTexture& texture, bool topDown = false);
    static WarpTexture OfFramebuffer(const GlFbo& fbo);
    // The normalised (2D) or texel (rectangle) coordinates of an area, y turned so that the
    // area's top is the picture's top.
    GlRect AreaTexCoords(const WarpArea& area) const;
};

// One marker instance record: bytes 0..15 "iPositionScale", 16..31 "iColor".
struct MarkerRecord
{
    float x = 0, y = 0, scale = 1, reserved = 0;
    float r = 1, g = 1, b = 1, a = 1;
};
static_assert(sizeof(MarkerRecord) == 32);

class Warp : public std::enable_shared_from_this<Warp>
{
public:
    static constexpr uint32_t kNoPoint = 0xFFFFFFFFu;
    static constexpr size_t kMaxControlPoints = 5120;
    static constexpr size_t kMaxMarkers = 5120;

    explicit Warp(WarpKind kind);
    virtual ~Warp();
    Warp(const Warp&) = delete;
    Warp& operator=(const Warp&) = delete;

    // ---- the shared table of operations -------------------------------------------------
    // Reserved; nothing calls it.
    virtual int Reserved() { return 0; }
    // Six floats per triangle corner: window x, y, the corner's texture coordinate mapped into
    // rect, 0, 1. Empty for the perspective warps.
    virtual std::vector<float> ExportPoints(const GlRect& rect) = 0;
    virtual void SetWidth(float width);
    virtual void SetHeight(float height);
    // Content and window size ← (width, height); dirty when changed. Returns whether it changed.
    virtual bool SetSize(float width, float height);
    virtual bool SetSize(glm::vec2 size) { return SetSize(size.x, size.y); }
    virtual glm::vec3 GetBlendLuminance() const { return Luminance; }
    virtual void SetBlendLuminance(float r, float g, float b) { Luminance = {r, g, b}; }
    virtual void SetBlendLuminance(float value) { Luminance = glm::vec3(value); }
    virtual glm::vec3 GetBlendGamma() const { return Gamma; }
    virtual void SetBlendGamma(float r, float g, float b) { Gamma = {r, g, b}; }
    virtual void SetBlendGamma(float value) { Gamma = glm::vec3(value); }
    virtual float GetBlendExponent() const { return Exponent; }
    // Clamped to 1..100.
    virtual void SetBlendExponent(float exponent);
    // (left, top, right, bottom) widths.
    virtual glm::vec4 GetBlendEdges() const;
    virtual void SetBlendEdgeLeft(float width);
    virtual void SetBlendEdgeTop(float width);
    virtual void SetBlendEdgeRight(float width);
    virtual void SetBlendEdgeBottom(float width);
    virtual void SetBlendEdges(const glm::vec4& widths);
    virtual void SetBlendEdges(float left, float top, float right, float bottom);
    // The regular grid (bilinear) or the four corners (perspective).
    virtual void Reset() = 0;
    virtual void ReleaseGpuResources() = 0;
    virtual void Begin() = 0;
    virtual void End() = 0;
    virtual void Draw(bool controls = true) = 0;
    virtual void DrawTextured(const WarpTexture& texture, const WarpArea& source, const GlRect& destination) = 0;
    // Normalised position; (0, 0) out of range.
    virtual glm::vec2 GetControlPoint(size_t index) const;
    virtual glm::vec2 GetHandle(size_t point, int k) const;
    virtual void SetControlPoint(size_t index, glm::vec2 position);
    virtual void SetHandle(size_t point, int k, glm::vec2 position);
    virtual void MoveControlPoint(size_t index, glm::vec2 delta);
    virtual size_t GetNumControlPoints() const { return m_points.size(); }
    virtual uint32_t GetSelectedControlPoint() const { return m_selected; }
    virtual void SelectControlPoint(uint32_t index);
    virtual void DeselectControlPoint();
    // The nearest point in window pixels (ties keep the lower index); kNoPoint with no points.
    virtual uint32_t FindControlPoint(glm::vec2 position, float* distance = nullptr) const;
    virtual uint32_t MouseMove(WarpMouseEvent& event);
    virtual void MouseDown(WarpMouseEvent& event);
    virtual void MouseDrag(WarpMouseEvent& event);
    virtual void MouseUp(WarpMouseEvent& event) { (void)event; }
    virtual void Resize(glm::ivec2 size);
    // Resize to the application window's current size.
    virtual void Resize();
    // Everything a draw of the warp reads besides its source picture, as numbers: the same key
    // again draws the same picture from the same source.
    virtual void AppendPictureKey(std::vector<float>& key) const;
    // True when a draw puts every texel of the source back where it was with its colour
    // unchanged (the geometry of a reset, no ramp, no grid or markers), so that a caller may
    // hand the source on instead. Transparent or not is the caller's to weigh.
    virtual bool MapsOntoItself() const { return false; }

    // ---- shared non-virtual parts ---------------------------------------------------------
    // DrawTextured with the destination (0, 0, content width, content height).
    void DrawTextured(const WarpTexture& texture, const WarpArea& source);
    // Clips the destination to the content rectangle, shrinking the source with it; true when
    // anything changed.
    bool Clip(WarpArea& source, GlRect& destination) const;
    // size scales the marker (1: MarkerRadius); a marker wholly outside the window is not
    // queued.
    void QueueControlPoint(glm::vec2 windowPosition, bool selected, float size = 1.0f);
    // The selected marker's pulse now: 0.7 to 1.1 of its size, a period of about 1.05 s.
    float SelectedMarkerPulse() const;
    void QueueMarkerInstance(glm::vec2 windowPosition, glm::vec3 colour, float scale);
    void DrawControlPoints();
    void ReleaseControlPointBatch();

    // ---- state ----------------------------------------------------------------------------
    WarpKind GetKind() const { return m_kind; }
    bool IsDirty() const { return m_dirty; }
    void SetDirty() { m_dirty = true; }
    glm::vec2 GetContentSize() const { return m_contentSize; }
    glm::vec2 GetWindowSize() const { return m_windowSize; }
    size_t GetNumControlX() const { return m_columns; }
    size_t GetNumControlY() const { return m_rows; }
    const std::vector<glm::vec2>& GetControlPoints() const { return m_points; }
    const std::vector<glm::vec2>& GetHandles() const { return m_handles; }
    const std::vector<glm::vec2>& GetResetGrid() const { return m_resetGrid; }
    glm::vec2 GetDragOffset() const { return m_dragOffset; }
    bool IsSelectedValid() const { return m_selected < GetNumControlPoints(); }
    size_t GetQueuedMarkerCount() const { return m_markerQueue.size(); }
    // Markers of the last DrawControlPoints (for checks).
    size_t GetLastMarkerDrawCount() const { return m_lastMarkerDraw; }
    bool HasControlPointBatch() const { return m_markerBatch != nullptr; }

    // Fields owners read and write directly; set dirty after a change that moves geometry.
    bool Transparent = false;
    bool ShowGrid = false;
    glm::vec3 EditColour{1.0f, 1.0f, 1.0f};
    int32_t MarkerRadius = 24;
    // The radius markers are drawn and kept in view with: a size below 1 (a file's, a field's)
    // would turn the view test inside out and hide the markers at the window's edges.
    int32_t DrawnMarkerRadius() const { return MarkerRadius < 1 ? 1 : MarkerRadius; }
    float Brightness = 1.0f;
    glm::vec3 Luminance{0.5f, 0.5f, 0.5f};
    glm::vec3 Gamma{1.0f, 1.0f, 1.0f};
    // (left width, top width, 1 − right width, 1 − bottom width).
    glm::vec4 Edges{0.0f, 0.0f, 1.0f, 1.0f};
    float Exponent = 2.0f;
    double SelectionTime = 0.0;
    bool Editing = false;
    bool GammaTest = false;
    bool SoftEdge = false;
    bool WarpEnabled = true;

protected:
    // No edge ramp, grid, markers, gamma test or dimming: the shading leaves colours as they are.
    bool ShadesNeutrally() const;
    // Sets the blend uniforms shared by both program families.
    void ApplyBlendUniforms(const GlProgram& program) const;
    // uGammaMode: editing, gamma test and a selected point.
    bool GammaModeOn() const { return Editing && GammaTest && IsSelectedValid(); }

    WarpKind m_kind;
    bool m_dirty = true;
    glm::vec2 m_contentSize{640.0f, 480.0f};
    glm::vec2 m_windowSize{640.0f, 480.0f};
    uint32_t m_selected = kNoPoint;
    size_t m_columns = 2;
    size_t m_rows = 2;
    std::vector<glm::vec2> m_points;
    std::vector<glm::vec2> m_handles;
    std::vector<glm::vec2> m_resetGrid;
    glm::vec2 m_dragOffset{0.0f, 0.0f};

private:
    std::vector<MarkerRecord> m_markerQueue;
    warpgl::GlBufferRef m_markerInstances;
    warpgl::GlBatchRef m_markerBatch;
    size_t m_lastMarkerDraw = 0;
};

using WarpRef = std::shared_ptr<Warp>;
}  // namespace warping
