// A real Logger for one test, installed as the process's logger, so a test can read the lines
// its code logged.
#pragma once

#include "core/util/Logger.h"
#include "core/util/ProjectPath.h"
#include "core/util/SteadyClock.h"

#include <memory>
#include <string>

namespace vxtest
{
class LogCapture
{
public:
    LogCapture() : logger(std::make_unique<Logger>(&clock)) { SetLogger(logger.get()); }
    ~LogCapture()
    {
        SetLogger(nullptr);
        SetCurrentProjectPath({});
    }
    // The full lines logged since the last Reset (the window keeps cut ones).
    std::string Text() const
    {
        std::string text;
        for (const std::string& line : logger->PendingLines()) text += line;
        return text;
    }
    void Reset()
    {
        logger->FlushToFile();
        logger->Clear();
    }
    bool Contains(const std::string& text) const { return Text().find(text) != std::string::npos; }

    SteppedClock clock;
    std::unique_ptr<Logger> logger;
};
}
