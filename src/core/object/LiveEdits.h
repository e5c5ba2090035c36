// Applying the value changes that arrive from outside: live edits from cluster peers while a
// value is still being dragged, and value requests from the WebUI.
#pragma once

#include <rapidjson/fwd.h>
#include <string>

using JsonValue = rapidjson::Value;

// A "RealtimeChange" payload: {"Edits": [{"ObjectId", "PropId", "Data"}, ...]}.
bool ApplyLiveEditsMessage(const std::string& payload);
bool ApplyLiveEdits(const JsonValue& document);
// The "UndoRedo" member of a WebUI request: new values for variables, recorded like local edits.
bool ApplyRemoteValueRequest(const std::string& request, bool& handled);
