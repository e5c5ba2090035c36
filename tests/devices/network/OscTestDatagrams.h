// OSC datagrams made by liblo for the tests: messages, bundles of them and their bytes.
#pragma once

#include <lo/lo.h>
#include <lo/lo_lowlevel.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace osctest
{
using Bytes = std::vector<uint8_t>;

// A message from a type string and values: "ifs" with ints, floats and strings in order.
struct Arg
{
    char type;
    int32_t i = 0;
    float f = 0.0f;
    std::string s = {};
    double d = 1.5;
};
inline Arg I(int32_t v) { return {'i', v, 0.0f, {}}; }
inline Arg F(float v) { return {'f', 0, v, {}}; }
inline Arg S(std::string v) { return {'s', 0, 0.0f, std::move(v)}; }
inline Arg D(double v) { return {'d', 0, 0.0f, {}, v}; }

inline lo_message MakeLoMessage(const std::vector<Arg>& args)
{
    lo_message m = lo_message_new();
    for (const Arg& a : args)
    {
        if (a.type == 'i') lo_message_add_int32(m, a.i);
        if (a.type == 'f') lo_message_add_float(m, a.f);
        if (a.type == 's') lo_message_add_string(m, a.s.c_str());
        if (a.type == 'd') lo_message_add_double(m, a.d);
        if (a.type == 'T') lo_message_add_true(m);
    }
    return m;
}

inline Bytes Message(const std::string& address, const std::vector<Arg>& args = {})
{
    lo_message m = MakeLoMessage(args);
    size_t size = 0;
    void* data = lo_message_serialise(m, address.c_str(), nullptr, &size);
    Bytes bytes(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    std::free(data);
    lo_message_free(m);
    return bytes;
}

inline void PutBigEndian32(Bytes& out, uint32_t v)
{
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

// A bundle with an immediate time tag and the given elements (messages or bundles).
inline Bytes Bundle(const std::vector<Bytes>& elements)
{
    Bytes out = {'#', 'b', 'u', 'n', 'd', 'l', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 1};
    for (const Bytes& e : elements)
    {
        PutBigEndian32(out, static_cast<uint32_t>(e.size()));
        out.insert(out.end(), e.begin(), e.end());
    }
    return out;
}
}
