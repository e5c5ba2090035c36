// Routes the platform layer's log lines (preferences file, child processes) into LogMessage.
#pragma once

// Called once at start-up, before the preferences are first opened.
void ConnectPlatformLog();
