// System summary: /proc parsing from a made-up folder, the drive table, a hung child.
#include "app/SystemInformation.h"

#include "core/util/AppHooks.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

namespace
{
using namespace std::chrono_literals;

TEST(SystemInformation, RamLineIsWholeGibPlusOne)
{
    EXPECT_EQ(RamSummaryLine(static_cast<uint64_t>(31.9 * (1ull << 30))), "32");
    EXPECT_EQ(RamSummaryLine(32ull << 30), "33");
}

TEST(SystemInformation, DriveTableKeepsPaddingAndReadsSizes)
{
    SystemSummaryLists s(5);
    ParseDriveTable("Samsung SSD 970  500107862016\r\n\nbroken\nDisk x\n", s);
    ASSERT_EQ(s[SystemSummary_DriveNames].size(), 2u);
    EXPECT_EQ(s[SystemSummary_DriveNames][0], "Samsung SSD 970  ");
    EXPECT_EQ(s[SystemSummary_DriveSizes][0], "465 GB");
    EXPECT_EQ(s[SystemSummary_DriveNames][1], "Disk ");
    EXPECT_EQ(s[SystemSummary_DriveSizes][1], "0 GB");  // a size that is not a number
}

TEST(SystemInformation, DriveSizeThatIsNoUnsignedNumberGivesZero)
{
    struct Case
    {
        const char* line;
        const char* size;
    };
    const Case cases[] = {
        {"Disk -5", "0 GB"},                       // a sign is no part of an unsigned number
        {"Disk +1073741824", "0 GB"},
        {"Disk 99999999999999999999", "0 GB"},     // beyond 64 bits
        {"Disk 18446744073709551615", "17179869183 GB"},
        {"Disk 1073741824", "1 GB"},
    };
    for (const Case& c : cases)
    {
        SystemSummaryLists s(5);
        ParseDriveTable(c.line, s);
        ASSERT_EQ(s[SystemSummary_DriveSizes].size(), 1u) << c.line;
        EXPECT_EQ(s[SystemSummary_DriveSizes][0], c.size) << c.line;
        EXPECT_EQ(s[SystemSummary_DriveNames][0], "Disk ") << c.line;
    }
}

TEST(SystemInformation, ProcessorLineNamesLogicalProcessors)
{
    EXPECT_EQ(ProcessorLine("processor\t: 0\nmodel name\t: Test CPU @ 3.00GHz\n", 8), "Test CPU @ 3.00GHz (8 cores)");
}

TEST(SystemInformation, SummaryFromProcFolderAndRenderer)
{
    vxtest::TempFolder proc;
    vxtest::WriteFile(proc / "meminfo", "MemTotal:       16777216 kB\nMemFree: 100 kB\n");
    vxtest::WriteFile(proc / "cpuinfo", "model name\t: Made Up CPU\n");
    SystemSummarySources sources;
    sources.procFolder = proc.Path();
    sources.sysFolder = proc.Path();
    sources.glRenderer = "llvmpipe (LLVM 15.0.6, 256 bits)";
    sources.driveCommand = {"sh", "-c", "printf 'Disk One 2147483648\\n'"};
    SystemSummaryLists s = BuildSystemSummary(sources);
    ASSERT_EQ(s.size(), 5u);
    EXPECT_EQ(s[SystemSummary_Ram], (std::vector<std::string>{"17"}));
    EXPECT_EQ(s[SystemSummary_Gpus], (std::vector<std::string>{"llvmpipe (LLVM 15.0.6, 256 bits)"}));
    ASSERT_EQ(s[SystemSummary_Processors].size(), 1u);
    EXPECT_EQ(s[SystemSummary_Processors][0].rfind("Made Up CPU (", 0), 0u);
    EXPECT_EQ(s[SystemSummary_DriveNames], (std::vector<std::string>{"Disk One "}));
    EXPECT_EQ(s[SystemSummary_DriveSizes], (std::vector<std::string>{"2 GB"}));
}

TEST(SystemInformation, HungChildIsBoundedAndTheSummaryGoesOn)
{
    vxtest::TempFolder proc;
    vxtest::WriteFile(proc / "meminfo", "MemTotal: 1048576 kB\n");
    SystemSummarySources sources;
    sources.procFolder = proc.Path();
    sources.sysFolder = proc.Path();
    sources.driveCommand = {"sh", "-c", "sleep 10"};
    sources.driveTimeout = 200ms;
    SystemSummaryLists s = BuildSystemSummary(sources);  // returns once the child is killed
    EXPECT_TRUE(s[SystemSummary_DriveNames].empty());
    EXPECT_EQ(s[SystemSummary_Ram], (std::vector<std::string>{"2"}));
    EXPECT_EQ(s[SystemSummary_Processors].size(), 1u);
}

TEST(SystemInformation, MissingProgramContributesNothing)
{
    std::string out = "old";
    EXPECT_FALSE(CaptureCommandOutput(out, {"/nonexistent/vx-no-such-tool"}, 1000ms));
    SystemSummarySources sources;
    sources.driveCommand = {"/nonexistent/vx-no-such-tool"};
    sources.sysFolder = "/nonexistent";
    EXPECT_TRUE(BuildSystemSummary(sources)[SystemSummary_DriveNames].empty());
}

TEST(SystemInformation, DrivesFromSysWhenTheCommandGivesNone)
{
    vxtest::TempFolder sys;
    const auto disk = sys.Path() / "block" / "sda";
    const auto loop = sys.Path() / "block" / "loop0";
    std::filesystem::create_directories(disk / "device");
    std::filesystem::create_directories(loop / "device");
    vxtest::WriteFile(disk / "device" / "model", "Made Up Disk    \n");
    vxtest::WriteFile(disk / "size", "8388608\n");  // 512-byte sectors: 4 GiB
    vxtest::WriteFile(loop / "size", "100\n");
    std::filesystem::create_directories(sys.Path() / "block" / "nodevice");
    // A command that printed nothing, and one killed at its limit with its table half written
    // (a size cut in the middle): neither is the drive list, the /sys folder is.
    for (const char* script : {"sleep 10", "printf 'sda Cut Short Disk 4294967296\\nsdb Other 21'; exec sleep 30"})
    {
        SystemSummarySources sources;
        sources.procFolder = sys.Path();
        sources.sysFolder = sys.Path();
        sources.driveCommand = {"sh", "-c", script};
        sources.driveTimeout = std::chrono::milliseconds(300);
        SystemSummaryLists s = BuildSystemSummary(sources);
        EXPECT_EQ(s[SystemSummary_DriveNames], (std::vector<std::string>{"Made Up Disk "})) << script;
        EXPECT_EQ(s[SystemSummary_DriveSizes], (std::vector<std::string>{"4 GB"})) << script;
    }
}

// A run that ended by itself is the command's answer, whatever its exit status; one killed at
// its time limit is a failure, though what it printed so far is kept.
TEST(SystemInformation, WaitingRunnerFailsForARunItKilled)
{
    struct Case
    {
        const char* script;
        bool ran;
        const char* out;
    } cases[] = {
        {"echo 'sda Disk 1073741824'", true, "sda Disk 1073741824\n"},
        {"echo 'sda Disk 1073741824'; exit 3", true, "sda Disk 1073741824\n"},
        {"printf 'sda Disk 10'; exec sleep 30", false, "sda Disk 10"},
    };
    for (const Case& c : cases)
    {
        std::string out;
        EXPECT_EQ(CaptureCommandOutput(out, {"sh", "-c", c.script}, 300ms), c.ran) << c.script;
        EXPECT_EQ(out, c.out) << c.script;
    }
}

TEST(SystemInformation, BoundedRunnerCapturesBothStreams)
{
    std::string out;
    ASSERT_TRUE(CaptureCommandOutputBounded(out, {"sh", "-c", "echo out; echo err >&2"}, 5000ms));
    EXPECT_EQ(out, "out\nerr\n");
}

// A run that ended by itself is a run, whatever its exit status; one killed at its time limit
// is a failure, so that the GPU queries do not take its cut-short lines as figures.
TEST(SystemInformation, BoundedRunnerFailsForARunItKilled)
{
    struct Case
    {
        const char* script;
        bool ran;
    } cases[] = {
        {"echo 'memory.total, memory.used'; echo '8192, 4000, 55, 65'", true},
        {"echo 'no devices were found' >&2; exit 9", true},
        {"printf 'memory.total, memory.used\\n8192, 4000, 55, 6'; exec sleep 30", false},
    };
    for (const Case& c : cases)
    {
        std::string out;
        EXPECT_EQ(CaptureCommandOutputBounded(out, {"sh", "-c", c.script}, 300ms), c.ran) << c.script;
    }
}

TEST(SystemInformation, LogHeaderForm)
{
    SystemSummary h = ToLogHeaderSummary({{"CPU (4 cores)"}, {"llvmpipe"}, {"17"}, {"2 GB", "9 GB"}, {"Disk "}});
    EXPECT_EQ(h.processor, "CPU (4 cores)");
    EXPECT_EQ(h.graphicsCards, (std::vector<std::string>{"llvmpipe"}));
    EXPECT_EQ(h.ramText, "17");
    ASSERT_EQ(h.drives.size(), 1u);
    EXPECT_EQ(h.drives[0].name, "Disk ");
    EXPECT_EQ(h.drives[0].sizeText, "2 GB");
}

TEST(SystemInformation, CachedSummaryIsStable)
{
    SystemSummarySources sources;
    sources.driveCommand.clear();
    SetSystemSummarySources(sources);
    SystemSummaryLists first = GetSystemSummary();
    EXPECT_EQ(first.size(), 5u);
    EXPECT_EQ(GetSystemSummary(), first);
}
}

// RAM disks, loop devices and mapped volumes are no physical drives, whichever source lists
// the drives: the drive command names them as the block folder does.
TEST(SystemInformation, VirtualBlockDevicesAreNoDrives)
{
    vxtest::TempFolder proc;
    SystemSummarySources sources;
    sources.procFolder = proc.Path();
    sources.sysFolder = proc.Path();
    sources.driveCommand = {"sh", "-c",
                            "printf 'zram0                  0\\nloop3  4096\\ndm-0   1073741824\\n"
                            "ram1   4194304\\nvda         274877906944\\n'"};
    SystemSummaryLists s = BuildSystemSummary(sources);
    EXPECT_EQ(s[SystemSummary_DriveNames], (std::vector<std::string>{"vda         "}));
    EXPECT_EQ(s[SystemSummary_DriveSizes], (std::vector<std::string>{"256 GB"}));
}
