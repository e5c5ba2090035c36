// The "Output maps" window body: the OBJECTS pane with the content sources and their input
// areas above the OUTPUTS pane with the video outputs and the output areas placed on them,
// the panes' shortcuts (Delete, F, Ctrl+C, Ctrl+V, arrow-key nudges) and the drawing of one
// output and of one output area.
#include "stage/outputs/VideoOutputController.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXItemCollection.h"
#include "core/util/ClusterLink.h"
#include "core/util/MachineEntry.h"
#include "core/util/MachineSelection.h"
#include "stage/outputs/ContentObject.h"
#include "stage/outputs/ContentSource.h"
#include "stage/outputs/MapsPaneDrawing.h"
#include "platform_app/KeyCodes.h"
#include "stage/StageHierarchy.h"
#include "stage/ViewportActor.h"
#include "ui/KeyboardState.h"
#include "ui/Plots.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>

namespace
{
constexpr glm::vec2 kHomePan{-128.0f, -64.0f};
constexpr float kHomeZoom = 2.0f;
constexpr float kPaneButton = 20.0f;

ImVec2 ToImVec(glm::vec2 p) { return ImVec2(p.x, p.y); }
glm::vec2 ToGlmVec(ImVec2 p) { return glm::vec2(p.x, p.y); }

MachineEntry* LocalEntry()
{
    std::vector<MachineEntry*>& list = MachineEntryList();
    return list.empty() ? nullptr : list.front();
}

char RoleLetter(int32_t role)
{
    switch (role)
    {
    case MachineRole_Secondary: return 'S';
    case MachineRole_Backup: return 'B';
    case MachineRole_Editor: return 'E';
    default: return 'P';
    }
}

}  // namespace

void VideoOutputController::DrawMain(glm::vec2 topLeft, glm::vec2 available)
{
    LetGoOfRemovedHeldAreas();
    // An area is held only while the button that grabbed it is down: one let go where this
    // window did not see it (over another window, or while the window was hidden) is held no
    // more, or a later plain click on another output would move it there.
    const auto letGoUnlessHeld = [this](bool releaseCounts) {
        if (ImGui::IsMouseDown(ImGuiMouseButton_Left) || (releaseCounts && ImGui::IsMouseReleased(ImGuiMouseButton_Left)))
            return;
        HeldGrab = HeldArea{};
        HeldMembers.clear();
    };
    letGoUnlessHeld(true);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
    // The keys of one pane: Delete, F, Ctrl+C, Ctrl+V and the arrow-key nudge.
    auto paneKeys = [&](bool inputSide, const char* menu) {
        if (!ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem)) return;
        if (ImGui::IsMouseClicked(ImGuiMouseButton_Right) && !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId))
            ImGui::OpenPopup(menu);
        if (!ImGui::IsAnyItemActive())
        {
            const ImGuiIO& io = ImGui::GetIO();
            if (ImGui::IsKeyPressed(KeyCode_Delete, true)) DeleteSelectedAreas(inputSide, !inputSide);
            if (!io.KeyCtrl && ImGui::IsKeyPressed(KeyCode_A + ('f' - 'a'), true))
            {
                (inputSide ? ContentPan : OutputsPan) = kHomePan;
                (inputSide ? ContentZoom : OutputsZoom) = kHomeZoom;
            }
            if (io.KeyCtrl && ImGui::IsKeyPressed(KeyCode_A + ('c' - 'a'), true))
            {
                if (inputSide) Duplicate.count = -1;
                CopySelectedAreas(inputSide, !inputSide);
            }
            if (io.KeyCtrl && ImGui::IsKeyPressed(KeyCode_A + ('v' - 'a'), true)) PasteAreas();
        }
        bool& nudging = inputSide ? ContentNudging : OutputsNudging;
        ImVec2 nudge(0.0f, 0.0f);
        const bool arrowHeld = ImGui::IsKeyDown(UiKey_Up) || ImGui::IsKeyDown(UiKey_Down) || ImGui::IsKeyDown(UiKey_Left) ||
                               ImGui::IsKeyDown(UiKey_Right);
        if (arrowHeld && GetArrowKeyNudge(nudge))
        {
            nudging = true;
            NudgeSelectedAreas(ToGlmVec(nudge), inputSide);
        }
        if (!arrowHeld && nudging)
        {
            // A whole run of nudges is one undo step.
            ScopedUndoStep step("");
            CommitNudgedAreas(inputSide);
            nudging = false;
        }
        if (ImGui::IsMouseReleased(ImGuiMouseButton_Left))
        {
            HeldGrab = HeldArea{};
            HeldMembers.clear();
        }
    };
    auto homeMenu = [&](const char* id, bool inputSide) {
        PushUiSpacing(8.0f);
        if (ImGui::BeginPopup(id, ImGuiWindowFlags_NoMove))
        {
            if (!inputSide) DrawOutputsMenuItems();
            if (ImGui::MenuItem("Return home", "f"))
            {
                (inputSide ? ContentPan : OutputsPan) = kHomePan;
                (inputSide ? ContentZoom : OutputsZoom) = kHomeZoom;
            }
            if (ImGui::IsKeyPressed(UiKey_Escape)) ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
        }
        PopUiSpacing();
    };

    ImGui::SetCursorScreenPos(ToImVec(topLeft));
    ImGui::BeginChild("videoOutput_content", ImVec2(0.0f, Split * available.y), false, flags);
    DrawContentPane(ImGui::GetWindowDrawList());
    paneKeys(true, "contents_window_context_menu");
    homeMenu("contents_window_context_menu", true);
    ImGui::EndChild();

    if (HorizontalSplitterBar(&Split, available.y)) Split = std::clamp(Split, 0.1f, 0.9f);

    ImGui::BeginChild("videoOutput_outputs", ImVec2(0.0f, 0.0f), false, flags);
    DrawOutputsPane(ImGui::GetWindowDrawList());
    paneKeys(false, "output_window_context_menu");
    homeMenu("output_window_context_menu", false);
    ImGui::EndChild();
    // The release frame's drop has been served by the outputs above.
    letGoUnlessHeld(false);
}

void VideoOutputController::DrawContentPane(ImDrawList* dl)
{
    const glm::vec2 origin = ToGlmVec(ImGui::GetCursorScreenPos());
    HandlePaneNavigation(origin, ToGlmVec(ImGui::GetContentRegionAvail()), ContentZoom, ContentPan);
    // Only the sources drawn in this frame have a place on the pane for the band to find.
    for (ContentSource* source : ContentSources) DrawnPositions.erase(source);
    glm::vec2 cursor = origin - ContentPan;
    const float lh = ImGui::GetTextLineHeightWithSpacing();
    const float s = ContentZoom / 24.0f;
    const float gap = static_cast<float>(Padding) * lh * s;
    const float width = ImGui::GetContentRegionAvail().x;

    // Rows: the scene's folders as a tree, each sub-folder indented under its parent, then the
    // objects in no folder under "Root". A hidden folder hides every folder below it too.
    auto row = [&](VXObjectCollection* collection, const char* name, float indent) {
        DrawMapsGroupHeader(dl, origin.x + indent, width - indent, cursor.y, name, PaletteColorU32(28));
        float x = cursor.x + indent, tallest = 0.0f;
        for (ContentSource* source : ContentSources)
        {
            ViewportActor* o = source->Object;
            if (!o || o->Collection.Value() != collection || !ShownInOutputMap(o) || o->SourceEntry != source) continue;
            const glm::vec2 at(x, cursor.y + ImGui::GetFontSize() + 16.0f + gap);
            DrawnPositions[source] = at;
            DrawContentSource(at, dl, *source);
            const glm::vec2 R(ContentObjectResolution(o));
            x += s * R.x + gap;
            tallest = std::max(tallest, R.y);
        }
        cursor.y += ImGui::GetFontSize() + 16.0f + gap + s * tallest + gap;
    };
    std::vector<VXObjectCollection*> visited;
    std::function<void(VXObjectCollection*, float, int)> tree = [&](VXObjectCollection* folder, float indent, int depth) {
        if (!folder || depth > 64 || std::find(visited.begin(), visited.end(), folder) != visited.end()) return;
        visited.push_back(folder);
        if (!folder->ShownInOutputMaps) return;
        row(folder, folder->NameText(), indent);
        for (VXObjectCollection* sub : folder->Collections.Items()) tree(sub, indent + 2.0f * lh, depth + 1);
    };
    for (VXObjectCollection* c : ObjectCollectionList())
        if (c && !c->Parent.Value()) tree(c, 0.0f, 0);
    // A folder the scene's list does not reach still shows its objects, unless a folder up its
    // chain is hidden.
    for (ContentSource* source : ContentSources)
    {
        VXObjectCollection* c = source->Object ? source->Object->Collection.Value() : nullptr;
        if (!c || std::find(visited.begin(), visited.end(), c) != visited.end()) continue;
        visited.push_back(c);
        bool shown = true;
        if (c->ShownInOutputMaps && !IsCollectionChainHiddenInOutputMap(c, shown)) row(c, c->NameText(), 0.0f);
    }
    row(nullptr, "Root", 0.0f);

    DrawMapsPaneTitle(dl, origin, "OBJECTS");
    HandleRubberBand(dl, 0);
    for (ContentSource* source : ContentSources)
    {
        if (source->DefaultArea) source->DefaultArea->HighlightFromOutput = 0;
        for (InputContentArea* a : source->Areas) a->HighlightFromOutput = 0;
    }
    if (OpenContentAreaMenu)
    {
        ImGui::OpenPopup("HandleVideoInputSubAreaContextMenu");
        OpenContentAreaMenu = false;
    }
    if (OpenDuplicateDialog)
    {
        Duplicate.count = 1;
        // The dialog opens a frame after the menu chose it: an area gone in between (a peer's
        // record, an undo) is no longer the menu's.
        MenuInputAreas.erase(std::remove_if(MenuInputAreas.begin(), MenuInputAreas.end(),
                                            [](InputContentArea* a) { return !a || !IsObjectListed(a); }),
                             MenuInputAreas.end());
        for (InputContentArea* a : MenuInputAreas)
            if (a->SelectMode != 0)
            {
                Duplicate.sourceOffset = Duplicate.targetOffset = glm::ivec2(a->Resolution.Value().x, 0);
                break;
            }
        ImGui::OpenPopup("HandleVideoInputSubAreaDeepCopyContextMenu");
        OpenDuplicateDialog = false;
    }
    PushUiSpacing(8.0f);
    DrawInputAreaMenu();
    DrawDuplicateDialog();
    PopUiSpacing();
}

void VideoOutputController::DrawOutputsPane(ImDrawList* dl)
{
    const glm::vec2 origin = ToGlmVec(ImGui::GetCursorScreenPos());
    HandlePaneNavigation(origin, ToGlmVec(ImGui::GetContentRegionAvail()), OutputsZoom, OutputsPan);
    for (VideoOutput* output : Outputs) DrawnPositions.erase(output);
    glm::vec2 cursor = origin - OutputsPan;
    const float lh = ImGui::GetTextLineHeightWithSpacing();
    const float s = OutputsZoom / 24.0f;
    const float gap = static_cast<float>(Padding) * lh * s;
    const float width = ImGui::GetContentRegionAvail().x;

    MachineEntry* local = LocalEntry();
    std::vector<VideoOutput*> rest = Outputs;
    auto takeOwnedBy = [&](const MachineEntry* machine) {
        std::vector<VideoOutput*> group;
        for (auto it = rest.begin(); it != rest.end();)
            if (machine && (*it)->Owner.Value() == machine)
            {
                group.push_back(*it);
                it = rest.erase(it);
            }
            else ++it;
        return group;
    };
    auto group = [&](const std::vector<VideoOutput*>& outputs, const std::string& label, ImU32 colour) {
        DrawMapsGroupHeader(dl, origin.x, width, cursor.y, label.c_str(), colour);
        const float top = cursor.y + ImGui::GetFontSize() + 16.0f + gap;
        float x = cursor.x, tallest = 0.0f;
        std::vector<glm::vec2> at;
        for (VideoOutput* o : outputs)
        {
            at.push_back({x, top});
            DrawnPositions[o] = at.back();
            DrawOutputBox(at.back(), dl, *o);
            x += s * o->Resolution.Value().x + gap;
            tallest = std::max(tallest, static_cast<float>(o->Resolution.Value().y));
        }
        for (size_t i = 0; i < outputs.size(); ++i)
        {
            VideoOutput& o = *outputs[i];
            HandleOutputTarget(at[i], o);
            for (OutputContentArea* a : o.Blocks)
            {
                glm::vec3 c(1.0f);
                if (a->InputArea && a->InputArea->Object) c = a->InputArea->Object->Color.Value();
                DrawOutputArea(at[i], dl, *a, ImGui::GetColorU32(ImVec4(c.x, c.y, c.z, 1.0f)));
            }
            const float w = s * o.Resolution.Value().x;
            const bool hovered = o.RootBlock && o.RootBlock->HoverCode == 1;
            const ImVec2 a0(at[i].x + w, at[i].y);
            dl->AddTriangleFilled(ImVec2(a0.x + 4, a0.y + 4), ImVec2(a0.x + kPaneButton - 4, a0.y + kPaneButton * 0.5f),
                                  ImVec2(a0.x + 4, a0.y + kPaneButton - 4), PaletteColorU32(hovered ? 2 : 30));
        }
        cursor.y = top + s * tallest + gap;
    };
    char label[256];
    if (GetClusterLink().IsEnabled())
    {
        // One row per machine of the cluster (Editors show no outputs), also when empty.
        for (MachineEntry* machine : MachineEntryList())
        {
            if (!machine || machine->NodeRole() == MachineRole_Editor) continue;
            const std::vector<VideoOutput*> owned = takeOwnedBy(machine);
            const bool foreign = local && GroupText(*machine) != GroupText(*local) && !owned.empty();
            std::snprintf(label, sizeof label, "%s (%s) (%c%s)", machine->Name().c_str(), machine->DataAddr().c_str(),
                          RoleLetter(machine->NodeRole()), foreign ? " - NOT IN CLUSTER" : "");
            // Each machine's row in the machine's own colour, as the cluster lists show it.
            const glm::vec3 c = machine->EditColor();
            group(owned, label, ImGui::GetColorU32(ImVec4(c.r, c.g, c.b, 1.0f)));
        }
    }
    else
    {
        std::snprintf(label, sizeof label, "This machine (%s) (%c)", local ? local->DataAddr().c_str() : "",
                      local ? RoleLetter(local->NodeRole()) : 'P');
        group(takeOwnedBy(local), label, PaletteColorU32(28));
    }
    if (!rest.empty()) group(rest, "Unmapped", PaletteColorU32(28));

    DrawMapsPaneTitle(dl, origin, "OUTPUTS");
    HandleRubberBand(dl, 1);
    if (OpenOutputAreaMenu)
    {
        ImGui::OpenPopup("HandleVideoOutputSubAreaContextMenu");
        OpenOutputAreaMenu = false;
    }
    PushUiSpacing(8.0f);
    DrawOutputAreaMenu();
    PopUiSpacing();
}

void VideoOutputController::DrawOutputBox(glm::vec2 position, ImDrawList* dl, VideoOutput& output)
{
    const float s = OutputsZoom / 24.0f;
    const glm::ivec2 res = output.Resolution.Value();
    const glm::vec2 box = glm::vec2(res) * s;
    const int32_t warnings = OutputWarnings(output);
    const int frame = warnings ? 13 : output.Bound.Value() ? 3 : !output.Mapped.Value() ? 6 : 2;
    if (NodeTextureRef tex = output.GetDelayedTexture(); tex && tex->GetId() != 0)
        dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(tex->GetId())), ToImVec(position),
                     ToImVec(position + box), ImVec2(0, 1), ImVec2(1, 0));
    else dl->AddRectFilled(ToImVec(position), ToImVec(position + box), PaletteColorU32(0));
    dl->AddRect(ToImVec(position), ToImVec(position + box), PaletteColorU32(frame));

    if (ShowLabels)
    {
        char text[256];
        if (output.HasWindow())
            std::snprintf(text, sizeof text, "%s\n%d x %d px (VSync=%s)", output.Name.Text(), res.x, res.y,
                          output.VSyncState == 1 ? "ON" : "OFF");
        else std::snprintf(text, sizeof text, "%s\n%d x %d px", output.Name.Text(), res.x, res.y);
        const ImVec2 t = ImGui::CalcTextSize(text);
        const float gap = static_cast<float>(Padding) * ImGui::GetTextLineHeightWithSpacing() * s;
        // The label ends 8 px above the picture; it shows only where it then starts below the
        // row's header (the band between them is `gap` high) and ends before the next output.
        if (t.x < box.x + gap && t.y + 8.0f <= gap)
            dl->AddText(ImVec2(position.x, position.y - t.y - 8.0f), PaletteColorU32(frame), text);
    }
    if (warnings)
    {
        const ImVec2 lo(position.x, position.y + box.y), hi(position.x + box.x, position.y + box.y + 12.0f);
        DrawMapsWarningStrip(dl, lo, hi);
        if (ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect(lo, hi, false))
        {
            static const char* const kLines[5] = {"Video output machine not connected in Vornet cluster", "Active override",
                                                  "Content object is not assigned to the same machine as the video output",
                                                  "Output frozen", "Always on top is disabled"};
            std::vector<std::string> lines{""};
            for (int b = 0; b < 5; ++b)
                if (warnings & (1 << b)) lines.push_back(kLines[b]);
            // The strip is drawn, not an item: it is known by an id of its output's own.
            ImGui::PushID(&output);
            const ImGuiID strip = ImGui::GetID("warningStrip");
            ImGui::PopID();
            DelayedTooltipLinesOver(strip, "Warning", lines, true, 13);
        }
    }
    auto upkeep = [&](ContentArea& a) {
        a.OwnerResolution = glm::vec2(res);
        a.ViewScale = box;
        a.HoverCode = 0;
        if (a.CornerCacheStale) a.RefreshCorners();
        if (a.RelRectStale) a.UpdateRelativeRect();
    };
    if (output.RootBlock) upkeep(*output.RootBlock);
    for (OutputContentArea* a : output.Blocks) upkeep(*a);
    if (SnapTarget == &output) DrawSnapGuides(position, dl, box);
}

void VideoOutputController::DrawOutputArea(glm::vec2 position, ImDrawList* dl, OutputContentArea& area, unsigned colour)
{
    const bool highlighted = area.HoverCode == 1 || area.HoverCode == 2 || area.SelectMode == 1 || area.SelectMode == 2 ||
                             (area.InputArea && area.InputArea->HoverCode != 0);
    const ImU32 outline = area.SelectMode == 1 ? PaletteColorU32(2) : highlighted ? PaletteColorU32(28) : colour;
    const float thickness = area.SelectMode == 1 || highlighted ? 3.0f : 1.0f;
    const ImU32 accent = PaletteColorU32(area.SelectMode == 1 ? 2 : 28);
    ImVec2 q[4];
    for (int i = 0; i < 4; ++i) q[i] = ToImVec(position + area.CornerCache[i] * area.ViewScale);
    dl->AddQuad(q[0], q[1], q[2], q[3], outline, thickness);
    const std::string letter = area.LetterText();
    dl->AddText(ImVec2(q[0].x + 4.0f, q[0].y + 2.0f), outline, letter.c_str());
    if (IndicateTopLeft)
    {
        dl->PushClipRect(q[0], q[2], true);
        dl->AddCircleFilled(q[0], 12.0f, outline);
        dl->PopClipRect();
    }
    // The handles and the toolbar grow with the user-interface scale, as their buttons do.
    const float u = UiScale, half = 4.0f * u;
    if (area.SelectMode != 0)
        for (int i = 0; i < 4; ++i)
        {
            const ImVec2 e((q[i].x + q[(i + 1) % 4].x) * 0.5f, (q[i].y + q[(i + 1) % 4].y) * 0.5f);
            if (area.SelectMode == 3 + i) dl->AddCircleFilled(q[i], half, PaletteColorU32(3));
            else dl->AddCircle(q[i], half, area.HoverCode == 3 + i ? accent : colour, 0, area.HoverCode == 3 + i ? 2.0f : 1.0f);
            const ImVec2 lo(e.x - half, e.y - half), hi(e.x + half, e.y + half);
            if (area.SelectMode == 7 + i) dl->AddRectFilled(lo, hi, PaletteColorU32(3));
            else dl->AddRect(lo, hi, area.HoverCode == 7 + i ? accent : colour, 0.0f, 0, area.HoverCode == 7 + i ? 2.0f : 1.0f);
        }
    if (area.SelectMode == 1)
    {
        // The toolbar: rotate, rotate back, flip, flip, layout (when there is one), reset.
        const int L = area.HasLayout() ? 1 : 0;
        const float x0 = q[0].x, y0 = q[0].y;
        dl->AddRectFilled(ImVec2(x0 - 6.0f * u, y0 - 34.0f * u), ImVec2(x0 + ((5 + L) * 20.0f + (4 + L) * 5.0f + 6.0f) * u, y0 - 6.0f * u),
                          PaletteColorU32(24, 0xD9 / 255.0f));
        static const char* const kGlyphs[6] = {"R", "L", "H", "V", "E", "X"};
        int slot = 0;
        for (int code = 11; code <= 16; ++code)
        {
            if (code == 15 && !L) continue;
            const ImVec2 lo(x0 + slot * 25.0f * u, y0 - 30.0f * u), hi(lo.x + 20.0f * u, lo.y + 20.0f * u);
            dl->AddText(ImVec2(lo.x + 6.0f * u, lo.y + 3.0f * u), PaletteColorU32(28), kGlyphs[code - 11]);
            const bool underline = (code == 13 && area.FlipH.Value()) || (code == 14 && area.FlipV.Value()) ||
                                   (code == 15 && area.UseLayout.Value());
            if (underline) dl->AddLine(ImVec2(lo.x, hi.y), hi, PaletteColorU32(28));
            if (area.HoverCode == code) dl->AddRect(lo, hi, PaletteColorU32(28));
            ++slot;
        }
    }
}
