// Small JSON helpers of the variables: a stored value kept as text and written back through
// the program's writer, so that parts whose model is not built yet survive a save.
#pragma once

#include <rapidjson/fwd.h>
#include <string>

class JsonWriter;
using JsonValue = rapidjson::Value;

std::string KeepJsonText(const JsonValue& value);
// False when the text does not parse (nothing is written then).
bool WriteKeptJson(JsonWriter& writer, const std::string& text);
void WriteJsonValueTo(JsonWriter& writer, const JsonValue& value);
