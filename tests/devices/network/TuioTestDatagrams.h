// TUIO 2-D cursor datagrams as a tracker sends them, encoded by liblo: one bundle per frame
// with an optional source message, the alive list, one set message per cursor and fseq.
#pragma once

#include <lo/lo.h>
#include <lo/lo_lowlevel.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace tuiotest
{
struct Cursor
{
    int32_t id = 0;
    float x = 0, y = 0, vx = 0, vy = 0, acc = 0;
    bool withAcceleration = true;
};

inline std::vector<uint8_t> Serialise(lo_bundle bundle)
{
    size_t size = 0;
    void* bytes = lo_bundle_serialise(bundle, nullptr, &size);
    std::vector<uint8_t> out(static_cast<uint8_t*>(bytes), static_cast<uint8_t*>(bytes) + size);
    std::free(bytes);
    lo_bundle_free_recursive(bundle);
    return out;
}

inline std::vector<uint8_t> Frame(const std::vector<int32_t>& alive, const std::vector<Cursor>& sets, int32_t fseq,
                                  const std::string& source = std::string())
{
    lo_bundle bundle = lo_bundle_new(LO_TT_IMMEDIATE);
    if (!source.empty())
    {
        lo_message m = lo_message_new();
        lo_message_add_string(m, "source");
        lo_message_add_string(m, source.c_str());
        lo_bundle_add_message(bundle, "/tuio/2Dcur", m);
    }
    lo_message a = lo_message_new();
    lo_message_add_string(a, "alive");
    for (int32_t id : alive) lo_message_add_int32(a, id);
    lo_bundle_add_message(bundle, "/tuio/2Dcur", a);
    for (const Cursor& c : sets)
    {
        lo_message m = lo_message_new();
        lo_message_add_string(m, "set");
        lo_message_add_int32(m, c.id);
        lo_message_add_float(m, c.x);
        lo_message_add_float(m, c.y);
        lo_message_add_float(m, c.vx);
        lo_message_add_float(m, c.vy);
        if (c.withAcceleration) lo_message_add_float(m, c.acc);
        lo_bundle_add_message(bundle, "/tuio/2Dcur", m);
    }
    lo_message f = lo_message_new();
    lo_message_add_string(f, "fseq");
    lo_message_add_int32(f, fseq);
    lo_bundle_add_message(bundle, "/tuio/2Dcur", f);
    return Serialise(bundle);
}
}  // namespace tuiotest
