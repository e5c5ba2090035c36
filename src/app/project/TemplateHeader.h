// The timestamp text of project and template files ("5. Mar 21, 14:03:09") and the two-line
// template header a layer keeps ("Template: Intro.lay\nUpdated: 5. Mar 21, 14:03:09"), so
// that a layer can tell whether its template was updated since the layer was made from it.
// Malformed input gives false and leaves the out value unchanged; nothing is logged.
#pragma once

#include <cstdint>
#include <string>

struct LayerTemplateInfo;

// The text "%d. %b %y, %H:%M:%S" (English month abbreviation, two-digit year: below 50 is
// 20xx) read as local calendar time without daylight saving; value = seconds since 1970
// times 10,000,000.
bool ParseTimestampText(const std::string& text, int64_t& value);

// The text after "key:" with the one character after the colon (normally a space) skipped.
// False for an empty line, a line without ':' and a line with nothing after the skipped
// character.
bool ParseHeaderValue(const std::string& line, std::string& value);

// True when the header names a loaded template; newer = that template's timestamp is later
// than the header's version.
bool CompareTemplateVersion(const std::string& header, bool& newer);

// True when a loaded template has that file name; newer = value < its timestamp.
bool HasNewerTemplate(const std::string& name, int64_t value, bool& newer);

// The first loaded template whose file name (UTF-8) equals name exactly; null when none.
const LayerTemplateInfo* FindLoadedTemplate(const std::string& name);
