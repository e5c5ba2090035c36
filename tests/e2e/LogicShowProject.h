// The logic-node show that the headless run plays and the desktop run edits: one timeline
// "Show" with markers, one layer whose node program exercises the logic node library.
#pragma once

#include <filesystem>

namespace vxtest
{
inline constexpr const char* kLogicShowLayerName = "Logic layer";

// Writes the show (and the script it runs) into folder; returns the project file's path.
// forDesktop leaves out the nodes that save projects and run scripts, so that editing the
// show from the desktop only changes what the user does.
std::filesystem::path WriteLogicShowProject(const std::filesystem::path& folder, bool forDesktop);
}
