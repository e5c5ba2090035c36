// The performance figures of the cluster's machines: what the monitor keeps per machine entry
// each frame, and the copy of them the Performance window draws.
#pragma once

#include "app/PerformanceWindow.h"

#include <cstdint>

// The monitor's cluster step of a frame (not while it is paused): the local entry's frame
// progression against the application's frame counter; on the Primary of a running cluster,
// every other machine whose data connection is up has its reported frame rate and loop time
// appended to its histories.
void FeedClusterPerformance(int64_t frameCounter);

// The machines, the role and the session as the window shows them, read now.
PerformanceClusterView CollectPerformanceClusterView();
