#include "support/TestFolders.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vxtest
{
TempFolder::TempFolder()
{
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        fs::path candidate = fs::temp_directory_path() /
            ("vxtest-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
        std::error_code ec;
        if (fs::create_directory(candidate, ec))
        {
            mPath = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempFolder::~TempFolder()
{
    std::error_code ec;
    fs::remove_all(mPath, ec);
}

namespace
{
bool SaveEnv(const char* name, std::string& out)
{
    const char* v = std::getenv(name);
    if (!v) return false;
    out = v;
    return true;
}
void RestoreEnv(const char* name, bool had, const std::string& value)
{
    if (had) ::setenv(name, value.c_str(), 1);
    else ::unsetenv(name);
}
}

ScopedAppFolders::ScopedAppFolders()
{
    mHadData = SaveEnv("VOREXA_DATA_DIR", mOldData);
    mHadConfig = SaveEnv("VOREXA_CONFIG_DIR", mOldConfig);
    ::setenv("VOREXA_DATA_DIR", DataDir().c_str(), 1);
    ::setenv("VOREXA_CONFIG_DIR", ConfigDir().c_str(), 1);
}

ScopedAppFolders::~ScopedAppFolders()
{
    RestoreEnv("VOREXA_DATA_DIR", mHadData, mOldData);
    RestoreEnv("VOREXA_CONFIG_DIR", mHadConfig, mOldConfig);
}

void WriteOwnClusterChannels(const fs::path& configDir)
{
    static int calls = 0;
    const int own = static_cast<int>(::getpid() % 8000) * 4 + (calls++ % 4);  // 0 .. 31999
    // Organisation-local groups 239.77.x.y and 239.78.x.y, and ports 20000 .. 51999 (discovery)
    // with the sync port beside them: two runs share nothing unless both numbers match.
    const std::string tail = std::to_string((own >> 8) & 255) + "." + std::to_string(own & 255);
    const std::string keys = "\"VornetCastAddr\": \"239.77." + tail + "\", \"VornetCastPort\": " +
                             std::to_string(20000 + own) + ", \"VorsyncCastAddr\": \"239.78." + tail +
                             "\", \"VorsyncCastPort\": " + std::to_string(52000 + own % 13000);
    const fs::path file = configDir / "preferences.json";
    std::string text;
    if (fs::exists(file)) text = ReadFile(file);
    const size_t open = text.find('{');
    if (open == std::string::npos)
        text = "{" + keys + "}";
    else
    {
        const bool empty = text.find_first_not_of(" \t\r\n", open + 1) == text.find('}', open);
        text.insert(open + 1, keys + (empty ? "" : ", "));
    }
    WriteFile(file, text);
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

std::string ReadLogFilesBelow(const fs::path& folder)
{
    std::string text;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().extension() == ".log") text += ReadFile(entry.path());
    return text;
}

void WriteFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

int CountEntriesIn(const std::filesystem::path& folder)
{
    int n = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) ++n;
    return n;
}
}
