#include "core/util/ColourDepth.h"

#include <atomic>

namespace
{
// Written at start-up on the main thread; read from render and capture threads.
std::atomic<int> g_requestedDepth{8};
std::atomic<int> g_depthInForce{8};
}

void SetColourDepths(int requested, int inForce)
{
    g_requestedDepth = requested;
    g_depthInForce = inForce;
}

int RequestedColourDepth()
{
    return g_requestedDepth;
}

int ColourDepthInForce()
{
    return g_depthInForce;
}
