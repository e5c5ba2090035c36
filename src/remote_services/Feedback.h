// The "Send feedback" window and the check of the address it sends with.
#pragma once

#include <string>

class WebServices;

// The feedback service takes an address whose first character is a letter, with an "@" and a
// "." after the last "@", the "." not the last character.
bool IsValidFeedbackAddress(const std::string& address);
// The request's "type" value for the window's type index.
const char* FeedbackTypeValue(int type);

// The window registry's "Send feedback" entry.
constexpr int kSendFeedbackWindow = 17;

// The window's contents (the tool-window pass opens and ends the window around it).
void DrawFeedbackWindowBody(WebServices& services);
void DrawFeedbackWindowBody();
