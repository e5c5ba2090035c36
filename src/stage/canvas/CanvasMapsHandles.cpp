// The canvas maps' handles and menus that go beyond picking: the area clipboard of the window,
// the warnings of a receiving object, the mappings of the placed-area menu, the toolbar of a
// placed area, the snap points of moves and resizes, the whole-object mapping of the
// "dstToSrcButton" and the move of held placed areas from one receiving object to another.
#include "stage/canvas/CanvasController.h"

#include "stage/ContentDrawing.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/MachineEntry.h"
#include "core/util/MachineSelection.h"
#include "core/util/ObjectHousekeeping.h"
#include "stage/outputs/AreaClipboard.h"
#include "stage/outputs/AreaToolbar.h"
#include "stage/outputs/ContentArea.h"
#include "stage/outputs/ContentSource.h"
#include "stage/outputs/VideoOutputController.h"
#include "platform_app/KeyCodes.h"
#include "stage/SceneRoot.h"
#include "stage/StageHierarchy.h"
#include "stage/StageQueries.h"
#include "stage/objects/Canvas.h"
#include "ui/UiStyle.h"

#include <imgui.h>

#include <algorithm>

namespace
{
// Side of a toolbar button before UiScale. ToolbarButtons uses it only to space the buttons, while
// the pane that draws and hit-tests them has its own side constant of the same value; change one
// without the other and the squares overlap or drift apart.
constexpr float kCanvasMapsHandlesButtonSide = 20.0f;

WorkOnSelection SelectionOf(const ViewportActor& o) { return WorkOnSelection{o.WorkOn.Items(), o.AutoWorkMode.Value(), o.ShownOnMachines}; }
}  // namespace

// Hidden and disabled objects are included; a caller that wants only shown ones filters the
// result. Each returned object has ContentSources, and callers rely on that: ClipboardScope and
// the selection and deletion loops dereference it unchecked.
std::vector<ViewportActor*> CanvasMapTargets()
{
    std::vector<ViewportActor*> objects;
    CollectActorsOfTypes(objects, MapViewActorTypes);
    std::vector<ViewportActor*> targets;
    for (ViewportActor* a : objects)
        if (a && a->ContentSources) targets.push_back(a);
    return targets;
}

// The pane asks this with null too, for a placed area whose input area has no owner.
bool IsDisabledInCanvasMaps(const ViewportActor* o)
{
    return IsContentSourceDisabled(o);
}

// ---- the area clipboard -------------------------------------------------------------------------

AreaClipboardScope CanvasController::ClipboardScope() const
{
    // Built anew for each copy, paste or drop, so that its raw pointers come from the current
    // object lists. Canvases without a source entry are left out; hidden or disabled ones stay in.
    AreaClipboardScope scope;
    scope.sourceName = "CanvasController";
    if (SceneRoot* root = GetSceneRoot())
        for (VCanvas* canvas : root->CanvasCollection.Items())
            if (canvas && canvas->SourceEntry) scope.sources.push_back(canvas->SourceEntry);
    for (ViewportActor* target : CanvasMapTargets()) scope.targets.push_back(target->ContentSources.get());
    scope.lastMatch = true;
    return scope;
}

bool CanvasController::CopySelectedAreas(bool inputSide, bool targetSide)
{
    // The settings come from members that callers set just beforehand. The result tells whether a
    // paste may follow: callers request one only on true.
    AreaDuplicateSettings settings;
    settings.count = duplicateCount;
    settings.sourceOffset = duplicateSourceOffset;
    settings.targetOffset = duplicateTargetOffset;
    return CopySelectedAreasToClipboard(ClipboardScope(), settings, inputSide, targetSide);
}

void CanvasController::PasteAreas() { PasteAreasDocument(ClipboardScope(), GetClipboardText()); }

// ---- receiving objects ----------------------------------------------------------------------------

int32_t CanvasController::TargetWarning(const ViewportActor& target) const
{
    // Bit 1 is a machine mismatch and bit 2 an active override, so a target with both returns 3.
    // The pane tests the bits one by one for its tooltip lines, and any nonzero value changes the
    // frame colour.
    int32_t bits = 0;
    const MachineEntry* local = GetLocalMachine();
    const std::string here = local ? local->DataAddr() : std::string();
    // The mismatch counts only for a target that works on this machine: if it matches here and the
    // canvas feeding one of its areas does not, bit 1 is set.
    if (MatchesWorkOn(here, SelectionOf(target), kWorkOnEmptySelectsAllStageObject) && target.ContentSources)
        for (OutputContentArea* area : target.ContentSources->Blocks)
        {
            const ViewportActor* canvas = area && area->InputArea ? area->InputArea->Object : nullptr;
            if (canvas && !MatchesWorkOn(here, SelectionOf(*canvas), kWorkOnEmptySelectsAllStageObject))
            {
                bits |= 1;
                break;
            }
        }
    if (target.Override.Value() != 0) bits |= 2;
    return bits;
}

void CanvasController::MapTargetAreas(const std::vector<OutputContentArea*>& areas, int32_t mode)
{
    // The same four mappings as the output maps' areas; the target size is the object's.
    VideoOutputController::MapAreasToTarget(areas, mode);
}

void CanvasController::MapWholeTarget(ViewportActor& canvas, ViewportActor& target)
{
    // Both ends are checked before the undo step opens, so a call that can map nothing opens none.
    ContentSource* source = canvas.SourceEntry;
    ContentSourceCollection* targets = target.ContentSources.get();
    if (!source || !targets) return;
    ScopedUndoStep step("");
    // The cut starts at the canvas's top-left corner and asks for the target's own size: a
    // 1920x1080 object requests a 1920x1080 cut at (0, 0), which is then placed at the object's
    // origin.
    InputContentArea* input = source->AddAreaAt(glm::ivec2(0), targets->GetResolution());
    if (!input) return;
    targets->AddArea(targets->CreateOutputArea(input, glm::vec2(0.0f), true));
    targets->RelabelAreas();
}

bool CanvasController::DropHeldOnTarget(ViewportActor& target, glm::vec2 relative)
{
    // The held area may have gone with its object since the press.
    auto* grabbed = IsObjectListed(heldArea) ? dynamic_cast<OutputContentArea*>(heldArea) : nullptr;
    // False leaves the hold untouched, so a release over the object that already owns the area
    // ends as an ordinary move in EndHold. On true the pane clears the hold itself, which keeps
    // EndHold from committing the old start positions.
    if (!grabbed || !target.ContentSources || grabbed->Owner == target.ContentSources.get()) return false;
    // The held group is moved with its positions from before the drag: each area leaves its
    // object and comes back on this one around the drop point, one undo step for all.
    HeldArea held{grabbed, glm::vec2(0.0f)};
    std::vector<HeldArea> members;
    for (const auto& [area, start] : mHoldStarts)
    {
        // Asked whether it is still listed before it is looked into.
        auto* output = IsObjectListed(area) ? dynamic_cast<OutputContentArea*>(area) : nullptr;
        if (!output) continue;
        if (output == grabbed)
            held.origin = glm::vec2(start);
        else
            members.push_back(HeldArea{output, glm::vec2(start)});
    }
    MoveHeldAreas(ClipboardScope(), held, members, relative, *target.ContentSources);
    return true;
}

// ---- fixture pixels ---------------------------------------------------------------------------------

CanvasMapsHooks& GetCanvasMapsHooks()
{
    // Created on the first call and shared by all callers. While fixturePixels is unset,
    // DrawFixturePixels returns 0 and draws nothing.
    static CanvasMapsHooks hooks;
    return hooks;
}

int CanvasController::DrawFixturePixels(ImDrawList* draw, ViewportActor& fixture, glm::vec2 at, float s) const
{
    const CanvasMapsHooks& hooks = GetCanvasMapsHooks();
    if (!showFixturePixelCoordinates || fixture.Type != ViewportActorType_Fixture || !hooks.fixturePixels || !draw) return 0;
    const std::vector<FixturePixelMark> pixels = hooks.fixturePixels(fixture);
    const glm::vec2 box = glm::vec2(fixture.GetResolution()) * s;
    // Half the mark's side, 8 object pixels at the pane's scale. At zoom 24 the scale is 1 and m
    // is 8; at the home zoom of 2 it is about 0.67, below the limit of 2, so only the cross is
    // drawn.
    const float m = 8.0f * s;
    const glm::vec3 c3 = fixture.Color.Value();
    const ImU32 own = ImGui::GetColorU32(ImVec4(c3.x, c3.y, c3.z, 1.0f));
    const ImU32 rim = PaletteColorU32(2);
    for (const FixturePixelMark& pixel : pixels)
    {
        // Positions are fractions of the box measured from its centre. With the box at (100, 50),
        // 200 by 100 in size, position (0.25, 0) lands at (250, 100).
        const glm::vec2 c = at + box * 0.5f + box * pixel.position;
        const ImVec2 lo(c.x - m, c.y - m), hi(c.x + m, c.y + m);
        if (m > 2.0f)
        {
            // Pixel id 0 is drawn square, every other id round; a filled mark has its colour.
            if (pixel.hasColour)
            {
                const ImU32 fill = ImGui::GetColorU32(ImVec4(pixel.colour.r, pixel.colour.g, pixel.colour.b, pixel.colour.a));
                if (pixel.id == 0)
                {
                    draw->AddRectFilled(lo, hi, fill);
                    draw->AddRect(lo, hi, rim);
                }
                else
                {
                    draw->AddCircleFilled(ImVec2(c.x, c.y), m, fill);
                    draw->AddCircle(ImVec2(c.x, c.y), m, rim);
                }
            }
            else if (pixel.id == 0)
                draw->AddRect(lo, hi, own);
            else
                draw->AddCircle(ImVec2(c.x, c.y), m, own);
        }
        draw->AddLine(ImVec2(c.x - 2.0f * m, c.y - 2.0f * m), ImVec2(c.x + 2.0f * m, c.y + 2.0f * m), own);
        draw->AddLine(ImVec2(c.x + 2.0f * m, c.y - 2.0f * m), ImVec2(c.x - 2.0f * m, c.y + 2.0f * m), own);
    }
    return static_cast<int>(pixels.size());
}

// ---- the placed-area toolbar ------------------------------------------------------------------------

std::vector<std::pair<int32_t, glm::vec2>> CanvasController::ToolbarButtons(const OutputContentArea& area, glm::vec2 topLeft)
{
    // The pane draws the buttons and tests clicks from this same list, so order and positions
    // agree. It also takes the first and last entries for the background without an emptiness
    // check, which the fixed entries here make valid.
    std::vector<int32_t> codes = {AreaToolbar_RotateClockwise, AreaToolbar_RotateCounterClockwise, AreaToolbar_FlipHorizontal,
                                  AreaToolbar_FlipVertical};
    if (area.HasLayout()) codes.push_back(AreaToolbar_Layout);
    codes.push_back(AreaToolbar_Reset);
    const float button = kCanvasMapsHandlesButtonSide * UiScale;
    std::vector<std::pair<int32_t, glm::vec2>> buttons;
    // The row sits above the area with a quarter-button gap between buttons. With a 20 pixel
    // button and the area's corner at (100, 200), the buttons start at y 170 and at x 100, 125,
    // 150 and so on.
    for (size_t i = 0; i < codes.size(); ++i)
        buttons.emplace_back(codes[i], glm::vec2(topLeft.x + static_cast<float>(i) * 1.25f * button, topLeft.y - 1.5f * button));
    return buttons;
}

void CanvasController::ApplyToolbarButton(OutputContentArea& area, int32_t code)
{
    ApplyAreaToolbarButton(area, code);
}

// ---- snapping --------------------------------------------------------------------------------------

void CanvasController::BuildSnapPoints(ContentArea& area)
{
    // Points are fractions of the owner's size: its four corners and its centre are there even
    // when the area has no siblings.
    mSnapPoints = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}, {0.5f, 0.5f}};
    mSnapGuideX = mSnapGuideY = false;
    std::vector<ContentArea*> siblings;
    // Cleared first, so an area without an owner does not leave the guides on the object of an
    // earlier drag.
    mSnapOwner = nullptr;
    if (auto* input = dynamic_cast<InputContentArea*>(&area); input && input->Owner)
    {
        siblings.assign(input->Owner->Areas.begin(), input->Owner->Areas.end());
        mSnapOwner = input->Owner->Object;
    }
    else if (auto* output = dynamic_cast<OutputContentArea*>(&area); output && output->Owner)
    {
        // Areas fed by a disabled canvas are not drawn, so they give no points either.
        for (OutputContentArea* other : output->Owner->Blocks)
            if (other && other->InputArea && !IsDisabledInCanvasMaps(other->InputArea->Object)) siblings.push_back(other);
        mSnapOwner = output->Owner->Target;
    }
    for (ContentArea* other : siblings)
    {
        // Selected siblings are skipped because those of the same owner move along with a held
        // area, and their corners from the start of the drag would soon be out of date.
        if (!other || other == &area || other->SelectMode != 0) continue;
        std::vector<glm::vec2> corners;
        other->GetCornerPoints(corners, true);
        // Corners are compared exactly, so a corner shared by two areas is added once, while
        // nearly equal ones stay separate points.
        for (const glm::vec2& c : corners)
            if (std::find(mSnapPoints.begin(), mSnapPoints.end(), c) == mSnapPoints.end()) mSnapPoints.push_back(c);
    }
}

// ---- the menu of placed areas ------------------------------------------------------------------------

void CanvasController::DrawTargetAreaMenu()
{
    if (!ImGui::BeginPopup("HandleCanvasOutputSubAreaContextMenu")) return;
    // The popup stays open over many frames, and areas can go meanwhile. IsObjectListed must come
    // before the read of Owner, since the pointer may no longer be valid, and the pruning must
    // come before any entry below is used.
    mMenuTargetAreas.erase(std::remove_if(mMenuTargetAreas.begin(), mMenuTargetAreas.end(),
                                          [](OutputContentArea* a) { return !IsObjectListed(a) || !a->Owner; }),
                           mMenuTargetAreas.end());
    ImGui::TextDisabled("Mapping:");
    static const char* const kModes[4] = {"Pixel perfect", "Fit to target", "Stretch to target", "Crop"};
    // The index is the mode handed to the mapping, 0 for "Pixel perfect" up to 3 for "Crop", so
    // the order of the labels matters.
    for (int mode = 0; mode < 4; ++mode)
        if (ImGui::MenuItem(kModes[mode])) MapTargetAreas(mMenuTargetAreas, mode);
    // The geometry fields and layout menu edit one area, so they are left out for several, and
    // also when the pruning emptied the list.
    if (mMenuTargetAreas.size() == 1)
    {
        ImGui::Separator();
        ImGui::TextDisabled("Edit:");
        mMenuTargetAreas.front()->DrawGeometryFields();
        ImGui::Separator();
        mMenuTargetAreas.front()->DrawLayoutMenu();
    }
    ImGui::Separator();
    if (mMenuTargetAreas.size() > 1) ImGui::TextDisabled("%d areas selected", static_cast<int>(mMenuTargetAreas.size()));
    if (ImGui::MenuItem("Duplicate"))
    {
        // Replaces a count left by the "Duplicate multiple" dialog, which shares this member.
        duplicateCount = -1;
        if (!ImGui::GetIO().WantTextInput)
        {
            // Only a flag is set here; the paste does not run inside the menu.
            if (CopySelectedAreas(false, true)) pasteRequested = true;
        }
    }
    // Works on the current selection, not on the menu's list. The areas are marked and a deletion
    // is requested, then the selection is cleared.
    if (ImGui::MenuItem("Delete")) DeleteSelectedAreas(false, true);
    if (ImGui::IsKeyPressed(KeyCode_Escape, false)) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}
