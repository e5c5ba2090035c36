// The warp-and-blend object behind the "Texture warp & blend" node: a four-corner perspective
// with a bilinear grid inside it (a WarpPerspectiveBilinear), soft-edged on its four sides. It
// holds the grid subdivision, the blend boundaries and settings, renders the node's input into
// the node's framebuffer, and carries its own editing surface (WarpAndBlendEditing.cpp).
#pragma once

#include "core/object/VXProperty.h"
#include "core/util/GlFbo.h"
#include "core/util/NodeTexture.h"
#include "mapping/warping/PointListProperties.h"
#include "mapping/warping/WarpPerspective.h"

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <array>
#include <cstdint>

struct ImDrawList;

class WarpAndBlend : public VXObject
{
public:
    enum PropertyId : uint32_t
    {
        Prop_Points = 183,
        Prop_BlendPoints = 184,
        Prop_Splits = 185,
        Prop_Exponent = 220,
        Prop_Luminance = 221,
        Prop_WEnabled = 222,
        Prop_SEnabled = 223,
        Prop_Helpers = 224,
        Prop_Mode = 225,
        Prop_HelpersSize = 226,
    };
    // What the edit target is.
    enum EditKind : uint8_t
    {
        EditKind_None = 0,
        EditKind_GridPoint = 1,
        EditKind_CornerPoint = 2,
        EditKind_Blend = 3,
    };

    // Points per axis for a subdivision level: 2 for level 0, 2^s + 1 above.
    static int PointsForLevel(int level);
    // Levels raised to 0 and kept so that columns × rows stays within the engine's limit.
    static glm::ivec2 ClampSplits(glm::ivec2 splits);

    // A 2 × 2 grid whose points are the quad's corners, blend boundaries at the picture's edges.
    explicit WarpAndBlend(uint32_t id);
    ~WarpAndBlend() override;

    // slot 0: "LuminanceValue", "Exponent", "WEnabled", "SEnabled", "SPoints", "Mode", "Bounds",
    // "Splits", "Points", "Helpers", "Helpers.Size".
    void WriteJson(JsonWriter& writer) override;
    // slot 1: the engine follows the settings after undo, redo or a reader.
    void OnPropertyChanged(int propertyId) override;
    // Present keys replace the state; a key that cannot be read whole is logged and keeps the
    // value it had.
    void ReadJson(const JsonValue& object);

    // Draws the input through the engine into the output framebuffer (nothing without both).
    void Render();
    // After "Splits" changed: the engine's grid rebuilt at the new size, points that are in both
    // grids kept where they were shown.
    void RebuildGrid();
    // After warping was switched: the quad and the grid rebuilt on the next draw.
    void RefreshWarp();
    // The settings into the engine (end of ReadJson).
    void ApplyToEngine();
    void ReleaseGpuResources();

    // Grid geometry: columns and rows of the engine, the geometric place of a point index (the
    // corner indices name the quad's corners in their own order) and the index at a place.
    size_t Columns() const;
    size_t Rows() const;
    size_t PlaceOf(size_t index) const;
    size_t IndexAtPlace(size_t place) const;
    // The regular-grid position of a point's place.
    glm::vec2 ReferenceOf(size_t index) const;
    bool IsCorner(size_t index) const { return Engine->IsCornerIndex(index); }

    // ---- editing (WarpAndBlendEditing.cpp) ------------------------------------------------
    // O is the screen position of the shown output's upper-left corner, S its shown size.
    void DrawSettingsPanel();
    void HandleCanvasKeys(glm::vec2 O, glm::vec2 S);
    void ApplyRectSelection(glm::vec2 O, glm::vec2 S);
    void InteractWarpPoints(glm::vec2 O, glm::vec2 S);
    void DragWarpPoints(glm::vec2 S);
    void InteractBlendPoints(glm::vec2 O, glm::vec2 S);
    void DragBlendPoints(glm::vec2 S);
    void DrawWarpPoints(ImDrawList* drawList, glm::vec2 O, glm::vec2 S, const glm::vec4& colour);
    void DrawMesh(ImDrawList* drawList, glm::vec2 O, glm::vec2 S, const glm::vec4& colour);
    void DrawBlendPoints(ImDrawList* drawList, glm::vec2 O, glm::vec2 S, const glm::vec4& colour);
    // The handle of boundary k and its anchor on the picture's border, normalised.
    glm::vec2 BlendHandle(int k) const;
    static glm::vec2 BlendAnchor(int k);

    // Ends a running drag or nudge as its own undo step: for a canvas that no longer sees the
    // button's release or the key coming up (its picture went), and before the selection goes.
    void EndOpenEdits();
    // "Reset warp" and "Reset blend", each one undo step.
    void ResetWarp();
    void ResetBlend();
    // "Splits" ← value through its change callback (one undo step with the regrid).
    void CommitSplits(glm::ivec2 splits);

    // Selection helpers: the entry at position e becomes selected and the target.
    void SelectAsTarget(size_t entry);
    void ClearTarget();
    void ClearSelections();
    void SetBlendTarget(int k);
    // The target's point index (for a point target), else -1; whether it is a corner.
    int32_t TargetIndex() const;
    bool TargetIsCorner() const;
    // Where a point index is shown on the canvas.
    glm::vec2 Shown(glm::vec2 O, glm::vec2 S, size_t index) const;
    bool HasTarget() const { return TargetEntry >= 0; }
    bool TargetIsPoint() const { return HasTarget() && !TargetIsBlend; }

    // ---- editing state ------------------------------------------------------------------------
    float BlendHandleRadius = 10.0f;
    bool Dragging = false;
    bool RectanglePending = false;
    std::array<float, 4> SelectionRect{};
    bool Interacted = false;
    glm::vec2 DragStart{0.0f};
    glm::vec2 AppliedDrag{0.0f};
    bool Nudging = false;
    uint8_t Kind = EditKind_None;
    // A gesture that a new grid ended: the rest of its press is ignored until the button is up.
    bool HeldPressIgnored = false;
    // The "Manual edit:" place field changed the target since its snapshot and has not
    // committed yet (its pair of numbers ends an edit only when the whole field is left).
    bool ManualEditOpen = false;

    VXProperty<bool> WEnabled;
    VXProperty<bool> SEnabled;
    VXProperty<bool> Helpers;
    VXProperty<int32_t> Mode;
    VXProperty<int32_t> HelpersSize;
    warping::WarpPerspectiveBilinearRef Engine;
    // The point entry (position in Points.Entries) or the blend point shown under "Manual edit:".
    int32_t TargetEntry = -1;
    bool TargetIsBlend = false;
    std::array<float, 4> Bounds{0.0f, 0.0f, 1.0f, 1.0f};
    WarpPointCollectionProperty Points;
    VXProperty<glm::ivec2> Splits;
    BlendPointCollectionProperty BlendPoints;
    VXProperty<float> Exponent;
    VXProperty<float> LuminanceValue;
    // Borrowed from the node for each frame.
    GlFboRef OutputFbo;
    NodeTextureRef InputTexture;

private:
    void OnSplitsChanged(VXCallbackPropertyBase& property, void* data, int flags);
    void FillPointEntries();
};
