// RTTrP motion packets written byte by byte for the tests (and the receive benchmark), in
// either byte order: the header, then trackables and their modules, each call one record.
// Sizes are written as the tests give them; Sized() fills the trackables' and the packet's own.
#pragma once

#include <glm/vec3.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vxtest
{
struct RttrpPacket
{
    bool big = true;
    std::vector<uint8_t> bytes;

    template <typename T>
    RttrpPacket& Put(T v)
    {
        uint8_t b[sizeof(T)];
        std::memcpy(b, &v, sizeof(T));
        for (std::size_t i = 0; i < sizeof(T); ++i) bytes.push_back(big ? b[sizeof(T) - 1 - i] : b[i]);
        return *this;
    }
    RttrpPacket& U8(uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    // The header: signatures of the byte order, version 2, the packet id, packet size
    // 100 + id (Sized() writes the true one), context 0, the trackable count.
    static RttrpPacket Start(uint32_t id, uint8_t trackables, bool bigEndian = true)
    {
        RttrpPacket p;
        p.big = bigEndian;
        for (uint8_t b : bigEndian ? std::vector<uint8_t>{0x41, 0x54, 0x43, 0x34} : std::vector<uint8_t>{0x54, 0x41, 0x34, 0x43})
            p.U8(b);
        p.Put<uint16_t>(2).Put<uint32_t>(id).U8(0).Put<uint16_t>(uint16_t(100 + id)).Put<uint32_t>(0).U8(trackables);
        return p;
    }
    // A trackable module (size 0 until Sized()) followed by `modules` modules.
    RttrpPacket& Trackable(const std::string& name, uint8_t modules)
    {
        trackableStarts.push_back(bytes.size());
        U8(0x01).Put<uint16_t>(0).U8(uint8_t(name.size()));
        for (char c : name) U8(uint8_t(c));
        return U8(modules);
    }
    RttrpPacket& Centroid(double x, double y, double z)
    {
        return U8(0x02).Put<uint16_t>(29).Put<uint16_t>(0).Put(x).Put(y).Put(z);
    }
    RttrpPacket& Centroid(const glm::vec3& p) { return Centroid(p.x, p.y, p.z); }
    RttrpPacket& Quaternion(double x, double y, double z, double w)
    {
        return U8(0x03).Put<uint16_t>(37).Put<uint16_t>(0).Put(x).Put(y).Put(z).Put(w);
    }
    // Angles in radians on the wire.
    RttrpPacket& Euler(double r1, double r2, double r3)
    {
        return U8(0x04).Put<uint16_t>(31).Put<uint16_t>(0).Put<uint16_t>(1).Put(r1).Put(r2).Put(r3);
    }
    RttrpPacket& Led(uint8_t index, double x, double y, double z)
    {
        return U8(0x06).Put<uint16_t>(30).Put<uint16_t>(0).Put(x).Put(y).Put(z).U8(index);
    }
    RttrpPacket& Led(uint8_t index, const glm::vec3& p) { return Led(index, p.x, p.y, p.z); }
    RttrpPacket& AccelVelocity(double x, double y, double z, glm::vec3 a, glm::vec3 v)
    {
        U8(0x20).Put<uint16_t>(51).Put(x).Put(y).Put(z);
        for (int i = 0; i < 3; ++i) Put(a[i]);
        for (int i = 0; i < 3; ++i) Put(v[i]);
        return *this;
    }
    // Each trackable's size (its module with its modules) and the packet's own, as a source
    // that fills them in sends them.
    RttrpPacket& Sized()
    {
        for (std::size_t i = 0; i < trackableStarts.size(); ++i)
        {
            const std::size_t end = i + 1 < trackableStarts.size() ? trackableStarts[i + 1] : bytes.size();
            PutAt(trackableStarts[i] + 1, uint16_t(end - trackableStarts[i]));
        }
        PutAt(11, uint16_t(bytes.size()));
        return *this;
    }

    std::vector<std::size_t> trackableStarts;

private:
    void PutAt(std::size_t at, uint16_t v)
    {
        const uint8_t hi = uint8_t(v >> 8), lo = uint8_t(v);
        bytes[at] = big ? hi : lo;
        bytes[at + 1] = big ? lo : hi;
    }
};
}  // namespace vxtest
