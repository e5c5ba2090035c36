// Placeholder front ends until the Logger and the console log land: write to stderr.
#include "core/util/LogMessage.h"
#include "core/util/ConsolePrint.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace
{
// Atomic because the front ends read these flags without a lock while another thread may be
// setting them.
std::atomic<bool> gMuted{false};
std::atomic<bool> gRemoteSupport{false};

void Emit(const char* category, int level, const char* format, va_list args)
{
    char text[5120];
    // A longer text is cut to 5119 bytes plus the terminator. The call uses up args, so a caller
    // may only va_end its list afterwards.
    std::vsnprintf(text, sizeof(text), format, args);
    std::fprintf(stderr, "[%d][%s] %s\n", level, category, text);
}
}

void LogMessage(const char* category, int level, const char* format, ...)
{
    if (gMuted) return;
    va_list args;
    va_start(args, format);
    Emit(category, level, format, args);
    va_end(args);
}

void LogDebug(const char* format, ...)
{
    if (!gRemoteSupport) return;
    va_list args;
    va_start(args, format);
    // 4 is LogLevel_User, so LogDebug("x") writes "[4][Debug] x" while remote-support mode is on.
    Emit("Debug", 4, format, args);
    va_end(args);
}

void LogAndForward(const char* category, int level, const char* format, ...)
{
    if (gMuted) return;
    va_list args;
    va_start(args, format);
    Emit(category, level, format, args);
    va_end(args);
}

void LogWithConsole(const char* category, int level, const char* format, ...)
{
    // No mute check: the single line written here also serves as the console line, which is due
    // even while muted.
    va_list args;
    va_start(args, format);
    Emit(category, level, format, args);
    va_end(args);
}

void ConsolePrint(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // Printed at level 0 whatever the mute state: ConsolePrint("ready") gives "[0][console]
    // ready".
    Emit("console", 0, format, args);
    va_end(args);
}

void SetLogMuted(bool muted) { gMuted = muted; }
bool IsLogMuted() { return gMuted; }
void SetRemoteSupportMode(bool on) { gRemoteSupport = on; }
bool IsRemoteSupportMode() { return gRemoteSupport; }
