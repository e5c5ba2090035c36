// The settings panel of the "Output maps" window: the general controls (freeze, master fade,
// the Primary's latency), the panes' display options and the physical outputs: a scaled
// drawing of the machine's displays on which outputs are previewed, created and mapped by
// drag and drop or double-click, unmapped, and on which EDIDs are exported, loaded and unloaded.
#include "stage/outputs/VideoOutputController.h"

#include "core/object/UndoController.h"
#include "core/object/VXItemCollection.h"
#include "core/object/vocabulary/VornetCommandNames.h"
#include "core/util/ClusterLink.h"
#include "core/util/DragDropState.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineEntry.h"
#include "core/util/MachineSelection.h"
#include "core/util/Paths.h"
#include "stage/outputs/ContentObject.h"
#include "stage/outputs/ContentSource.h"
#include "stage/outputs/EdidManagement.h"
#include "ui/Buttons.h"
#include "ui/KeyboardState.h"
#include "ui/NumericFields.h"
#include "ui/PropertyEditors.h"
#include "ui/DrawingHelpers.h"
#include "ui/Tooltips.h"
#include "ui/TreeContextMenus.h"
#include "stage/ObjectsWindow.h"
#include "ui/UiStyle.h"

#include <imgui.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>

namespace
{
constexpr float kLabelPadding = 12.0f;

MachineEntry* VideoOutputControllerSettingsLocalEntry() { return GetLocalMachine(); }

// The local machine's GUI display: the hook's answer, the first display without one.
int32_t LocalGuiDisplay()
{
    const auto& gui = GetVideoOutputControllerHooks().guiDisplayIndex;
    return gui ? gui() : 0;
}

void SendEdidRequest(int type, glm::ivec2 at, const MachineEntry* machine, const std::string& arg)
{
    std::string text;
    if (BuildEdidRequest(type, at, machine, arg, text) && GetClusterLink().IsEnabled())
        GetClusterLink().SendCommand(VornetCommand_EDID, text, nullptr);
}

// A display's width or height, held to the integer range (a peer's record may span more).
int32_t DisplayExtent(int32_t from, int32_t to)
{
    const int64_t extent = static_cast<int64_t>(to) - from;
    return static_cast<int32_t>(std::clamp<int64_t>(extent, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

void UnmapOutputs(const std::vector<VideoOutput*>& outputs)
{
    ScopedUndoStep step("");
    for (VideoOutput* o : outputs)
    {
        if (o->Bound.Value())
        {
            o->CloseWindow(true);
            o->Bound.Set(false, 0);
            o->FramesDrawn = 0;
        }
        o->Unmap();
    }
}
}  // namespace

std::vector<DisplayInfo> MachineDisplays(const MachineEntry* machine)
{
    std::vector<DisplayInfo> out;
    if (machine && machine != GetLocalMachine()) return machine->ReportedDisplays();
    for (const auto& d : GetDisplayList())
        if (d) out.push_back(*d);
    return out;
}

std::vector<MachineEntry*> DisplayMachines(bool peersOnly)
{
    std::vector<MachineEntry*> out;
    const MachineEntry* local = GetLocalMachine();
    if (!local) return out;
    const std::string match = GroupText(*local);
    for (MachineEntry* m : MachineEntryList())
    {
        if (!m || m->NodeRole() == MachineRole_Editor || (peersOnly && m == local)) continue;
        if (GroupText(*m) == match) out.push_back(m);
    }
    return out;
}

bool ReadMachineDisplaysJson(const JsonValue& data, MachineEntry& machine)
{
    if (!data.IsObject()) return false;
    const auto displays = data.FindMember("Displays");
    if (displays == data.MemberEnd() || !displays->value.IsArray()) return false;
    std::vector<DisplayInfo> list;
    for (const JsonValue& entry : displays->value.GetArray())
    {
        // A record that is not five integers is left out rather than read short.
        if (!entry.IsObject()) continue;
        const auto d = entry.FindMember("Data");
        if (d == entry.MemberEnd() || !d->value.IsArray() || d->value.Size() < 5) continue;
        int32_t v[5] = {};
        bool ok = true;
        for (rapidjson::SizeType k = 0; k < 5; ++k)
        {
            ok = ok && d->value[k].IsInt();
            if (ok) v[k] = d->value[k].GetInt();
        }
        if (ok) list.push_back(DisplayInfo{v[0], v[1], v[2], v[3], v[4]});
    }
    int32_t gui = -1;
    if (const auto g = data.FindMember("GUI"); g != data.MemberEnd() && g->value.IsInt()) gui = g->value.GetInt();
    machine.SetReportedDisplays(std::move(list), gui);
    return true;
}

std::vector<glm::vec4> PhysicalOutputBoxes(const std::vector<DisplayInfo>& displays, glm::vec2 origin, float width)
{
    std::vector<glm::vec4> boxes;
    if (displays.empty() || !(width > 0.0f)) return boxes;
    int32_t L = std::numeric_limits<int32_t>::max(), T = L, R = std::numeric_limits<int32_t>::min();
    for (const DisplayInfo& d : displays)
    {
        L = std::min(L, d.Left);
        T = std::min(T, d.Top);
        R = std::max(R, d.Right);
    }
    // Displays of no width give nothing to scale by.
    if (R <= L) return boxes;
    // Distances are taken wide: a peer's displays may lie at both ends of the integer range.
    const float s = width / static_cast<float>(static_cast<int64_t>(R) - L);
    auto from = [s](int32_t v, int32_t base) { return static_cast<float>(static_cast<int64_t>(v) - base) * s; };
    for (const DisplayInfo& d : displays)
        boxes.push_back({origin.x + from(d.Left, L), origin.y + from(d.Top, T), origin.x + from(d.Right, L),
                         origin.y + from(d.Bottom, T)});
    return boxes;
}

VideoOutput* VideoOutputController::CreateAndMapMatchingOutput(MachineEntry* machine, const DisplayInfo& d)
{
    VideoOutput* output = CreateVideoOutput(DisplayExtent(d.Left, d.Right), DisplayExtent(d.Top, d.Bottom), nullptr);
    output->Owner.SetSilently(machine);
    output->Position.SetSilently(glm::ivec2(d.Left, d.Top));
    output->Mapped.SetSilently(true);
    {
        ScopedUndoStep step("");
        if (UndoController* undo = GetUndoController(); undo && undo->InTransaction()) undo->RecordObjectCreated(*output);
    }
    Outputs.push_back(output);
    return output;
}

void VideoOutputController::DropOnDisplay(VDragDropItem& item, MachineEntry* machine, const DisplayInfo& d)
{
    const bool shift = IsShiftDown;
    const glm::ivec2 at(d.Left, d.Top);
    if (item.DragKind == kOutputTargetDragKind)
    {
        auto* target = static_cast<ContentSourceCollection*>(&item);
        VideoOutput* output = target->Output;
        if (!output || std::find(Outputs.begin(), Outputs.end(), output) == Outputs.end()) return;
        output->MapToDisplay(machine, at, shift);
        RequestRelink();
        return;
    }
    if (item.DragKind != kInputAreaDragKind) return;
    auto& input = static_cast<InputContentArea&>(item);
    const glm::ivec2 size = input.WholeSource ? ContentObjectResolution(input.Object) : input.Resolution.Value();
    VideoOutput* output = CreateVideoOutput(size.x, size.y, nullptr);
    {
        ScopedUndoStep step("");
        if (UndoController* undo = GetUndoController(); undo && undo->InTransaction()) undo->RecordObjectCreated(*output);
        output->AddArea(output->CreateOutputArea(&input, glm::vec2(0.0f), true));
        output->RelabelAreas();
        output->MapToDisplay(machine, at, shift);
    }
    Outputs.push_back(output);
    RequestRelink();
}

void VideoOutputController::ScanEdidFolder()
{
    EdidFiles.clear();
    SelectedEdid = -1;
    std::filesystem::path folder;
    if (!GetProjectSubfolder(folder, "EDIDs", true)) return;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    {
        if (it->is_directory(ec)) continue;
        std::string ext = it->path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (ext == ".txt") EdidFiles.push_back(it->path().filename().string());
    }
}

void VideoOutputController::DrawPhysicalOutputs(MachineEntry* machine, glm::vec2 origin, ImDrawList* dl, float width)
{
    ImGui::BeginGroup();
    const bool local = machine == VideoOutputControllerSettingsLocalEntry();
    const std::vector<DisplayInfo> displays = MachineDisplays(machine);
    const int32_t guiIndex = local || !machine ? LocalGuiDisplay() : machine->ReportedGuiDisplay();
    if (displays.size() > 2)
    {
        ImGui::TextWrapped("With multiple outputs, the best approach is to combine them into a Mosaic. If that's not "
                           "possible, we recommend they are framelocked.");
        ImGui::Separator();
        origin.y = ImGui::GetCursorScreenPos().y + ImGui::GetFontSize();
    }
    const std::vector<glm::vec4> boxes = PhysicalOutputBoxes(displays, origin, width);
    if (boxes.empty())
    {
        ImGui::TextDisabled("No displays");
        ImGui::EndGroup();
        return;
    }
    const int32_t projectRate = GetVideoOutputControllerHooks().refreshRate ? GetVideoOutputControllerHooks().refreshRate() : 60;
    glm::vec2 cross = origin;
    float bottom = origin.y;
    for (size_t i = 0; i < displays.size(); ++i)
    {
        const DisplayInfo& d = displays[i];
        const glm::vec4 b = boxes[i];
        bottom = std::max(bottom, b.w);
        ImGui::PushID(static_cast<int>(i));
        VideoOutput* mapped = nullptr;
        for (VideoOutput* o : Outputs)
            if (o->Owner.Value() == machine && o->Position.Value() == glm::ivec2(d.Left, d.Top) && o->Mapped.Value())
            {
                mapped = o;
                break;
            }
        if (mapped)
            if (NodeTextureRef tex = mapped->GetDelayedTexture(); tex && tex->GetId() != 0)
            {
                const float s = (b.z - b.x) / static_cast<float>(std::max(1, DisplayExtent(d.Left, d.Right)));
                dl->PushClipRect(ImVec2(b.x, b.y), ImVec2(b.z, b.w), true);
                dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(tex->GetId())), ImVec2(b.x, b.y),
                             ImVec2(b.x + tex->GetWidth() * s, b.y + tex->GetHeight() * s), ImVec2(0, 1), ImVec2(1, 0));
                dl->PopClipRect();
            }
        int outline = 30;
        ImGui::SetCursorScreenPos(ImVec2(b.x, b.y));
        ImGui::InvisibleButton("phoutBtn", ImVec2(std::max(1.0f, b.z - b.x), std::max(1.0f, b.w - b.y)));
        const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
        const bool rateMatches = d.RefreshRate == projectRate;
        if (!rateMatches) outline = 13;
        if (hovered)
        {
            ImGui::BeginTooltip();
            if (rateMatches)
            {
                ImGui::TextUnformatted("Display");
                ImGui::Text("%d x %dpx\n@ %d,%dpx\n%d Hz", DisplayExtent(d.Left, d.Right), DisplayExtent(d.Top, d.Bottom), d.Left, d.Top, d.RefreshRate);
            }
            else
            {
                TextPaletteColor(13, "Warning");
                ImGui::Text("%d x %dpx\n@ %d,%dpx", DisplayExtent(d.Left, d.Right), DisplayExtent(d.Top, d.Bottom), d.Left, d.Top);
                TextPaletteColor(13, "Refresh rate mismatch (%d Hz)", d.RefreshRate);
            }
            ImGui::EndTooltip();
        }
        if (ImGui::IsItemClicked(ImGuiMouseButton_Right))
        {
            EdidDisplay = glm::ivec2(d.Left, d.Top);
            EdidMachine = machine;
            ImGui::OpenPopup("physical_output_additional_menu");
        }
        if (hovered)
        {
            VDragDropItem* payload = DragDropState().payload;
            if (payload && (payload->DragKind == kOutputTargetDragKind || payload->DragKind == kInputAreaDragKind))
            {
                outline = 3;
                if (ImGui::IsMouseReleased(ImGuiMouseButton_Left))
                {
                    DropOnDisplay(*payload, machine, d);
                    ClearDragPayload();
                }
            }
            else if (payload || HasFirstDropTarget()) outline = 14;
            if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left))
            {
                CreateAndMapMatchingOutput(machine, d);
                AssignDisplayRefreshRates();
            }
        }

        PushUiSpacing(8.0f);
        if (ImGui::BeginPopup("physical_output_additional_menu"))
        {
            bool openExport = false, openLoad = false;
            if (ImGui::MenuItem("Create matching output")) AddVideoOutput(DisplayExtent(d.Left, d.Right), DisplayExtent(d.Top, d.Bottom));
            if (ImGui::MenuItem("Create and map matching output", "DblClk")) CreateAndMapMatchingOutput(machine, d);
            if (mapped)
            {
                ImGui::Separator();
                if (ImGui::MenuItem("Unmap")) UnmapOutputs({mapped});
                if (ImGui::MenuItem("Unmap all"))
                {
                    std::vector<VideoOutput*> all;
                    for (VideoOutput* o : Outputs)
                        if (o->Owner.Value() == machine && o->Mapped.Value()) all.push_back(o);
                    UnmapOutputs(all);
                }
            }
            ImGui::Separator();
            ImGui::TextUnformatted("EDID:");
            const glm::ivec2 at(d.Left, d.Top);
            if (ImGui::MenuItem("Export EDID"))
            {
                EdidExportName = MakeDefaultEdidName(at, machine);
                openExport = true;
                ImGui::CloseCurrentPopup();
            }
            if (ImGui::MenuItem("Load EDID"))
            {
                ScanEdidFolder();
                openLoad = true;
                ImGui::CloseCurrentPopup();
            }
            if (ImGui::MenuItem("Unload EDID"))
            {
                if (local) UnloadEdidLocal(at);
                SendEdidRequest(EdidRequest_Unload, at, machine, "");
            }
            ImGui::Separator();
            if (ImGui::MenuItem("Unload all EDIDs"))
            {
                if (local) UnloadAllEdidsLocal();
                SendEdidRequest(EdidRequest_Unload, {0, 0}, machine, "All");
            }
            if (ImGui::IsKeyPressed(UiKey_Escape)) ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
            if (openExport) ImGui::OpenPopup("physical_output_export_edid");
            if (openLoad) ImGui::OpenPopup("physical_output_load_edid");
        }
        if (ImGui::BeginPopup("physical_output_export_edid"))
        {
            char name[128] = {};
            EdidExportName.copy(name, sizeof name - 1);
            if (ImGui::InputText("Name", name, sizeof name)) EdidExportName = name;
            const int result = DialogButtons(Dialog_OkCancel, 256.0f, nullptr);
            if (result == DialogResult_Ok && !EdidMachine) ImGui::CloseCurrentPopup();  // its machine is gone
            else if (result == DialogResult_Ok)
            {
                if (EdidMachine == VideoOutputControllerSettingsLocalEntry()) ExportEdidLocal(EdidDisplay, EdidExportName);
                else WriteForeignEdidPlaceholder(EdidExportName);
                if (IsBareEdidName(EdidExportName)) SendEdidRequest(EdidRequest_Export, EdidDisplay, EdidMachine, EdidExportName);
                ImGui::CloseCurrentPopup();
            }
            else if (result == DialogResult_Cancel || ImGui::IsKeyPressed(UiKey_Escape)) ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
        }
        if (ImGui::BeginPopup("physical_output_load_edid"))
        {
            auto load = [&](const std::string& file) {
                if (!EdidMachine)  // its machine is gone
                {
                    ImGui::CloseCurrentPopup();
                    return;
                }
                if (EdidMachine == VideoOutputControllerSettingsLocalEntry()) LoadEdidLocal(EdidDisplay, file);
                SendEdidRequest(EdidRequest_Load, EdidDisplay, EdidMachine, file);
                ImGui::CloseCurrentPopup();
            };
            if (EdidFiles.empty()) ImGui::TextUnformatted("No EDID files available");
            else
            {
                ImGui::TextUnformatted("Available EDIDs:");
                if (ImGui::BeginListBox("##availableedids", ImVec2(256.0f, 6.0f * ImGui::GetTextLineHeight())))
                {
                    for (size_t k = 0; k < EdidFiles.size(); ++k)
                    {
                        // File names, shown whole: a "##" in one is no label markup.
                        if (NameSelectable(EdidFiles[k], static_cast<int>(k), static_cast<int32_t>(k) == SelectedEdid))
                            SelectedEdid = static_cast<int32_t>(k);
                        if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) load(EdidFiles[k]);
                    }
                    ImGui::EndListBox();
                }
            }
            const int result = DialogButtons(Dialog_OkCancel, 256.0f, nullptr);
            if (result == DialogResult_Ok && SelectedEdid >= 0 && SelectedEdid < static_cast<int32_t>(EdidFiles.size()))
                load(EdidFiles[static_cast<size_t>(SelectedEdid)]);
            else if (result == DialogResult_Cancel || ImGui::IsKeyPressed(UiKey_Escape)) ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
        }
        PopUiSpacing();

        const ImU32 colour = PaletteColorU32(outline);
        dl->AddRect(ImVec2(b.x, b.y), ImVec2(b.z, b.w), colour, 0.0f, 0, outline == 30 ? 1.0f : 2.0f);
        if (d.Left == 0 && d.Top == 0) cross = glm::vec2(b.x, b.y);
        if (static_cast<int32_t>(i) == guiIndex)
        {
            ImFont* font = UiFont(16);
            if (!font) font = ImGui::GetFont();
            // Measured once: the label and its font do not change while the program runs.
            static const ImVec2 t = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, "GUI");
            if (b.z - b.x > t.x && b.w - b.y > t.y)
                dl->AddText(font, font->FontSize, ImVec2((b.x + b.z - t.x) * 0.5f, (b.y + b.w - t.y) * 0.5f),
                            PaletteColorU32(2, 0.5f), "GUI");
        }
        ImGui::PopID();
    }
    dl->AddLine(ImVec2(cross.x - 8.0f, cross.y), ImVec2(cross.x + 8.0f, cross.y), PaletteColorU32(2));
    dl->AddLine(ImVec2(cross.x, cross.y - 8.0f), ImVec2(cross.x, cross.y + 8.0f), PaletteColorU32(2));
    ImGui::SetCursorScreenPos(ImVec2(origin.x, bottom + 8.0f));
    ImGui::EndGroup();
}

void VideoOutputController::SetSelectionShownInOutputMaps(bool shown)
{
    // A view setting of this window: no undo record, as for the canvas maps' flag.
    for (VXItemCollection* item : SelectedCollections)
        if (auto* collection = dynamic_cast<VXObjectCollection*>(item)) collection->ShownInOutputMaps = shown;
    for (ViewportActor* object : SelectedObjects)
        if (object) object->ShownInOutputMaps = shown;
}

void VideoOutputController::DrawObjectsList()
{
    ComplexOutputWindowContextMenu& menu = GetOutputMapsListMenu();
    if (menu.pending)
    {
        menu.pending = false;
        if (menu.actions & OutputListMenu_Hide)
            SetSelectionShownInOutputMaps(false);
        else if (menu.actions & OutputListMenu_Show)
            SetSelectionShownInOutputMaps(true);
        menu.changed = true;
    }
    if (menu.changed)
    {
        menu.state[0] = menu.state[1] = 0;
        menu.Reset();
        menu.refresh = true;
    }
    ObjectsWindow& objects = GetObjectsWindow();
    if (menu.refresh)
    {
        objects.ApplySearchFilter(ObjectsView_OutputMaps);
        menu.refresh = false;
    }
    objects.Draw(ObjectsView_OutputMaps);
}

void VideoOutputController::DrawSettingsPanel()
{
    if (ImGui::CollapsingHeader("General", ImGuiTreeNodeFlags_DefaultOpen))
    {
        DrawFreezePanel();
        ImGui::Separator();
        DrawMasterFadePanel();
        ImGui::Separator();
        int latency = LatencyOnPrimary.Value();
        const int lo = 0, hi = kMaxLatencyOnPrimary;
        // The field gives way to its label in the narrow settings column.
        const float labelWidth = ImGui::CalcTextSize("Latency on Primary").x + ImGui::GetStyle().ItemInnerSpacing.x;
        ImGui::SetNextItemWidth(std::max(4.0f * ImGui::GetFrameHeight(), ImGui::GetContentRegionAvail().x - labelWidth));
        const bool changed = InputIntStepper("Latency on Primary", &latency, &lo, &hi, "%d");
        ApplyIntStepperEdit(LatencyOnPrimary, "Latency on Primary", changed, std::clamp(latency, lo, hi));
        DelayedTooltip(nullptr, "When in sync session, apply latency on Primary-bound video outputs", false);
    }
    DrawObjectsList();
    if (ImGui::CollapsingHeader("UI"))
    {
        ImGui::Checkbox("Show labels##videoOutputLabels", &ShowLabels);
        ImGui::Checkbox("Indicate top left corner##videoOutputIndicator", &IndicateTopLeft);
        if (ImGui::DragInt("Padding##videoOutputLayoutPadding", &Padding, 1.0f, kMinPadding, kMaxPadding, "%d"))
            Padding = std::clamp(Padding, kMinPadding, kMaxPadding);
    }
    if (ImGui::CollapsingHeader("Physical outputs", ImGuiTreeNodeFlags_DefaultOpen))
    {
        if (ImGui::Button("Refresh", ImVec2(-1.0f, 0.0f)))
        {
            EnumerateDisplays();
            AssignDisplayRefreshRates();
            const MachineEntry* local = VideoOutputControllerSettingsLocalEntry();
            if (GetClusterLink().IsEnabled() && local && local->NodeRole() == MachineRole_Primary)
                GetClusterLink().SendCommand(VornetCommand_GetDisplays, "", nullptr);
        }
        const float w = ImGui::GetContentRegionAvail().x - 2.0f * kLabelPadding;
        if (w >= 64.0f)
        {
            if (GetClusterLink().IsEnabled())
            {
                // Every machine of this group but the Editors, each under its name and role.
                for (MachineEntry* m : DisplayMachines(false))
                {
                    ImGui::PushID(m);
                    SeparatorWithText("%s (%c)", m->Name().c_str(), MachineRoleLetter(m->NodeRole()));
                    const ImVec2 at = ImGui::GetCursorScreenPos();
                    DrawPhysicalOutputs(m, glm::vec2(at.x + kLabelPadding, at.y + 8.0f), ImGui::GetWindowDrawList(), w);
                    ImGui::PopID();
                }
            }
            else
            {
                const ImVec2 at = ImGui::GetCursorScreenPos();
                DrawPhysicalOutputs(VideoOutputControllerSettingsLocalEntry(), glm::vec2(at.x + kLabelPadding, at.y + 8.0f), ImGui::GetWindowDrawList(), w);
            }
        }
    }
    for (VideoOutput* o : Outputs)
    {
        if (!o->RootBlock || o->RootBlock->SelectMode != 1) continue;
        ImGui::PushID(o);
        if (GetClusterLink().IsEnabled())
        {
            PushUiSpacing(8.0f);
            const MachineEntry* owner = o->Owner.Value();
            ImGui::Text("Mapped to: %s", owner ? owner->Name().c_str() : "None");
            PopUiSpacing();
        }
        if (ColorEditFinite("Edit color", &o->Color.ValuePtr()->x, 3)) o->Color.InvokeCallback(true);
        if (ImGui::IsItemDeactivatedAfterEdit()) o->Color.Commit(0);
        ImGui::PopID();
    }
}
