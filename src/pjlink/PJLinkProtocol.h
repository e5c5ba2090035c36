// The PJLink protocol's pure parts: the command texts by command id, the splitting of an answer
// line into command and parameter, the input labels, the authentication digest and the
// scrambling of stored passwords. Nothing here touches a socket or a projector list, so every
// function can be fed any bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The command ids of the window and the node: 0..33 the fixed commands, 34 and up the input
// switch to inputs[id - 34].
inline constexpr int32_t kPJLinkCommandCount = 34;
inline constexpr int32_t kPJLinkFirstInputSwitch = 34;
inline constexpr int32_t kPJLinkGetClass = 22;
inline constexpr int32_t kPJLinkGetName = 18;
inline constexpr int32_t kPJLinkGetManufacturer = 19;
inline constexpr int32_t kPJLinkGetProduct = 20;
inline constexpr int32_t kPJLinkGetResolution = 26;
inline constexpr int32_t kPJLinkGetInputList = 33;

// The text of a command, carriage return included; empty when there is no such command (an id
// below 0, or an input query or switch for a class other than 1 and 2: those carry the class).
std::string BuildPJLinkCommand(int32_t id, int32_t classNumber, std::string_view inputCode);
// Ids 32 and up (the input query, the input list and the input switches) are built with the
// projector's class, and only classes 1 and 2 have them.
inline constexpr bool PJLinkCommandTakesClass(int32_t id) { return id >= 32; }
inline constexpr bool PJLinkClassHasInputCommands(int32_t classNumber) { return classNumber == 1 || classNumber == 2; }

struct PJLinkLine
{
    std::string command;    // "POWR", or the whole six-character head ("PJLINK")
    std::string parameter;  // up to the carriage return
};

// Splits one answer (or one of our own command texts) at the first separator, or at the first
// blank when there is no separator. A line without a carriage return, or whose head is not
// six characters long, gives nothing.
std::optional<PJLinkLine> SplitPJLinkLine(std::string_view line, char separator);
// An answer as it came off the wire: the same with "=" over any bytes.
std::optional<PJLinkLine> ParsePJLinkAnswer(const char* bytes, std::size_t length);

// A class 2 status notice: a datagram a projector sends by itself, when its state changes
// ("%2POWR=1", "%2ERST=000100", "%2INPT=31", "%2AVMT=31") or when it comes up on the network
// ("%2LKUP=" and its MAC address). It answers no command of ours. The notice's command name,
// or empty text when the line is none.
std::string PJLinkStatusNotice(std::string_view line);

// "RGB 1", "DIGITAL 2" ... from a two-character input code; empty for an unknown kind.
std::string PJLinkInputLabel(std::string_view code);

// MD5 over seed followed by password, as 32 lowercase hexadecimal digits.
std::string PJLinkDigest(std::string_view seed, std::string_view password);

// The obfuscation of stored passwords, its own inverse: an ASCII byte i XOR the low seven bits
// of key[i mod key length]; the bytes of other characters are kept, so UTF-8 stays UTF-8. The
// result keeps the text's length, zero characters included. An empty key changes nothing.
std::string ScramblePassword(std::string_view text, std::string_view key);
// The password of a project's stored text: ScramblePassword of UTF-8 text; text that is no
// UTF-8 was saved with every byte scrambled, and is read so.
std::string UnscrambleStoredPassword(std::string_view stored, std::string_view key);
// Well-formed UTF-8: no stray or overlong bytes, no surrogates, nothing past U+10FFFF.
bool IsUtf8Text(std::string_view text);

// The scramble key used when the site configuration names none. Kept for good: the passwords
// of saved projects are read with it.
inline constexpr const char* kDefaultPJLinkScrambleKey = "Vx4pJl8k";
