// Front end of the low-level console log (Console.log): traces that are not for the user.
#pragma once

// Formats into at most 127 characters and appends one time-stamped line. Any thread.
void ConsolePrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
