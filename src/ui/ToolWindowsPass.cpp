// The tool windows pass: its slots and the rules it adds to the windows it begins.
#include "ui/ToolWindowsPass.h"

#include "core/wiring/Registrar.h"

#include "core/util/MachineSelection.h"
#include "ui/KeyboardState.h"
#include "ui/VWindowBase.h"
#include "ui/WindowRegistry.h"

#include <imgui.h>

#include <array>

namespace
{
// "Properties" opens at the size the library gives a new window, not three quarters of the
// viewport.
constexpr int kPropertiesRegistryWindow = 21;

std::array<ToolWindowStepSlots, kToolWindowStepCount>& Slots()
{
    static std::array<ToolWindowStepSlots, kToolWindowStepCount> slots;
    return slots;
}

const ToolWindowStepRow* Row(int number)
{
    return number >= 1 && number <= kToolWindowStepCount ? &kToolWindowSteps[number - 1] : nullptr;
}

// The PJLink window's own lines: the scan button, or its disabled form while a search runs,
// then the controller's projector list.
void DrawPJLinkBody()
{
    const PJLinkWindowLinks& links = GetPJLinkWindowLinks();
    const ImVec2 size(ImGui::GetContentRegionAvail().x, ImGui::GetFrameHeight());
    if (links.scanning && links.scanning())
    {
        ImGui::BeginDisabled();
        ImGui::Button("Scanning...", size);
        ImGui::EndDisabled();
        return;
    }
    // Without a controller no search can be sent: the button stays, disabled.
    const bool canSearch = static_cast<bool>(links.sendSearch);
    if (!canSearch) ImGui::BeginDisabled();
    if (ImGui::Button("Scan Network", size) && canSearch) links.sendSearch();
    if (!canSearch) ImGui::EndDisabled();
    if (links.drawWindow) links.drawWindow();
}

void DrawStepWindow(const ToolWindowStepRow& row, const ToolWindowStepSlots& slots, int index)
{
    if (!BeginOpenRegistryWindow(index)) return;
    if ((row.rules & ToolStepRule_EscapeClears) && slots.escape && ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows) &&
        ImGui::IsKeyPressed(UiKey_Escape, false))
        slots.escape();
    if ((row.rules & ToolStepRule_PrimaryOnly) && !IsLocalPrimary())
        ImGui::TextUnformatted(row.notice ? row.notice : "");
    else if (row.rules & ToolStepRule_ScanButton)
        DrawPJLinkBody();
    else
        DrawRegistryWindowBody(index);
    ImGui::End();
}

void DrawStep(const ToolWindowStepRow& row)
{
    const ToolWindowStepSlots& slots = Slots()[static_cast<std::size_t>(row.number - 1)];
    if (row.rules & ToolStepRule_DemoWindow)
    {
        if (ImGuiDemoWindowSwitch()) ImGui::ShowDemoWindow(&ImGuiDemoWindowSwitch());
        return;
    }
    // The spacing is pushed only while a layer owner exists, so an empty step leaves the style
    // as it found it.
    const bool spaced = (row.rules & ToolStepRule_LayerSpacing) && slots.active && slots.active();
    if (spaced) ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f, 8.0f));
    if (slots.draw)
        slots.draw();
    else
        for (int index : row.windows)
            if (index >= 0) DrawStepWindow(row, slots, index);
    if (spaced) ImGui::PopStyleVar();
}
}  // namespace

ToolWindowStepSlots& ToolWindowStep(int number)
{
    if (!Row(number))
    {
        static ToolWindowStepSlots scratch;
        scratch = ToolWindowStepSlots{};
        return scratch;
    }
    return Slots()[static_cast<std::size_t>(number - 1)];
}

void RegisterStepDrawnWindow(Registrar& registrar, int step, int window, std::function<void()> body)
{
    registrar.WindowBody(window, std::move(body));
    ToolWindowStep(step).draw = [window] {
        if (!BeginRegistryWindow(window, 0, 1)) return;
        DrawRegistryWindowBody(window);
        ImGui::End();
    };
}

bool IsToolWindowStepBound(int number)
{
    return Row(number) && static_cast<bool>(Slots()[static_cast<std::size_t>(number - 1)].draw);
}

void ClearToolWindowSteps()
{
    for (ToolWindowStepSlots& s : Slots()) s = ToolWindowStepSlots{};
    GetPJLinkWindowLinks() = PJLinkWindowLinks{};
}

PJLinkWindowLinks& GetPJLinkWindowLinks()
{
    static PJLinkWindowLinks links;
    return links;
}

bool& ImGuiDemoWindowSwitch()
{
    static bool on = false;
    return on;
}

int ToolWindowStepOfRegistryWindow(int registryIndex)
{
    if (registryIndex < 0) return 0;
    for (const ToolWindowStepRow& row : kToolWindowSteps)
        for (int index : row.windows)
            if (index == registryIndex) return row.number;
    return 0;
}

void DrawToolWindows()
{
    // The windows without a step of their own keep being drawn, ahead of the ordered steps
    // (the timeline editor, objects, assets, properties and the other registry windows).
    for (int i = 0; i < kWindowCount; ++i)
        if (ToolWindowStepOfRegistryWindow(i) == 0) DrawRegistryWindow(i, i == kPropertiesRegistryWindow ? 0 : 1);
    for (const ToolWindowStepRow& row : kToolWindowSteps) DrawStep(row);
}
