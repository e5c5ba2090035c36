// Feeds arbitrary text to the reader of nDisplay configuration files, which may come from any
// version of the engine's editor or be edited by hand. Nothing may crash, and every node read
// has the command-line form of its id.
#include "unreal/NDisplayConfig.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    // A copy of exactly the bytes given: the reader needs no terminating zero.
    const std::vector<char> text(data, data + size);
    std::vector<NDisplayClusterNode> nodes;
    if (!ParseNDisplayClusterNodes(text.data(), text.size(), nodes) && !nodes.empty()) std::abort();
    for (const NDisplayClusterNode& node : nodes)
    {
        std::string expected = node.id;
        const std::size_t blank = expected.find(' ');
        if (blank != std::string::npos) expected[blank] = '_';
        if (node.commandLineId != expected) std::abort();
    }
    const std::string path(text.begin(), text.end());
    (void)HasNDisplayExtension(path);
    if (path.find('\0') == std::string::npos)
    {
        const std::string chosen = ConfigPathFromDialog({std::filesystem::path(path)});
        if (chosen.size() > kMaxNDisplayConfigPath) std::abort();
    }
    return 0;
}
