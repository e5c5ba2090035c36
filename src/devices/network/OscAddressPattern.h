// OSC address patterns: a sender may name many addresses of ours with one message. Within
// each part of the pattern (the text between two '/'), "?" matches any one character, "*" any
// run of characters (none too), "[...]" one character of a set, with "a-z" a range and a
// leading "!" negating it, and "{foo,bar}" any one of the listed words; every other character
// matches itself. A part never matches across a '/', so a pattern and an address match only
// with as many parts.
#pragma once

#include "devices/network/OscMessage.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// True when the address holds a character that makes it a pattern: '?', '*', '[' or '{'.
bool IsOscAddressPattern(std::string_view address);

// True when a received message's address pattern names `address`: the same text, or a pattern
// whose parts match the address's parts. A pattern that does not close its "[" or "{" matches
// only its own text, and so does a pattern part longer than kOscPatternPartLimit characters
// (matching costs the product of the two lengths).
bool OscAddressMatches(std::string_view pattern, std::string_view address);

inline constexpr std::size_t kOscPatternPartLimit = 256;

// No message of a frame answers a lookup.
inline constexpr std::size_t kNoOscMessage = SIZE_MAX;

// Which of a frame's messages answers a reader of `address`: the first message of this very
// address, at `exact` (kNoOscMessage when there is none), unless a message addressed by a
// pattern that matches the address came before it, which then stands in its place. `patterns`
// holds the places, in arrival order, of the messages addressed by a pattern that the frame
// offers to the lookups. Places are positions in `messages`, whose order is that of arrival;
// kNoOscMessage when no message answers.
std::size_t FirstOscMessageFor(const std::vector<OscMessage>& messages, std::size_t exact,
                               const std::vector<std::size_t>& patterns, std::string_view address);
