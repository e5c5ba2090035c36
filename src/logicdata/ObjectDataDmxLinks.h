// What the Set data node's "Send Dmx" kind reaches of the DMX engine. DMX sits above the logic
// nodes, so its registration fills this in; empty, the kind writes nothing and its input starts
// off.
#pragma once

#include <functional>

struct ObjectDataDmxLinks
{
    // The engine's send switch ("Send DMX") as it is now, and its setter.
    std::function<bool()> sendDmx;
    std::function<void(bool on)> setSendDmx;
};

ObjectDataDmxLinks& GetObjectDataDmxLinks();
