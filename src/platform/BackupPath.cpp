#include "platform/BackupPath.h"

#include <string>
#include <system_error>

namespace vxplatform
{
std::filesystem::path FreeBackupPath(const std::filesystem::path& file)
{
    std::filesystem::path candidate = file;
    candidate += ".bak";
    // Only a name that is known to be taken moves the search on. A name whose state cannot be
    // read (too long for the system, say) would read the same for every later number, so it is
    // the answer: the copy to it then fails and says why, where the search never ended.
    for (int n = 2;; ++n)
    {
        std::error_code error;
        const std::filesystem::file_status status = std::filesystem::symlink_status(candidate, error);
        if (error || status.type() == std::filesystem::file_type::not_found) return candidate;
        candidate = file;
        candidate += ".bak" + std::to_string(n);
    }
}
}
