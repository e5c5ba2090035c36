// The termios serial port on a real pseudo-terminal pair (socat), and its refusals: a missing
// device, a file that is no terminal.
#include "platform/SerialPort.h"

#include "support/PtyPair.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <fstream>

using vxplatform::SerialOpenResult;
using vxplatform::SerialPort;
using vxplatform::SerialSettings;

TEST(SerialPort, RefusesWhatIsNoTerminalDevice)
{
    vxtest::TempFolder folder;
    std::ofstream(folder / "plain.txt") << "text";
    SerialPort port;
    EXPECT_EQ(port.Open((folder / "missing").string(), SerialSettings{}), SerialOpenResult::Missing);
    EXPECT_EQ(port.Open((folder / "plain.txt").string(), SerialSettings{}), SerialOpenResult::SettingsUnreadable);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.BytesWaiting(), -1);
    EXPECT_FALSE(port.Write("x"));
    EXPECT_TRUE(port.Close());
    EXPECT_EQ(SerialPort::Resolve(""), "");
    EXPECT_EQ(SerialPort::Resolve((folder / "missing").string()), "");
}

TEST(SerialPort, CarriesBytesBothWaysAndSeesTheOtherEndGo)
{
    if (!vxtest::HaveSocat()) GTEST_SKIP() << "socat missing (scripts/setup installs it)";
    vxtest::TempFolder folder;
    vxtest::PtyPair pair(folder / "a", folder / "b");
    ASSERT_TRUE(pair.Start());
    const std::string first = SerialPort::Resolve(pair.ProgramSide().string());
    EXPECT_EQ(first.rfind("/dev/pts/", 0), 0u) << first;

    SerialPort port;
    ASSERT_EQ(port.Open(pair.ProgramSide().string(), SerialSettings{}), SerialOpenResult::Opened);
    vxtest::DisplayEnd end;
    ASSERT_TRUE(end.Open(pair.DeviceSide()));
    // Raw bytes, a NUL and line ends untouched.
    const std::string bytes("\n1line\0\r\n\x7f", 10);
    ASSERT_TRUE(port.Write(bytes));
    ASSERT_TRUE(end.WaitFor(bytes, std::chrono::seconds(20)));
    EXPECT_EQ(end.received, bytes);
    ASSERT_TRUE(end.Send("TS x:1 y:2 z:3 t=4"));
    ASSERT_TRUE(port.WaitReadable(20000));
    EXPECT_EQ(port.BytesWaiting(), 18);
    uint8_t buffer[64];
    EXPECT_EQ(port.Read(buffer, 4), 4);
    EXPECT_EQ(port.Read(buffer, sizeof buffer), 14);
    EXPECT_EQ(port.Read(buffer, sizeof buffer), 0);
    EXPECT_FALSE(port.Lost());

    // The pair goes: the port notices; a new pair behind the same name is another device.
    end.Close();
    pair.Stop();
    for (int i = 0; i < 100 && !port.Lost(); ++i) port.WaitReadable(50), port.Read(buffer, sizeof buffer);
    EXPECT_TRUE(port.Lost());
    EXPECT_TRUE(port.Close());
    ASSERT_TRUE(pair.Start());
    EXPECT_FALSE(SerialPort::Resolve(pair.ProgramSide().string()).empty());
}
