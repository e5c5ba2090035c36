// The python PJLink projector of tests/data/pjlink, started on a loopback address with a port
// the system picked, and the commands it logged.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace pjlinktest
{
class PythonProjector
{
public:
    // extra: further arguments ("--password", "secret", "--search" ...).
    PythonProjector(const std::filesystem::path& folder, const std::string& address, std::vector<std::string> extra = {})
        : mLog(folder / ("projector-" + address + ".log"))
    {
        std::filesystem::create_directories(folder);
        std::filesystem::remove(mLog);
        int out[2];
        if (pipe(out) != 0) return;
        std::vector<std::string> args = {"/usr/bin/python3", "-u", std::string(VX_TEST_DATA_DIR) + "/pjlink/projector.py",
                                         "--address", address, "--port", "0", "--log", mLog.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        mPid = fork();
        if (mPid == 0)
        {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        FILE* in = fdopen(out[0], "r");
        char line[128] = {};
        if (in && fgets(line, sizeof line, in))
        {
            char host[64] = {};
            int port = 0;
            if (std::sscanf(line, "ready %63s %d", host, &port) == 2) mPort = port;
        }
        if (in) fclose(in);
    }
    ~PythonProjector()
    {
        if (mPid > 0)
        {
            kill(mPid, SIGKILL);
            waitpid(mPid, nullptr, 0);
        }
    }
    PythonProjector(const PythonProjector&) = delete;
    PythonProjector& operator=(const PythonProjector&) = delete;

    int Port() const { return mPort; }
    bool Ready() const { return mPort > 0; }

    // The logged lines, command texts after the peer address.
    std::vector<std::string> Commands() const
    {
        std::vector<std::string> out;
        std::ifstream in(mLog);
        std::string line;
        while (std::getline(in, line))
        {
            const std::size_t blank = line.find(' ');
            out.push_back(blank == std::string::npos ? line : line.substr(blank + 1));
        }
        return out;
    }
    std::size_t Count(const std::string& command) const
    {
        std::size_t n = 0;
        for (const std::string& c : Commands()) n += c == command;
        return n;
    }

private:
    std::filesystem::path mLog;
    pid_t mPid = -1;
    int mPort = 0;
};

// One datagram from a socket bound to `from` to 127.0.0.1:port.
inline void SendDatagram(const std::string& from, int port, const std::string& bytes)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    ::close(fd);
}
}  // namespace pjlinktest
