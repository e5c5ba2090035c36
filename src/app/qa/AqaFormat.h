// The .aqa recording: a UTF-8 text of four header lines, the project line, a start time, one
// line per recorded input event and an end time. The recorder writes it, the test runner reads
// it; both go through this file so that the two sides cannot drift apart.
//
//   #<name>  #<author>  #<category>  #<description>  #<project path>
//   #Time: 2024-05-01 14:03:22
//   <time>|<type>|<fields...>          time: seconds, fixed point with 5 decimals
//   #Time: 2024-05-01 14:05:10
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Event types of a recording line.
enum AqaEventType : int32_t
{
    AqaEvent_MouseDown = 0,   // x, y, button
    AqaEvent_MouseUp = 1,     // x, y, button
    AqaEvent_MouseWheel = 2,  // x, y, increment (notches)
    AqaEvent_Pointer = 3,     // x, y (once per drawn frame)
    AqaEvent_KeyDown = 4,     // key code
    AqaEvent_KeyUp = 5,       // key code
};

// Keypad 1, 2 and 3 mark the export steps of a recording: textures, DMX, performance.
constexpr int kAqaExportTexturesKey = 257;
constexpr int kAqaExportDmxKey = 258;
constexpr int kAqaExportPerformanceKey = 259;
// Escape ends a recording and is never written.
constexpr int kAqaEscapeKey = 27;

// One event line as read. x and y are main-window coordinates as written (the reader adds
// the window's desktop position itself); fields a type does not carry stay 0.
struct AqaEventLine
{
    float time = 0.0f;
    int32_t type = 0;
    double x = 0.0, y = 0.0;
    int32_t button = 0;       // 0 left, 1 right, 2 middle
    double increment = 0.0;   // wheel notches
    int32_t keyCode = 0;
};

// A whole recording as read.
struct AqaRecording
{
    // Lines 1 to 4 when present and beginning with "#" (the "#" dropped).
    std::optional<std::string> name, author, category, description;
    std::vector<AqaEventLine> events;
    // Lines that were neither header, comment nor a readable event (for the log).
    int skippedLines = 0;
};

// Reads a recording from bytes (CR LF or LF line ends, empty lines skipped). Never fails on
// content: unreadable lines are counted in skippedLines, numbers are read leniently (a leading
// number, the rest ignored; a missing field counts as 0).
AqaRecording ParseAqaText(const char* data, size_t size);
inline AqaRecording ParseAqaText(std::string_view text) { return ParseAqaText(text.data(), text.size()); }

// The recording's time of an event: whole milliseconds of the elapsed nanoseconds, as seconds.
float AqaTimeFromNanoseconds(int64_t elapsedNs);
// Fixed point with exactly 5 decimals, e.g. 12.34500, -1.00000.
std::string FormatAqaNumber(double value);

// Event lines as the recorder writes them (no line end).
std::string FormatAqaMouseLine(float time, int type, int x, int y, int button);
std::string FormatAqaWheelLine(float time, int x, int y, float increment);
std::string FormatAqaPointerLine(float time, int x, int y);
std::string FormatAqaKeyLine(float time, int type, int keyCode);

// The header the recorder puts before its buffer. Line breaks inside a value (the description
// is multi-line text) are written as spaces so that the value stays on its line.
std::string FormatAqaHeader(const std::string& name, const std::string& author, const std::string& category,
                            const std::string& description, const std::string& projectPathUtf8);
// "#Time: " + the local time "%Y-%m-%d %X" of now.
std::string FormatAqaTimeLine();

// The framework key code's platform virtual-key code (the recording's key translation table);
// 0 for a code the table does not hold.
uint16_t MapKeyCodeToVirtualKey(int keyCode);
// The framework key code a virtual-key code stands for (the first code of the table that gives
// it, or the code itself when it is one of the codes that translate to themselves); 0 when
// none does. The headless injector turns a replayed keyboard record back into a key event.
int MapVirtualKeyToKeyCode(uint16_t virtualKey);

// The QA commands' payload, one JSON line: {"Command": c,"Args": a}. Always true.
bool BuildQaCommandJson(std::string& out, int command, int argument);

// The program's version as "major-minor-patch-commit" (FormatBuildId of the version record),
// for the names of reference recordings and test-run folders.
std::string FormatVersionDashed();
// The QA harness's JSON form, from RapidJSON's compact text: ": " after each key, "," between
// members, ", " between array elements, all on one line. Strings are left as they are.
std::string QaSingleLineJson(std::string_view compact);
