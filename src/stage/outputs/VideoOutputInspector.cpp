// The output's menu in the Output maps window: name, colour, resolution and position, the
// content override and its settings, overlay, fade, freeze, export, mapping and deletion.
// Widgets edit their property live while they change and commit it (one undo record) when the
// edit ends.
#include "stage/outputs/VideoOutput.h"
#include "stage/outputs/VideoOutputController.h"

#include "core/object/UndoController.h"
#include "core/object/vocabulary/StageLabelTables.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineSelection.h"
#include "core/util/StringHelpers.h"
#include "contentoverride/ContentOverride.h"
#include "ui/NumericFields.h"
#include "ui/PropertyEditors.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <cstring>

namespace
{
// True when the edit ended (committed).
bool ColourEdit(const char* label, VXProperty<glm::vec3>& property)
{
    const bool changed = ColorEditFinite(label, &property.ValuePtr()->x, 3);
    if (ImGui::IsItemDeactivatedAfterEdit())
    {
        property.Commit(PropFlag_Edit);
        return true;
    }
    if (changed) property.InvokeCallback(true);
    return false;
}

bool IntStepper(const char* label, VXProperty<int32_t>& property, const int* minimum, const int* maximum)
{
    int value = property.Value();
    if (!InputIntStepper(label, &value, minimum, maximum, "%d")) return false;
    if (minimum && value < *minimum) value = *minimum;
    if (maximum && value > *maximum) value = *maximum;
    if (value == property.Value()) return false;
    property.Set(value, PropFlag_Edit);
    return true;
}

bool Checkbox(const char* label, VXProperty<bool>& property)
{
    bool value = property.Value();
    if (!ImGui::Checkbox(label, &value)) return false;
    property.Set(value, PropFlag_Edit);
    return true;
}
}  // namespace

void VideoOutput::CommitLeftFieldEdit()
{
    // A menu that closes takes its field along without the field's own end of edit: what was
    // typed or chosen so far is the edit, and it is committed once nothing edits it any more.
    if (!mEditedField) return;
    if (ImGui::GetCurrentContext() && ImGui::GetActiveID() == mEditedField) return;
    mEditedField = 0;
    std::function<void()> commit = std::move(mCommitEditedField);
    mCommitEditedField = nullptr;
    if (commit) commit();
}

void VideoOutput::WatchFieldEdit(std::function<void()> commit)
{
    const unsigned id = ImGui::GetItemID();
    if (ImGui::IsItemActive() && ImGui::IsItemEdited())
    {
        mEditedField = id;
        mCommitEditedField = std::move(commit);
    }
    else if (ImGui::IsItemDeactivated() && id == mEditedField)
    {
        mEditedField = 0;
        mCommitEditedField = nullptr;
    }
}

void VideoOutput::DrawInspector()
{
    auto dropHeldFrame = [this] {
        if (OverrideFrame) OverrideFrame->ReleaseSourceFrame();
    };
    const float scale = UiScale > 0.0f ? UiScale : 1.0f;

    // 1. The name: a buffer of 127 bytes (126 characters can be typed).
    // A stored name of 127 bytes is cut before the letter that does not fit whole.
    char name[127] = {};
    std::memcpy(name, Name.Text(), CharacterCutLength(Name.Text(), sizeof(name) - 1));
    CommitLeftFieldEdit();
    // The commits of the fields that commit when their edit ends, also run for an edit that the
    // menu's closing cut short.
    auto commitName = [this, dropHeldFrame] {
        Name.Commit();
        dropHeldFrame();
    };
    auto commitColour = [dropHeldFrame](VXProperty<glm::vec3>& property) {
        return [&property, dropHeldFrame] {
            property.Commit(PropFlag_Edit);
            dropHeldFrame();
        };
    };
    if (ImGui::InputText("Name", name, sizeof(name), ImGuiInputTextFlags_AutoSelectAll))
    {
        // Shown as it is typed; one undo record once the field is left.
        std::memset(Name.Buffer(), 0, Name.current.size());
        std::memcpy(Name.Buffer(), name, strnlen(name, sizeof(name) - 1));
        dropHeldFrame();
    }
    WatchFieldEdit(commitName);
    if (ImGui::IsItemDeactivatedAfterEdit()) commitName();
    // 2.
    if (ColourEdit("Edit color", Color)) dropHeldFrame();
    WatchFieldEdit(commitColour(Color));
    // 3. and 4.
    if (DragResolutionProperty("Resolution", Resolution)) OnPropertyChanged(OutputProp_Resolution);
    WatchFieldEdit([this] {
        Resolution.Commit(PropFlag_Edit);
        OnPropertyChanged(OutputProp_Resolution);
    });
    // The frame that ends a drag changes nothing itself: the window moves once the edit ends.
    DragIVec2Property("UL", Position, 1.0f);
    if (ImGui::IsItemDeactivatedAfterEdit()) OnPropertyChanged(OutputProp_Position);
    WatchFieldEdit([this] {
        Position.Commit(PropFlag_Edit);
        OnPropertyChanged(OutputProp_Position);
    });

    // 5. The content override and the settings of its mode.
    ImGui::Separator();
    ImGui::TextUnformatted("Content:");
    if (ImGui::BeginMenu("Content override"))
    {
        for (const VLabel& choice : ContentOverrideLabels)
            if (ImGui::RadioButton(choice.label, Override.Value() == choice.value))
            {
                Override.Set(choice.value);
                dropHeldFrame();
            }
        ImGui::EndMenu();
    }
    ImGui::Separator();
    ImGui::PushItemWidth(128.0f * scale);
    static const int kOne = 1, kFour = 4, kWide = 1920;
    bool settingEdited = false;
    switch (Override.Value())
    {
    case 6:
        settingEdited |= ColourEdit("Value##customOverride", Color);
        WatchFieldEdit(commitColour(Color));
        break;
    case 9:
        settingEdited |= IntStepper("1/Column##thick", OverrideLine0, &kOne, &kWide);
        settingEdited |= IntStepper("Speed##speed", OverrideLine1, nullptr, nullptr);
        ImGui::Separator();
        settingEdited |= ColourEdit("Background##override", OverrideLine2);
        WatchFieldEdit(commitColour(OverrideLine2));
        settingEdited |= ColourEdit("Gradient color##override", OverrideLine3);
        WatchFieldEdit(commitColour(OverrideLine3));
        break;
    case 11:
        settingEdited |= IntStepper("Line thickness##thick", OverrideLine0, &kOne, &kWide);
        settingEdited |= IntStepper("Line speed##speed", OverrideLine1, nullptr, nullptr);
        ImGui::Separator();
        settingEdited |= ColourEdit("Background##override", OverrideLine2);
        WatchFieldEdit(commitColour(OverrideLine2));
        settingEdited |= ColourEdit("Line color##override", OverrideLine3);
        WatchFieldEdit(commitColour(OverrideLine3));
        break;
    case 12:
        settingEdited |= IntStepper("Line thickness##thick", OverrideLine0, &kOne, &kWide);
        settingEdited |= IntStepper("Line speed##speed", OverrideLine1, nullptr, nullptr);
        settingEdited |= Checkbox("Symbols", OverrideSymbols);
        break;
    case 8: settingEdited |= IntStepper("Circle box size##thick", OverrideBoxSize, &kFour, &kWide); break;
    default: break;
    }
    ImGui::PopItemWidth();
    if (settingEdited) dropHeldFrame();

    // 6.
    Checkbox("Render overlay##vooverlay", RenderOverlay);
    {
        const float lo = 0.0f, hi = 1.0f;
        float fade = Fade.Value();
        if (DragScalarClamped("Fade", ImGuiDataType_Float, &fade, 0.01f, &lo, &hi, "%.3f"))
        {
            Fade.Store(fade);
            Fade.InvokeCallback(true);
            Fade.NotifyEdited();
        }
        WatchFieldEdit([this] { Fade.Commit(PropFlag_Edit); });
        if (ImGui::IsItemDeactivatedAfterEdit()) Fade.Commit(PropFlag_Edit);
    }
    // 7.
    if (ImGui::MenuItem(Freeze.Value() ? "Unfreeze" : "Freeze"))
    {
        Freeze.Set(!Freeze.Value());
        if (Environment) Environment->recountFrozen = true;
    }
    // 8.
    if (ImGui::MenuItem("Export")) ExportPicture();

    // 9. Map to one of the displays this machine found.
    ImGui::Separator();
    ImGui::TextUnformatted("Mapping:");
    if (ImGui::BeginMenu("Map to discovered"))
    {
        const bool clusterOn = Environment && Environment->clusterEnabled && Environment->clusterEnabled();
        MachineEntry* local = GetLocalMachine();
        // With the cluster on, the other machines of this group offer the displays they reported.
        std::vector<MachineEntry*> peers;
        if (clusterOn)
            for (MachineEntry* peer : DisplayMachines(true))
                if (peer && peer != local && !peer->ReportedDisplays().empty()) peers.push_back(peer);
        const bool anyLocal = Environment && !Environment->localDisplays.empty();
        if ((anyLocal || !peers.empty()) && ImGui::BeginTable("discoveredMaps", 3, ImGuiTableFlags_SizingFixedFit))
        {
            ImGui::TableSetupColumn("xy", ImGuiTableColumnFlags_WidthStretch);
            ImGui::TableSetupColumn("map", ImGuiTableColumnFlags_WidthFixed, 48.0f * scale);
            ImGui::TableSetupColumn("mapandenable", ImGuiTableColumnFlags_WidthFixed, 64.0f * scale);
            int row = 0;
            auto header = [](const char* text) {
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                ImGui::TextUnformatted(text);
            };
            // One display: its size and corner, and the buttons that map the output there.
            auto display = [&](MachineEntry* machine, int left, int top, int right, int bottom) {
                ImGui::PushID(row++);
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                const int w = right - left, h = bottom - top;
                const bool tooLarge = Resolution.Value().x > w || Resolution.Value().y > h;
                TextPaletteColor(tooLarge ? 13 : 30, "%d x %d px @ %d, %d", w, h, left, top);
                if (tooLarge) DelayedTooltip(nullptr, "Video output is larger than output display.", false);
                else DelayedTooltipTextf("%d x %d px @ %d, %d", w, h, left, top);
                ImGui::TableNextColumn();
                const bool map = ImGui::Button("Map", ImVec2(-1.0f, 24.0f));
                ImGui::TableNextColumn();
                const bool enable = ImGui::Button("+Enable", ImVec2(-1.0f, 24.0f));
                if (map || enable)
                {
                    MapToDisplay(machine, glm::ivec2(left, top), enable);
                    ImGui::CloseCurrentPopup();
                }
                ImGui::PopID();
            };
            if (anyLocal)
            {
                header(clusterOn && local ? local->Name().c_str() : "Discovered");
                for (const VideoOutputEnvironment::Display& d : Environment->localDisplays)
                    display(local, d.left, d.top, d.right, d.bottom);
            }
            for (MachineEntry* peer : peers)
            {
                header(peer->Name().c_str());
                for (const DisplayInfo& d : peer->ReportedDisplays()) display(peer, d.Left, d.Top, d.Right, d.Bottom);
            }
            ImGui::EndTable();
        }
        ImGui::EndMenu();
    }

    // 10. Enable, disable and unmap once the output is placed.
    if (Mapped.Value())
    {
        ImGui::Separator();
        if (Bound.Value())
        {
            if (ImGui::MenuItem("Always on top", "Ctrl+T", TopMost.Value())) EventHandler.PendingCtrlT = true;
            DelayedTooltip("Always on top", "Focus on output window and press Ctrl+T to toggle.", false);
            // Remote support may switch the output window's vertical sync; the tooltip names
            // what a click would do.
            if (IsRemoteSupportMode())
            {
                Checkbox("Vsync", VSync);
                DelayedTooltipTextf("%s vertical sync", VSync.Value() ? "Disable" : "Enable");
            }
            if (ImGui::MenuItem("Disable"))
            {
                Disable(false);
                ImGui::CloseCurrentPopup();
            }
            if (ImGui::MenuItem("Disable & unmap"))
            {
                Disable(true);
                ImGui::CloseCurrentPopup();
            }
        }
        else
        {
            if (ImGui::MenuItem("Unmap"))
            {
                UndoController* undo = GetUndoController();
                const bool own = undo && !undo->InTransaction();
                if (own) undo->BeginTransaction("");
                Unmap();
                if (own) undo->EndTransaction(true);
                LogMessage("Video output", LogLevel_Info, "\"%s\" unmapped", Name.Text());
                ImGui::CloseCurrentPopup();
            }
            if (ImGui::MenuItem("Enable"))
            {
                Enable();
                ImGui::CloseCurrentPopup();
            }
        }
    }

    // 11.
    ImGui::Separator();
    if (ImGui::MenuItem(Bound.Value() ? "Disable and delete" : "Delete"))
    {
        DeleteRequested = true;
        LogMessage("Video output", LogLevel_Info, "Removing \"%s\"", Name.Text());
        ImGui::CloseCurrentPopup();
    }
}
