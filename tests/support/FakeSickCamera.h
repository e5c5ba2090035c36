// The python SICK Visionary camera of tests/data/sick on 127.0.0.1 for one test: started with
// its options, ready once it has written its ports, gone when the object goes (its stdin
// closes and it ends).
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vxtest
{
class FakeSickCamera
{
public:
    explicit FakeSickCamera(const std::string& options = "")
    {
        const auto stamp = std::to_string(::getpid()) + "_" + std::to_string(sCount++);
        folder = std::filesystem::temp_directory_path() / ("vx_sick_camera_" + stamp);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        record = folder / "record.jsonl";
        const std::filesystem::path ready = folder / "ready.json";
        const std::string command = "/usr/bin/timeout 300 /usr/bin/python3 " + std::string(VX_TEST_DATA_DIR) +
                                    "/sick/fake_camera.py --ready " + ready.string() + " --record " + record.string() +
                                    " " + options + " >" + (folder / "camera.log").string() + " 2>&1";
        mPipe = ::popen(command.c_str(), "w");
        // Waits for the ports the camera listens on; a camera that never starts fails the test
        // through ports of 0.
        for (int i = 0; i < 6000 && mPipe && !std::filesystem::exists(ready); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(ready);
        std::stringstream text;
        text << in.rdbuf();
        controlPort = Port(text.str(), "control");
        blobPort = Port(text.str(), "blob");
        scanPort = Port(text.str(), "scan");
    }
    ~FakeSickCamera()
    {
        if (mPipe) ::pclose(mPipe);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    FakeSickCamera(const FakeSickCamera&) = delete;
    FakeSickCamera& operator=(const FakeSickCamera&) = delete;

    // The lines the camera recorded so far, one JSON object each.
    std::vector<std::string> Recorded() const
    {
        std::vector<std::string> lines;
        std::ifstream in(record);
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) lines.push_back(line);
        return lines;
    }
    bool RecordedContains(const std::string& piece) const
    {
        for (const std::string& line : Recorded())
            if (line.find(piece) != std::string::npos) return true;
        return false;
    }
    std::string RecordedText() const
    {
        std::string all;
        for (const std::string& line : Recorded()) all += line + "\n";
        return all;
    }

    int controlPort = 0;
    int blobPort = 0;
    int scanPort = 0;
    std::filesystem::path folder;
    std::filesystem::path record;

private:
    static int Port(const std::string& text, const char* key)
    {
        std::smatch m;
        const std::regex pattern(std::string("\"") + key + "\": *([0-9]+)");
        return std::regex_search(text, m, pattern) ? std::stoi(m[1]) : 0;
    }

    FILE* mPipe = nullptr;
    static inline int sCount = 0;
};

// Waits (bounded) until the condition holds; what the caller asserts afterwards.
template <typename Condition>
bool WaitUntil(Condition condition, int limitMs = 60000)
{
    for (int waited = 0; waited < limitMs; waited += 5)
    {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}
}  // namespace vxtest
