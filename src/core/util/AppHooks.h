// Seams through which the shared helpers reach parts of the application that are built on top
// of them (project manager, preferences, scene, system information). Each hook has a harmless
// default; the application start-up installs the real ones.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// What the log-file header tells about the machine.
struct SystemSummary
{
    struct Drive
    {
        std::string name;
        std::string sizeText;
    };
    std::string processor;                 // empty: unknown, no "#CPU" line
    std::vector<std::string> graphicsCards;
    std::string ramText;                   // empty: unknown, no "#RAM" line
    std::vector<Drive> drives;
};

struct AppHooks
{
    // Records a failed folder (1) / file creation (2) / open (3) / write (4) for the
    // "Access permission issue" dialog. Default: nothing.
    std::function<void(int kind, const std::filesystem::path& path, const std::string& reason)>
        reportAccessPermissionIssue;
    // A short notice for the operator in the project manager's notification box (at most 63
    // characters are shown); main thread. Default: nothing.
    std::function<void(int level, const std::string& text)> notifyOperator;
    // The node outputs of every projector's program on the stage (the editor windows its nodes
    // have open), drawn with the tool windows. Default: nothing.
    std::function<void()> drawProjectorNodeOutputs;
    // The local machine entry's colour, when there is a local entry. Default: none.
    std::function<std::optional<std::array<float, 3>>()> localMachineColour;
    // Processor, graphics cards, RAM and drives for the log header. Default: all unknown.
    std::function<SystemSummary()> systemSummary;
    // The run loop's frame number, which frame-counting nodes read. Default: 0.
    std::function<int64_t()> applicationFrameNumber;
    // Seconds elapsed on the application clock, which time-reading nodes show. Default: 0.
    std::function<double()> applicationElapsedSeconds;
    // Writes pictures of the program's own content into a run's screenshot folder once the
    // last frame has run (GL context current). Default: nothing.
    std::function<void(const std::filesystem::path& folder)> writeContentScreenshots;
    // Writes the stage viewport's picture as "Viewport.png" into a run's screenshot folder.
    // Default: nothing.
    std::function<void(const std::filesystem::path& folder)> writeViewportScreenshot;
    // The body of the "Video playback" section of the "Performance" window (the timeline
    // manager's table of video players). Default: the section stays empty.
    std::function<void()> drawVideoPlaybackSection;
    // After every window of the frame is drawn, before the swap: the cluster's frame-sync send
    // (the Primary's state frame of this frame). Default: nothing.
    std::function<void()> afterFrameDrawn;
    // A Vorsync control frame of the given type: from a follower to its Primary, otherwise to
    // every machine whose sync link is up; nothing without a session. Default: nothing.
    std::function<void(uint8_t type)> sendSyncControlFrame;
};

// The installed hooks; a hook left empty behaves like its default.
AppHooks& GetAppHooks();

// The run loop's frame number; 0 while no run loop has installed its hook.
int64_t ApplicationFrameNumber();
// Frames from a frame stamp taken of the run loop's frame number to now, counted modulo 2^32 as
// the counter itself wraps: a stamp from before the wrap is as old as it is, and one from a
// later frame (the counter set back by a project load or the cluster) reads as very old.
uint32_t FramesSince(int64_t stamp);

void ReportAccessPermissionIssue(int kind, const std::filesystem::path& path,
                                 const std::string& reason);

// Puts a notice into the notification box through the installed hook; main thread.
void NotifyOperator(int level, const std::string& text);
