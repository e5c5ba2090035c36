// OSC messages to and from bytes and texts: datagrams decoded and encoded by liblo on the
// framing of OscPacket, the text the OSC devices show in their logs, and the relay JSON with
// which a receiver on the Primary hands its delivered frame to the other machines.
#pragma once

#include "devices/network/OscMessage.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The first message of a datagram (a bundle gives its first message, depth first), with its
// address and typed arguments. False, leaving out untouched, when the bytes hold no readable
// message or its address does not start with '/'.
bool DecodeOscDatagram(const uint8_t* data, std::size_t size, OscMessage& out);

// One OSC datagram of the message: its address and its 'i', 'f' and 's' arguments (others are
// left out). Empty when liblo cannot build it.
std::vector<uint8_t> EncodeOscMessage(const OscMessage& message);

// The log text of messages: per message with an address, the address and a line break, then
// "\tInteger: %d\n", "\tFloat: %f\n" or "\tString: %s\n" per argument; other types are left out.
// A placeholder (empty address) gives nothing.
std::string FormatOscMessages(const std::vector<OscMessage>& messages);

// The relay JSON of messages: {"Data":[[address, code, value], ...]} with one entry per 'i'
// (code 2), 'f' (code 1) or 's' (code 4) argument, single-line, at most five decimals. Empty
// when no message carries such an argument (then nothing is relayed).
std::string SerializeOscRelay(const std::vector<OscMessage>& messages);

// Appends the messages of a relay text to out, one message of one argument per entry (an
// unknown code gives a message without argument); entries that are not arrays of a string
// address, an integer code and a value of that code are skipped. False, appending nothing,
// when the text is not a JSON object with a member "Data".
bool ParseOscRelay(const std::string& text, std::vector<OscMessage>& out);
