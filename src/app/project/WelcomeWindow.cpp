#include "app/project/WelcomeWindow.h"

#include "app/project/ProjectManager.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/TextConversion.h"
#include "core/util/VersionInfo.h"
#include "core/util/WebLinks.h"
#include "remote_services/WebServices.h"
#include "ui/Buttons.h"
#include "ui/KeyboardState.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"
#include "ui/VWindowBase.h"
#include "ui/WindowRegistry.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fs = std::filesystem;

namespace vxwelcome
{
constexpr int kStateIdle = 0, kStateDownloading = 2, kStateFinished = 6;
constexpr float kTabsWidth = 80.0f;
constexpr float kLogoAspect = 3.125f;
constexpr int kPerColumn = 4, kMaxListed = 8;

void Close(ProjectManager& pm) { pm.startupDialogState = 2; }

// The second "-" piece of the build text ("4.5.2-12-gabc" gives "12").
std::string BuildsAfterRelease(const std::string& build)
{
    const std::size_t first = build.find('-');
    if (first == std::string::npos) return {};
    const std::size_t second = build.find('-', first + 1);
    return build.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
}

// The compiler's build date and time as "2026-12-29 02:50".
std::string BuildTimeText()
{
    static const char* const kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const char* date = __DATE__;  // "Dec 29 2026"
    const char* time = __TIME__;  // "02:50:07"
    const char* month = std::strstr(kMonths, std::string(date, 3).c_str());
    const int m = month ? static_cast<int>((month - kMonths) / 3) + 1 : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%.4s-%02d-%02d %.5s", date + 7, m, std::atoi(date + 4), time);
    return text;
}

const char* StateText(int state, const char* failed)
{
    return WelcomeListStateText(state, std::strcmp(failed, "Failed to download templates.") == 0);
}

// The logo band: a filled strip, the logo centred at half the band, the mode lines at the left
// and the build count at the right. A click on it ends the window.
void DrawLogoBand(ProjectManager& pm, const WelcomeWindowSources& sources, float width, float height)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    const float bandWidth = std::max(1.0f, width - 4.0f * style.FramePadding.x);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    if (ImGui::InvisibleButton("welcome.logo", ImVec2(bandWidth, height))) Close(pm);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(origin, origin + ImVec2(bandWidth, height), PaletteColorU32(7));
    ImVec2 logo;
    if ((width / 2.0f) / (height / 2.0f) >= kLogoAspect) logo = ImVec2(height / 2.0f * kLogoAspect, height / 2.0f);
    else logo = ImVec2(width / 2.0f, width / 2.0f / kLogoAspect);
    const ImVec2 logoPos = origin + ImVec2((bandWidth - logo.x) * 0.5f, (height - logo.y) * 0.5f);
    if (sources.logo) draw->AddImage(sources.logo, logoPos, logoPos + logo);
    ImVec2 line = origin + style.FramePadding;
    if (sources.developerMode)
    {
        draw->AddText(line, PaletteColorU32(13), "Developer mode");
        line.y += ImGui::GetTextLineHeight();
    }
    if (sources.earlyAccess) draw->AddText(line, PaletteColorU32(13), "Early Access features");
    const std::string builds = BuildsAfterRelease(ProgramVersion().Build);
    const float textWidth = ImGui::CalcTextSize(builds.c_str()).x;
    draw->AddText(ImVec2(origin.x + bandWidth - textWidth - style.FramePadding.x, origin.y + style.FramePadding.y),
                  ImGui::GetColorU32(ImGuiCol_Text), builds.c_str());
}

void DrawRecent(ProjectManager& pm)
{
    if (!ImGui::BeginTable("welcome.content.recent", 2)) return;
    ImGui::TableSetupColumn("recent.col1", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("recent.col2", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableNextRow();
    // A copy: a choice of a file that went away rebuilds the list while this loop runs.
    const std::vector<RecentProject> recent = pm.RecentProjects();
    const int count = std::min<int>(static_cast<int>(recent.size()), kMaxListed);
    for (int i = 0; i < count; ++i)
    {
        if (i == 0 || i == kPerColumn) ImGui::TableSetColumnIndex(i < kPerColumn ? 0 : 1);
        if (NameSelectable(recent[i].name, i, false))
        {
            if (pm.RequestOpen(recent[i].path)) Close(pm);
        }
        else if (ImGui::IsItemClicked(ImGuiMouseButton_Right))
            ShellOpenPathOrNotify(recent[i].path.parent_path());
        // The path goes whole: a formatted tooltip line is cut at 95 bytes, and a show's folder
        // is often deeper than that.
        if (ImGui::IsItemHovered())
            DelayedTooltip(recent[i].name.c_str(), (PathToUtf8(recent[i].path) + " (right click)").c_str(), false);
    }
    ImGui::EndTable();
}

void ChooseTemplate(ProjectManager& pm, const WelcomeWindowSources& sources, const TemplateProjectItem& item)
{
    pm.SetChosenTemplateLink(item.projectLink);
    if (sources.trackTemplate) sources.trackTemplate(item.name, item.id);
    Close(pm);
}

void DrawTemplates(ProjectManager& pm, const WelcomeWindowSources& sources, int state)
{
    if (const char* text = StateText(state, "Failed to download templates."))
    {
        ImGui::TextUnformatted(text);
        return;
    }
    // Copies: a choice changes what the project manager holds.
    const std::vector<TemplateProjectItem> items = pm.templateProjects;
    if (items.empty())
    {
        const std::string off = sources.servicesOffText ? sources.servicesOffText() : std::string();
        if (!off.empty()) ImGui::TextWrapped("%s", off.c_str());
        return;
    }
    if (!ImGui::BeginTable("welcome.content.templates", 2)) return;
    ImGui::TableSetupColumn("templates.col1", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("templates.col2", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableNextRow();
    const float icon = UiMetrics[7];
    for (int i = 0; i < static_cast<int>(items.size()); ++i)
    {
        const TemplateProjectItem& item = items[i];
        // Four in the first column, the rest in the second.
        if (i == 0 || i == kPerColumn) ImGui::TableSetColumnIndex(i < kPerColumn ? 0 : 1);
        auto entry = [&] {
            if (NameSelectable(item.name, i, false)) ChooseTemplate(pm, sources, item);
            if (ImGui::IsItemHovered()) DelayedTooltip(item.name.c_str(), item.notes.c_str(), false);
        };
        if (item.videoLink.empty())
            entry();
        else
        {
            // One inner table per template: each under its own id.
            ImGui::PushID(i);
            if (!ImGui::BeginTable("welcome.content.template.url", 2))
            {
                ImGui::PopID();
                continue;
            }
            ImGui::TableSetupColumn("templates.url.col1", ImGuiTableColumnFlags_WidthStretch);
            ImGui::TableSetupColumn("templates.url.col2", ImGuiTableColumnFlags_WidthFixed, icon + 2.0f);
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            entry();
            ImGui::TableSetColumnIndex(1);
            const float size = icon * 0.9f;
            // The video link comes from the service's answer: only a web page is opened.
            if (IconButton("#image", IconAtlasTexture, ImVec2(size, size), ImVec2(0, 0), 47, ImVec4(1, 1, 1, 1)))
                OpenUrlAsync(item.videoLink);
            if (ImGui::IsItemHovered()) DelayedTooltip(item.videoLink.c_str(), "Visit page", false);
            ImGui::EndTable();
            ImGui::PopID();
        }
    }
    ImGui::EndTable();
}

void DrawSamples(ProjectManager& pm, const WelcomeWindowSources& sources, int state)
{
    if (const char* text = StateText(state, "Failed to download samples."))
    {
        ImGui::TextUnformatted(text);
        return;
    }
    const std::vector<SampleProjectItem>& items = pm.sampleProjects;
    if (items.empty())
    {
        const std::string off = sources.servicesOffText ? sources.servicesOffText() : std::string();
        if (!off.empty()) ImGui::TextWrapped("%s", off.c_str());
        return;
    }
    if (!ImGui::BeginTable("welcome.content.samples", 2)) return;
    ImGui::TableSetupColumn("samples.col1", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("samples.col2", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableNextRow();
    const int count = std::min<int>(static_cast<int>(items.size()), kMaxListed);
    for (int i = 0; i < count; ++i)
    {
        if (i == 0 || i == kPerColumn) ImGui::TableSetColumnIndex(i < kPerColumn ? 0 : 1);
        // The page comes from the service's answer: only a web page is opened.
        if (NameSelectable(items[i].title, i, false)) OpenUrlAsync(items[i].pageLink);
        if (ImGui::IsItemHovered()) DelayedTooltip(items[i].title.c_str(), items[i].notes.c_str(), false);
    }
    ImGui::EndTable();
}

void DrawFooter(ProjectManager& pm)
{
    if (!ImGui::BeginTable("welcome.content.footer", 2)) return;
    // The open entry keeps its whole label; the release line takes the rest.
    ImGui::TableSetupColumn("footer.col1", ImGuiTableColumnFlags_WidthFixed, ImGui::CalcTextSize("Open project ...").x);
    ImGui::TableSetupColumn("footer.col2", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    if (ImGui::Selectable("Open project ..."))
    {
        pm.ShowOpenProjectDialog();
        Close(pm);
    }
    ImGui::TableSetColumnIndex(1);
    const VersionInfo& version = ProgramVersion();
    int palette = 30;
    const std::string release = WelcomeReleaseText(version.Major, version.Minor, version.Patch, version.EarlyAccessLabel,
                                                   BuildsAfterRelease(version.Build), &palette);
    ImGui::PushStyleColor(ImGuiCol_Text, PaletteColorU32(palette));
    const bool clicked = ImGui::Selectable(release.c_str());
    ImGui::PopStyleColor();
    if (ImGui::IsItemHovered())
        DelayedTooltipf("Click for Release notes", false, "Build time: %s", BuildTimeText().c_str());
    if (clicked) OpenUrlAsync(BuildWebLink("releaseNotes"));
    ImGui::EndTable();
}
}  // namespace vxwelcome

const char* WelcomeListStateText(int downloadState, bool templates)
{
    using namespace vxwelcome;
    if (downloadState == kStateIdle) return "Waiting ...";
    if (downloadState == kStateDownloading) return "Downloading ...";
    if (downloadState == kStateFinished) return nullptr;
    return templates ? "Failed to download templates." : "Failed to download samples.";
}

int WelcomeDownloadState(int webJobState)
{
    using namespace vxwelcome;
    switch (webJobState)
    {
    case WebJob_Idle:
    case WebJob_Requested: return kStateIdle;
    case WebJob_Running:
    case WebJob_Finished: return kStateDownloading;
    case WebJob_ClosedFinished: return kStateFinished;
    default: return webJobState;  // failed, read or not: neither 0, 2 nor 6
    }
}

int32_t& WelcomeWindowTab()
{
    static int32_t tab = 0;
    return tab;
}

std::string WelcomeReleaseText(int major, int minor, int patch, const std::string& tag, const std::string& buildsAfter,
                               int* paletteIndex)
{
    char text[128];
    if (std::atoi(buildsAfter.c_str()) < 11)
    {
        if (!tag.empty()) std::snprintf(text, sizeof text, "Release %d.%d.%d %s", major, minor, patch, tag.c_str());
        else std::snprintf(text, sizeof text, "Release %d.%d.%d", major, minor, patch);
        if (paletteIndex) *paletteIndex = 30;
    }
    else
    {
        std::snprintf(text, sizeof text, "Release %d.%d.0-Beta", major, minor + 1);
        if (paletteIndex) *paletteIndex = 13;
    }
    return text;
}

void DrawWelcomeWindow(ProjectManager& pm, const WelcomeWindowSources& sources)
{
    using namespace vxwelcome;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const float W = viewport->Size.x, H = viewport->Size.y;
    const float w = static_cast<float>(static_cast<int>(W / 4.0f));
    const float hMax = std::max(0.0f, static_cast<float>(static_cast<int>(H / 2.5f)));
    const float hMin = 8.0f * ImGui::GetTextLineHeightWithSpacing() + ImGui::GetTextLineHeight();
    const bool band = (hMax - hMin) * 0.66f >= 32.0f && sources.logoAspect * 32.0f <= w * 0.66f;
    const ImVec2 size = band ? ImVec2(w, hMax) : ImVec2(2.0f * w, hMin);
    const ImVec2 centre(static_cast<float>(static_cast<int>(viewport->Pos.x + W / 2.0f)),
                        static_cast<float>(static_cast<int>(viewport->Pos.y + H / 2.0f)));
    ImGui::SetNextWindowPos(centre, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(size, ImGuiCond_Always);
    // In front when it comes up; afterwards a menu or popup opened beside it keeps its focus.
    // A key or click of the frame it comes up in was meant for what stood there before (the
    // Escape that answered the recovery dialog), not for this window.
    const ImGuiWindow* shown = ImGui::FindWindowByName(kWelcomeWindowTitle);
    const bool appearing = !shown || !shown->WasActive;
    if (appearing) ImGui::SetNextWindowFocus();
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoScrollbar |
                                   ImGuiWindowFlags_NoSavedSettings;
    if (!ImGui::Begin(kWelcomeWindowTitle, nullptr, flags))
    {
        ImGui::End();
        return;
    }
    if (band) DrawLogoBand(pm, sources, size.x, hMax - hMin);
    if (!appearing && ImGui::IsKeyPressed(UiKey_Escape, false)) Close(pm);

    const float lines = ImGui::GetTextLineHeightWithSpacing();
    const float tabsWidth = kTabsWidth * UiScale;
    const int state = sources.downloadState ? sources.downloadState() : kStateIdle;
    int32_t& tab = WelcomeWindowTab();
    if (ImGui::BeginChild("Welcome selection", ImVec2(0.0f, 5.0f * lines)))
    {
        const bool wide = ImGui::GetContentRegionAvail().x > tabsWidth;
        if (wide)
        {
            if (ImGui::BeginChild("welcome.tabs", ImVec2(tabsWidth, 0.0f)))
            {
                static const char* const kTabs[3] = {"Recent", "Templates", "Samples"};
                for (int i = 0; i < 3; ++i)
                    if (ActiveButton(kTabs[i], tab == i)) tab = i;
            }
            ImGui::EndChild();
            ImGui::SameLine();
        }
        if (ImGui::BeginChild("welcome.content"))
        {
            if (tab == 1) DrawTemplates(pm, sources, state);
            else if (tab == 2) DrawSamples(pm, sources, state);
            else DrawRecent(pm);
        }
        ImGui::EndChild();
    }
    ImGui::EndChild();
    ImGui::Separator();
    const bool footerWide = ImGui::GetContentRegionAvail().x > 80.0f;
    if (footerWide)
    {
        ImGui::BeginChild("welcome.dummy", ImVec2(tabsWidth, lines));
        ImGui::EndChild();
        ImGui::SameLine();
    }
    if (ImGui::BeginChild("welcome.dummy.footer", ImVec2(0.0f, lines + ImGui::GetStyle().CellPadding.y * 2.0f)))
        DrawFooter(pm);
    ImGui::EndChild();

    const ImRect rect = ImGui::GetCurrentWindow()->Rect();
    ImGui::End();
    // A click beside the window ends it as a choice would.
    if (!appearing && ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !rect.Contains(ImGui::GetIO().MousePos)) Close(pm);
}
