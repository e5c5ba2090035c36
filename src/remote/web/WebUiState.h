// The state document the WebUI serves: every timeline with its play state and playhead, and
// the global variables that are exposed to the WebUI. Built on the main thread.
#pragma once

#include <string>

// Writes the document into text and returns true; the request text is not used.
bool BuildWebUiState(const std::string& request, std::string& text);
