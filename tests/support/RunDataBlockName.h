// A run-data block name of a test's own: the test program's id and a count, so that parallel
// test programs, the tests of one program and a running program never share a block.
#pragma once

#include <atomic>
#include <string>

#include <unistd.h>

namespace vxtest
{
inline std::string RunDataBlockName(const std::string& what)
{
    static std::atomic<int> counter{0};
    return "VXRunShData" + what + "_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
}
}  // namespace vxtest
