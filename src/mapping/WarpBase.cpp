/*
 * Keeps a grid of movable points as objects of their own and draws an input texture through the
 * mesh they span. The point objects hold places without offset or scale; PushNodes applies both
 * and copies the result into the engine, which does the drawing. A change of grid size goes
 * through ApplySplits, which resets the engine's grid, so the points have to be pushed again
 * afterwards. ProcessTexture runs per frame: it picks up moved points, then hands the input on,
 * draws it or reports that nothing changed. Points are stored column by column, so a point's index
 * is its column times RowCount plus its row, and the handle and resampling code relies on that
 * order.
 */
#include "mapping/WarpBase.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/FrameBudget.h"
#include "core/util/FramebufferHelpers.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "mapping/WarpRenderPass.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/GlTexture.h"
#include "render/shaders/ShaderLibrary.h"
#include "render/shaders/Smaa.h"

#include <epoxy/gl.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>

namespace
{
// Level 12 stands for 4097 points along an axis. The cap also keeps the shift in PointsForLevel
// well inside an int.
constexpr int kWarpBaseMaxLevel = 12;

// v in single precision to the nearest integer, halves away from zero.
int RoundToInt(float v) { return static_cast<int>(std::lround(v)); }

// Scales about the origin first and then shifts, so the offset itself is not scaled.
glm::vec2 Transformed(glm::vec2 v, glm::vec2 scale, glm::vec2 offset) { return v * scale + offset; }

// Ties a point's place in the regular, unbent grid to the place it has been moved to. ResampleGrid
// looks records up by the first and averages the second.
struct ResampleRecord
{
    // Compared with ==, so it has to come straight from a reset grid and not from a computed
    // place.
    glm::vec2 reference{0.0f};
    glm::vec2 position{0.0f};
};
}  // namespace

// ---- levels ---------------------------------------------------------------------------------

int WarpBase::PointsForLevel(int level)
{
    // Levels 0, 1, 2 and 3 give 2, 3, 5 and 9 points. Each level halves the intervals of the one
    // before, so a finer grid contains the places of the coarser one. Negative levels stop here,
    // as they are no valid shift count.
    if (level <= 0) return 2;
    return (1 << std::min(level, kWarpBaseMaxLevel)) + 1;
}

// Brings both levels into range in place, then lowers the larger one, the width on a tie, until
// the grid fits the engine's point limit. Levels 12 and 12 become 11 and 12 and, if that is still
// too many, 11 and 11.
void WarpBase::ClampLevels(int32_t& w, int32_t& h)
{
    w = std::clamp(w, 0, kWarpBaseMaxLevel);
    h = std::clamp(h, 0, kWarpBaseMaxLevel);
    while (static_cast<size_t>(PointsForLevel(w)) * static_cast<size_t>(PointsForLevel(h)) >
           warping::Warp::kMaxControlPoints)
    {
        if (w >= h)
            --w;
        else
            --h;
    }
}

// ---- object -------------------------------------------------------------------------------------

WarpBase::WarpBase(uint32_t id)
    : VXObject(id, VXType_NodeInnerObject),
      Smaa(this, Prop_Smaa, true, RecordPropertyChange),
      WarpNodes(this, Prop_WarpNodes, RecordPropertyChange),
      SplitsW(this, Prop_SplitsW, 1, RecordPropertyChange),
      SplitsH(this, Prop_SplitsH, 1, RecordPropertyChange),
      Mode(this, Prop_Mode, warping::WarpMode_Linear, RecordPropertyChange),
      Render(this, Prop_Render, false, RecordPropertyChange),
      RenderSize(this, Prop_RenderSize, 16, RecordPropertyChange),
      Offset(this, Prop_Offset, glm::vec2(0.0f), RecordPropertyChange, QueueLiveEditCallback),
      Scale(this, Prop_Scale, glm::vec2(1.0f), RecordPropertyChange, QueueLiveEditCallback),
      Background(this, Prop_Background, true, RecordPropertyChange),
      Downscale(this, Prop_Downscale, 16, RecordPropertyChange),
      EditCounter(this, Prop_EditCounter, 0, RecordPropertyChange),
      Engine(warping::WarpBilinear::Make())
{
    for (VXCallbackPropertyBase* p : std::initializer_list<VXCallbackPropertyBase*>{
             &Smaa, &WarpNodes, &SplitsW, &SplitsH, &Mode, &Render, &RenderSize, &Offset, &Scale, &Background,
             &Downscale, &EditCounter})
        AddProperty(p);
    // Has to come first: it sets RowCount and ColumnCount and sizes the engine's grid, which
    // CreateInitialNodes reads its positions from.
    ApplySplits();
    CreateInitialNodes();
    // The positions came from the engine, but the handles were computed on the point objects and
    // still have to reach it.
    PushNodes();
}

WarpBase::~WarpBase()
{
    // The list is emptied before the first removal, so WarpNodes refers to no point that is
    // already gone.
    std::vector<AdvancedWarpNode*> points;
    points.swap(WarpNodes.items);
    for (auto it = points.rbegin(); it != points.rend(); ++it)
        if (IsObjectListed(*it)) RemoveObject(*it);
    ReleaseGpuResources();
}

// Makes one point object per control point of the engine, in the engine's order. The points go
// straight into the item list, without the PushBack and undo records that AppendPoints uses.
void WarpBase::CreateInitialNodes()
{
    std::vector<AdvancedWarpNode*> points;
    const std::vector<glm::vec2>& grid = Engine->GetControlPoints();
    for (const glm::vec2& p : grid)
    {
        auto* point = CreateObjectWithNewId<AdvancedWarpNode>();
        point->Position.SetSilently(p);
        points.push_back(point);
    }
    // A second loop, because a handle is placed towards the neighbours and those need their
    // positions first.
    for (size_t i = 0; i < points.size(); ++i) InitHandles(points, i, true);
    WarpNodes.items.insert(WarpNodes.items.end(), points.begin(), points.end());
}

// ---- editing ------------------------------------------------------------------------------------

void WarpBase::ApplySplits()
{
    // Works on clamped copies; the properties keep their values here. OnPropertyChanged and
    // ReadJson are the places that write the clamped levels back.
    int32_t w = SplitsW.Value(), h = SplitsH.Value();
    ClampLevels(w, h);
    ColumnCount = std::max(2, PointsForLevel(w));
    RowCount = std::max(2, PointsForLevel(h));
    // Dropped before the resize, since a selected index may name a different point, or none, in
    // the new grid.
    Engine->DeselectControlPoint();
    Engine->SetResolution(std::max(1, Downscale.Value()));
    Engine->SetDirty();
    // The engine refuses a step past its point limit, and a wide grid taken after a tall one
    // (or the other way round) would pass it in between: the axis that fits the engine's other
    // axis as it is goes first.
    if (static_cast<size_t>(ColumnCount) * Engine->GetNumControlY() <= warping::Warp::kMaxControlPoints)
    {
        Engine->SetNumControlX(ColumnCount);
        Engine->SetNumControlY(RowCount);
    }
    else
    {
        // From 3 columns by 129 rows to 129 by 3, setting the columns first would pass through 129
        // * 129 = 16641 points. Where that is over the limit, the rows shrink first and the step
        // in between is only 3 by 3.
        Engine->SetNumControlY(RowCount);
        Engine->SetNumControlX(ColumnCount);
    }
    // Puts the engine's control points back on the regular grid. Whatever PushNodes gave it before
    // is lost, so callers that keep or create points call PushNodes afterwards.
    Engine->Reset();
    Engine->SetMode(Mode.Value());
    Engine->SetDirty();
    Engine->ShowGrid = Render.Value();
}

// Places the handles of one point on the straight lines to its neighbours, kHandleFraction of the
// way along. On the border, a handle without a neighbour is left as it is. RowCount and the
// neighbours' positions have to be current.
void WarpBase::InitHandles(const std::vector<AdvancedWarpNode*>& points, size_t index, bool silent)
{
    if (index >= points.size()) return;
    const size_t R = static_cast<size_t>(RowCount), C = static_cast<size_t>(ColumnCount);
    // With 3 rows, index 4 is row 1 of column 1. Its neighbours are 3 and 5 in the same column,
    // for handles 0 and 2, and 1 and 7 in the columns beside it, for handles 3 and 1.
    const size_t r = index % R, c = index / R;
    AdvancedWarpNode* point = points[index];
    const glm::vec2 p = point->Position.Value();
    auto set = [&](int k, size_t neighbour) {
        // The list can be shorter than the grid, for instance after reading a file with fewer
        // points.
        if (neighbour >= points.size()) return;
        const glm::vec2 value = p + (points[neighbour]->Position.Value() - p) * kHandleFraction;
        if (silent)
            point->Handle(k).SetSilently(value);
        else
            point->Handle(k).Set(value, PropFlag_Edit);
    };
    if (r > 0) set(0, index - 1);
    if (r + 1 < R) set(2, index + 1);
    if (c > 0) set(3, index - R);
    if (c + 1 < C) set(1, index + R);
}

// Gives the points default handles when none has been set yet. A handle at exactly (0, 0) counts
// as unset, and a single other value on one point keeps the whole grid as it is.
void WarpBase::InitHandlesIfUnset()
{
    for (AdvancedWarpNode* point : Points())
        for (int k = 0; k < 4; ++k)
            if (point->Handle(k).Value() != glm::vec2(0.0f)) return;
    if (IsRemoteSupportMode()) LogMessage("Warp", 0, "Initializing Bezier handles.");
    for (size_t i = 0; i < Points().size(); ++i) InitHandles(Points(), i, true);
    // Set silently, the helpers mark no point as changed: the engine takes them now, or it
    // curves the mesh towards the zero helpers it held until some point is moved.
    PushNodes();
}

// Copies positions and handles into the engine with scale and offset applied. The point objects
// keep the plain values, so repeated calls do not add the offset up.
void WarpBase::PushNodes()
{
    const glm::vec2 scale = Scale.Value(), offset = Offset.Value();
    const size_t count = Engine->GetNumControlPoints();
    // Stops at the shorter of the two lists. Engine points without a point object stay where they
    // were, which after ApplySplits is the regular grid.
    for (size_t i = 0; i < Points().size() && i < count; ++i)
    {
        AdvancedWarpNode* point = Points()[i];
        Engine->SetControlPoint(i, Transformed(point->Position.Value(), scale, offset));
        for (int k = 0; k < 4; ++k) Engine->SetHandle(i, k, Transformed(point->Handle(k).Value(), scale, offset));
    }
}

// The number itself carries no meaning, only its change does: OnPropertyChanged answers it by
// pushing the points and clearing their Changed flags.
void WarpBase::RaiseEditCounter() { EditCounter.Set(EditCounter.Value() + 1, PropFlag_Edit); }

// Tells whether a handle leads to a neighbour, with the same numbering as InitHandles: 0 previous
// row, 1 next column, 2 next row, 3 previous column. In a 3 by 3 grid, point 0 has handles 1 and 2
// and the centre point 4 has all four.
bool WarpBase::HasHandle(size_t i, int k) const
{
    if (Mode.Value() != warping::WarpMode_Bezier) return false;
    const size_t R = static_cast<size_t>(RowCount), C = static_cast<size_t>(ColumnCount);
    const size_t r = i % R, c = i / R;
    switch (k)
    {
    case 0: return r > 0;
    case 1: return c + 1 < C;
    case 2: return r + 1 < R;
    case 3: return c > 0;
    default: return false;
    }
}

// Takes the points out of the list and then removes the objects. Edits pass true, which clears
// through the property and records the objects for undo within a transaction; reading a file
// passes false and leaves no record.
void WarpBase::RemovePoints(bool recorded)
{
    // A copy, since the list is cleared before the loop below runs over the points.
    std::vector<AdvancedWarpNode*> old = WarpNodes.Items();
    if (recorded)
        WarpNodes.Clear();
    else
        WarpNodes.items.clear();
    UndoController* undo = recorded && InTransaction() ? GetUndoController() : nullptr;
    for (auto it = old.rbegin(); it != old.rend(); ++it)
    {
        AdvancedWarpNode* point = *it;
        // Recorded while the object still exists, as the record is made from the object itself.
        if (undo) undo->RecordObjectRemoved(*point);
        RemoveObject(point);
    }
}

// Expects the positions column by column for the current RowCount, and an empty list: handles are
// computed from indices within the new points alone. Both callers therefore run RemovePoints and
// ApplySplits first.
void WarpBase::AppendPoints(const std::vector<glm::vec2>& positions)
{
    std::vector<AdvancedWarpNode*> points;
    for (const glm::vec2& p : positions)
    {
        auto* point = CreateObjectWithNewId<AdvancedWarpNode>();
        point->Position.SetSilently(p);
        points.push_back(point);
    }
    for (size_t i = 0; i < points.size(); ++i) InitHandles(points, i, true);
    UndoController* undo = InTransaction() ? GetUndoController() : nullptr;
    for (AdvancedWarpNode* point : points)
    {
        // The creation is recorded before the point enters the list, so the recorded list does not
        // refer to an object that is still unknown.
        if (undo) undo->RecordObjectCreated(*point);
        WarpNodes.PushBack(point);
    }
}

// Carries the bent shape over to a new grid size. The arguments are the levels before the change,
// while SplitsW and SplitsH already hold the new ones. It moves one level at a time: a finer grid
// takes midpoints between existing points, a coarser one keeps the points at its own places.
void WarpBase::ResampleGrid(int32_t w0, int32_t h0)
{
    int32_t w1 = SplitsW.Value(), h1 = SplitsH.Value();
    ClampLevels(w1, h1);
    ClampLevels(w0, h0);
    const int sx = w0 < w1 ? 1 : (w0 > w1 ? -1 : 0);
    const int sy = h0 < h1 ? 1 : (h0 > h1 ? -1 : 0);

    std::vector<ResampleRecord> records;
    // The engine still has to be at the old size here, because its reset grid supplies the
    // reference of each existing point. That is why ApplySplits waits until the records are
    // finished.
    const std::vector<glm::vec2>& reference = Engine->GetResetGrid();
    for (size_t i = 0; i < Points().size(); ++i)
        records.push_back({i < reference.size() ? reference[i] : glm::vec2(0.0f), Points()[i]->Position.Value()});

    warping::WarpBilinearRef grid = warping::WarpBilinear::Make();
    while (w0 != w1 || h0 != h1)
    {
        if (w0 != w1) w0 += sx;
        if (h0 != h1) h0 += sy;
        grid->SetNumControlX(std::max(2, PointsForLevel(w0)));
        grid->SetNumControlY(std::max(2, PointsForLevel(h0)));
        grid->Reset();
        std::vector<ResampleRecord> next;
        for (const glm::vec2& g : grid->GetResetGrid())
        {
            ResampleRecord made{g, glm::vec2(0.0f)};
            // A place present in both grids keeps its moved position. The exact comparison relies
            // on halved intervals giving the same floats, as 1/4 and 2/8 do.
            auto exact = std::find_if(records.begin(), records.end(),
                                      [&](const ResampleRecord& r) { return r.reference == g; });
            if (exact != records.end())
                made.position = exact->position;
            else
            {
                // The enclosing pair along the row (a width step) or along the column.
                const bool alongRow = sx != 0;
                const ResampleRecord* above = nullptr;
                const ResampleRecord* below = nullptr;
                for (const ResampleRecord& r : records)
                {
                    const bool sameLine = alongRow ? r.reference.y == g.y : r.reference.x == g.x;
                    if (!sameLine) continue;
                    const float rc = alongRow ? r.reference.x : r.reference.y;
                    const float gc = alongRow ? g.x : g.y;
                    // The first record beyond the place and the last one before it are the nearest
                    // two only because the records run in ascending order along the line.
                    if (rc > gc && !above) above = &r;
                    if (rc < gc) below = &r;
                }
                // The new place lies halfway between the two in the regular grid, so their
                // positions weigh the same: x of 0.2 and 0.6 gives 0.4.
                if (above && below) made.position = (above->position + below->position) * 0.5f;
            }
            next.push_back(made);
        }
        // The next level builds on this one. Widening from level 1 to 3 goes from 3 columns to 5
        // and then to 9, and the last step averages points made by the first.
        records.swap(next);
    }

    // The order matters: the old points leave, ApplySplits sets the new RowCount, AppendPoints
    // uses it to place handles, and PushNodes restores the shape after the engine's reset. Handles
    // are made anew from the neighbours; edited ones are not carried over.
    RemovePoints(true);
    ApplySplits();
    std::vector<glm::vec2> positions;
    for (const ResampleRecord& r : records) positions.push_back(r.position);
    AppendPoints(positions);
    PushNodes();
}

// Returns to level 1 on both axes, a regular 3 by 3 grid, through recorded edits. Offset and scale
// are reset on request only, and the mode stays as it is.
void WarpBase::ResetGrid(bool resetTransform)
{
    RemovePoints(true);
    SplitsW.Set(1, PropFlag_Edit);
    SplitsH.Set(1, PropFlag_Edit);
    if (resetTransform)
    {
        Offset.Set(glm::vec2(0.0f), PropFlag_Edit);
        Scale.Set(glm::vec2(1.0f), PropFlag_Edit);
    }
    ApplySplits();
    // Supplies plain regular positions. A kept offset and scale are applied later by PushNodes and
    // must not already be contained in them.
    warping::WarpBilinearRef grid = warping::WarpBilinear::Make();
    grid->SetNumControlX(ColumnCount);
    grid->SetNumControlY(RowCount);
    grid->Reset();
    AppendPoints(grid->GetControlPoints());
    PushNodes();
}

void WarpBase::ReleaseGpuResources()
{
    // The key describes a picture in the output that is about to go. Without it the next frame
    // cannot be taken for unchanged.
    LastPassKey.clear();
    LastPassIds = {};
    IntermediateFbo.reset();
    if (Engine) Engine->ReleaseGpuResources();
    OutputFbo.reset();
}

// ---- the frame --------------------------------------------------------------------------------

void WarpBase::EmitFramebufferSignal()
{
    for (const auto& slot : FramebufferSignal)
        if (slot) slot();
}

// Compares exactly, so even a tiny offset counts as a transform.
bool WarpBase::SourceIsIdentity() const { return Offset.Value() == glm::vec2(0.0f) && Scale.Value() == glm::vec2(1.0f); }

// Gives the pixel rectangle that offset and scale cover, with y turned round because offsets count
// from the opposite edge. For 800 by 600, offset (0.25, 0.25) and scale (0.5, 0.5), x runs from
// 200 to 600 and y from 150 to 450.
warping::WarpArea WarpBase::SourceArea(int width, int height, glm::vec2 o, glm::vec2 s)
{
    if (o == glm::vec2(0.0f) && s == glm::vec2(1.0f)) return {0, 0, width, height};
    const float fw = static_cast<float>(width), fh = static_cast<float>(height);
    const int x1 = RoundToInt(fw * o.x), y1 = RoundToInt(fh * (1.0f - o.y));
    const int x2 = RoundToInt(fw * (o.x + s.x)), y2 = RoundToInt(fh * (1.0f - (o.y + s.y)));
    // With a positive scale the turned y gives y2 below y1, and a negative scale swaps x as well,
    // so the corners are sorted. They are not limited to the texture.
    return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

// Null until a framebuffer exists. After HandedOn it can still return an earlier drawing, since
// that path leaves the output alone; the input is the result then.
NodeTextureRef WarpBase::GetOutputTexture() const { return OutputFbo ? NodeTexture::OfFramebuffer(OutputFbo) : nullptr; }

// HandedOn means the input itself is the result, Drawn that the output holds a new picture, and
// Unchanged that nothing was drawn, which includes a missing or empty input and a failed
// framebuffer.
WarpFrame WarpBase::ProcessTexture(const NodeTextureRef& input, int32_t inputVersion, bool transparent)
{
    if (!input || input->GetWidth() < 1 || input->GetHeight() < 1) return WarpFrame::Unchanged;
    InputTexture = input;
    const int W = input->GetWidth(), H = input->GetHeight();

    bool changed = false;
    for (AdvancedWarpNode* point : Points())
        if (point->Changed) changed = true;
    // Moved points only carry a flag until here, so many edits between two frames cost a single
    // push.
    if (changed)
    {
        for (AdvancedWarpNode* point : Points()) point->Changed = false;
        PushNodes();
    }
    const glm::vec2 size(static_cast<float>(W), static_cast<float>(H));
    if (Engine->GetContentSize() != size) Engine->SetSize(size.x, size.y);

    // Anti-aliasing switched off gives back its pass and framebuffer at this frame, also when
    // the input is handed on undrawn.
    if (!Smaa.Value())
    {
        IntermediateFbo.reset();
        AntiAliasing.reset();
    }
    // The engine's own setting is borrowed for this call. Each return from here on puts it back,
    // and a newly added one has to do the same.
    const bool savedTransparent = Engine->Transparent;
    Engine->Transparent = transparent;
    // An identity warp of the whole input without anti-aliasing: the input is the result. Drawn
    // over opaque black it would lose its transparency, so that is left to a draw unless it has
    // none. With anti-aliasing on the result is the smoothed input, which only a draw gives.
    if (!Render.Value() && !Smaa.Value() && SourceIsIdentity() && Engine->MapsOntoItself() &&
        (transparent || input->KnownOpaque()))
    {
        Engine->Transparent = savedTransparent;
        // The output no longer stands for the latest result, so the next frame that needs drawing
        // must not match an old key.
        LastPassKey.clear();
        LastPassIds = {};
        return WarpFrame::HandedOn;
    }

    if (!OutputFbo || OutputFbo->GetWidth() != W || OutputFbo->GetHeight() != H)
    {
        EnsureFbo(W, H, OutputFbo, 0);
        EmitFramebufferSignal();
    }
    if (!OutputFbo)
    {
        Engine->Transparent = savedTransparent;
        return WarpFrame::Unchanged;
    }
    if (Smaa.Value() && (!IntermediateFbo || IntermediateFbo->GetWidth() != W || IntermediateFbo->GetHeight() != H))
    {
        EnsureFbo(W, H, IntermediateFbo, 0);
        EmitFramebufferSignal();
    }

    // These are kept apart from the float key because a float holds whole numbers exactly only up
    // to 16777216, and two large ids could look equal. The version passes through uint32_t so that
    // -1 becomes 4294967295 without filling the upper half.
    const std::array<uint64_t, 4> ids = {input->GetId(), input->ContentGeneration(),
                                         static_cast<uint64_t>(static_cast<uint32_t>(inputVersion)),
                                         OutputFbo->Generation()};
    std::vector<float> key = {size.x,
                              size.y,
                              Smaa.Value() ? 1.0f : 0.0f,
                              IntermediateFbo ? 1.0f : 0.0f,
                              Background.Value() ? 1.0f : 0.0f,
                              Offset.Value().x,
                              Offset.Value().y,
                              Scale.Value().x,
                              Scale.Value().y};
    Engine->AppendPictureKey(key);
    if (ids == LastPassIds && key == LastPassKey)
    {
        Engine->Transparent = savedTransparent;
        return WarpFrame::Unchanged;
    }

    // If the intermediate framebuffer could not be made, the warp is drawn straight into the
    // output.
    const GlFboRef& target = Smaa.Value() && IntermediateFbo ? IntermediateFbo : OutputFbo;
    {
        // The pass and the budget entry live in this block alone, so both have ended before
        // FinishWarpAntiAliasing works with the framebuffers.
        WarpRenderPass pass(*target, transparent);
        FrameBudgetPass budget(W, H, "Mesh warp %u", static_cast<unsigned>(VXId()));
        // A moved or scaled mesh may leave part of the frame uncovered, so the whole unwarped
        // input is drawn beneath it first. If the shader is unavailable, only this layer is
        // missing.
        if (!SourceIsIdentity() && Background.Value())
            if (GlProgramRef program = UseBuiltinShader(Shader_TextureMultiply))
            {
                program->Uniform("tex0", 0);
                program->Uniform("uMultipliers", glm::vec4(1.0f));
                program->Uniform("uFlipX", false);
                program->Uniform("uFlipY", false);
                BindTexture2D(input->GetId(), 0);
                DrawTexturedRect(*program, GlRect{0.0f, 0.0f, static_cast<float>(W), static_cast<float>(H)});
            }
        // The mesh shows the part of the input that its own offset and scale cover, so an unbent
        // mesh lines up with the background around it.
        const warping::WarpArea source = SourceIsIdentity()
                                             ? warping::WarpArea{0, 0, OutputFbo->GetWidth(), OutputFbo->GetHeight()}
                                             : SourceArea(W, H, Offset.Value(), Scale.Value());
        Engine->DrawTextured(warping::WarpTexture::Of(*input), source,
                             GlRect{0.0f, 0.0f, Engine->GetContentSize().x, Engine->GetContentSize().y});
    }

    // Comes before the output's generation is read below, as smoothing may write to the output
    // too.
    FinishWarpAntiAliasing(Smaa.Value(), AntiAliasing, IntermediateFbo, *OutputFbo);
    // Drawn over opaque black: every pixel's alpha is 1.
    if (!transparent) OutputFbo->MarkOpaque();
    Engine->Transparent = savedTransparent;
    ++RenderCount;
    LastPassIds = ids;
    // The output's generation after the draw: a write by anyone else draws again.
    LastPassIds[3] = OutputFbo->Generation();
    LastPassKey = std::move(key);
    return WarpFrame::Drawn;
}

// ---- undo, redo and readers -------------------------------------------------------------------

void WarpBase::OnPropertyChanged(int id)
{
    // Smaa and Background have no case because ProcessTexture reads them on each frame and has
    // them in its key.
    switch (id)
    {
    // The engine holds places with offset and scale already applied, so a change of either needs
    // the points copied again.
    case Prop_WarpNodes:
    case Prop_Offset:
    case Prop_Scale: PushNodes(); break;
    case Prop_EditCounter:
        // The last change an undo or a redo of a grouped point edit applies: the points are
        // settled, so the engine takes them now rather than when the next frame is processed.
        PushNodes();
        for (AdvancedWarpNode* point : Points()) point->Changed = false;
        break;
    case Prop_SplitsW:
    case Prop_SplitsH:
    {
        int32_t w = SplitsW.Value(), h = SplitsH.Value();
        ClampLevels(w, h);
        // Written back silently, so that correcting the levels does not report another change.
        SplitsW.SetSilently(w);
        SplitsH.SetSilently(h);
        ApplySplits();
        // The reset grid would otherwise hide the points until their next change.
        PushNodes();
        break;
    }
    case Prop_Mode:
        // Runs for whichever mode was chosen, before the engine switches, so that Bezier finds
        // usable handles. Handles that are already set stay.
        InitHandlesIfUnset();
        Engine->SetMode(Mode.Value());
        Engine->SetDirty();
        break;
    case Prop_Render:
        Engine->ShowGrid = Render.Value();
        Engine->Editing = Render.Value();
        break;
    case Prop_RenderSize:
        Engine->MarkerRadius = RenderSize.Value();
        // The batch of markers was built with the old radius and has to be built again.
        Engine->ReleaseControlPointBatch();
        break;
    case Prop_Downscale:
        Engine->SetDirty();
        // A value of 0 or less counts as 1.
        Engine->SetResolution(std::max(1, Downscale.Value()));
        break;
    default: break;
    }
}

// Point places are stored without offset and scale, which have keys of their own. EditCounter is
// not stored, and the older keys Linear and Nodes are read by ReadJson but not written here.
void WarpBase::WriteJson(JsonWriter& w)
{
    w.Key("SMAA");
    w.Bool(Smaa.Value());
    w.Key("WarpNodes");
    w.StartArray();
    for (AdvancedWarpNode* point : Points())
    {
        w.StartObject();
        WriteObjectIdentity(*point, w);
        point->WriteJson(w);
        w.EndObject();
    }
    w.EndArray();
    w.Key("Splits.w");
    w.Int(SplitsW.Value());
    w.Key("Splits.h");
    w.Int(SplitsH.Value());
    w.Key("Offset");
    WriteJsonVec2(w, Offset.Value());
    w.Key("Scale");
    WriteJsonVec2(w, Scale.Value());
    w.Key("Background");
    w.Bool(Background.Value());
    w.Key("Mode");
    w.Int(Mode.Value());
    w.Key("Render");
    w.Bool(Render.Value());
    w.Key("Render.Size");
    w.Int(RenderSize.Value());
    w.Key("Downscale");
    w.Int(Downscale.Value());
}

// Sets the properties silently, so a missing key keeps the current value and nothing is reported
// as an edit. The engine is brought in line by the explicit calls further down.
void WarpBase::ReadJson(const JsonValue& object)
{
    if (!object.IsObject()) return;
    auto readBool = [&](const char* key, VXProperty<bool>& p) {
        // A key that is present with something other than true, even a number, reads as false.
        if (const JsonValue* v = FindJsonMember(key, object)) p.SetSilently(v->IsTrue());
    };
    auto readInt = [&](const char* key, VXProperty<int32_t>& p) {
        if (const JsonValue* v = FindJsonMember(key, object); v && v->IsInt()) p.SetSilently(v->GetInt());
    };
    auto readVec2 = [&](const char* key, VXProperty<glm::vec2>& p) {
        glm::vec2 value = p.Value();
        if (ReadJsonVec2(key, object, value)) p.SetSilently(value);
    };
    readBool("SMAA", Smaa);
    readInt("Splits.w", SplitsW);
    readInt("Splits.h", SplitsH);
    readVec2("Offset", Offset);
    readVec2("Scale", Scale);
    readBool("Background", Background);
    readBool("Render", Render);
    readInt("Render.Size", RenderSize);
    readInt("Downscale", Downscale);
    // Levels from a file are kept within what the engine can hold.
    {
        int32_t w = SplitsW.Value(), h = SplitsH.Value();
        ClampLevels(w, h);
        SplitsW.SetSilently(w);
        SplitsH.SetSilently(h);
    }
    // The older key takes precedence: where it exists, Mode is not looked at, and a value other
    // than true leaves the current mode.
    if (const JsonValue* linear = FindJsonMember("Linear", object))
    {
        if (linear->IsTrue()) Mode.SetSilently(warping::WarpMode_Linear);
    }
    else if (const JsonValue* mode = FindJsonMember("Mode", object); mode && mode->IsInt())
    {
        // Only the three interpolations the panel offers: another number would draw
        // Catmull-Rom while the panel's combo names Bezier, and could not be chosen back.
        const int32_t stored = mode->GetInt();
        if (stored == warping::WarpMode_CatmullRom || stored == warping::WarpMode_Linear ||
            stored == warping::WarpMode_Bezier)
            Mode.SetSilently(stored);
        else
            LogMessage("Warp", LogLevel_Warning, "The stored mode %d is not an interpolation of this warp; the mode is kept.",
                       stored);
    }
    // Needs the levels, mode and downscale read above, and has to precede the points, since it
    // resets the grid they are pushed into.
    ApplySplits();

    // The points: older files keep a flat list of numbers, x and y in turn; newer ones the
    // point objects. A list that cannot be read whole leaves the current points in place.
    const JsonValue* flat = FindJsonMember("Nodes", object);
    // If a file has both lists as arrays, the flat one is used.
    const JsonValue* points = FindJsonMember("WarpNodes", object);
    if (flat && flat->IsArray())
    {
        // A number no float holds (a hand-edited file) is no place: as a float it would be an
        // infinity, which the engine refuses to show and a save writes as 1.
        bool valid = flat->Size() % 2 == 0;
        std::vector<float> numbers;
        numbers.reserve(flat->Size());
        for (const JsonValue& v : flat->GetArray())
        {
            float number = 0.0f;
            valid = valid && JsonNumberAsFloat(v, number);
            numbers.push_back(number);
        }
        if (!valid)
            LogMessage("Warp", 2, "The stored mesh points are not pairs of numbers; the grid is kept.");
        else
        {
            // Reached only once the whole list has been checked, so a bad number cannot cost the
            // current points.
            RemovePoints(false);
            // The numbers 0, 0, 0, 0.5 give the points (0, 0) and (0, 0.5).
            for (size_t i = 0; i + 1 < numbers.size(); i += 2)
            {
                auto* point = CreateObjectWithNewId<AdvancedWarpNode>();
                point->Position.SetSilently({numbers[i], numbers[i + 1]});
                WarpNodes.items.push_back(point);
            }
        }
    }
    else if (points && points->IsArray())
    {
        RemovePoints(false);
        for (const JsonValue& element : points->GetArray())
        {
            AdvancedWarpNode* point = CreateAdvancedWarpNodeFromJson(element);
            if (!point) continue;
            WarpNodes.items.push_back(point);
        }
    }
    // Also needed when no list was read: ApplySplits has reset the engine's grid, and the points
    // that were kept have to go back into it.
    PushNodes();
    // The silent reads above told the engine nothing about grid display, editing and marker size,
    // so the handlers are run by hand.
    OnPropertyChanged(Prop_Render);
    OnPropertyChanged(Prop_RenderSize);
}

