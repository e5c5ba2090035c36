#include "panels/TopStatusBar.h"

#include "core/object/VXProperty.h"
#include "core/object/vocabulary/VornetCommandNames.h"
#include "core/util/AppHooks.h"
#include "core/util/ClusterLink.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/FrontPanelDisplay.h"
#include "core/util/Logger.h"
#include "core/util/MachineEntry.h"
#include "core/util/StringHelpers.h"
#include "panels/UiLock.h"
#include "stage/outputs/VideoOutput.h"
#include "stage/outputs/VideoOutputController.h"
#include "timeline/editor/TimelineManager.h"
#include "ui/DrawingHelpers.h"
#include "ui/PropertyEditors.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"
#include "ui/WindowRegistry.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace
{
constexpr const char* kLockScreenPopup = "ctrl_lock_screen";
constexpr const char* kVolumePopup = "ctrl_master_volume";
constexpr const char* kFadePopup = "ctrl_master_fade";
constexpr const char* kClusterPopup = "vornet_quick_settings";
// The log button's label is cut to this many bytes.
constexpr size_t kLogLabelLimit = 267;
constexpr size_t kMachineLabelLimit = 47;

enum Palette : int
{
    Palette_Black = 0,
    Palette_YellowGreen = 3,
    Palette_Grey = 6,
    Palette_Amber = 13,
    Palette_Red = 14,
    Palette_NearBlack = 24,
};

std::vector<PlacedStatusItem>& Placed()
{
    static std::vector<PlacedStatusItem> placed;
    return placed;
}

template <class Link, class Fallback>
auto Read(const Link& link, Fallback fallback) -> decltype(fallback)
{
    return link ? static_cast<decltype(fallback)>(link()) : fallback;
}


std::string Format(const char* format, auto... values)
{
    char buffer[512];
    std::snprintf(buffer, sizeof(buffer), format, values...);
    return buffer;
}

const MachineEntry* LocalMachine()
{
    const std::vector<MachineEntry*>& machines = MachineEntryList();
    return machines.empty() ? nullptr : machines.front();
}

// Opens a registry window as the Window menu does: open, un-collapsed and in front.
void OpenToolWindow(int index)
{
    WindowRegistryEntry* entry = RegistryEntry(index);
    if (!entry || !entry->window) return;
    entry->window->open = true;
    RequestWindowFocus(entry->title);
}

// The items are placed right to left; each one that still fits takes its width and a gap.
class RightToLeftRow
{
public:
    RightToLeftRow(float leftLimit, float& x) : mLeft(leftLimit), mX(x), mGap(1.0f * UiScale) {}
    // Once an item does not fit, none further left is placed: items drop out from the left
    // end, the statistics button last.
    bool Begin(float width, const std::string& name)
    {
        if (mFull || mX - mLeft <= width)
        {
            mFull = true;
            return false;
        }
        ImGui::SetCursorPosX(mX - width);
        const ImVec2 at = ImGui::GetCursorScreenPos();
        Placed().push_back({name, at, ImVec2(at.x + width, at.y + ImGui::GetFrameHeight())});
        mX -= width + mGap;
        return true;
    }

private:
    float mLeft;
    float& mX;
    float mGap;
    bool mFull = false;
};

// A button whose text is drawn as it is: a log message or a project name may hold "##".
bool TextButton(const char* id, const std::string& text, float width)
{
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::Button(id, ImVec2(width, 0.0f));
    const ImVec2 size = ImGui::GetItemRectSize();
    const ImVec2 textSize = ImGui::CalcTextSize(text.c_str(), nullptr, false);
    const ImVec2 textAt(at.x + (width - textSize.x) * 0.5f, at.y + (size.y - textSize.y) * 0.5f);
    ImGui::GetWindowDrawList()->AddText(textAt, ImGui::GetColorU32(ImGuiCol_Text), text.c_str(),
                                        text.c_str() + text.size());
    return clicked;
}

// A button whose figure moves on by itself (the GPU memory's mean, a fading volume or fade):
// the text before "##" is shown, and only the part after it names the button, so that a click
// whose press and release fall on either side of a change is still the same button's click.
bool FigureButton(const std::string& label, float width)
{
    const size_t mark = label.find("##");
    if (mark == std::string::npos) return ImGui::Button(label.c_str(), ImVec2(width, 0.0f));
    return TextButton(("###" + label.substr(mark + 2)).c_str(), label.substr(0, mark), width);
}

// The width an item of the given width takes: wider when the face draws its text wider, so
// that no text is cut or runs into its neighbour.
float FittedWidth(float width, const std::string& label, bool button)
{
    const float padding = button ? 2.0f * ImGui::GetStyle().FramePadding.x : 0.0f;
    return std::max(width, ImGui::CalcTextSize(label.c_str(), nullptr, true).x + padding);
}

void DrawUnitDrag(const char* label, VXCallbackProperty<float>& property)
{
    const float lo = 0.0f, hi = 1.0f;
    DragFloatProperty(label, property, 0.01f, &lo, &hi, "%.3f");
}

// A drag named by the user's text (an output's or an audio device's name), under the caller's
// id scope: the name is drawn beside it as it is, since a "##" in it would otherwise hide the
// rest and leave two outputs of one show looking alike.
void DrawNamedUnitDrag(const std::string& name, VXCallbackProperty<float>& property)
{
    DrawUnitDrag("##unit", property);
    ImGui::SameLine(0.0f, ImGui::GetStyle().ItemInnerSpacing.x);
    ImGui::TextUnformatted(name.c_str(), name.c_str() + name.size());
}

void DrawLockScreenPopup()
{
    ImGui::SetNextWindowSize(ImVec2(256.0f * UiScale, 0.0f));
    if (!ImGui::BeginPopup(kLockScreenPopup)) return;
    const float width = ImGui::GetContentRegionAvail().x;
    ImGui::TextUnformatted("Safety:");
    if (ImGui::Button("Lock UI", ImVec2(width, 24.0f)))
    {
        RequestUiLock();
        ImGui::CloseCurrentPopup();
    }
    ImGui::Checkbox("Lock cursor to app", &LockCursorToApp());
    VideoOutputController* outputs = GetVideoOutputController();
    const MachineEntry* local = LocalMachine();
    const TopStatusBarLinks& links = GetTopStatusBarLinks();
    int openWindows = 0;
    if (outputs)
        for (const VideoOutput* output : outputs->Outputs) openWindows += output->HasWindow() ? 1 : 0;
    if (Read(links.vorsyncSessionActive, false) && local && local->NodeRole() == MachineRole_Secondary &&
        openWindows > 1)
    {
        ImGui::Separator();
        const bool disabled = local->IsKeyboardDisabled();
        ImGui::TextWrapped("%s", disabled ? "Keyboard disabled for performance reasons."
                                          : "For performance reasons it is recommended to disable the keyboard");
        // The switch asks the output maps for the lock; their next frame step takes the keyboard
        // from the main window (or gives it back), sets the machine's flag and tells the user.
        if (ImGui::Button(disabled ? "Enable keyboard" : "Disable keyboard", ImVec2(width, 24.0f)))
        {
            if (outputs) (disabled ? outputs->KeyboardEnableRequest : outputs->KeyboardDisableRequest) = true;
            ImGui::CloseCurrentPopup();
        }
    }
    ImGui::Separator();
    ImGui::TextUnformatted("Freeze outputs:");
    if (outputs) outputs->DrawFreezePanel();
    EndPopupOnEscape();
}

void DrawVolumePopup()
{
    if (!ImGui::BeginPopup(kVolumePopup)) return;
    if (VideoOutputController* outputs = GetVideoOutputController())
    {
        DrawUnitDrag("Master volume", outputs->MasterVolume);
        const float width = ImGui::GetContentRegionAvail().x;
        if (ImGui::Button("Fade up", ImVec2(width, 24.0f)))
        {
            GetClusterLink().SendCommand(VornetCommand_VolUP, "", nullptr);
            outputs->VolumeUp();
        }
        if (ImGui::Button("Fade down", ImVec2(width, 24.0f)))
        {
            GetClusterLink().SendCommand(VornetCommand_VolDOWN, "", nullptr);
            outputs->VolumeDown();
        }
    }
    const TopStatusBarLinks& links = GetTopStatusBarLinks();
    const std::vector<AudioOutputVolume> devices = links.audioOutputDevices ? links.audioOutputDevices()
                                                                            : std::vector<AudioOutputVolume>{};
    if (!devices.empty())
    {
        SeparatorWithText("Device volumes");
        for (const AudioOutputVolume& device : devices)
        {
            if (!device.volume) continue;
            ImGui::PushID(device.volume);
            DrawNamedUnitDrag(device.name, *device.volume);
            ImGui::PopID();
        }
    }
    EndPopupOnEscape();
}

void DrawFadePopup()
{
    if (!ImGui::BeginPopup(kFadePopup)) return;
    if (VideoOutputController* outputs = GetVideoOutputController())
    {
        outputs->DrawMasterFadePanel();
        if (!outputs->Outputs.empty())
        {
            SeparatorWithText("Output fades");
            for (VideoOutput* output : outputs->Outputs)
            {
                ImGui::PushID(output);
                DrawNamedUnitDrag(output->Name.Text(), output->Fade);
                ImGui::PopID();
            }
        }
    }
    EndPopupOnEscape();
}

void DrawClusterPopup()
{
    if (!ImGui::BeginPopup(kClusterPopup)) return;
    if (const auto& quick = GetTopStatusBarLinks().drawClusterQuickSettings) quick();
    EndPopupOnEscape();
}

void PushButtonColours(ImVec4 button, std::optional<ImVec4> text)
{
    ImGui::PushStyleColor(ImGuiCol_Button, button);
    if (text) ImGui::PushStyleColor(ImGuiCol_Text, *text);
}
void PopButtonColours(bool text) { ImGui::PopStyleColor(text ? 2 : 1); }

// The log button's background: the status colour, fading out after a user message, blinking
// while a warning or error is fresh.
ImVec4 LogButtonColour(const Logger& logger)
{
    const int code = logger.StatusColour();
    float alpha = 0.75f;
    if (code == 1 && logger.IsUserHighlight()) alpha = logger.UserHighlightAlpha();
    else if (logger.IsTimedStatus()) alpha = BlinkValue();
    return PaletteColorWithAlpha(code, alpha);
}

void ResetLogStatus(Logger& logger)
{
    if (FrontPanelDisplay* display = GetFrontPanelDisplay()) display->SetLed(3);
    logger.SetStatusColour(1);
}
}  // namespace

TopStatusBarLinks& GetTopStatusBarLinks()
{
    static TopStatusBarLinks links;
    return links;
}

bool& LockCursorToApp()
{
    static bool locked = false;
    return locked;
}

int FrameRateColourIndex(float framesPerSecond, float projectFrameRate)
{
    if (framesPerSecond > projectFrameRate * 0.666f) return Palette_YellowGreen;
    if (framesPerSecond > projectFrameRate * 0.333f) return Palette_Amber;
    return Palette_Red;
}

int GpuMemoryColourIndex(float fraction)
{
    if (fraction >= 0.67f) return Palette_Red;
    if (fraction >= 0.33f) return Palette_Amber;
    return Palette_YellowGreen;
}

bool MachineColourWantsBlackText(const std::array<float, 3>& rgb)
{
    const float luminance = 0.2126f * rgb[0] * 255.0f + 0.7152f * rgb[1] * 255.0f + 0.0722f * rgb[2] * 255.0f;
    return luminance > 128.0f;
}

TopStatusBarLabels CurrentTopStatusBarLabels()
{
    const TopStatusBarLinks& links = GetTopStatusBarLinks();
    TopStatusBarLabels labels;
    labels.stats = Format("%d FPS @ %.2f ms###stats", static_cast<int>(std::lround(Read(links.framesPerSecond, 0.0f))),
                          static_cast<double>(Read(links.loopMilliseconds, 0.0f)));
    float percent = 0.0f;
    const bool gpu = links.gpuMemoryPercent && links.gpuMemoryPercent(percent);
    labels.gpu = gpu ? Format("%d%%##top.vram", static_cast<int>(percent)) : std::string("NA##top.vram");
    labels.ctrl = "CTRL##top.ctrl";
    if (const VideoOutputController* outputs = GetVideoOutputController())
    {
        labels.volume = Format("%d%%##top.vol", static_cast<int>(std::lround(outputs->MasterVolume.Value() * 100.0f)));
        labels.fade = Format("%d%%##top.op", static_cast<int>(std::lround(outputs->MasterOpacity.Value() * 100.0f)));
    }
    if (Read(links.showClock, true))
    {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char clock[32];
        std::strftime(clock, sizeof(clock), "%I:%M:%S %p", &local);
        labels.clock = Format("  %s  ", clock);
    }
    if (links.vsyncText) labels.vsync = links.vsyncText();
    if (const Logger* logger = GetLogger()) labels.log = CutTextAtCharacter("Log: " + logger->StatusText(), kLogLabelLimit);
    std::string name = Read(links.projectName, std::string());
    if (name.empty()) name = "Untitled";
    labels.project = name + (Read(links.unsavedEdits, false) ? "*" : "");
    const MachineEntry* local = LocalMachine();
    if (GetClusterLink().IsEnabled() && local)
        labels.machine = CutTextAtCharacter(Format("%s (%s) (%c)", local->Name().c_str(), local->DataAddr().c_str(),
                                        MachineRoleLetter(local->NodeRole())),
                                 kMachineLabelLimit);
    return labels;
}

const std::vector<PlacedStatusItem>& PlacedTopStatusBarItems() { return Placed(); }

void DrawTopStatusBar(float leftLimit, ImVec2& cursor)
{
    Placed().clear();
    const TopStatusBarLinks& links = GetTopStatusBarLinks();
    const TopStatusBarLabels labels = CurrentTopStatusBarLabels();
    const float s = UiScale;
    const ImVec4 black = UiPalette.floats[Palette_Black];
    ImGui::PushFont(UiFont(UiFont_StatusBar));
    RightToLeftRow row(leftLimit, cursor.x);

    // 1. Frame rate and loop time.
    const float statsWidth = FittedWidth(112.0f * s, labels.stats, true);
    if (row.Begin(statsWidth, "stats"))
    {
        const int colour = FrameRateColourIndex(Read(links.framesPerSecond, 0.0f), Read(links.projectFrameRate, 60.0f));
        PushButtonColours(UiPalette.floats[colour], black);
        if (ImGui::Button(labels.stats.c_str(), ImVec2(statsWidth, 0.0f))) OpenToolWindow(Window_Performance);
        PopButtonColours(true);
    }
    // 2. GPU memory.
    if (row.Begin(48.0f * s, "gpu"))
    {
        float percent = 0.0f;
        const bool known = links.gpuMemoryPercent && links.gpuMemoryPercent(percent);
        // Divided, not multiplied by 0.01f: 33 * 0.01f and 67 * 0.01f fall just below 0.33f and
        // 0.67f, and a third or two thirds of the memory in use kept the colour below.
        const float fraction = known ? percent / 100.0f : 0.01f;
        PushButtonColours(UiPalette.floats[GpuMemoryColourIndex(fraction)], black);
        if (FigureButton(labels.gpu, 48.0f * s)) OpenToolWindow(Window_Performance);
        PopButtonColours(true);
        DelayedTooltip("GPU", "GPU load.", false);
    }
    // 3. Master control: the lock and the freeze controls.
    if (row.Begin(48.0f * s, "ctrl"))
    {
        const VideoOutputController* outputs = GetVideoOutputController();
        const bool frozen = outputs && outputs->FrozenCount() > 0;
        PushButtonColours(UiPalette.floats[frozen ? Palette_Amber : Palette_Grey], black);
        if (ImGui::Button(labels.ctrl.c_str(), ImVec2(48.0f * s, 0.0f))) ImGui::OpenPopup(kLockScreenPopup);
        PopButtonColours(true);
        DelayedTooltip("Master control", "Lock UI.", false);
    }
    const VideoOutputController* outputs = GetVideoOutputController();
    // 5. Master volume.
    if (!labels.volume.empty() && row.Begin(48.0f * s, "volume"))
    {
        const float volume = outputs->MasterVolume.Value();
        const bool dark = volume >= 0.5f;
        PushButtonColours(PaletteColorWithAlpha(Palette_YellowGreen, volume),
                          dark ? std::optional<ImVec4>(UiPalette.floats[Palette_NearBlack]) : std::nullopt);
        if (FigureButton(labels.volume, 48.0f * s)) ImGui::OpenPopup(kVolumePopup);
        PopButtonColours(dark);
        DelayedTooltip("Master volume", "Volume multiplier that applies to all audio output nodes.", false);
    }
    // 7. Master fade.
    if (!labels.fade.empty() && row.Begin(48.0f * s, "fade"))
    {
        const float opacity = outputs->MasterOpacity.Value();
        const bool dark = opacity >= 0.5f;
        PushButtonColours(PaletteColorWithAlpha(Palette_YellowGreen, opacity),
                          dark ? std::optional<ImVec4>(UiPalette.floats[Palette_NearBlack]) : std::nullopt);
        if (FigureButton(labels.fade, 48.0f * s)) ImGui::OpenPopup(kFadePopup);
        PopButtonColours(dark);
        DelayedTooltip("Master fade", "Fade multiplier that applies to all video outputs.", false);
    }
    // 9. Clock.
    if (!labels.clock.empty() && row.Begin(FittedWidth(80.0f * s, labels.clock, false), "clock"))
        ImGui::TextUnformatted(labels.clock.c_str());
    // 10. Vertical sync.
    if (links.vsyncText && links.vsyncTextWidth)
    {
        std::string& text = links.vsyncText();
        float& width = links.vsyncTextWidth();
        if (width < 0.0f)
        {
            if (text.empty()) text = " VSync=ON ";
            width = ImGui::CalcTextSize(text.c_str()).x;
        }
        if (row.Begin(width, "vsync")) ImGui::TextUnformatted(text.c_str());
    }
    // 11. The last log message.
    if (Logger* logger = GetLogger())
    {
        const float width = ImGui::CalcTextSize(labels.log.c_str(), nullptr, false).x + 12.0f * s;
        if (row.Begin(width, "log"))
        {
            PushButtonColours(LogButtonColour(*logger), std::nullopt);
            if (TextButton("###top.log", labels.log, width))
            {
                ResetLogStatus(*logger);
                OpenToolWindow(Window_Logs);
            }
            if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) ResetLogStatus(*logger);
            PopButtonColours(false);
        }
    }
    // 12. The project.
    {
        const float width = ImGui::CalcTextSize(labels.project.c_str(), nullptr, false).x + 12.0f * s;
        if (row.Begin(width, "project"))
        {
            const std::filesystem::path path = Read(links.projectPath, std::filesystem::path());
            PushButtonColours(UiPalette.floats[Palette_NearBlack], std::nullopt);
            if (TextButton("###top.project", labels.project, width))
            {
                std::error_code error;
                if (!path.empty() && std::filesystem::is_regular_file(path, error)) ShellOpenPathOrNotify(path.parent_path());
            }
            PopButtonColours(false);
            if (Read(links.projectName, std::string()) != "" && !path.empty())
                DelayedTooltip(nullptr, path.string().c_str(), false);
        }
    }
    // 13. The local cluster machine.
    if (!labels.machine.empty())
    {
        const float width = ImGui::CalcTextSize(labels.machine.c_str(), nullptr, false).x + 12.0f * s;
        if (row.Begin(width, "machine"))
        {
            const AppHooks& app = GetAppHooks();
            const std::array<float, 3> rgb =
                (app.localMachineColour ? app.localMachineColour() : std::nullopt).value_or(std::array<float, 3>{});
            const ImVec4 text = MachineColourWantsBlackText(rgb) ? ImVec4(0, 0, 0, 1) : ImVec4(1, 1, 1, 1);
            PushButtonColours(ImVec4(rgb[0], rgb[1], rgb[2], 1.0f), text);
            if (TextButton("###top.machine", labels.machine, width)) ImGui::OpenPopup(kClusterPopup);
            PopButtonColours(true);
        }
    }
    ImGui::PopFont();

    DrawLockScreenPopup();
    DrawVolumePopup();
    DrawFadePopup();
    DrawClusterPopup();
}
