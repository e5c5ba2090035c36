// The two checks in front of every project open: read one JSON file whole and parse it, and
// decide whether a path names a project file this version can open at all.
#pragma once

#include <cstdint>
#include <filesystem>
#include <rapidjson/fwd.h>
#include <string>

// The project file's extension, compared with case.
inline constexpr const char* kProjectExtension = ".vx";

// Reads the whole file (ReadWholeFile) and parses it with the standard flags.
// True when the file exists, was read and parsed; the document holds the result then.
bool ProbeProjectFile(const std::filesystem::path& path, rapidjson::Document& document);

// Parses a whole text (standard JSON, no byte-order mark, nesting bounded); true without an
// error. A failure is logged under "Project" with source and the offset.
bool ParseJsonText(rapidjson::Document& document, const std::string& text,
                   const std::string& source = "project text");

// Reads a whole file into text (ReadOutsideFile: regular files of at most 1 GiB; a refusal is
// logged); false when it does not exist or cannot be read. The error text of the failure goes
// to error when given.
bool ReadWholeFile(const std::filesystem::path& path, std::string& text, std::string* error = nullptr);

// True when the path has the extension ".vx" (exact case), parses, and is not a project of
// the previous major version. When parsed is given, the parsed document is left there, so that
// the loader does not read the file a second time.
bool CheckProjectEnvironment(const std::filesystem::path& path, rapidjson::Document* parsed = nullptr);

// The "VersionTag" number of a project or template file: true and its value in out when the
// member is an integer; otherwise false and out unchanged.
bool ReadVersionTag(const rapidjson::Value& object, int64_t& out);
