// A name for keeping a file that is about to be replaced: "<file>.bak", or "<file>.bak2",
// "<file>.bak3" ... when earlier copies exist, so an older copy is never overwritten. A name
// whose state cannot be read is returned as it is; writing to it then fails.
#pragma once

#include <filesystem>

namespace vxplatform
{
std::filesystem::path FreeBackupPath(const std::filesystem::path& file);
}
