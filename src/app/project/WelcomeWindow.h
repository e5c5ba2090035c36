// The window a start without a project shows: the recent projects, the template and sample
// projects of the maker's web service (from its cached answer), "Open project ..." and the
// release line. Every choice, Escape or a click beside the window ends it (start-up dialog
// state 2).
#pragma once

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <string>

class ProjectManager;

// What the window shows besides the project manager's lists.
struct WelcomeWindowSources
{
    // The web service's sample download: 0 not started, 2 downloading, 6 finished; anything
    // else failed (WelcomeDownloadState reads it from the client's job). Empty: not started.
    std::function<int()> downloadState;
    // Why nothing can come from the web service (empty while it is on).
    std::function<std::string()> servicesOffText;
    ImTextureID logo = nullptr;
    float logoAspect = 3.125f;  // the logo's width / height
    bool developerMode = false;
    bool earlyAccess = false;
    // Tells the web service which template was chosen (name, id); may take long, so it runs
    // beside the frame.
    std::function<void(const std::string&, int32_t)> trackTemplate;
};

// The tab shown, kept between showings: 0 "Recent", 1 "Templates", 2 "Samples".
int32_t& WelcomeWindowTab();

// What a list says in place of its entries by the web service's download state; nullptr once
// the download finished (the list itself is shown).
const char* WelcomeListStateText(int downloadState, bool templates);

// The download state the window reads from the web client's job state (WebJob_...): a job that
// waits for the client's one worker, or whose answer is in but not yet read, is still
// downloading; only a job that ended without its answer has failed.
int WelcomeDownloadState(int webJobState);

// One frame of the window (the dialog step calls it while startupDialogState is 1).
void DrawWelcomeWindow(ProjectManager& pm, const WelcomeWindowSources& sources);

// "Release 4.5.2", "Release 4.5.2 <tag>" or, from the eleventh build after a release on, the
// next minor's "Release 4.6.0-Beta"; paletteIndex gets the colour it is drawn in.
std::string WelcomeReleaseText(int major, int minor, int patch, const std::string& tag, const std::string& buildsAfter,
                               int* paletteIndex);
