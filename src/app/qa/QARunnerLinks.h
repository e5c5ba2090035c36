// What the test runner asks of the rest of the program: the main window's place on the
// desktop, opening a test's project, the workspace layout and the viewport camera a replay
// starts from, and the cluster's QA open request. The QA registration binds them at start-up;
// an empty link does nothing. The clock paces the replay and the connection checks (tests step
// it; null: the real steady clock).
#pragma once

#include "core/util/SteadyClock.h"

#include <filesystem>
#include <functional>
#include <string>

struct QARunnerLinks
{
    std::function<void(int& x, int& y)> mainWindowPosition;
    // editor: the open is the Primary's request, confirmed to it once loaded.
    std::function<void(const std::filesystem::path& project, bool editor)> openProject;
    // True while the project manager still holds an open request or loads a project: once it
    // is false and the test's project has not been reported loaded, the open came to nothing.
    std::function<bool()> projectOpenPending;
    std::function<void(bool newStamp)> resetWorkspaceLayout;
    std::function<void()> resetViewportCamera;
    // The QA open request (discovery message kind 12) with its payload.
    std::function<void(const std::string& payload)> postQaOpenRequest;
    // True while the program shows a modal wait that takes every click (a project load's busy
    // message, until it has faded): a replay starts only once it is gone.
    std::function<bool()> interfaceBusy;
    const SteadyClock* clock = nullptr;
};
QARunnerLinks& GetQARunnerLinks();

// An Editor's start of the Primary's test: the recording "AQA" in the project's "QA" folder,
// the replay's exports into its folder "Clicks". Each name must be one plain file name; false
// (with a log line) otherwise, when the recording is missing or the runner is busy.
bool StartQaTestFromPrimary(const std::filesystem::path& projectFile, const std::string& aqaName,
                            const std::string& clicksName);
