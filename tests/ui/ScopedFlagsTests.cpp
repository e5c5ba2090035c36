// Process-wide modes and their restoring operations.
#include "core/util/LogMessage.h"
#include "ui/ScopedFlags.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(ScopedFlags, MuteIsLiftedWhenAnExceptionPasses)
{
    try
    {
        MuteLogging();
        ScopeExit unmute([] { UnmuteLogging(); });
        EXPECT_TRUE(IsLogMuted());
        throw std::runtime_error("load failed");
    }
    catch (const std::runtime_error&)
    {
    }
    EXPECT_FALSE(LogMuteFlag);
    EXPECT_FALSE(IsLogMuted());
}

TEST(ScopedFlags, NestedScopesAreNotCounted)
{
    {
        IdRegenerationScope outer;
        {
            IdRegenerationScope inner;
            EXPECT_TRUE(FreshPinIdFlag);
        }
        EXPECT_FALSE(FreshPinIdFlag);  // the inner scope already restored it
    }
    EXPECT_FALSE(FreshPinIdFlag);
}

TEST(ScopedFlags, RestoringOperations)
{
    CaptureRunFlag.exchange(true);
    ClearCaptureRunFlag();
    EXPECT_FALSE(CaptureRunFlag.load());
    LineWidthOverrideFlag = true;
    LineWidthOverride = 3.0f;
    ResetLineWidthOverride();
    EXPECT_FALSE(LineWidthOverrideFlag);
    EXPECT_EQ(LineWidthOverride, 1.0f);
    CurrentAreaName = "Area";
    ClearCurrentAreaName();
    EXPECT_TRUE(CurrentAreaName.empty());
    RestoreUndoRecording(true);
    EXPECT_TRUE(UndoTransactionOpenFlag);
    RestoreUndoRecording(false);
    float ms = -1.0f;
    StoreTimedUpdateMs(ms, HighResNowNs());
    EXPECT_GE(ms, 0.0f);
}
