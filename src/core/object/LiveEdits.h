// Applying the value changes that arrive from outside: live edits from cluster peers while a
// value is still being dragged, and value requests from the WebUI.
#pragma once

#include <rapidjson/fwd.h>
#include <cstddef>
#include <string>

using JsonValue = rapidjson::Value;

// A "RealtimeChange" payload: {"Edits": [{"ObjectId", "PropId", "Data"}, ...]}.
bool ApplyLiveEditsMessage(const std::string& payload);
bool ApplyLiveEdits(const JsonValue& document);
// The "UndoRedo" member of a WebUI request: new values for variables, recorded like local edits.
// Entries that name no object a browser may set are refused: with refused given, their count
// goes there for the caller to say (a server says it at the rate it allows its clients);
// without it, one warning line says it.
bool ApplyRemoteValueRequest(const std::string& request, bool& handled, std::size_t* refused = nullptr);
