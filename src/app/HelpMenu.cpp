// The HELP menu (web links, the feedback window, About, the remote-support crash check) and the
// About box.
#include "app/MainMenuBar.h"
#include "app/project/ProjectManager.h"

#include "core/util/LogMessage.h"
#include "core/util/Logger.h"
#include "core/util/VersionInfo.h"
#include "core/util/WebLinks.h"
#include "remote_services/Feedback.h"
#include "ui/Buttons.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"
#include "ui/VWindowBase.h"

#include <imgui.h>

#include <cstdio>
#include <cstdlib>

namespace
{
constexpr int kLinkIcon = 67;

struct HelpLink
{
    const char* label;
    const char* link;
};
constexpr HelpLink kHelpLinks[] = {
    {"User documentation", "userguides"},
    {"Shortcuts", "shortcuts"},
    {"Video tutorials", "videotutorials"},
    {"Answerhub", "answerhub"},
};
}  // namespace

std::string AboutVersionLine(int major, int minor, int patch, const std::string& tag, int* colour)
{
    // A tag above 10 is a build on the way to the next minor release.
    const long number = std::strtol(tag.c_str(), nullptr, 10);
    char line[48];
    if (number <= 10)
    {
        std::snprintf(line, sizeof line, "Vorexa %d.%d.%d-%s", major, minor, patch, tag.c_str());
        if (colour) *colour = 2;
    }
    else
    {
        std::snprintf(line, sizeof line, "Vorexa %d.%d.0-Beta", major, minor + 1);
        if (colour) *colour = 13;
    }
    return line;
}

void DrawHelpMenu()
{
    PushUiSpacing(8.0f);
    if (ImGui::BeginMenu("HELP"))
    {
        for (const HelpLink& link : kHelpLinks)
            if (MenuItemSelectable(link.label, IconAtlasTexture, kLinkIcon, ImVec4(1, 1, 1, 1)))
                OpenUrlAsync(BuildWebLink(link.link));
        WindowMenuItem(kSendFeedbackWindow, nullptr, true);
        ImGui::Separator();
        // Opened by the dialogs' step, once this menu has closed.
        if (ImGui::MenuItem("About"))
            if (ProjectManager* pm = GetProjectManager()) pm->aboutRequested = true;
        if (IsRemoteSupportMode())
        {
            ImGui::Separator();
            if (ImGui::BeginMenu("BugSplat check"))
            {
                // The fatal-signal handler writes the crash line and packs the crash report.
                if (ImGui::MenuItem("Trigger software crash"))
                {
                    LogMessage("Vorexa", LogLevel_Warning, "Software crash triggered from the HELP menu");
                    // The package takes the log file as it is on disk.
                    if (Logger* logger = GetLogger()) logger->FlushToFile();
                    std::abort();
                }
                ImGui::EndMenu();
            }
        }
        ImGui::EndMenu();
    }
    PopUiSpacing();
}
