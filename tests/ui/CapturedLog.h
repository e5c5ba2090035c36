// The log of one test: a Logger attached while the object lives, writing into its own
// program-data folder, and a look-up of the lines it received.
#pragma once

#include "core/util/Logger.h"
#include "support/TestFolders.h"

#include <string>

class CapturedLog
{
public:
    CapturedLog() { SetLogger(&logger_); }
    ~CapturedLog() { SetLogger(nullptr); }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    std::string Text() const { return logger_.WindowText(); }
    // A line of `category` whose message contains `text`.
    bool Has(const std::string& category, const std::string& text) const
    {
        const std::string all = Text();
        const std::string tag = "[" + category + "] ";
        for (size_t at = all.find(tag); at != std::string::npos; at = all.find(tag, at + 1))
        {
            const size_t end = all.find('\n', at);
            if (all.substr(at, end == std::string::npos ? std::string::npos : end - at).find(text) != std::string::npos)
                return true;
        }
        return false;
    }

private:
    vxtest::ScopedAppFolders folders_;
    Logger logger_;
};
