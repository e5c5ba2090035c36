// The output maps' clipboard and menus: copy, paste and the drag-move of areas through the
// shared clipboard document, the OUTPUTS pane's menu (new outputs, the content override of
// every output), the input-area menu with its "Duplicate multiple" dialog and the output-area
// menu with its four mappings onto the target.
#include "stage/outputs/VideoOutputController.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/vocabulary/StageLabelTables.h"
#include "core/util/ClusterLink.h"
#include "core/util/JsonReaders.h"
#include "core/util/MachineEntry.h"
#include "core/util/MachineSelection.h"
#include "core/util/ObjectHousekeeping.h"
#include "stage/outputs/ContentObject.h"
#include "stage/outputs/ContentSource.h"
#include "stage/outputs/EdidManagement.h"
#include "stage/ViewportActor.h"
#include "ui/Buttons.h"
#include "ui/NumericFields.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
// The widest and tallest output the menu makes, in pixels.
constexpr int32_t kMaxOutputSide = 32767;

// Set by ImGui while a text widget takes typing. The duplicate actions of the menus and the dialog
// test it before they copy anything.
bool TextFieldFocused() { return ImGui::GetIO().WantTextInput; }

// The subjects of a menu that are still there (an undo may have taken one away).
template <class Area>
std::vector<Area*> LiveAreas(const std::vector<Area*>& areas)
{
    std::vector<Area*> live;
    // Null entries drop out too, and the order stays. Both area menus store the result back each
    // frame they are open, so an area that goes while the menu is up is out of the list before the
    // menu reads it.
    for (Area* a : areas)
        if (a && IsObjectListed(a)) live.push_back(a);
    return live;
}
}  // namespace

// ---- EDIDs ----------------------------------------------------------------------------------

void VideoOutputController::NotifyEdidHelper(const std::string& folder) { ::NotifyEdidHelper(folder); }

// The leading :: picks the free function; without it the member would call itself without end.
bool VideoOutputController::HandleEdidRequest(const std::string& request) { return ::HandleEdidRequest(request); }

// ---- the clipboard ------------------------------------------------------------------------

AreaClipboardScope VideoOutputController::ClipboardScope() const
{
    // Built anew for each copy and paste from the lists as they are now, so nothing has to keep a
    // scope up to date when sources or outputs come and go.
    AreaClipboardScope scope;
    scope.sourceName = "OutputController";
    scope.sources = ContentSources;
    for (VideoOutput* o : Outputs) scope.targets.push_back(o);
    scope.lastMatch = true;
    return scope;
}

// Duplicate's count and offsets go along with the call: the plain "Duplicate" items set the count
// to -1 first, the dialog's fields edit the same values. Callers ask for a paste only when this
// returns true.
bool VideoOutputController::CopySelectedAreas(bool withInputs, bool withOutputs)
{
    return CopySelectedAreasToClipboard(ClipboardScope(), Duplicate, withInputs, withOutputs);
}

std::string VideoOutputController::CopyAreas(const HeldArea& grabbed, const std::vector<HeldArea>& others,
                                             glm::vec2 dropPoint, ContentSourceCollection& target)
{
    return WriteHeldAreasDocument(ClipboardScope(), grabbed, others, dropPoint, target);
}

// The menus do not call this themselves; after a copy that succeeded they only set PasteRequested.
void VideoOutputController::PasteAreas() { PasteAreasDocument(ClipboardScope(), GetClipboardText()); }

// ---- outputs made from the menus ----------------------------------------------------------

int32_t VideoOutputController::OutputWarnings(VideoOutput& output) const
{
    // The warnings are separate bits, so several can stand together: an owned output with an
    // override, frozen and not topmost, gives 2 + 8 + 16 = 26. Without an owner only 16 can be
    // set, since the other four are tested inside the owner's block.
    int32_t bits = 0;
    if (const MachineEntry* owner = output.Owner.Value())
    {
        const MachineEntry* local = GetLocalMachine();
        // Looked at only on a Primary and for an output owned by another machine; without a local
        // entry the bit stays clear.
        if (owner != local && local && local->NodeRole() == MachineRole_Primary &&
            owner->DataConnectionState() != kDataConnectionConnected)
            bits |= 1;
        if (output.Override.Value() != 0) bits |= 2;
        for (OutputContentArea* area : output.Blocks)
        {
            // An area without an input, or whose input has no object, has nothing to compare and
            // raises no warning.
            ViewportActor* o = area->InputArea ? area->InputArea->Object : nullptr;
            if (!o) continue;
            const WorkOnSelection selection{o->WorkOn.Items(), o->AutoWorkMode.Value(), o->ShownOnMachines};
            if (!MatchesWorkOn(owner->DataAddr(), selection, kWorkOnEmptySelectsAllStageObject))
            {
                // One object that does not match the owner's address is enough for the bit, so the
                // remaining areas are not looked at.
                bits |= 4;
                break;
            }
        }
        if (output.Freeze.Value()) bits |= 8;
    }
    if (!output.TopMost.Value()) bits |= 16;
    return bits;
}

// Makes an output of the area's size, lists it and shows the area on it at 0,0. A whole-source
// area takes its size from its object, any other from its own resolution.
VideoOutput* VideoOutputController::AddOutputForArea(InputContentArea& area)
{
    const glm::ivec2 size = area.WholeSource ? ContentObjectResolution(area.Object) : area.Resolution.Value();
    VideoOutput* output = CreateVideoOutput(size.x, size.y, nullptr);
    Outputs.push_back(output);
    {
        ScopedUndoStep step("");
        // Recorded by hand, and only while a transaction runs. It comes before the area is added,
        // so the output's creation stands ahead of whatever the next two calls record.
        if (UndoController* undo = GetUndoController(); undo && undo->InTransaction()) undo->RecordObjectCreated(*output);
        output->AddArea(output->CreateOutputArea(&area, glm::vec2(0.0f), true));
        output->RelabelAreas();
    }
    // Both calls come after the output is in the list and has its area.
    AssignDisplayRefreshRates();
    RequestRelink();
    return output;
}

// Sizes each area for its target by mode: 0 takes the source's own pixels, 1 fits inside the
// target, 2 takes the target's size, 3 covers the target. Areas without an input, or with an empty
// size on either side, are left as they are. One undo step spans the whole call.
void VideoOutputController::MapAreasToTarget(const std::vector<OutputContentArea*>& areas, int32_t mode)
{
    ScopedUndoStep step("");
    for (OutputContentArea* area : areas)
    {
        InputContentArea* input = area->InputArea;
        if (!input) continue;
        const glm::ivec2 S = input->WholeSource ? ContentObjectResolution(input->Object) : input->Resolution.Value();
        const glm::ivec2 T = area->Owner ? area->Owner->GetResolution() : glm::ivec2(1920, 1080);
        // Guards the divisions: a zero height would break the aspect ratios, and a zero source
        // width would make a zero, by which the target's width is divided below.
        if (S.x <= 0 || S.y <= 0 || T.x <= 0 || T.y <= 0) continue;
        const float a = static_cast<float>(S.x) / static_cast<float>(S.y);
        const float t = static_cast<float>(T.x) / static_cast<float>(T.y);
        const float tw = static_cast<float>(T.x), th = static_cast<float>(T.y);
        // A strip far wider or taller than the target scales past what a pixel count holds, or
        // below one pixel: the count is held between one pixel and the largest count.
        const auto pixels = [](float v) { return std::max(SaturatingInt32(std::trunc(static_cast<double>(v))), 1); };
        // The two sizes keep the source's aspect and differ in which side meets the target. A 1920
        // x 1080 source on a 1000 x 1000 target has a = 1.78 and t = 1, so fit is 1000 x 562 and
        // crop is 1777 x 1000, with fractions cut off.
        const glm::ivec2 fit = a > t ? glm::ivec2(T.x, pixels(tw / a)) : glm::ivec2(pixels(th * a), T.y);
        const glm::ivec2 crop = a > t ? glm::ivec2(pixels(th * a), T.y) : glm::ivec2(T.x, pixels(tw / a));
        switch (mode)
        {
        // The only mode that leaves UlDock alone; the other three set it to 0,0.
        case 0: area->Resolution.Set(S, 0); break;
        case 1:
            area->UlDock.Set(glm::ivec2(0), 0);
            area->Resolution.Set(fit, 0);
            break;
        case 2:
            area->UlDock.Set(glm::ivec2(0), 0);
            // The owner's resolution as it is now: the area's copy of it is brought up to date
            // only when the area is drawn, and a selected area may not be.
            area->Resolution.Set(T, 0);
            break;
        case 3:
            area->UlDock.Set(glm::ivec2(0), 0);
            area->Resolution.Set(crop, 0);
            break;
        default: break;
        }
        // After the switch, so that the relative rectangle is refreshed from the values just set.
        area->CornerCacheStale = true;
        area->UpdateRelativeRect();
    }
}

// ---- the menus ----------------------------------------------------------------------------

void VideoOutputController::DrawOutputsMenuItems()
{
    // Runs on through both lists of sizes. ImGui hides what follows "##" but counts it into the
    // item's id, so entries that read the same still act apart.
    int item = 0;
    char label[128];
    ImGui::TextDisabled("Add discovered:");
    std::vector<glm::ivec2> sizes;
    std::vector<DisplayInfo> displays = MachineDisplays(nullptr);
    // With the cluster on, the sizes the other machines of this group reported join in.
    if (GetClusterLink().IsEnabled() && MachineEntryList().size() >= 2)
        for (const MachineEntry* peer : DisplayMachines(true))
            displays.insert(displays.end(), peer->ReportedDisplays().begin(), peer->ReportedDisplays().end());
    for (const DisplayInfo& d : displays)
    {
        // A peer's display without a size was left out when it was reported; one wider or
        // taller than the custom fields' 32767 px names no size an output can take.
        const glm::ivec2 size(d.Right - d.Left, d.Bottom - d.Top);
        if (size.x < 1 || size.y < 1 || size.x > kMaxOutputSide || size.y > kMaxOutputSide) continue;
        // Two displays of the same size give one entry, at the place of the first.
        if (std::find(sizes.begin(), sizes.end(), size) == sizes.end()) sizes.push_back(size);
    }
    for (const glm::ivec2& size : sizes)
    {
        std::snprintf(label, sizeof label, "%d x %d px##%d;discovered", size.x, size.y, item++);
        if (ImGui::MenuItem(label)) AddVideoOutput(size.x, size.y);
    }
    ImGui::Separator();
    ImGui::TextDisabled("Add standard:");
    for (const StandardResolution& r : StandardResolutions())
    {
        std::snprintf(label, sizeof label, "%s (%d x %d px)##%d;standard", r.Name.c_str(), static_cast<int>(r.Width),
                      static_cast<int>(r.Height), item++);
        if (ImGui::MenuItem(label)) AddVideoOutput(static_cast<int32_t>(r.Width), static_cast<int32_t>(r.Height));
    }
    ImGui::Separator();
    ImGui::TextDisabled("Add custom:");
    // Held to at least 1 x 1 before the fields are drawn, whatever value was there.
    CustomResolution = glm::max(CustomResolution, glm::ivec2(1));
    InputIntStepperRange("Width [px]##customVideoOutputResolutionX", &CustomResolution.x, 1, kMaxOutputSide);
    InputIntStepperRange("Height [px]##customVideoOutputResolutionY", &CustomResolution.y, 1, kMaxOutputSide);
    if (ImGui::Button("Add", ImVec2(-1.0f, 24.0f)))
    {
        AddVideoOutput(CustomResolution.x, CustomResolution.y);
        // A plain button does not close its popup as a menu item does.
        ImGui::CloseCurrentPopup();
    }
    ImGui::Separator();
    ImGui::TextDisabled("Content:");
    if (ImGui::BeginMenu("Content override"))
    {
        for (const VLabel& choice : ContentOverrideLabels)
            if (ImGui::MenuItem(choice.label))
            {
                ScopedUndoStep step("");
                // Every output gets the chosen value, also one that has it already, and is told of
                // the change after its own value is set; one undo step covers them all.
                for (VideoOutput* o : Outputs)
                {
                    o->Override.Set(choice.value, 0);
                    o->OnPropertyChanged(o->Override.PropertyId);
                }
            }
        ImGui::EndMenu();
    }
    ImGui::Separator();
}

// Draws nothing unless the popup is open, and EndPopup is reached only when BeginPopup gave true,
// as ImGui requires. Several entries depend on whether exactly one area is left after the
// clean-up.
void VideoOutputController::DrawInputAreaMenu()
{
    if (!ImGui::BeginPopup("HandleVideoInputSubAreaContextMenu")) return;
    MenuInputAreas = LiveAreas(MenuInputAreas);
    const size_t n = MenuInputAreas.size();
    InputContentArea* only = n == 1 ? MenuInputAreas.front() : nullptr;
    ImGui::TextDisabled("Mapping:");
    // The conditions come before MenuItem, so the entry is drawn only for a lone whole-source area
    // that has an owner. The new area covers the top left quarter of the picture.
    if (only && only->WholeSource && only->Owner && ImGui::MenuItem("Create a subarea"))
    {
        ScopedUndoStep step("");
        only->Owner->AddAreaRel({0.0f, 0.0f}, {0.5f, 0.5f});
    }
    if (ImGui::BeginMenu("Add to output"))
    {
        if (only && ImGui::MenuItem("Create new")) AddOutputForArea(*only);
        if (Outputs.empty()) ImGui::TextDisabled("No suitable objects");
        // Walks a copy, so a change to Outputs during the loop cannot invalidate it. The copy is
        // taken after "Create new", so an output made there is already in it.
        for (VideoOutput* o : std::vector<VideoOutput*>(Outputs))
        {
            // Outputs may share a name; the pointer keeps their menu ids apart.
            ImGui::PushID(o);
            if (NameMenuItem(o->Name.Text(), 0))
            {
                ScopedUndoStep step("");
                for (InputContentArea* a : MenuInputAreas) o->AddArea(o->CreateOutputArea(a, glm::vec2(0.0f), false));
                o->RelabelAreas();
            }
            ImGui::PopID();
        }
        ImGui::EndMenu();
    }
    if (ImGui::MenuItem("Unmap from outputs"))
    {
        std::vector<std::pair<VideoOutput*, OutputContentArea*>> showing;
        // The matches are gathered first and removed afterwards, so no Blocks list changes while
        // it is walked. A block without an input never matches, as the menu's list holds no nulls.
        for (VideoOutput* o : Outputs)
            for (OutputContentArea* b : o->Blocks)
                if (std::find(MenuInputAreas.begin(), MenuInputAreas.end(), b->InputArea) != MenuInputAreas.end())
                    showing.push_back({o, b});
        // With nothing to unmap no undo step is opened.
        if (!showing.empty())
        {
            ScopedUndoStep step("");
            for (auto& [o, b] : showing) o->RemoveArea(b);
        }
    }
    ImGui::Separator();
    ImGui::TextDisabled("Edit:");
    // Turned off only for a lone whole-source area, which thereby gets no "Duplicate" or "Delete"
    // here; with several areas the entries stay, even if a whole source is among them.
    bool common = true;
    if (only && !only->WholeSource) only->DrawGeometryFields();
    else if (only && only->WholeSource)
    {
        // The whole picture: what the object itself does with it ("Export texture" ...).
        common = false;
        if (only->Object) only->Object->DrawContentContextMenu();
    }
    if (common)
    {
        ImGui::Separator();
        if (n > 1) ImGui::TextDisabled("%d areas selected", static_cast<int>(n));
        if (ImGui::MenuItem("Duplicate"))
        {
            // Replaces a count left over from the dialog.
            Duplicate.count = -1;
            if (!TextFieldFocused())
            {
                // Areas gone since the menu opened leave nothing to duplicate: the paste
                // would bring back an earlier copy.
                if (CopySelectedAreas(true, false)) PasteRequested = true;
            }
        }
        if (ImGui::MenuItem("Duplicate multiple"))
        {
            // Only a flag: ImGui ties a popup's id to the window that opens it, so the dialog is
            // not opened from inside this menu.
            OpenDuplicateDialog = true;
            ImGui::CloseCurrentPopup();
        }
        if (ImGui::MenuItem("Delete")) DeleteSelectedAreas(true, false);
    }
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void VideoOutputController::DrawDuplicateDialog()
{
    if (!ImGui::BeginPopup("HandleVideoInputSubAreaDeepCopyContextMenu")) return;
    // Steps by 1, or by 100 with Ctrl held. An edited value is held in range, so typing 0 gives 1.
    if (ImGui::InputInt("Duplicates", &Duplicate.count, 1, 100)) Duplicate.count = std::clamp(Duplicate.count, 1, 536870911);
    // InputInt2 writes two ints from this address on, which relies on y lying directly after x in
    // the vector.
    ImGui::InputInt2("Source offset [px]", &Duplicate.sourceOffset.x);
    ImGui::InputInt2("Destination offset [px]", &Duplicate.targetOffset.x);
    const int result = DialogButtons(Dialog_OkCancel, -1.0f, nullptr);
    if (result == DialogResult_Ok)
    {
        if (!TextFieldFocused())
        {
            // A paste is asked for only when the copy succeeded; the dialog closes either way.
            if (CopySelectedAreas(true, false)) PasteRequested = true;
        }
        ImGui::CloseCurrentPopup();
    }
    else if (result == DialogResult_Cancel || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape)))
        ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

// The counterpart of the input-area menu for areas on outputs, with the copy and delete flags the
// other way round: outputs and not inputs.
void VideoOutputController::DrawOutputAreaMenu()
{
    if (!ImGui::BeginPopup("HandleVideoOutputSubAreaContextMenu")) return;
    MenuOutputAreas = LiveAreas(MenuOutputAreas);
    ImGui::TextDisabled("Mapping:");
    // The position in this list is the mode handed to MapAreasToTarget, so the order must match
    // the cases of its switch.
    static const char* const kModes[4] = {"Pixel perfect", "Fit to target", "Stretch to target", "Crop"};
    for (int mode = 0; mode < 4; ++mode)
        if (ImGui::MenuItem(kModes[mode])) MapAreasToTarget(MenuOutputAreas, mode);
    ImGui::Separator();
    ImGui::TextDisabled("Edit:");
    // The geometry fields and the layout entries edit a single area, so they are left out for none
    // or several.
    if (MenuOutputAreas.size() == 1)
    {
        OutputContentArea* area = MenuOutputAreas.front();
        area->DrawGeometryFields();
        area->DrawLayoutMenu();
    }
    ImGui::Separator();
    if (MenuOutputAreas.size() > 1) ImGui::TextDisabled("%d areas selected", static_cast<int>(MenuOutputAreas.size()));
    if (ImGui::MenuItem("Duplicate"))
    {
        Duplicate.count = -1;
        if (!TextFieldFocused())
        {
            if (CopySelectedAreas(false, true)) PasteRequested = true;
        }
    }
    if (ImGui::MenuItem("Delete")) DeleteSelectedAreas(false, true);
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

// Drops what a drag, a snap, a cut or an open menu remembers from one frame to the next, so that
// none of these pointers outlives its area.
void VideoOutputController::ForgetGestures()
{
    HeldGrab = HeldArea{};
    HeldMembers.clear();
    SnapPoints.clear();
    SnapSource = nullptr;
    SnapTarget = nullptr;
    SnapGuideXShown = SnapGuideYShown = false;
    CutArea = nullptr;
    // A menu still open then works on an empty list: it shows no geometry fields, and its mappings
    // change nothing.
    MenuInputAreas.clear();
    MenuOutputAreas.clear();
}
