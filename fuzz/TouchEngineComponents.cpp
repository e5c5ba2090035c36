// Feeds arbitrary text to the test runtime's component reader, as a damaged or hand-written
// component file would reach it. Nothing may crash; a text read as a component names each
// group and link once, with no link named as a group and no empty name.
#include "platform/sdk/touchengine/TouchEngine.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    vxte::TestComponentOutline outline;
    std::string reason;
    if (!vxte::ReadTestComponentOutline(text, outline, reason))
    {
        if (reason.empty()) std::abort();
        return 0;
    }
    std::set<std::string> names;
    std::size_t count = 0;
    for (const auto* lists : {outline.groups, outline.links})
        for (int scope = 0; scope < 2; ++scope)
            for (const std::string& name : lists[scope])
            {
                if (name.empty()) std::abort();
                names.insert(name);
                ++count;
            }
    if (names.size() != count) std::abort();
    return 0;
}
