// The SICK Visionary discovery against python cameras on 127.0.0.1: which adapters it scans,
// one entry per camera, earlier answers kept, the list installed whole on the main thread.
#include "devices/cameras/sick/SickVisionaryDiscovery.h"
#include "core/util/LogCapture.h"
#include "support/FakeSickCamera.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>

namespace
{
std::vector<DeviceSource> Adapters(std::initializer_list<const char*> addresses)
{
    std::vector<DeviceSource> list;
    for (const char* a : addresses) list.push_back(DeviceSource{"00-00-00-00-00-00", "adapter", a});
    list.push_back(DeviceSource{"computer", "localhost", "127.0.0.1"});  // the loop-back entry, last
    return list;
}

class SickDiscoveryTest : public ::testing::Test
{
protected:
    void SetUp() override { setenv("VOREXA_SICK_SCAN_ADDRESS", "127.0.0.1", 1); }
    void TearDown() override
    {
        // Left as the tests have it: the scans of later tests stay on this computer too.
        setenv("VOREXA_SICK_SCAN_ADDRESS", "127.0.0.1", 1);
        unsetenv("VOREXA_SICK_SCAN_PORT");
    }
    void ScanPort(const vxtest::FakeSickCamera& camera)
    {
        ASSERT_GT(camera.scanPort, 0);
        setenv("VOREXA_SICK_SCAN_PORT", std::to_string(camera.scanPort).c_str(), 1);
    }
    // Steps the main thread until the scan is reaped into the list.
    void ScanInto(SickVisionaryDiscovery& discovery, const std::vector<DeviceSource>& adapters,
                  std::vector<DeviceSource>& list)
    {
        list.clear();
        ASSERT_TRUE(discovery.Start(adapters));
        ASSERT_TRUE(vxtest::WaitUntil([&] { return discovery.Reap(&list); }));
        EXPECT_FALSE(discovery.IsScanning());
    }
};
}  // namespace

TEST_F(SickDiscoveryTest, OneAdapterIsScannedOnceAndADoubleAnswerIsListedOnce)
{
    vxtest::FakeSickCamera camera("--answers 2 --ip 127.0.0.1");
    ScanPort(camera);
    vxtest::LogCapture log;
    SickVisionaryDiscovery discovery;
    std::vector<DeviceSource> list;
    ScanInto(discovery, Adapters({"127.0.0.1"}), list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].Details, "127.0.0.1");
    EXPECT_EQ(list[0].Name, "Visionary-T Mini");
    EXPECT_EQ(list[0].Addr, "00:06:77:aa:bb:01");
    EXPECT_TRUE(log.Contains("1 SickVisionary sources found ...")) << log.Text();
    // The loop-back entry was never scanned: the camera saw one request.
    int requests = 0;
    for (const std::string& line : camera.Recorded()) requests += line.find("\"scan\"") != std::string::npos;
    EXPECT_EQ(requests, 1);
}

// A camera reached through two adapters answers the scan of each, and is one source: the
// adapters are scanned in the list's order, and the first answer gives its address.
TEST_F(SickDiscoveryTest, ACameraAnsweringOnTwoAdaptersIsListedOnce)
{
    vxtest::FakeSickCamera camera("--ip 127.0.0.1");
    ScanPort(camera);
    SickVisionaryDiscovery discovery;
    std::vector<DeviceSource> list;
    ScanInto(discovery, Adapters({"127.0.0.2", "127.0.0.1"}), list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].Addr, "00:06:77:aa:bb:01");
    EXPECT_EQ(list[0].Details, "127.0.0.1");
    std::vector<std::string> scannedFrom;
    for (const std::string& line : camera.Recorded())
        if (line.find("\"scan\"") != std::string::npos) scannedFrom.push_back(line);
    ASSERT_EQ(scannedFrom.size(), 2u) << camera.RecordedText();
    EXPECT_NE(scannedFrom[0].find("127.0.0.2"), std::string::npos) << scannedFrom[0];
    EXPECT_NE(scannedFrom[1].find("127.0.0.1"), std::string::npos) << scannedFrom[1];
}

TEST_F(SickDiscoveryTest, OnlyTheLoopBackEntryScansNothing)
{
    vxtest::FakeSickCamera camera;
    ScanPort(camera);
    SickVisionaryDiscovery discovery;
    std::vector<DeviceSource> list{DeviceSource{"stale", "stale", "stale"}};
    ASSERT_TRUE(discovery.Start({DeviceSource{"computer", "localhost", "127.0.0.1"}}));
    ASSERT_TRUE(vxtest::WaitUntil([&] { return discovery.Reap(&list); }));
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(camera.RecordedContains("scan"));
}

TEST_F(SickDiscoveryTest, ACameraFoundEarlierStaysListedWhenItNoLongerAnswers)
{
    SickVisionaryDiscovery discovery;
    std::vector<DeviceSource> list;
    {
        vxtest::FakeSickCamera first("--mac 00:06:77:00:00:01");
        ScanPort(first);
        ScanInto(discovery, Adapters({"127.0.0.1"}), list);
        ASSERT_EQ(list.size(), 1u);
    }
    vxtest::FakeSickCamera second("--mac 00:06:77:00:00:02");
    ScanPort(second);
    ScanInto(discovery, Adapters({"127.0.0.1"}), list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].Addr, "00:06:77:00:00:01");
    EXPECT_EQ(list[1].Addr, "00:06:77:00:00:02");
}

TEST_F(SickDiscoveryTest, ARefreshDuringAScanNeitherEmptiesTheListNorStartsASecondScan)
{
    vxtest::FakeSickCamera camera;
    ScanPort(camera);
    SickVisionaryDiscovery discovery;
    DeviceSourceList sources;
    DeviceSourceScanners& scanners = GetDeviceSourceScanners();
    const DeviceSourceScanners saved = scanners;
    const std::vector<DeviceSource> adapters = Adapters({"127.0.0.1"});
    int starts = 0;
    scanners.startCameraScan = [&](int family, std::vector<DeviceSource>&) {
        if (family == DeviceFamily_SickVisionary && discovery.Start(adapters)) ++starts;
    };
    scanners.cameraScanRunning = [&](int family) { return family == DeviceFamily_SickVisionary && discovery.IsScanning(); };
    std::vector<DeviceSource>& list = *sources.GetFamilyList(DeviceFamily_SickVisionary);
    sources.RefreshFamily(DeviceFamily_SickVisionary);
    ASSERT_TRUE(sources.IsScanning(DeviceFamily_SickVisionary));
    list.push_back(DeviceSource{"kept", "kept", "kept"});
    sources.RefreshFamily(DeviceFamily_SickVisionary);  // while the first still runs
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(list.size(), 1u);
    // The scan's answers never reach the list from its thread: it changes only when the main
    // thread reaps the finished scan, and then as a whole.
    ASSERT_TRUE(vxtest::WaitUntil([&] { return discovery.ScanStatus() == 0; }));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].Name, "kept");
    ASSERT_TRUE(vxtest::WaitUntil([&] { return discovery.Reap(&list); }));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].Name, "Visionary-T Mini");
    scanners = saved;
}

// A scan still waiting for late answers is ended by the stop, not waited out: the shut-down
// joins the scan thread as soon as it asks. The camera here never answers and the scan would
// wait ten minutes after its request; the stop must come back long before that.
TEST_F(SickDiscoveryTest, AStopEndsAScanThatIsStillWaitingForAnswers)
{
    vxtest::FakeSickCamera camera("--answers 0");
    ScanPort(camera);
    SickVisionaryDiscovery discovery;
    discovery.answerWaitMs = 10 * 60 * 1000;
    ASSERT_TRUE(discovery.Start(Adapters({"127.0.0.1"})));
    ASSERT_TRUE(discovery.IsScanning());
    auto stopped = std::async(std::launch::async, [&discovery] { discovery.Join(); });
    ASSERT_EQ(stopped.wait_for(std::chrono::seconds(60)), std::future_status::ready)
        << "the stop waited for the scan's answer time";
    EXPECT_FALSE(discovery.IsScanning());
    std::vector<DeviceSource> list;
    EXPECT_FALSE(discovery.Reap(&list));

    // The next scan runs whole again: a camera that answers is found.
    vxtest::FakeSickCamera answering("--answers 1 --ip 127.0.0.1");
    ScanPort(answering);
    discovery.answerWaitMs = 500;
    ScanInto(discovery, Adapters({"127.0.0.1"}), list);
    EXPECT_EQ(list.size(), 1u);
}
