// Small helpers of the cluster tests: peers' documents parsed as the cluster parses them, the
// log lines a test caused, frames run until something holds, and this machine as a Secondary.
#pragma once

#include "cluster/MachineInfoJson.h"
#include "cluster/MachineList.h"
#include "cluster/VornetConnection.h"
#include "core/util/Logger.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace vxtest
{
inline rapidjson::Document ParsePeer(const std::string& text)
{
    rapidjson::Document doc;
    EXPECT_TRUE(ParsePeerJson(doc, text, "test")) << text;
    return doc;
}

// Collects what is logged while it lives.
struct LogText
{
    Logger logger;
    LogText() { SetLogger(&logger); }
    ~LogText() { SetLogger(nullptr); }
    std::string Text() const { return logger.WindowText(); }
    bool Has(const std::string& s) const { return Text().find(s) != std::string::npos; }
};

// Frames until the condition holds, frame (when given) run before each look; false when it
// never holds (a fault, not a speed measure: the bound is generous).
inline bool Eventually(const std::function<bool()>& done, const std::function<void()>& frame = nullptr)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < giveUp)
    {
        if (frame) frame();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// The same with the connections polled each frame, as the frame loop polls them.
inline bool PolledUntil(const std::function<bool()>& done, const std::vector<VornetConnection*>& polled = {})
{
    return Eventually(done, [&] {
        for (VornetConnection* c : polled) c->Update();
    });
}

// This machine as a Secondary of "STAGE-A", and its Primary at 10.0.0.1.
inline VorexaDeviceNode& BecomeSecondaryOfStageA()
{
    MachineList& list = GetMachineList();
    list.SetLocalRole(MachineRole_Secondary);
    list.Local().SetGroupName("STAGE-A");
    VorexaDeviceNode& primary = list.Append();
    primary.info.role = MachineRole_Primary;
    primary.info.MachineName = "STAGE-A";
    primary.info.DataAddr = "10.0.0.1";
    return primary;
}
}  // namespace vxtest
