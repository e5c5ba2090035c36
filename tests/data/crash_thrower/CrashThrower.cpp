// A small program that dies the ways the crash package is for: an exception nobody catches
// ("throw"), a write through a null pointer ("segv") or a stack overflow ("overflow"). Before it
// dies it arms the package with the archive and the files its command line names, as the
// program's crash reporter does.
//   vx_crash_thrower throw|segv|overflow <archive.zip> <file> [file ...]
#include "core/util/CrashPackage.h"
#include "platform_app/AppBase.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

namespace
{
std::filesystem::path FindArchiver()
{
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"})
    {
        std::filesystem::path candidate = std::filesystem::path(dir) / "7z";
        if (std::filesystem::exists(candidate)) return candidate;
    }
    return {};
}

[[noreturn]] void Throw(const std::string& what) { throw std::runtime_error(what); }

// Each call keeps a page of its own on the stack until the stack runs out.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
int Deeper(int depth)
{
    volatile char page[4096];
    page[0] = static_cast<char>(depth);
    return Deeper(depth + 1) + page[0];
}
#pragma GCC diagnostic pop
}

int main(int argc, char** argv)
{
    if (argc < 4) return 2;
    CrashPackagePlan plan;
    plan.archiver = FindArchiver();
    plan.archive = argv[2];
    for (int i = 3; i < argc; ++i)
        if (argv[i][0] != 0) plan.files.emplace_back(argv[i]);
    ArmCrashPackage(plan);
    vxapp::AppBase::InstallTerminateHandler();
    if (std::strcmp(argv[1], "overflow") == 0) return Deeper(0);
    if (std::strcmp(argv[1], "segv") == 0)
    {
        volatile int* nowhere = nullptr;
        *nowhere = 1;
        return 3;
    }
    Throw("nobody catches this");
}
