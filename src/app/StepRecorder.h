// The names of the steps that the start-up, the per-frame update and the shut-down ran, in the
// order they ran. Each sequence lives in one function of the application; running a step
// through Run records its name first, so the orders can be read back and checked as a whole.
#pragma once

#include <string>
#include <utility>
#include <vector>

class StepRecorder
{
public:
    template <typename Body>
    void Run(const char* name, Body&& body)
    {
        if (mRecording) mSteps.emplace_back(name);
        std::forward<Body>(body)();
    }
    // A step whose body waits for a part of the program not built yet: its place in the
    // order is kept and its name says what it waits for.
    void Placeholder(const char* name, const std::string& awaiting)
    {
        if (mRecording) mSteps.push_back(std::string(name) + " [awaiting " + awaiting + "]");
    }

    // Recording is on by default; the update turns it off after its first frames so that a
    // long run does not grow the list.
    void SetRecording(bool on) { mRecording = on; }
    bool IsRecording() const { return mRecording; }
    const std::vector<std::string>& Steps() const { return mSteps; }
    void Clear() { mSteps.clear(); }

private:
    std::vector<std::string> mSteps;
    bool mRecording = true;
};
