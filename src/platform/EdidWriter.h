// The EDID helper of this platform, inside the program: it carries out the commands of an EDID
// run file ("-gpu g -disp d -export path", "... -load path", "... -unload") on the kernel's
// display connectors. Card g and display d are numbered as DrmCardsInOrder numbers them.
//
// Export writes the connector's EDID as a ".txt" file of hexadecimal text (16 bytes a line, the
// form xrandr and edid-decode use). Load and unload go through the kernel's EDID override of
// the connector (debugfs: dri/<card>/<connector>/edid_override, writable by root with debugfs
// mounted); where the machine offers none the command is refused and says why. Nothing is
// reported done that was not done.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vxplatform
{
struct EdidWriterFolders
{
    std::filesystem::path drm = "/sys/class/drm";
    std::filesystem::path debug = "/sys/kernel/debug";
};

struct EdidCommandResult
{
    bool done = false;
    // What happened, or why not, as one line for the log.
    std::string text;
};

// One result per command line of the run file (a line that is no command included). Files of
// other folders than the run file's own are neither written nor read.
std::vector<EdidCommandResult> CarryOutEdidRunFile(const std::filesystem::path& runFile, const EdidWriterFolders& folders);

// The bytes as lines of 32 lower-case hexadecimal digits.
std::string EdidHexText(const std::vector<uint8_t>& bytes);
// Hexadecimal digits in pairs, white space anywhere between pairs; false for anything else.
bool ReadEdidHexText(const std::string& text, std::vector<uint8_t>& bytes);
}  // namespace vxplatform
