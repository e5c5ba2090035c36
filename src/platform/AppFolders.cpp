#include "platform/AppFolders.h"

#include <cstdlib>
#include <pwd.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vxplatform
{
namespace
{
fs::path HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return fs::temp_directory_path();
}

fs::path EnvOr(const char* name, const fs::path& fallback)
{
    const char* value = std::getenv(name);
    if (value && *value) return fs::path(value);
    return fallback;
}
}

fs::path ProgramDataFolder()
{
    if (const char* dir = std::getenv("VOREXA_DATA_DIR"); dir && *dir) return dir;
    return EnvOr("XDG_DATA_HOME", HomeFolder() / ".local" / "share") / "Vorexa" / "Vorexa4";
}

fs::path ConfigFolder()
{
    if (const char* dir = std::getenv("VOREXA_CONFIG_DIR"); dir && *dir) return dir;
    return EnvOr("XDG_CONFIG_HOME", HomeFolder() / ".config") / "Vorexa4";
}

fs::path ExecutableFolder()
{
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fs::current_path(ec);
    return exe.parent_path();
}
}
