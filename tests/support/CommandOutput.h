// Output of the command-line tools the tests read saved files with (jq, python3).
#pragma once

#include <filesystem>
#include <string>

namespace vxtest
{
// What the shell command prints on stdout and stderr, without trailing line ends; empty when it
// could not run.
std::string CommandOutput(const std::string& command);
// What jq -c prints for the filter over the file; empty when the file is missing or not JSON
// (yet): a test polling a file being saved tries again.
std::string Jq(const std::string& filter, const std::filesystem::path& file);
}  // namespace vxtest
