// The user-facing log front end: one call gives a log-window line, a log-file line and the
// status line of the main window. Safe to call from any thread.
#pragma once

enum LogLevel : int
{
    LogLevel_Info = 0,
    LogLevel_Warning = 1,
    LogLevel_Error = 2,
    LogLevel_Success = 3,
    LogLevel_User = 4,
};

// The text is formatted once; what comes out is never used as a format again.
void LogMessage(const char* category, int level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Only in remote-support mode; logged as ("Debug", user level).
void LogDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Logs, then hands the message to the cluster's Primary (when this machine is connected to one).
void LogAndForward(const char* category, int level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Logs and also writes the text to the console log (the console line even while muted).
void LogWithConsole(const char* category, int level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Trace hooks kept at their call sites; they do nothing.
inline void DebugTrace(const char*, ...) {}
inline void LogCategoryTrace(const char*, int, const char*, ...) {}
inline void SyncTraceHook(const void*, const char*) {}

// While muted, LogMessage and LogAndForward leave no trace anywhere.
void SetLogMuted(bool muted);
bool IsLogMuted();

void SetRemoteSupportMode(bool on);
bool IsRemoteSupportMode();
