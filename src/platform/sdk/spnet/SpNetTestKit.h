// A StagePrecision kit for tests. It reads a plain little-endian layout of its own: version (u8,
// 5), timestamp (u64), sender id (u16), object count (u16), then per object its type (u8), id
// (u16), name length (u8) and name, position and rotation (six floats) and, for a camera, its
// fifteen lens values. Every read is checked against the length.
#pragma once

#include "platform/sdk/spnet/SpNet.h"

#include <string>

namespace vxspnet
{
class TestKit : public Kit
{
public:
    bool Available() const override { return true; }
    bool Parse(const uint8_t* bytes, std::size_t length, Head& head, std::vector<Object>& objects) override;
};

// Bytes of that layout.
std::string EncodeTestDatagram(const Head& head, const std::vector<Object>& objects);
}  // namespace vxspnet
