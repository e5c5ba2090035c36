// Process-wide modes and their restoring operations.
#include "core/object/UndoController.h"
#include "core/util/FramebufferHelpers.h"
#include "core/util/LogMessage.h"
#include "ui/ScopedFlags.h"

#include <gtest/gtest.h>

#include <memory>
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

// The restoring operations act on the state the program steers by: the framebuffer format
// CreateFbo uses and the undo controller's open transaction.
TEST(ScopedFlags, RestoringOperations)
{
    SetPickingBufferFormat(true);
    ClearRgbFboFlag();
    EXPECT_FALSE(IsPickingBufferFormat());

    auto undo = std::make_unique<UndoController>();
    SetUndoController(undo.get());
    const bool saved = InTransaction();
    undo->BeginTransaction("");
    RestoreUndoRecording(saved);
    EXPECT_FALSE(InTransaction());
    RestoreUndoRecording(true);
    EXPECT_TRUE(InTransaction());
    RestoreUndoRecording(false);
    EXPECT_FALSE(InTransaction());
    SetUndoController(nullptr);

    float ms = -1.0f;
    StoreTimedUpdateMs(ms, HighResNowNs());
    EXPECT_GE(ms, 0.0f);
}
