// The folders the program keeps its files in, in place of the Windows common application-data
// folder, the registry and the executable's folder.
#pragma once

#include <filesystem>

namespace vxplatform
{
// $VOREXA_DATA_DIR, else $XDG_DATA_HOME/Vorexa/Vorexa4 (~/.local/share/Vorexa/Vorexa4).
// Not created here; callers create what they write into.
std::filesystem::path ProgramDataFolder();

// $VOREXA_CONFIG_DIR, else $XDG_CONFIG_HOME/Vorexa4 (~/.config/Vorexa4).
std::filesystem::path ConfigFolder();

// The folder that holds the running executable (from /proc/self/exe).
std::filesystem::path ExecutableFolder();
}
