// One MIDI message as the port layer hands it to its users: the raw bytes and the fields read
// from them (channel-message data, the first data byte of system messages, and the MIDI
// timecode full frame carried in a System Exclusive message).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vxplatform
{
struct MidiMessage
{
    std::vector<uint8_t> bytes;
    // Status byte & 0xF0 for channel messages (0x80-0xEF); the whole byte for system messages.
    int32_t status = 0;
    // 1-16 for channel messages, 0 for system messages.
    int32_t channel = 0;
    int32_t byteOne = 0;  // first data byte (the quarter-frame byte of 0xF1), 0 when absent
    int32_t pitch = 0;
    int32_t velocity = 0;
    int32_t control = 0;
    int32_t value = 0;
    // A MIDI timecode full frame (F0 7F dev 01 01 hr mn sc fr F7); the five fields are 0
    // unless it is one.
    bool fullFrame = false;
    int32_t hours = 0;
    int32_t minutes = 0;
    int32_t seconds = 0;
    int32_t frames = 0;
    int32_t rateCode = 0;
};

// Reads a message from its bytes. False for an empty message or one that does not start with
// a status byte (running status never reaches the layer's users); missing data bytes read as 0.
bool DecodeMidiMessage(const uint8_t* data, size_t size, MidiMessage& out);
}
