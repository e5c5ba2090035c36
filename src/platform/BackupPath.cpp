#include "platform/BackupPath.h"

#include <string>
#include <system_error>

namespace vxplatform
{
std::filesystem::path FreeBackupPath(const std::filesystem::path& file)
{
    std::filesystem::path candidate = file;
    candidate += ".bak";
    std::error_code error;
    for (int n = 2; std::filesystem::symlink_status(candidate, error).type() != std::filesystem::file_type::not_found;
         ++n)
    {
        candidate = file;
        candidate += ".bak" + std::to_string(n);
    }
    return candidate;
}
}
