// System summary from /proc, the GL renderer and lsblk; command output capture.
#include "app/SystemInformation.h"

#include <epoxy/gl.h>

#include "core/util/AppHooks.h"
#include "platform/ProcessLauncher.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

namespace
{
std::string SystemInformationReadText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    if (in) ss << in.rdbuf();
    return ss.str();
}

std::string Trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return std::string();
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// The value of "key : value" lines of /proc/cpuinfo and /proc/meminfo.
std::string FindKeyValue(const std::string& text, const std::string& key)
{
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
    {
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        if (Trim(line.substr(0, colon)) == key) return Trim(line.substr(colon + 1));
    }
    return std::string();
}

// RAM disks, loop devices and mapped volumes: block devices that are no physical drive.
bool IsVirtualBlockDevice(const std::string& name)
{
    return name.rfind("loop", 0) == 0 || name.rfind("ram", 0) == 0 || name.rfind("zram", 0) == 0 ||
           name.rfind("dm-", 0) == 0;
}

// The drive command's lines without those whose device name (the first word) is virtual.
std::string WithoutVirtualBlockDevices(const std::string& output)
{
    std::istringstream in(output);
    std::string line, kept;
    while (std::getline(in, line))
    {
        if (IsVirtualBlockDevice(line.substr(0, line.find(' ')))) continue;
        kept += line;
        kept += '\n';
    }
    return kept;
}

std::mutex gSummaryMutex;
bool gSummaryFilled = false;
SystemSummaryLists gSummary;
SystemSummarySources gSources;
}

bool CaptureCommandOutput(std::string& output, const std::vector<std::string>& argv,
                          std::chrono::milliseconds timeout)
{
    vxplatform::ProcessResult r = vxplatform::ProcessLauncher::Run(argv, timeout);
    output = r.out;
    // Killed at its limit, the command printed only the first part of its table (a size may be
    // cut in the middle): that is no answer, and the caller goes on without it.
    return r.RanToItsEnd();
}

bool CaptureCommandOutputBounded(std::string& output, const std::vector<std::string>& argv,
                                 std::chrono::milliseconds timeout)
{
    vxplatform::ProcessResult r = vxplatform::ProcessLauncher::Run(argv, timeout);
    output = r.out + r.err;
    // A run killed at its limit printed only part of its lines (a figure may be cut in the
    // middle); its callers must not read that as the command's answer.
    return r.RanToItsEnd();
}

std::string RamSummaryLine(uint64_t totalBytes) { return std::to_string(totalBytes / (1ull << 30) + 1); }

void ParseDriveTable(const std::string& output, SystemSummaryLists& summary)
{
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line))
    {
        std::string clean;
        for (char c : line)
            if (c != '\r') clean += c;
        if (clean.empty()) continue;
        std::vector<std::string> pieces;
        size_t start = 0;
        while (true)
        {
            size_t sp = clean.find(' ', start);
            pieces.push_back(clean.substr(start, sp == std::string::npos ? std::string::npos : sp - start));
            if (sp == std::string::npos) break;
            start = sp + 1;
        }
        if (pieces.size() < 2) continue;
        std::string name;
        for (size_t i = 0; i + 1 < pieces.size(); ++i) name += pieces[i] + " ";
        // Digits only: strtoull would also take a sign (and wrap a negative number) and hold
        // a number beyond 64 bits at its largest; either is no size.
        const std::string& last = pieces.back();
        unsigned long long bytes = 0;
        if (!last.empty() && last.find_first_not_of("0123456789") == std::string::npos)
        {
            errno = 0;
            bytes = std::strtoull(last.c_str(), nullptr, 10);
            if (errno == ERANGE) bytes = 0;
        }
        summary[SystemSummary_DriveSizes].push_back(std::to_string(bytes / (1ull << 30)) + " GB");
        summary[SystemSummary_DriveNames].push_back(name);
    }
}

std::string ProcessorLine(const std::string& cpuinfoText, unsigned logicalProcessors)
{
    std::string brand = FindKeyValue(cpuinfoText, "model name");
    if (brand.empty()) brand = FindKeyValue(cpuinfoText, "Model");  // some ARM kernels
    if (brand.empty()) brand = "Unknown processor";
    return brand + " (" + std::to_string(logicalProcessors) + " cores)";
}

void ReadDrivesFromSys(const std::filesystem::path& sysFolder, SystemSummaryLists& summary)
{
    std::error_code ec;
    std::vector<std::filesystem::path> entries;
    for (const auto& entry : std::filesystem::directory_iterator(sysFolder / "block", ec))
    {
        const std::string name = entry.path().filename().string();
        if (IsVirtualBlockDevice(name)) continue;
        if (!std::filesystem::exists(entry.path() / "device", ec)) continue;
        entries.push_back(entry.path());
    }
    std::sort(entries.begin(), entries.end());
    for (const auto& path : entries)
    {
        std::string model = Trim(SystemInformationReadText(path / "device" / "model"));
        while (!model.empty() && (model.back() == '\n' || model.back() == ' ')) model.pop_back();
        if (model.empty()) model = path.filename().string();
        const std::string sectors = Trim(SystemInformationReadText(path / "size"));
        const unsigned long long bytes = std::strtoull(sectors.c_str(), nullptr, 10) * 512ull;
        summary[SystemSummary_DriveSizes].push_back(std::to_string(bytes / (1ull << 30)) + " GB");
        summary[SystemSummary_DriveNames].push_back(model + " ");
    }
}

SystemSummaryLists BuildSystemSummary(const SystemSummarySources& sources)
{
    SystemSummaryLists summary(5);

    // RAM: MemTotal is in KiB.
    std::string memTotal = FindKeyValue(SystemInformationReadText(sources.procFolder / "meminfo"), "MemTotal");
    if (!memTotal.empty())
        summary[SystemSummary_Ram].push_back(RamSummaryLine(std::strtoull(memTotal.c_str(), nullptr, 10) * 1024ull));

    if (!sources.driveCommand.empty())
    {
        std::string output;
        if (CaptureCommandOutput(output, sources.driveCommand, sources.driveTimeout))
            ParseDriveTable(WithoutVirtualBlockDevices(output), summary);
    }
    if (summary[SystemSummary_DriveNames].empty()) ReadDrivesFromSys(sources.sysFolder, summary);

    // Graphics: the renderer of our own GL context; vendor tools are not used on this platform.
    if (!sources.glRenderer.empty()) summary[SystemSummary_Gpus].push_back(sources.glRenderer);

    unsigned logical = std::thread::hardware_concurrency();
    summary[SystemSummary_Processors].push_back(ProcessorLine(SystemInformationReadText(sources.procFolder / "cpuinfo"), logical));
    return summary;
}

void SetSystemSummarySources(const SystemSummarySources& sources)
{
    std::lock_guard lock(gSummaryMutex);
    gSources = sources;
}

SystemSummaryLists GetSystemSummary()
{
    std::lock_guard lock(gSummaryMutex);
    if (!gSummaryFilled)
    {
        gSummary = BuildSystemSummary(gSources);
        gSummaryFilled = true;
    }
    return gSummary;
}

SystemSummary ToLogHeaderSummary(const SystemSummaryLists& lists)
{
    SystemSummary out;
    if (lists.size() < 5) return out;
    if (!lists[SystemSummary_Processors].empty()) out.processor = lists[SystemSummary_Processors].front();
    out.graphicsCards = lists[SystemSummary_Gpus];
    if (!lists[SystemSummary_Ram].empty()) out.ramText = lists[SystemSummary_Ram].front();
    const size_t drives = std::min(lists[SystemSummary_DriveNames].size(), lists[SystemSummary_DriveSizes].size());
    for (size_t i = 0; i < drives; ++i)
        out.drives.push_back({lists[SystemSummary_DriveNames][i], lists[SystemSummary_DriveSizes][i]});
    return out;
}

std::string GlString(unsigned int name)
{
    const GLubyte* text = glGetString(static_cast<GLenum>(name));
    return text ? reinterpret_cast<const char*>(text) : std::string();
}
