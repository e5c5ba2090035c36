// Text helpers shared across the program: wide/UTF-8 conversion, file-name cleaning,
// percent-encoding for web forms and short bounded formatting.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// wchar_t strings hold one code point per element here. Invalid input (a surrogate, a code
// point above U+10FFFF, malformed UTF-8) throws std::range_error.
std::string WideToUtf8(std::wstring_view text);
std::wstring Utf8ToWide(std::string_view text);

// Paths are UTF-8 throughout; these name the conversion at the call site.
std::string PathToUtf8(const std::filesystem::path& path);
std::filesystem::path Utf8ToPath(std::string_view text);

// The text with its letters in lower case, for comparisons that ignore case: ASCII and the
// cased letters of the Latin, Greek, Cyrillic and Armenian blocks (and full-width Latin) of
// UTF-8 text. Other characters, and bytes that are no valid UTF-8, stay as they are.
std::string LowerCaseUtf8(std::string_view text);

// Drops " [s]", spells "&" as "and" and replaces characters that file names cannot hold
// (< > : " / \ | ? * and control bytes) with the replacement.
std::string SanitizeFileName(std::string_view name, char replacement);

// At most 127 characters.
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
// One float through a printf format that takes a double ("%.2f"), at most 31 characters.
std::string FormatFloat(float value, const char* format);
// Appends a line feed; always true.
bool AppendNewline(std::string& text);
