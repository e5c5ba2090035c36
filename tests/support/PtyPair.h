// A pseudo-terminal pair made by socat: two symbolic links, one end for the program under
// test, the other for the test's stand-in of the serial device. The socat process is the
// test's own child and ends with the object.
#pragma once

#include "platform/SerialPort.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vxtest
{
inline bool HaveSocat() { return ::access("/usr/bin/socat", X_OK) == 0; }

class PtyPair
{
public:
    // Links programSide and deviceSide; Start waits (bounded) until both exist.
    PtyPair(std::filesystem::path programSide, std::filesystem::path deviceSide)
        : mProgram(std::move(programSide)), mDevice(std::move(deviceSide))
    {
    }
    ~PtyPair() { Stop(); }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool Start()
    {
        Stop();
        const std::string a = "pty,raw,echo=0,link=" + mProgram.string();
        const std::string b = "pty,raw,echo=0,link=" + mDevice.string();
        mPid = ::fork();
        if (mPid == 0)
        {
            ::execl("/usr/bin/socat", "socat", a.c_str(), b.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (mPid < 0) return false;
        for (int i = 0; i < 400; ++i)
        {
            std::error_code ec;
            if (std::filesystem::exists(mProgram, ec) && std::filesystem::exists(mDevice, ec)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    void Stop()
    {
        if (mPid <= 0) return;
        // socat ends on SIGTERM once it has closed its ends; one that has not ended after a few
        // seconds is killed, so that a socat stuck on its way out cannot hold the test for ever.
        ::kill(mPid, SIGTERM);
        int status = 0;
        bool ended = false;
        for (int i = 0; i < 300 && !ended; ++i)
        {
            ended = ::waitpid(mPid, &status, WNOHANG) == mPid;
            if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!ended)
        {
            ::kill(mPid, SIGKILL);
            ::waitpid(mPid, &status, 0);
        }
        mPid = -1;
        std::error_code ec;
        std::filesystem::remove(mProgram, ec);
        std::filesystem::remove(mDevice, ec);
    }
    const std::filesystem::path& ProgramSide() const { return mProgram; }
    const std::filesystem::path& DeviceSide() const { return mDevice; }

private:
    std::filesystem::path mProgram, mDevice;
    pid_t mPid = -1;
};

// The stand-in display: reads what the program writes, writes what a display would send.
class DisplayEnd
{
public:
    bool Open(const std::filesystem::path& device)
    {
        vxplatform::SerialSettings settings;
        return mPort.Open(device.string(), settings) == vxplatform::SerialOpenResult::Opened;
    }
    void Close() { mPort.Close(); }
    bool Send(std::string_view bytes) { return mPort.Write(bytes); }
    // Reads until the received text holds `text` (from `from` on) or the time is up.
    bool WaitFor(const std::string& text, std::chrono::milliseconds timeout, size_t from = 0)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (received.find(text, from) == std::string::npos)
        {
            if (std::chrono::steady_clock::now() >= end) return false;
            Pump(50);
        }
        return true;
    }
    // Reads what arrives within ms.
    void Pump(int ms)
    {
        if (!mPort.WaitReadable(ms)) return;
        uint8_t buffer[4096];
        const int n = mPort.Read(buffer, sizeof(buffer));
        if (n > 0) received.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
    }
    std::string received;

private:
    vxplatform::SerialPort mPort;
};
}  // namespace vxtest
