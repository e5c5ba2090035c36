// Output of the command-line tools the tests read saved files with (jq, python3).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vxtest
{
// What the shell command prints on stdout and stderr, without trailing line ends; empty when it
// could not run.
std::string CommandOutput(const std::string& command);
// What jq -c prints for the filter over the file; empty when the file is missing or not JSON
// (yet): a test polling a file being saved tries again.
std::string Jq(const std::string& filter, const std::filesystem::path& file);
// The numbers of what jq prints for the filter (an array such as a saved "Pos"), in order.
std::vector<float> JqNumbers(const std::string& filter, const std::filesystem::path& file);
}  // namespace vxtest
