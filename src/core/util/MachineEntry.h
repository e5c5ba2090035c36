// What the rest of the system reads of a cluster machine entry. The cluster subsystem's
// machine entries implement this; lower libraries see only this interface.
#pragma once

#include "core/util/DisplayInfo.h"

#include <glm/vec3.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

enum MachineRole : int32_t
{
    MachineRole_Primary = 0,
    MachineRole_Secondary = 1,
    MachineRole_Backup = 2,
    MachineRole_Editor = 3,
};

// The role's letter in machine lists: P, S, B or E; '?' for a role outside the four.
inline char MachineRoleLetter(int32_t role) { return role >= 0 && role < 4 ? "PSBE"[role] : '?'; }
// The role's name as the cluster shows and logs it; "Unknown" outside the four.
inline const char* MachineRoleName(int32_t role)
{
    static const char* const names[] = {"Primary", "Secondary", "Backup", "Editor"};
    return role >= 0 && role < 4 ? names[role] : "Unknown";
}

// State of an entry's data connection; 3 means connected.
constexpr int32_t kDataConnectionConnected = 3;

class MachineEntry
{
public:
    virtual ~MachineEntry() = default;
    virtual int32_t NodeRole() const = 0;
    virtual const std::string& MachineName() const = 0;
    virtual std::string GroupName() const = 0;
    virtual std::string Name() const = 0;
    virtual const std::string& DataAddr() const = 0;
    virtual int32_t DataConnectionState() const = 0;
    virtual bool PlayStateEditing() const = 0;
    // True when the object count this peer last reported differs from the given one.
    virtual bool ObjectCountDiffers(uint32_t localCount) const = 0;
    // The colour the machine lists and the output maps' machine rows show for the entry.
    virtual glm::vec3 EditColor() const { return glm::vec3(1.0f); }

    // The local entry's keyboard lock: set while a Secondary's main window takes no keys.
    bool IsKeyboardDisabled() const { return mKeyboardDisabled; }
    void SetKeyboardDisabled(bool on) { mKeyboardDisabled = on; }

    // The displays a peer last reported of itself and the index among them of the display
    // that shows its main window (-1: none). The cluster stores them when the peer's display
    // information arrives; the local entry's own displays are the window system's, not these.
    const std::vector<DisplayInfo>& ReportedDisplays() const { return mReportedDisplays; }
    int32_t ReportedGuiDisplay() const { return mReportedGuiDisplay; }
    // A peer's report is taken as it came over the network: a display whose edges are the wrong
    // way round, meet, or lie so far apart that their difference leaves the int range has no
    // size any reader can work with, and is left out (the main window's index moving with it).
    void SetReportedDisplays(std::vector<DisplayInfo> displays, int32_t guiDisplay)
    {
        std::vector<DisplayInfo> kept;
        kept.reserve(displays.size());
        int32_t gui = guiDisplay;
        for (std::size_t i = 0; i < displays.size(); ++i)
        {
            if (HasUsableSize(displays[i]))
                kept.push_back(displays[i]);
            else if (static_cast<int64_t>(i) == guiDisplay)
                gui = -1;
            else if (static_cast<int64_t>(i) < guiDisplay && gui > 0)
                --gui;
        }
        mReportedDisplays = std::move(kept);
        mReportedGuiDisplay = gui;
    }

    // The frame rate this peer last reported (RTI); -1 while none came.
    int32_t ReportedFrameRate() const { return mReportedFrameRate; }
    void SetReportedFrameRate(int32_t rate) { mReportedFrameRate = rate; }
    // The UI palette index the machine lists show for the entry's frame rate: green while it
    // keeps above two thirds of the project's rate, amber above a third, red below.
    int32_t RateColour() const { return mRateColour; }
    void SetRateColour(int32_t index) { mRateColour = index; }

private:
    static bool HasUsableSize(const DisplayInfo& d)
    {
        const int64_t w = int64_t(d.Right) - int64_t(d.Left), h = int64_t(d.Bottom) - int64_t(d.Top);
        return w >= 1 && h >= 1 && w <= INT32_MAX && h <= INT32_MAX;
    }

    bool mKeyboardDisabled = false;
    int32_t mReportedFrameRate = -1;
    int32_t mRateColour = 3;
    std::vector<DisplayInfo> mReportedDisplays;
    int32_t mReportedGuiDisplay = -1;
};

// Element 0 is this machine's own entry; the others are the peers it knows. Owned and filled
// by the cluster subsystem; read here.
std::vector<MachineEntry*>& MachineEntryList();
