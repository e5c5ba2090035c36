// Small helpers of the cluster tests: peers' documents parsed as the cluster parses them, and
// the log lines a test caused.
#pragma once

#include "cluster/MachineInfoJson.h"
#include "core/util/Logger.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <string>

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
}
