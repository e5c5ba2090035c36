// Python's http.server on 127.0.0.1 serving the files of a folder: a path names a file (the
// query is ignored), a missing file is a 404 page. Its log (stderr) lists every request line.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace vxtest
{
class PythonHttpServer
{
public:
    explicit PythonHttpServer(const std::filesystem::path& root) : mRoot(root)
    {
        std::filesystem::create_directories(root);
        mLog = root.parent_path() / "http.log";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, mLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const std::string dir = root.string();
        std::vector<std::string> args = {"python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", dir};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&mPid, "python3", &actions, nullptr, argv.data(), environ) != 0) mPid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The server prints its port once it listens; a loaded machine may take a while.
        const std::regex portLine("port ([0-9]+)");
        for (int i = 0; i < 1000 && mPid > 0 && mPort == 0; ++i)
        {
            std::smatch m;
            const std::string text = Log();
            if (std::regex_search(text, m, portLine)) mPort = std::stoi(m[1]);
            else std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~PythonHttpServer()
    {
        if (mPid <= 0) return;
        kill(mPid, SIGTERM);
        waitpid(mPid, nullptr, 0);
    }
    PythonHttpServer(const PythonHttpServer&) = delete;
    PythonHttpServer& operator=(const PythonHttpServer&) = delete;

    bool Running() const { return mPort != 0; }
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(mPort); }
    void Serve(const std::string& name, const std::string& body)
    {
        std::ofstream(mRoot / name, std::ios::binary) << body;
    }
    std::string Log() const
    {
        std::ifstream in(mLog, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::filesystem::path mRoot, mLog;
    pid_t mPid = -1;
    int mPort = 0;
};
}  // namespace vxtest
