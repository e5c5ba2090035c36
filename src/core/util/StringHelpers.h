// Small text helpers shared across the program: splitting, hex text, bounded appending to a
// fixed buffer, the build identifier, local time as text and the natural order of names.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Pieces up to each delimiter, read as lines: an empty text gives no piece, a trailing
// delimiter no empty last piece, a leading one an empty first piece.
std::vector<std::string> SplitByChar(const std::string& text, char delimiter);

// The text cut to at most maxBytes bytes without splitting a UTF-8 character: a cut that would
// fall inside one steps back to its start.
std::string CutTextAtCharacter(std::string_view text, size_t maxBytes);
// The length of that cut.
size_t CharacterCutLength(std::string_view text, size_t maxBytes);
// Copies the text into a fixed buffer of size bytes (an edit field's), zero-terminated and
// cut before a character that does not fit whole: a name that is too long shows, and is
// stored back, without a broken last letter. Nothing is written when size is 0.
void CopyTextToBuffer(char* buffer, size_t size, std::string_view text);
// The length of a text that was cut at a buffer's end, less a last character whose bytes are
// not all there: its lead byte on its own would show as a broken glyph.
size_t LengthWithoutBrokenTail(std::string_view text);
// Always one piece more than there are delimiters (an empty text gives one empty piece); an
// empty delimiter gives the whole text.
std::vector<std::string> SplitByString(std::string_view text, std::string_view delimiter);
// SplitByChar's rules on a wide text at ';' (the stored recent-project list).
std::vector<std::wstring> SplitWideAtSemicolons(const std::wstring& text);

// Two lower-case hex digits per byte.
std::string ToHexString(std::string_view bytes);

// Appends printf output behind the zero-terminated text in buffer (size bytes in all).
// Returns vsnprintf's count (the length the whole output would have had), or 0 without
// writing when the buffer is already full. Output that does not fit is cut and the last
// byte of the buffer is zero.
int AppendFormat(char* buffer, size_t size, const char* pattern, ...) __attribute__((format(printf, 3, 4)));

// "major-minor-patch-commit", at most 31 characters (a longer one is cut).
std::string FormatBuildId(int major, int minor, int patch, std::string_view commit);

// The local time now, through strftime with pattern; at most 79 characters (a longer
// result is refused: empty text).
std::string FormatLocalTime(const char* pattern);

// Byte order with digit runs compared by value (Screen 2 before Screen 10); equal runs of
// different length (01, 1) count as equal, and then the shorter name sorts first.
bool NaturalNameLess(std::string_view a, std::string_view b);
