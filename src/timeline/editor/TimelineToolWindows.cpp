// The bodies of the "Timecode monitor", "Index manager" and "Cue list" windows, the "Video
// playback" section of "Performance", and the cue search.
#include "timeline/editor/TimelineToolWindows.h"

#include "core/object/UndoController.h"
#include "core/object/VXObject.h"
#include "core/util/DragDropState.h"
#include "core/util/LogMessage.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/util/StringHelpers.h"
#include "core/util/Timecode.h"
#include "layers/LayerHooks.h"
#include "layers/VLayer.h"
#include "graph/nodes/VLayerNode.h"
#include "variables/VVariable.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"
#include "variables/VXEventVariable.h"
#include "timeline/TimecodeSource.h"
#include "timeline/VMarker.h"
#include "timeline/VXMultiMovableElementFarm.h"
#include "timeline/VXSection.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "timeline/editor/AssetIndexTable.h"
#include "timeline/editor/TimelineManager.h"
#include "ui/Buttons.h"
#include "ui/DrawingHelpers.h"
#include "ui/KeyboardState.h"
#include "ui/PropertyEditors.h"
#include "ui/TextFields.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"
#include "ui/VWindowBase.h"
#include "core/util/TextConversion.h"

#include <imgui.h>

#include <mutex>

#include <algorithm>
#include <climits>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <vector>

// The position in the array is the status code. DrawVideoPlaybackTable limits the code to 0 to 8
// before it indexes, so the number of names and that limit have to change together.
const char* const kVideoPlayerStatusNames[9] = {"Not found", "Not loaded",     "Loading", "Not compatible", "Failed to load",
                                                "Loaded",    "Scrolling",      "Ready",   "No frames"};

// One instance, made on the first call and shared by every caller. A hook may be left unset, so
// the drawing code here tests it before it calls it.
TimelineToolWindowHooks& GetTimelineToolWindowHooks()
{
    static TimelineToolWindowHooks hooks;
    return hooks;
}

namespace
{
// Compared with VLayerNode::TypeId to pick the nodes that DrawVideoPlaybackTable lists.
constexpr int kVideoPlayerNodeType = 60;

float Dpi(float v) { return v * UiScale; }

// False when the window draws nothing (its table is not begun and must not be ended).
bool BeginMonitorTable(const char* id)
{
    // The three columns are the same for inputs, devices and groups, so the rows of
    // DrawTimecodeMonitor and DeviceSection step through name, time and offset in this order.
    if (!ImGui::BeginTable(id, 3, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchSame)) return false;
    ImGui::TableSetupColumn(" Name");
    ImGui::TableSetupColumn("TC+Offset");
    ImGui::TableSetupColumn("Offset");
    ImGui::TableHeadersRow();
    return true;
}

void ReadOnlyName(const std::string& name)
{
    // The buffer starts zeroed and the copy stops one byte short of its end, so the text is
    // terminated even when a long name is cut at 95 bytes.
    char buffer[96] = {};
    std::strncpy(buffer, name.c_str(), sizeof(buffer) - 1);
    ImGui::SetNextItemWidth(-1);
    ImGui::InputText("##inp.name", buffer, sizeof buffer, ImGuiInputTextFlags_ReadOnly);
}

// A receiver's name field: the name is edited in place and the edit committed (one undo
// record) when the field is left; a receiver without a name property only shows it.
void ReceiverName(VXCallbackProperty<std::string>* name, const std::string& shown)
{
    // The type of the pointer that TimecodeNameProperty returns selects between the two overloads
    // at compile time; a null pointer of either type ends in the read-only field.
    if (!name) return ReadOnlyName(shown);
    ImGui::SetNextItemWidth(-1);
    // The id scope stands in for the "##inp.name" label of the other name fields, as
    // InputTextProperty is given no label here.
    ImGui::PushID("inp.name");
    InputTextProperty(*name);
    ImGui::PopID();
}

void ReceiverName(VXSizedStringProperty<32>* name, const std::string& shown)
{
    if (!name) return ReadOnlyName(shown);
    ImGui::SetNextItemWidth(-1);
    InputSizedString32("##inp.name", *name);
}

// Without a signal the text is still shown, in another colour and with a tooltip that gives the
// reason. The text goes through "%s" so that a percent sign in it is not taken as a format.
void SignalText(bool signal, const std::string& text)
{
    if (signal)
        ImGui::TextUnformatted(text.c_str());
    else
    {
        TextPaletteColor(13, "%s", text.c_str());
        DelayedTooltip(nullptr, "No timecode signal", false);
    }
}

// A receiver's offset as hours, minutes, seconds and frames at 30 frames a second, with the box
// of its sign beside the numbers, inside the column.
void OffsetField(VXProperty<timecodeHMSF>& offset, VXProperty<bool>* negative)
{
    // A negative width in ImGui ends the field that far from the right edge. With a frame height
    // of 20 and a spacing of 8 the field stops 28 pixels short, which leaves room for the sign's
    // box; without a sign it takes the column up to its last pixel.
    ImGui::SetNextItemWidth(negative ? -(ImGui::GetFrameHeight() + ImGui::GetStyle().ItemSpacing.x) : -1.0f);
    DragTimecodeProperty("##inp.off", true, offset, negative, 30.0f, IconAtlasTexture);
}

// The rows of the receivers of one device type.
void DeviceSection(const char* title, const char* table, const char* none, int32_t type)
{
    SeparatorWithText("%s", title);
    // The matching devices are gathered before the table is begun, so an empty result can show one
    // line of text in place of a table with nothing but headers.
    std::vector<TimecodeDeviceSource*> devices;
    // The directory holds a callable that may be unset; the section then reads the same as one
    // without devices.
    if (const auto& list = GetTimecodeSourceDirectory().receiverDevices)
        for (TimecodeDeviceSource* d : list())
            if (d && d->TimecodeDeviceType() == type) devices.push_back(d);
    if (devices.empty())
    {
        ImGui::TextDisabled("%s", none);
        return;
    }
    if (!BeginMonitorTable(table)) return;
    for (TimecodeDeviceSource* device : devices)
    {
        // The fields of the rows share their labels. The device's address as id scope keeps ImGui
        // from treating them as one field.
        ImGui::PushID(device);
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ReceiverName(device->TimecodeNameProperty(), device->TimecodeSourceName());
        ImGui::TableNextColumn();
        TimecodeReading reading;
        const bool signal = device->GetTimecode(reading);
        // 30000 over 1001 gives about 29.97. A zero denominator gives a rate of 0, at which
        // MonitorTimecodeText leaves the frames out of its seconds form instead of dividing by
        // zero.
        const double rate = reading.rateDenominator != 0 ? static_cast<double>(reading.rateNumerator) / reading.rateDenominator : 0.0;
        SignalText(signal, MonitorTimecodeText(reading.hours, reading.minutes, reading.seconds, reading.frames, rate, reading.negative));
        ImGui::TableNextColumn();
        // A device without an offset property leaves the third cell empty.
        if (VXProperty<timecodeHMSF>* offset = device->TimecodeOffsetProperty())
            OffsetField(*offset, device->TimecodeOffsetNegativeProperty());
        ImGui::PopID();
    }
    ImGui::EndTable();
}
} // namespace

std::string MonitorTimecodeText(int hours, int minutes, int seconds, int frames, double rate, bool negative)
{
    char text[64];
    const char* sign = negative ? "-" : "";
    // The display setting chooses between two forms. 1 hour, 2 minutes, 3 seconds and 15 frames at
    // a rate of 30 read "[01:02:03:15]" in one and "[3723.500]" in the other.
    if (LayerUseHmsf())
    {
        // The width of the frame field follows the project's rate and not the rate argument, which
        // plays a part in the seconds form alone.
        if (GetProjectTimecodeRate() >= 100.0f)
            std::snprintf(text, sizeof text, "[%s%02d:%02d:%02d:%03d]", sign, hours, minutes, seconds, frames);
        else
            std::snprintf(text, sizeof text, "[%s%02d:%02d:%02d:%02d]", sign, hours, minutes, seconds, frames);
    }
    else
    {
        // The parts are added as doubles, so large hour values do not overflow an int on the way.
        // The sign is not part of the sum; it is put in front as text.
        const double total = hours * 3600.0 + minutes * 60.0 + seconds + (rate > 0.0 ? frames / rate : 0.0);
        std::snprintf(text, sizeof text, "[%s%.3f]", sign, total);
    }
    return text;
}

// ---- timecode monitor --------------------------------------------------------------------------

void DrawTimecodeMonitor()
{
    const TimecodeSourceDirectory& directory = GetTimecodeSourceDirectory();
    std::vector<ArtNetTimecodeSource*> inputs;
    // The list is taken once and used for the whole section. With no Art-Net inputs the section is
    // left out entirely, whereas LTC and MTC keep their heading and say that there are none.
    if (directory.artNetInputs) inputs = directory.artNetInputs();
    if (!inputs.empty())
    {
        SeparatorWithText("Art-Net");
        if (BeginMonitorTable("monitor_art-net"))
        {
            for (ArtNetTimecodeSource* input : inputs)
            {
                if (!input) continue;
                ImGui::PushID(input);
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                ReceiverName(input->TimecodeNameProperty(), input->TimecodeSourceName());
                ImGui::TableNextColumn();
                // One reading: the input's time with its offset and the sign of the sum, and the
                // rate of the packet it came with (packets arrive on their own thread).
                const TimecodeReading last = input->LastTimecode();
                // Both SMPTE kinds count 30 frames to the second.
                const int fps = last.rateDenominator > 0
                                    ? (last.rateNumerator + last.rateDenominator - 1) / last.rateDenominator
                                    : 24;
                // The rate above is rounded up, so 30000 over 1001 counts as 30 (31000 / 1001), 25
                // over 1 stays 25, and without a usable denominator it is 24. It matters just to
                // the seconds form below.
                const timecodeHMSF value{last.hours, last.minutes, last.seconds, last.frames};
                const bool negative = last.negative;
                char text[64];
                if (LayerUseHmsf())
                    value.Format(negative, text, sizeof text);
                else
                    CopyTextToBuffer(text, sizeof text, MonitorTimecodeText(value.hours, value.minutes, value.seconds, value.frames, fps, negative));
                ImGui::TextUnformatted(text);
                ImGui::TableNextColumn();
                if (VXProperty<timecodeHMSF>* offset = input->TimecodeOffsetProperty())
                {
                    // Where packets add the offset on a thread of their own, it changes under their lock.
                    std::unique_lock<std::mutex> lock;
                    // An input without a lock leaves the unique_lock empty. Otherwise the lock is
                    // held until the end of this block, so the field's reading and writing of the
                    // offset both happen under it.
                    if (std::mutex* guard = input->TimecodeOffsetLock()) lock = std::unique_lock<std::mutex>(*guard);
                    OffsetField(*offset, input->TimecodeOffsetNegativeProperty());
                }
                ImGui::PopID();
            }
            ImGui::EndTable();
        }
    }
    DeviceSection("LTC", "monitor_ltc", "No audio receivers", kAudioTimecodeReceiverType);
    DeviceSection("MTC", "monitor_mtc", "No midi receivers", kMidiTimecodeReceiverType);

    SeparatorWithText("Timeline groups");
    TimelineManager* manager = GetTimelineManager();
    // The receivers above do not need the manager and are drawn without it; the group table is the
    // one part that is left out.
    if (!manager) return;
    if (!BeginMonitorTable("monitor_groups")) return;
    for (VXTimelineGroup* group : manager->Groups.Items())
    {
        ImGui::PushID(group);
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::SetNextItemWidth(-1);
        // The field edits the name's own buffer in place, so the text changes with each key while
        // the commit waits for the end of the edit.
        ImGui::InputText("##inp.name", group->Name.Buffer(), 64);
        // True in the one frame in which the field is left after a change, so a whole edit is
        // committed once and leaving the field unchanged commits nothing.
        if (ImGui::IsItemDeactivatedAfterEdit()) group->Name.Commit();
        ImGui::TableNextColumn();
        const TimelineGroupTimecodeInput& tc = group->timecode;
        const double rate = tc.rateDenominator != 0 ? static_cast<double>(tc.rateNumerator) / tc.rateDenominator : 0.0;
        SignalText(tc.valid != 0, MonitorTimecodeText(tc.hours, tc.minutes, tc.seconds, tc.frames, rate, tc.negative != 0));
        // Groups show no offset here; the step to the third column just leaves its cell empty.
        ImGui::TableNextColumn();
        ImGui::PopID();
    }
    ImGui::EndTable();
}

// ---- index manager -----------------------------------------------------------------------------

void DrawAssetIndexManager()
{
    TimelineManager* manager = GetTimelineManager();
    if (!manager) return;
    const AssetIndexHooks& hooks = GetAssetIndexHooks();
    // Type, kind and row are read once at the top. A choice made in the combo below is stored in
    // the manager and reaches the tiles in the next frame, so one frame does not mix two
    // collections.
    const int type = manager->IndexCollectionType;
    const int kind = manager->IndexKind;
    const int row = IndexCollectionRow(type, kind);
    auto& names = manager->IndexTable[static_cast<size_t>(row)];
    UndoController* undo = GetUndoController();
    // Runs the work inside a transaction and opens one only when none is running, so a call from
    // within a larger transaction joins it and does not close it early. Without an undo controller
    // the work still runs.
    auto transaction = [undo](const std::function<void()>& work) {
        const bool own = undo && !undo->InTransaction();
        if (own) undo->BeginTransaction("");
        work();
        if (own) undo->EndTransaction(true);
    };

    const float iconSize = ImGui::GetFrameHeight();
    bool openSettings = false;
    if (ImGui::BeginTable("indexManagerHeaderTable", 3, ImGuiTableFlags_SizingFixedFit))
    {
        ImGui::TableSetupColumn("indexManagerHeaderTable.settings", ImGuiTableColumnFlags_WidthFixed, iconSize);
        ImGui::TableSetupColumn("indexManagerHeaderTable.type", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("indexManagerHeaderTable.collection", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableNextColumn();
        if (IconButton("settings", IconAtlasTexture, ImVec2(iconSize, iconSize), ImVec2(0, 0), 16, ImVec4(1, 1, 1, 1)))
            openSettings = true;
        ImGui::TableNextColumn();
        const char* shown = type == 19 ? kIndexCollectionNames[row] : type == 89 ? "Mapping" : "Device";
        ImGui::SetNextItemWidth(-1);
        if (ImGui::BeginCombo("Collection type", shown))
        {
            ImGui::TextDisabled("Asset");
            // An asset entry sets the type and the kind together, since type 19 covers six kinds.
            // Mapping and Device further down change the type alone and leave the stored kind as
            // it was.
            for (int r = 0; r < 6; ++r)
                if (ImGui::Selectable(kIndexCollectionNames[r], type == 19 && kind == kIndexAssetKinds[r]))
                {
                    manager->IndexCollectionType = 19;
                    manager->IndexKind = kIndexAssetKinds[r];
                }
            if (ImGui::Selectable("Mapping", type == 89)) manager->IndexCollectionType = 89;
            if (ImGui::Selectable("Device", type == 18)) manager->IndexCollectionType = 18;
            ImGui::EndCombo();
        }
        ImGui::TableNextColumn();
        // Labels a bank with the range of indices it covers: bank 2 named "Loops" reads "2 Loops
        // [512:767]", and without a name "2 [512:767]".
        auto bankText = [&](int bank) {
            char text[160];
            const std::string& name = names[static_cast<size_t>(bank)];
            if (name.empty())
                std::snprintf(text, sizeof text, "%d [%d:%d]", bank, bank * 256, bank * 256 + 255);
            else
                std::snprintf(text, sizeof text, "%d %s [%d:%d]", bank, name.c_str(), bank * 256, bank * 256 + 255);
            return std::string(text);
        };
        // The stored bank is brought into range before bankText uses it to index the names and
        // before the tiles compute their indices from it.
        manager->IndexManagerBank = std::clamp(manager->IndexManagerBank, 0, 255);
        ImGui::SetNextItemWidth(-1);
        // A collection's name is the user's: shown whole, a "##" in it no label markup.
        if (BeginNameCombo("Collection", bankText(manager->IndexManagerBank)))
        {
            for (int bank = 0; bank < 256; ++bank)
                if (NameSelectable(bankText(bank), bank, bank == manager->IndexManagerBank)) manager->IndexManagerBank = bank;
            ImGui::EndCombo();
        }
        ImGui::EndTable();
    }
    // Opened outside the table, in the scope the menu is drawn in: the table's own id scope
    // would name another popup.
    if (openSettings) ImGui::OpenPopup("index_manager_settings");

    // These two style values apply to the settings popup and are popped after it whether or not it
    // is open, so the pushes and the pop must stay outside the condition.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(Dpi(8), Dpi(8)));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(Dpi(8), Dpi(8)));
    if (ImGui::BeginPopup("index_manager_settings"))
    {
        // Wraps a menu entry: its tooltip is offered each frame, its work runs inside a
        // transaction on a click. An entry that covers several collections is thereby one
        // transaction.
        auto item = [&](const char* label, const char* tip, const std::function<void()>& work) {
            if (ImGui::MenuItem(label)) transaction(work);
            DelayedTooltip(nullptr, tip, false);
        };
        // Goes through the six asset kinds, then type 89 and type 18. Those two have no kinds of
        // their own and pass 0.
        auto every = [&](bool fill, bool emptyOnly) {
            for (int k : kIndexAssetKinds)
                fill ? AutofillCollectionIndices(manager, 19, k, emptyOnly) : EmptyCollectionIndices(19, k);
            fill ? AutofillCollectionIndices(manager, 89, 0, emptyOnly) : EmptyCollectionIndices(89, 0);
            fill ? AutofillCollectionIndices(manager, 18, 0, emptyOnly) : EmptyCollectionIndices(18, 0);
        };
        item("Autofill", "Fill all collections of this type based on numbers in the names. This may change current indices.",
             [&] { AutofillCollectionIndices(manager, type, kind, false); });
        item("Autofill empty slots", "Fill all collections of this type sequentially without changing existing indices.",
             [&] { AutofillCollectionIndices(manager, type, kind, true); });
        item("Empty", "Empty all collections of this type.", [&] { EmptyCollectionIndices(type, kind); });
        ImGui::Separator();
        item("Autofill all", "Fill all collections based on numbers in the names. This may change current indices.",
             [&] { every(true, false); });
        item("Fill all empty slots in all collections", "Fill all collections sequentially without changing existing indices.",
             [&] { every(true, true); });
        EndPopupOnEscape();
    }
    ImGui::PopStyleVar(2);

    // At a scale of 1 a tile is 96 wide, with a picture area 64 high and two lines of text below
    // it for the name and the slot label.
    const float w = Dpi(96.0f), h = w / 1.5f, gap = Dpi(12.0f);
    const float tileHeight = h + 2.0f * ImGui::GetFontSize();
    // The gap is counted for the last tile too. At a scale of 1 a width of 440 gives 440 / 108, so
    // 4 columns.
    const int columns = static_cast<int>(std::floor(ImGui::GetContentRegionAvail().x / (w + gap)));
    // A window narrower than one tile draws no grid; going on with 0 columns would divide by zero
    // in the row count and in the tile positions.
    if (columns < 1) return;
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    DragDropRecord& drag = DragDropState();
    const int bank = manager->IndexManagerBank;
    // The remainder adds a row for a partly filled last line: 4 columns give 64 rows, 5 columns
    // give 51 + 1 = 52.
    const int rows = 256 / columns + (256 % columns ? 1 : 0);
    for (int m = 0; m < 256; ++m)
    {
        // The tile number counts within the bank, the index across the banks: tile 5 of bank 2 is
        // index 517. The hooks and the drag record use the index.
        const int index = bank * 256 + m;
        // With 4 columns tile 5 lands in column 1 of row 1, both counted from 0.
        const ImVec2 p0(origin.x + static_cast<float>(m % columns) * (w + gap), origin.y + static_cast<float>(m / columns) * (tileHeight + gap));
        const ImVec2 p1(p0.x + w, p0.y + tileHeight);
        ImGui::PushID(m);
        ImGui::SetCursorScreenPos(p0);
        // Keeps the picture, the icon and long names inside the tile. It is matched by the
        // PopClipRect after the slot label, so nothing in between may leave the loop body early.
        draw->PushClipRect(p0, p1, true);
        draw->AddRectFilled(p0, p1, PaletteColorU32(79));
        VXObject* holder = hooks.findByIndex ? hooks.findByIndex(index, type, kind) : nullptr;
        // The button covers the whole tile and takes the mouse for it. The queries below refer to
        // the item submitted last, so they are read here, before the name and label texts become
        // items of their own.
        ImGui::InvisibleButton("btn", ImVec2(w, tileHeight));
        const bool hovered = ImGui::IsItemHovered();
        const bool rightClicked = ImGui::IsItemClicked(ImGuiMouseButton_Right);
        const bool activated = ImGui::IsItemActivated();
        const bool active = ImGui::IsItemActive();
        const char* holderName = holder && holder->GetName() ? holder->GetName() : nullptr;
        if (hovered)
        {
            char title[48];
            std::snprintf(title, sizeof title, "%d (%d)", m, index);
            DelayedTooltip(title, holderName ? holderName : "Empty", false);
        }
        // The object's picture at the tile's full width in its own aspect, upside up (GL
        // textures start at the bottom), within the thumbnail area; else the kind's icon.
        unsigned texture = 0;
        float aspect = 0.0f;
        if (holder && hooks.thumbnail && hooks.thumbnail(holder, texture, aspect) && texture != 0)
        {
            // The width is fixed and the height follows from the aspect. At 96 wide, a 16:9
            // picture is 54 high and starts 5 below the top of the 64 high area; a square one is
            // 96 high, starts 16 above it and is cut by the clip rectangle. An aspect of 0 fills
            // the area.
            const float shownHeight = aspect > 0.0f ? w / aspect : h;
            const float top = p0.y + (h - shownHeight) * 0.5f;
            draw->PushClipRect(p0, ImVec2(p1.x, p0.y + h), true);
            draw->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture)), ImVec2(p0.x, top),
                           ImVec2(p0.x + w, top + shownHeight), ImVec2(0, 1), ImVec2(1, 0));
            draw->PopClipRect();
        }
        else
        {
            // The lambda is called on the spot, and only once the tests before it have passed, so
            // assetState is not called for an empty slot or when the hook is unset.
            const bool pendingVideo = holder && type == 19 && kind == 2 && hooks.assetState && [&] {
                const int state = hooks.assetState(holder);
                return state != 0 && state != 3;
            }();
            // The kind's icon of the small sheet, as the assets list shows it (the program has no
            // strip of large icons: a large index read from the small sheet would cut two small
            // pictures in half). An empty slot, a holder that is no asset and a video still
            // loading show the slot's own index-source folder, dimmed.
            int icon = 12;
            float alpha = 0.5f;
            if (type == 19 && !pendingVideo)
            {
                // A kind outside the six gives -1, which keeps the dimmed default set above.
                const int byKind = kind == 2      ? 9
                                   : kind == 8    ? 42
                                   : kind == 4    ? 11
                                   : kind == 32   ? 40
                                   : kind == 64   ? 39
                                   : kind == 1024 ? 95
                                                  : -1;
                if (holder && byKind >= 0)
                {
                    icon = byKind;
                    alpha = 1.0f;
                }
            }
            // The icon is a square of half the area's height, centred in it: with 96 by 64 it
            // starts at 32, 16 and is 32 wide.
            const ImVec2 iconMin(p0.x + w / 2 - h / 4, p0.y + h / 4);
            DrawAtlasIcon(IconAtlasTexture, iconMin, ImVec2(h / 2, h / 2), ImVec2(0, 0), icon, PaletteColorU32(28, alpha));
        }
        // Name and slot label as text items, centred under the thumbnail.
        auto centred = [&](const std::string& text, float y) {
            // The text is measured first and then placed. One wider than the tile gets a start
            // left of the tile's edge and is cut on both sides by the clip rectangle.
            const ImVec2 size = ImGui::CalcTextSize(text.c_str());
            ImGui::SetCursorScreenPos(ImVec2(p0.x + (w - size.x) / 2, y));
            TextPaletteColor(2, "%s", text.c_str());
        };
        if (holderName)
        {
            std::string shown = holderName;
            // The length is counted in bytes, so a name with multi-byte characters is shortened
            // after fewer than 12 of them.
            if (shown.size() > 12) shown = CutTextAtCharacter(shown, 12) + "...";
            centred(shown, p0.y + h);
        }
        char label[32];
        std::snprintf(label, sizeof label, "%d (%d)", m, index);
        centred(label, p0.y + h + ImGui::GetFontSize());
        draw->PopClipRect();

        // The popup's id lies in the tile's id scope. That ties it to this slot, although the same
        // name is used for all 256 tiles, and lets "Remove" act on this tile's holder.
        if (holder && rightClicked) ImGui::OpenPopup("index_manager_reset");
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(Dpi(8), Dpi(8)));
        if (ImGui::BeginPopup("index_manager_reset"))
        {
            // The menu item comes first in the condition so that it is drawn in any case; the
            // holder and the hook are tested just for the click. An index of -1 takes the object
            // out of its slot.
            if (ImGui::MenuItem("Remove") && holder && hooks.setIndex) transaction([&] { hooks.setIndex(-1, holder); });
            EndPopupOnEscape();
        }
        ImGui::PopStyleVar();

        // Only a slot that holds something can be dragged to another.
        if (activated && holder) drag.targets[2] = index;
        if (active && drag.targets[2] == index)
            ImGui::GetForegroundDrawList()->AddLine(ImGui::GetIO().MouseClickedPos[0], ImGui::GetIO().MousePos, PaletteColorU32(23), 2.0f);

        // Over the tile also while another item (the dragged slot, or a drag from another
        // window) holds the mouse.
        const bool over = hovered || (ImGui::IsMouseHoveringRect(p0, p1) &&
                                      ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem));
        if (over)
        {
            VDragDropItem* payload = GetFirstDragItem();
            // The payload may be a drag item that is no object; the cast gives null for it and the
            // tile treats it as if nothing were dragged.
            VXObject* dropped = payload ? dynamic_cast<VXObject*>(payload) : nullptr;
            const bool slotDrag = drag.targets[2] >= 0;
            const bool nothing = !slotDrag && !dropped;
            // A slot drag needs no acceptance test, as the object already belongs to the
            // collection being shown. An object from elsewhere has to pass the accepts hook, and
            // without that hook it is refused.
            const bool accepted = slotDrag || (dropped && hooks.accepts && hooks.accepts(dropped, type, kind));
            ImGui::GetForegroundDrawList()->AddRect(p0, p1, PaletteColorU32(nothing ? 2 : accepted ? 3 : 14), 0.0f, 0, 1.0f);
            if (accepted && ImGui::IsMouseReleased(ImGuiMouseButton_Left) && hooks.setIndex)
            {
                if (slotDrag)
                {
                    const int from = drag.targets[2];
                    // The source is looked up at the moment of the drop. If the slot has become
                    // empty since the drag began, nothing is changed.
                    VXObject* source = hooks.findByIndex ? hooks.findByIndex(from, type, kind) : nullptr;
                    if (from != index && source && source != holder)
                        transaction([&] {
                            // With a holder in the target slot the two swap places; with an empty
                            // target this is a plain move. Both objects were looked up before the
                            // first setIndex, so the second call still reaches the right one after
                            // the indices have changed.
                            hooks.setIndex(index, source);
                            if (holder) hooks.setIndex(from, holder);
                        });
                }
                else if (dropped)
                {
                    // The old index must be read before setIndex gives the dropped object its new
                    // one. The holder that has to make room takes over that old index, or gets -1
                    // and loses its slot when the dropped object had none.
                    const int old = hooks.indexOf ? hooks.indexOf(dropped) : -1;
                    transaction([&] {
                        if (holder && holder != dropped) hooks.setIndex(old, holder);
                        hooks.setIndex(index, dropped);
                    });
                }
            }
        }
        ImGui::PopID();
    }
    // Cleared after the loop and not at the drop: the tile under the mouse can come after the
    // dragged one, and it still has to see the drag in the frame of the release.
    if (ImGui::IsMouseReleased(ImGuiMouseButton_Left)) drag.targets[2] = -1;
    // The tiles were placed by absolute position, so the cursor is set below the last row and a
    // small item submitted there. That makes the window's scroll range cover the grid.
    ImGui::SetCursorScreenPos(ImVec2(origin.x, origin.y + static_cast<float>(rows) * (tileHeight + gap)));
    ImGui::Dummy(ImVec2(1, 1));
}

// ---- video playback ----------------------------------------------------------------------------

void DrawVideoPlaybackPerformance()
{
    TimelineManager* manager = GetTimelineManager();
    if (!manager) return;
    std::vector<VideoPlaybackLayer> layers;
    // Each layer is paired with the name of its timeline here, so the table needs no way back from
    // a layer to the timeline it is on.
    for (VXTimeline* timeline : manager->AllTimelines())
        for (VLayer* layer : timeline->Layers.Items()) layers.push_back({timeline->Name.Text(), layer});
    DrawVideoPlaybackTable(layers);
}

void DrawVideoPlaybackTable(const std::vector<VideoPlaybackLayer>& layers)
{
    const TimelineToolWindowHooks& hooks = GetTimelineToolWindowHooks();
    // The rows are gathered before anything is drawn, because the summary line above the table
    // needs the totals.
    struct Row
    {
        std::string timeline, layer;
        float updateMs = 0.0f;
        bool loaded = false;
        VLayerNode* node = nullptr;
        VideoPlaybackStats stats;
    };
    std::vector<Row> rows;
    int playing = 0;
    double pixels = 0.0;
    for (const VideoPlaybackLayer& source : layers)
    {
        if (!source.layer) continue;
        for (VLayerNode* node : source.layer->nodes)
        {
            if (!node || node->TypeId() != kVideoPlayerNodeType) continue;
            Row row;
            row.timeline = source.timelineName;
            row.layer = source.layer->Name.Text();
            row.updateMs = node->updateMs;
            row.node = node;
            // A row counts as loaded when the hook exists, reports success and gives a width that
            // is not negative. Otherwise the row is still listed, with its names and update time.
            row.loaded = hooks.videoPlaybackStats && hooks.videoPlaybackStats(*node, row.stats) && row.stats.width >= 0;
            // The share of 4K is what is being played: a loaded node that does not play is
            // listed with its size but adds nothing.
            if (row.loaded && row.stats.playing)
            {
                ++playing;
                // Widened to double before the multiplication, so the product and the sum over
                // many nodes cannot overflow an int.
                pixels += static_cast<double>(row.stats.width) * row.stats.height;
            }
            rows.push_back(std::move(row));
        }
    }
    // 8294400 is 3840 x 2160. Two playing 1920 x 1080 videos make 4147200 pixels and are shown as
    // 0.50 x 4K.
    ImGui::TextDisabled("Video playback nodes: %d, playing: %d (resolution: %.2f x 4K)", static_cast<int>(rows.size()), playing,
                        pixels / 8294400.0);
    if (ImGui::Button("Reset counters", ImVec2(-1, Dpi(24.0f))))
        for (Row& row : rows)
        {
            // The counters are cleared at the node and in the rows gathered above, since those
            // copies are what the table shows in this frame.
            if (hooks.resetVideoCounters) hooks.resetVideoCounters(*row.node);
            row.stats.missedFrames = 0;
            row.stats.missHighlight = 0.0f;
        }
    if (!ImGui::BeginTable("videoPlayerPerformance", 10, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit)) return;
    const char* names[9] = {" Timeline", "Layer", "Status", "Update", "Resolution", "Missed", "Buffered", "Time", "Loop"};
    const float widths[9] = {144, 144, 72, 144, 144, 48, 48, 144, 48};
    // Nine fixed columns and the stretching "Asset" column make up the ten passed to BeginTable.
    // Names, widths and that count have to change together, as do the cells written for each row.
    for (int i = 0; i < 9; ++i) ImGui::TableSetupColumn(names[i], ImGuiTableColumnFlags_WidthFixed, Dpi(widths[i]));
    ImGui::TableSetupColumn("Asset", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableHeadersRow();
    for (const Row& row : rows)
    {
        ImGui::PushID(row.node);
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(row.timeline.c_str());
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(row.layer.c_str());
        ImGui::TableNextColumn();
        const int status = std::clamp(row.stats.status, 0, 8);
        // The status cell stays empty for a row that is not loaded, because its status would be a
        // default and not a reading.
        if (row.loaded) TextPaletteColor(status == 6 ? 13 : status == 4 ? 14 : 30, "%s", kVideoPlayerStatusNames[status]);
        ImGui::TableNextColumn();
        ImGui::Text("%.3f ms", row.updateMs);
        // A row that is not loaded stops after the update time; its remaining cells stay blank and
        // the next TableNextRow starts afresh.
        if (row.loaded)
        {
            const VideoPlaybackStats& s = row.stats;
            ImGui::TableNextColumn();
            ImGui::Text("%d x %d", s.width, s.height);
            ImGui::TableNextColumn();
            if (s.missHighlight > 0.0f)
            {
                ImVec4 c = PaletteColorWithAlpha(13, 1.0f);
                // Below 1 the highlight value becomes the cell's opacity, rounded to a step of
                // 1/255, so the mark weakens as the value falls: 0.5 gives 128 / 255. From 1
                // upwards the colour stays opaque, and at 0 no background is set.
                if (s.missHighlight < 1.0f) c.w = std::floor(s.missHighlight * 255.0f + 0.5f) / 255.0f;
                ImGui::TableSetBgColor(ImGuiTableBgTarget_CellBg, ImGui::ColorConvertFloat4ToU32(c));
            }
            TextPaletteColor(s.missedFrames != 0 ? 13 : 30, "%d", s.missedFrames);
            ImGui::TableNextColumn();
            TextPaletteColor(s.bufferedFrames < 8 ? 13 : 30, "%d", s.bufferedFrames);
            ImGui::TableNextColumn();
            // The precision pads the frame number with zeros to four digits: 12 reads "0012", and
            // longer numbers are shown in full.
            TextPaletteColor(30, "%02d:%02d:%02d:%02d (%.04d)", s.hours, s.minutes, s.seconds, s.frames, s.frameNumber);
            ImGui::TableNextColumn();
            TextPaletteColor(30, "%d", s.loopCount);
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(s.assetName.c_str());
        }
        ImGui::PopID();
    }
    ImGui::EndTable();
}

// ---- cue list ----------------------------------------------------------------------------------

void TimelineManager::ApplyCueSearch()
{
    // Sets the flags that the cue list draws by: matchesCueSearch on elements, cueShown on
    // timelines and groups. Text and search words are compared in lower case. The flags keep their
    // values until the next call, which DrawCueBrowser makes when the search field reports a
    // change.
    const std::string text = LowerCaseUtf8(CueSearchText);
    const bool everything = text.empty();
    std::vector<std::string> words;
    // Empty pieces from doubled or trailing spaces are dropped. Text of nothing but spaces leaves
    // no words, and matches is then true for every element.
    if (!everything)
        for (const std::string& w : SplitByChar(text, ' '))
            if (!w.empty()) words.push_back(w);
    // Every word must occur somewhere in the combined text, in any order and also inside a longer
    // word. "12 intro" finds an element named "Introduction" with the cue label "12".
    auto matches = [&](const std::string& combined) {
        for (const std::string& w : words)
            if (combined.find(w) == std::string::npos) return false;
        return true;
    };
    for (VXTimelineGroup* group : Groups.Items())
    {
        // During a search the group and its timelines start out hidden, and a matching element
        // turns its timeline and group back on. This must come before the elements are marked, or
        // the reset would undo their result.
        group->cueShown = everything;
        for (VXTimeline* timeline : group->Timelines.Items())
        {
            timeline->cueShown = everything;
            const std::string prefix = std::string(group->Name.Text()) + " " + timeline->Name.Text() + " ";
            auto mark = [&](VXTimelineElement* e, const std::string& cue) {
                // The names of the group and the timeline are part of the text searched, so a word
                // found in a timeline's name keeps the elements of that timeline in the result.
                e->matchesCueSearch = everything || matches(LowerCaseUtf8(prefix + e->Name.Text() + (cue.empty() ? "" : " " + cue)));
                if (e->matchesCueSearch && !everything) timeline->cueShown = group->cueShown = true;
            };
            for (VXSection* s : timeline->Sections.Items()) mark(s, s->CueLabel);
            for (VMarker* m : timeline->Markers.Items()) mark(m, m->CueLabel);
            // Layers are searched by name alone, so they pass an empty cue label, which adds
            // nothing to the text.
            for (VLayer* l : timeline->Layers.Items()) mark(l, std::string());
        }
    }
}

void DrawCueBrowser()
{
    TimelineManager* manager = GetTimelineManager();
    if (!manager) return;
    const float W = ImGui::GetContentRegionAvail().x;
    const float b = Dpi(48), c = Dpi(64), d = Dpi(160), a = Dpi(96);
    // The widths add up to the limits at which the global cue table gains columns. At a scale of
    // 1, f is 48 + 96 + 160 = 304 and g is 304 + 64 + 160 = 528.
    const float f = b + a + d, g = f + c + d;

    if (SearchField("cueBrowser", manager->CueSearchText, sizeof(manager->CueSearchText), IconAtlasTexture,
                    &manager->CueSearchFocusRequest))
        manager->ApplyCueSearch();
    // Refers to the item submitted last, the search field, so it has to be read before anything
    // else is drawn.
    const bool searchActive = ImGui::IsItemActive();
    // The pointer is over the list while no popup is open and no item is in use, so the keys below
    // do not act while the user works in another field.
    const bool hoveredFree = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows) &&
                             !ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId) && !ImGui::IsAnyItemActive();
    if (searchActive || hoveredFree)
    {
        const bool shift = ImGui::GetIO().KeyShift;
        for (int step : {-1, 1})
        {
            if (!ImGui::IsKeyPressed(step < 0 ? UiKey_Up : UiKey_Down, true)) continue;
            // The row may run past either end here, since the number of rows is not known until
            // the lists are drawn. The limits are applied at the end of a frame without a key
            // press.
            manager->CueCurrentRow += step;
            // With Shift held, the anchor stays where it is and the selection is kept, so anchor
            // and current row span a range. Without it the selection is cleared and both meet at
            // the new row.
            if (!shift)
            {
                ClearSelections(63);
                manager->CueAnchorRow = manager->CueCurrentRow;
            }
            manager->CueScrollRequest = true;
            manager->CueKeyboardMoved = true;
        }
    }
    // Letter keys arrive as their lower-case codes. The press is the cue list's alone: the main
    // window's F, which runs after the frame, would frame the stage selection as well. Alt+F stays
    // the File menu.
    if (hoveredFree && !ImGui::GetIO().KeyAlt && TakeKeyPress('f', false)) manager->CueSearchFocusRequest = true;

    // Counted afresh each frame, as folded headers and the search change the number of rows.
    manager->CueRowCount = 0;
    bool first = true;
    for (VXTimelineGroup* group : manager->Groups.Items())
    {
        // Groups without timelines and groups hidden by the search are passed over before the
        // separator, so a line appears only between two groups that are shown.
        if (group->Timelines.Size() == 0 || !group->cueShown) continue;
        if (!first) ImGui::Separator();
        first = false;
        ImGui::TextDisabled("%s:", group->Name.Text());
        const auto& timelines = group->Timelines.Items();
        for (auto it = timelines.rbegin(); it != timelines.rend(); ++it)
        {
            VXTimeline* timeline = *it;
            if (!timeline->cueShown) continue;
            // Timelines may share a name; the pointer as id scope keeps their headers and lists
            // apart.
            ImGui::PushID(timeline);
            // The timeline's name, shown whole: a "##" in it is no label markup.
            if (NameCollapsingHeader(timeline->Name.Text(), 0, ImGuiTreeNodeFlags_DefaultOpen))
            {
                const int drawn = timeline->DrawTriggerList(false);
                // Added after the list is drawn, so at the time of each call the count is the
                // number of rows in the lists above. A folded timeline adds none.
                manager->CueRowCount += drawn;
            }
            ImGui::PopID();
        }
    }

    VVariableList* globals = GetGlobalVariableList();
    ImGui::PushID(globals);
    if (ImGui::CollapsingHeader("Global cues", ImGuiTreeNodeFlags_DefaultOpen))
    {
        // Columns appear as the window widens. At a scale of 1 the name needs more than 144, the
        // first blank column 304, the type 368, the second blank column 528, and the last three
        // together 672.
        const bool name = W > b + a, stretch = W > f, typeColumn = W > f + c, fixedD = W > g, widest = W > 3 * b + g;
        // The flags count as 0 or 1. A width of 400 gives trigger, name, blank and type, so 4
        // columns; the widest layout has 8. The setup calls and the cells below test the same
        // flags, which keeps them in step with this number.
        const int columns = 1 + name + stretch + typeColumn + fixedD + (widest ? 3 : 0);
        if (ImGui::BeginTable("globalVariablesList", columns, ImGuiTableFlags_RowBg))
        {
            ImGui::TableSetupColumn(" Trigger", ImGuiTableColumnFlags_WidthFixed, b);
            if (name) ImGui::TableSetupColumn("Cue name", ImGuiTableColumnFlags_WidthFixed, a);
            if (stretch) ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthStretch);
            if (typeColumn) ImGui::TableSetupColumn("Type", ImGuiTableColumnFlags_WidthFixed, c);
            if (fixedD) ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, d);
            if (widest)
            {
                ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, b);
                ImGui::TableSetupColumn("Uni.", ImGuiTableColumnFlags_WidthFixed, b);
                ImGui::TableSetupColumn("Chan.", ImGuiTableColumnFlags_WidthFixed, b);
            }
            ImGui::TableHeadersRow();
            // A cue is shown at the address its event listens on: the global variables take
            // consecutive channels from the controller's base (0-based: universe x 512 +
            // channel - 1) in list order, each as many as it reads, as the globals' DMX input
            // numbers them; so "C:" shows 1 to 512, and a cue left out of DMX shows none.
            int64_t address = 0;
            if (const auto& base = GetTimelineToolWindowHooks().globalCueDmxBase)
            {
                const auto [universe, channel] = base();
                // Universe 2 and channel 10 give 2 x 512 + 10 - 1 = 1033. A base with a negative
                // part gives -1, which stops the counting and leaves the addresses blank; without
                // the hook the count starts at 0.
                address = universe >= 0 && channel >= 0 ? static_cast<int64_t>(universe) * 512 + channel - 1 : -1;
            }
            if (globals)
                for (VVariableSubList* group : globals->GroupList())
                    for (VVariable* variable : group->Variables())
                    {
                        const bool included = variable->IncludeInDMX.Value();
                        // The variable's own address is taken before the count moves on, and the
                        // count moves on before the filter below. Variables that are no cues take
                        // up channels as well: after one that reads 2 channels from address 0, the
                        // next starts at 2 and shows "U:0" and "C:3".
                        const int64_t own = address;
                        if (included && address >= 0) address += variable->DmxChannelCount();
                        // From here on only event variables marked as a cue are drawn; the rest
                        // were needed for the address alone.
                        if (variable->dataType != VariableType_Event || variable->AsCue.current != 1) continue;
                        ImGui::PushID(variable);
                        ImGui::TableNextRow();
                        ImGui::TableNextColumn();
                        if (IconButton("trigger", IconAtlasTexture, ImVec2(Dpi(20), Dpi(20)), ImVec2(0, 0), 0, ImVec4(1, 1, 1, 1)))
                        {
                            LogMessage("Cue", LogLevel_Info, "Triggering \"%s\" manually", variable->NameText());
                            if (auto* event = dynamic_cast<VXEventVariable*>(variable)) event->Trigger();
                        }
                        DelayedTooltip(nullptr, "Trigger", false);
                        if (name)
                        {
                            ImGui::TableNextColumn();
                            ImGui::TextUnformatted(variable->NameText());
                        }
                        if (stretch) ImGui::TableNextColumn();
                        if (typeColumn)
                        {
                            ImGui::TableNextColumn();
                            ImGui::TextDisabled("Global cue");
                        }
                        if (fixedD) ImGui::TableNextColumn();
                        if (widest)
                        {
                            ImGui::TableNextColumn();
                            // The first of the three narrow columns stays empty; this second step
                            // reaches "Uni.".
                            ImGui::TableNextColumn();
                            // The upper limit keeps the universe within an int when the 64-bit
                            // address is narrowed for the text.
                            const bool shown = included && own >= 0 && own <= INT32_MAX;
                            if (shown) ImGui::Text("U:%d", static_cast<int>(own / 512));
                            ImGui::TableNextColumn();
                            // Undoes the zero-based count: address 1033 leaves 9 after the
                            // division by 512 and shows as channel 10, with universe 2 beside it.
                            if (shown) ImGui::Text("C:%d", static_cast<int>(own % 512) + 1);
                        }
                        ImGui::PopID();
                    }
            ImGui::EndTable();
        }
    }
    ImGui::PopID();

    // In a frame with a key press the rows stay as moved and the scroll request remains set for
    // the next frame's lists. The first frame without one brings both rows into range and drops
    // the request. Global cues are not part of CueRowCount, so the arrow keys do not reach them;
    // with no rows at all both values become 0.
    if (!manager->CueKeyboardMoved)
    {
        const int last = std::max(0, manager->CueRowCount - 1);
        manager->CueAnchorRow = std::clamp(manager->CueAnchorRow, 0, last);
        manager->CueCurrentRow = std::clamp(manager->CueCurrentRow, 0, last);
        manager->CueScrollRequest = false;
    }
    manager->CueKeyboardMoved = false;
}

// ---- properties --------------------------------------------------------------------------------

void DrawTimelinePropertiesWindow() { DrawMultiObjectEdit(); }
