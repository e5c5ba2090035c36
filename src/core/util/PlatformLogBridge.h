// Routes the platform layer's log lines (preferences file, child processes) into LogMessage,
// and its notice of preferences that could not be saved into the notification box.
#pragma once

// Called once at start-up, before the preferences are first opened.
void ConnectPlatformLog();
