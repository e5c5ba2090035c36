// Feeds arbitrary bytes to the handler of the cluster's "EDID" command, as a peer would send
// them, on a machine with two display connectors and an open project. Whatever arrives, no
// file may appear outside the project's "EDIDs" folder and the run file, when written, must
// hold only whole commands of the helper's form. Nothing may crash or hang.
#include "core/util/MachineEntry.h"
#include "core/util/ProjectPath.h"
#include "stage/outputs/EdidManagement.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
namespace fs = std::filesystem;

class LocalMachine final : public MachineEntry
{
public:
    int32_t NodeRole() const override { return MachineRole_Primary; }
    const std::string& MachineName() const override { return address; }
    std::string GroupName() const override { return {}; }
    std::string Name() const override { return "This machine"; }
    const std::string& DataAddr() const override { return address; }
    int32_t DataConnectionState() const override { return 0; }
    bool PlayStateEditing() const override { return false; }
    bool ObjectCountDiffers(uint32_t) const override { return false; }
    std::string address = "10.0.0.1";
};

fs::path gRoot;
LocalMachine gLocal;

void Write(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Every line of the run file is "-gpu G -disp D" and one action.
bool RunFileIsWellFormed(const std::string& text)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind("-gpu ", 0) != 0 || line.find(" -disp ") == std::string::npos) return false;
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gRoot = fs::temp_directory_path() / ("vx_fuzz_edid_" + std::to_string(::getpid()));
    fs::remove_all(gRoot);
    std::string edid(128, '\0');
    const char header[8] = {0, '\xFF', '\xFF', '\xFF', '\xFF', '\xFF', '\xFF', 0};
    edid.replace(0, 8, header, 8);
    unsigned sum = 0;
    for (int i = 0; i < 127; ++i) sum += static_cast<unsigned char>(edid[i]);
    edid[127] = static_cast<char>((256 - sum % 256) % 256);
    for (const char* name : {"card0-DP-1", "card0-HDMI-A-1"})
    {
        Write(gRoot / "drm" / name / "status", "connected\n");
        Write(gRoot / "drm" / name / "edid", edid);
    }
    GetEdidPlatformHooks().drmFolder = gRoot / "drm";
    GetEdidPlatformHooks().displayNameAt = [](glm::ivec2 p) { return std::string(p.x == 0 ? "card0-DP-1" : "card0-HDMI-A-1"); };
    SetCurrentProjectPath(gRoot / "show" / "show.vxp");
    fs::create_directories(gRoot / "show" / "EDIDs");
    NotifyEdidHelper(gRoot / "show" / "EDIDs");
    MachineEntryList() = {&gLocal};
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    HandleEdidRequest(std::string(reinterpret_cast<const char*>(data), size));
    // Only the project file's folder and its "EDIDs" folder may hold anything.
    for (const auto& entry : fs::recursive_directory_iterator(gRoot / "show"))
        if (entry.path().parent_path() != gRoot / "show" / "EDIDs" && entry.path() != gRoot / "show" / "EDIDs") std::abort();
    for (const auto& entry : fs::directory_iterator(gRoot))
        if (entry.path().filename() != "drm" && entry.path().filename() != "show") std::abort();
    const fs::path run = gRoot / "show" / "EDIDs" / kEdidRunFileName;
    if (fs::exists(run))
    {
        std::ifstream in(run, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        if (!RunFileIsWellFormed(s.str())) std::abort();
    }
    for (const auto& entry : fs::directory_iterator(gRoot / "show" / "EDIDs")) fs::remove(entry.path());
    return 0;
}
