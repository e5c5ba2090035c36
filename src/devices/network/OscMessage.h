// A decoded OSC message as the OSC devices keep it and its readers (the OSC nodes, the OSC
// control interface and the variable bindings) see it. A message with an empty address is a
// placeholder: nothing arrived in its frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct OscArgument
{
    // The type tag: 'i' 32-bit integer, 'f' 32-bit float, 's' string, and the others a
    // message may carry ('d' double, 'h' 64-bit integer, 'b' blob, 'T', 'F', 'N', ...).
    char type = 'N';
    int64_t integer = 0;     // 'i', 'h'; 'T' 1 and 'F' 0
    double number = 0.0;     // 'f', 'd'
    std::string text;        // 's', 'S'
    std::vector<uint8_t> blob;  // 'b'

    bool IsInteger() const { return type == 'i' || type == 'h'; }
    bool IsFloat() const { return type == 'f' || type == 'd'; }
    bool IsString() const { return type == 's' || type == 'S'; }
};

struct OscMessage
{
    std::string address;
    std::vector<OscArgument> arguments;
    std::string senderAddress;
    uint16_t senderPort = 0;

    bool IsPlaceholder() const { return address.empty(); }
};
