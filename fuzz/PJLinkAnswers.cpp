// Feeds arbitrary bytes to the PJLink answer splitter and, when it takes them, to the record
// update with a queue of commands waiting: nothing may read out of bounds, and an answer never
// adds to the queue.
#include "pjlink/PJLinkController.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const auto split = ParsePJLinkAnswer(reinterpret_cast<const char*>(data), size);
    if (!split) return 0;
    if (split->command.size() != 4 && split->command.size() != 6) std::abort();
    PJLinkProjector projector;
    projector.pending.push_back({"PJLINK ?\r", 1, true});
    projector.pending.push_back({"%1POWR ?\r", 0, false});
    ApplyPJLinkAnswer(projector, split->command, split->parameter);
    if (projector.pending.size() > 2) std::abort();
    return 0;
}
