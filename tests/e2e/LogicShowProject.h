// The logic-node show that the headless run plays and the desktop run edits: one timeline
// "Show" that plays on open, one layer "Logic layer" whose node program exercises the logic
// node library, and global variables of the Transform, Resolution and Camera properties kinds.
#pragma once

#include <filesystem>
#include <string>

namespace vxtest
{
inline constexpr const char* kLogicShowLayerName = "Logic layer";

struct LogicShowFiles
{
    std::filesystem::path project;  // the show
    std::filesystem::path marker;   // what the show's script leaves
    std::filesystem::path hostile;  // a script whose path holds ";"
    std::filesystem::path pwned;    // what the hostile script would leave if it ran
    std::filesystem::path copy;     // the copy the show saves of itself
};

// Writes the show, its scripts and its global variables (from globalVariablesJson, a
// "Global.Variables" section) into folder. forDesktop leaves out the nodes that save and run
// scripts, so that editing the show from the desktop only changes what the user does.
LogicShowFiles WriteLogicShowProject(const std::filesystem::path& folder, bool forDesktop,
                                     const std::string& globalVariablesJson = "");
}
