/*
 * Turns received NatNet payloads into structs and structs into whole datagrams, with no state kept
 * between calls. Decoding walks the bytes with a cursor whose failure sticks, fills a local result
 * and hands it to the caller only once the whole message has been read. Encoding appends raw
 * values to a string and puts the four-byte head in front last. The stream version picks the frame
 * layout, so the entry sizes, the entry readers, the section order and the frame encoder have to
 * change together.
 */
#include "devices/tracking/natnet/NatNetMessages.h"

#include <cstdio>
#include <cstring>

namespace vxnatnet
{
namespace
{
constexpr std::size_t kNameBytes = 256;
// 256 + 4 + 4 = 264 bytes. The connect message and the server info both begin with this block; the
// full server info below comes to 279.
constexpr std::size_t kSenderBytes = kNameBytes + 4 + 4;
// Server info: sender, clock frequency, data port, multicast flag, group.
constexpr std::size_t kServerInfoBytes = kSenderBytes + 8 + 2 + 1 + 4;

// Reads little-endian values from the received bytes; every read is checked, and once one
// fails the cursor stays failed.
class Cursor
{
public:
    Cursor(const uint8_t* bytes, std::size_t length) : p(bytes), n(length) {}
    template <class T>
    bool Read(T& out)
    {
        // `at` never passes `n`, so the subtraction cannot wrap. This holds for every check in the
        // class and must stay true of any new read.
        if (failed || n - at < sizeof(T)) return Fail();
        // Copied rather than cast, because fields lie at any offset and may be unaligned. The
        // bytes are taken as they stand, which matches the little-endian wire on a little-endian
        // machine.
        std::memcpy(&out, p + at, sizeof(T));
        at += sizeof(T);
        return true;
    }
    bool Skip(std::size_t bytes)
    {
        if (failed || n - at < bytes) return Fail();
        at += bytes;
        return true;
    }
    // A zero-ended text inside the bytes.
    bool ReadText(std::string& out)
    {
        if (failed || at == n) return Fail();
        const void* end = std::memchr(p + at, 0, n - at);
        // Without a zero in the remaining bytes the text has no end, so it is refused instead of
        // being cut.
        if (!end) return Fail();
        const std::size_t len = std::size_t(static_cast<const uint8_t*>(end) - (p + at));
        out.assign(reinterpret_cast<const char*>(p + at), len);
        // Steps past the zero as well, which `len` does not count.
        at += len + 1;
        return true;
    }
    // A count that the remaining bytes can hold at `each` bytes per entry at least.
    bool ReadCount(int32_t& count, std::size_t each)
    {
        if (!Read(count)) return false;
        // Divides instead of multiplying, so a huge count cannot overflow the check. With 100
        // bytes left and 12 per entry, 8 passes and 9 fails. Callers can then multiply the count
        // by the entry size without a check of their own.
        if (count < 0 || (each > 0 && std::size_t(count) > (n - at) / each)) return Fail();
        return true;
    }
    // The next `bytes` as a cursor of their own; this cursor goes on after them.
    bool Take(std::size_t bytes, Cursor& out)
    {
        if (failed || n - at < bytes) return Fail();
        // The new cursor points into the same bytes and copies nothing, so it is valid only as
        // long as the received buffer.
        out = Cursor(p + at, bytes);
        at += bytes;
        return true;
    }
    // Zero after a failure, so a size check against it refuses any entry.
    std::size_t Remaining() const { return failed ? 0 : n - at; }
    bool Failed() const { return failed; }

private:
    bool Fail()
    {
        failed = true;
        return false;
    }
    const uint8_t* p;
    std::size_t n;
    std::size_t at = 0;
    bool failed = false;
};

// Writes exactly sizeof(T) bytes, so the type of the argument decides the width on the wire.
// Changing a struct field's type changes the message; literals are cast for the same reason.
template <class T>
void Put(std::string& out, T value)
{
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

// The least bytes one rigid body takes in a stream of the version (its markers not counted).
std::size_t RigidBodyBytes(StreamVersion v)
{
    // The first 4 is the id, followed by seven floats. Version 3.0 gives 4 + 28 + 4 + 2 = 38;
    // version 2.5 gives 4 + 28 + 4 + 4 = 40, with the marker count but no tracking word.
    return 4 + 7 * 4 + (v.major < 3 ? 4 : 0) + (v.major >= 2 ? 4 : 0) + (v.AtLeast(2, 6) ? 2 : 0);
}

std::size_t LabeledMarkerBytes(StreamVersion v) { return 4 + 4 * 4 + (v.AtLeast(2, 6) ? 2 : 0) + (v.major >= 3 ? 4 : 0); }

bool ReadRigidBody(Cursor& c, RigidBody& b, StreamVersion v)
{
    if (!(c.Read(b.id) && c.Read(b.x) && c.Read(b.y) && c.Read(b.z) && c.Read(b.qx) && c.Read(b.qy) && c.Read(b.qz) &&
          c.Read(b.qw)))
        return false;
    if (v.major < 3)
    {
        // The body's markers: positions, then (from 2.0) their ids and sizes.
        const std::size_t each = v.major >= 2 ? 12 + 4 + 4 : 12;
        int32_t markers = 0;
        // The markers are passed over, not kept. In 2.5 a body with two markers skips 2 * 20 = 40
        // bytes here, in 1.x 2 * 12 = 24.
        if (!c.ReadCount(markers, each) || !c.Skip(std::size_t(markers) * each)) return false;
    }
    if (v.major >= 2 && !c.Read(b.meanError)) return false;
    if (v.AtLeast(2, 6)) return c.Read(b.params);
    // A stream without the tracking word sends the bodies it tracks.
    b.params = 1;
    return true;
}

bool ReadLabeledMarker(Cursor& c, LabeledMarker& m, StreamVersion v)
{
    if (!(c.Read(m.id) && c.Read(m.x) && c.Read(m.y) && c.Read(m.z) && c.Read(m.size))) return false;
    if (v.AtLeast(2, 6) && !c.Read(m.params)) return false;
    return v.major < 3 || c.Read(m.residual);
}

// A section of a frame: its count, and the cursor its entries are read from, each taking at
// least `each` bytes. From 4.1 on the count is followed by the section's size in bytes; its
// entries are read from those bytes alone, and the frame goes on after them. Null when the
// count or the size claims more than the frame holds.
Cursor* OpenSection(Cursor& frame, StreamVersion v, std::size_t each, int32_t& count, Cursor& sized)
{
    // The returned pointer is either `frame` itself or `sized`, so both must outlive its use, and
    // `sized` is overwritten by the next sized section.
    if (!frame.Read(count) || count < 0) return nullptr;
    Cursor* entries = &frame;
    if (v.AtLeast(4, 1))
    {
        int32_t bytes = 0;
        // Takes the whole section from the frame at once. Bytes the entries leave unread inside it
        // do not shift the sections that follow.
        if (!frame.Read(bytes) || bytes < 0 || !frame.Take(std::size_t(bytes), sized)) return nullptr;
        entries = &sized;
    }
    // `each` is a lower bound, so this refuses absurd counts before any loop starts, while the
    // entry reads are still checked. A 4.1 body section of 76 bytes holds at most 76 / 38 = 2
    // bodies. An `each` of 0 leaves the count unchecked, for a section whose entries are not read.
    if (each > 0 && std::size_t(count) > entries->Remaining() / each) return nullptr;
    return entries;
}

// The writing side of OpenSection. The entries come in already encoded because their size goes out
// before them.
void PutSectionHead(std::string& out, StreamVersion v, int32_t count, const std::string& entries)
{
    Put(out, count);
    if (v.AtLeast(4, 1)) Put(out, int32_t(entries.size()));
    out += entries;
}
}  // namespace

StreamVersion StreamVersionOf(const ServerDescription& description)
{
    if (description.natNetVersion[0] == 0) return StreamVersion{};
    return StreamVersion{description.natNetVersion[0], description.natNetVersion[1]};
}

bool ReadHead(const uint8_t* bytes, std::size_t length, uint16_t& messageId, uint16_t& payloadLength)
{
    if (!bytes || length < 4) return false;
    std::memcpy(&messageId, bytes, 2);
    std::memcpy(&payloadLength, bytes + 2, 2);
    // The head is known to be there, so length - 4 cannot wrap. A 10-byte datagram may claim up to
    // 6 payload bytes; extra bytes beyond the claim are accepted.
    return std::size_t(payloadLength) <= length - 4;
}

bool DecodeServerInfo(const uint8_t* payload, std::size_t length, ServerDescription& out, std::string& error)
{
    if (length < kSenderBytes)
    {
        error = "server info shorter than its sender";
        return false;
    }
    ServerDescription d;
    const char* name = reinterpret_cast<const char*>(payload);
    // strnlen stops at the end of the name field, so a name that fills all 256 bytes without a
    // zero is still read within bounds.
    d.hostApp.assign(name, strnlen(name, kNameBytes));
    std::memcpy(d.hostAppVersion.data(), payload + kNameBytes, 4);
    std::memcpy(d.natNetVersion.data(), payload + kNameBytes + 4, 4);
    d.hostPresent = true;
    // Older servers stop after the sender: no clock and no connection information.
    if (length >= kServerInfoBytes)
    {
        Cursor c(payload + kSenderBytes, length - kSenderBytes);
        uint8_t multicast = 0;
        c.Read(d.highResClockFrequency);
        c.Read(d.connection.dataPort);
        c.Read(multicast);
        for (uint8_t& b : d.connection.multicastAddress) c.Read(b);
        d.connection.multicast = multicast != 0;
        // The length test already covers these 15 bytes. A payload of 264 to 278 bytes skips the
        // block and leaves the clock frequency 0 and the connection not valid.
        d.connection.valid = !c.Failed();
    }
    out = d;
    return true;
}

bool DecodeFrameOfData(const uint8_t* payload, std::size_t length, FrameOfMocapData& out, std::string& error,
                       StreamVersion v)
{
    Cursor c(payload, length);
    FrameOfMocapData f;
    int32_t count = 0;
    // One holder serves every sized section in turn, so a section must be finished with before the
    // next one is opened.
    Cursor sized(nullptr, 0);
    Cursor* in = nullptr;
    const auto fail = [&error](const char* what) {
        error = what;
        return false;
    };
    if (!c.Read(f.frameNumber)) return fail("frame shorter than its number");
    // Marker sets: a name and that many positions each.
    if (!(in = OpenSection(c, v, 5, count, sized))) return fail("marker set count beyond the frame");
    // The 5 bytes asked for above are the least a set can take: the zero of an empty name and a
    // four-byte marker count.
    for (int32_t i = 0; i < count; ++i)
    {
        std::string name;
        int32_t markers = 0;
        if (!in->ReadText(name) || !in->ReadCount(markers, 12) || !in->Skip(std::size_t(markers) * 12))
            return fail("marker set beyond the frame");
    }
    if (!(in = OpenSection(c, v, 12, count, sized)) || !in->Skip(std::size_t(count) * 12))
        return fail("unlabelled markers beyond the frame");
    if (!(in = OpenSection(c, v, RigidBodyBytes(v), count, sized))) return fail("rigid body count beyond the frame");
    for (int32_t i = 0; i < count; ++i)
    {
        RigidBody b;
        if (!ReadRigidBody(*in, b, v)) return fail("rigid body beyond the frame");
        // Bodies past the limit are still read, since the cursor has to reach the next section.
        if (f.rigidBodies.size() < kMaxFrameEntries) f.rigidBodies.push_back(b);
    }
    if (v.AtLeast(2, 1))
    {
        if (!(in = OpenSection(c, v, 8, count, sized))) return fail("skeleton count beyond the frame");
        for (int32_t i = 0; i < count; ++i)
        {
            int32_t id = 0, bodies = 0;
            if (!in->Read(id) || !in->ReadCount(bodies, RigidBodyBytes(v))) return fail("skeleton beyond the frame");
            for (int32_t k = 0; k < bodies; ++k)
            {
                // Bones are read one by one and dropped. Before 3.0 their length depends on their
                // own marker counts, so they cannot be skipped by a fixed size.
                RigidBody bone;
                if (!ReadRigidBody(*in, bone, v)) return fail("skeleton beyond the frame");
            }
        }
    }
    // Assets (trained markersets and their bodies): passed over whole by their size.
    if (v.AtLeast(4, 1) && !OpenSection(c, v, 0, count, sized)) return fail("assets beyond the frame");
    if (v.AtLeast(2, 3))
    {
        if (!(in = OpenSection(c, v, LabeledMarkerBytes(v), count, sized)))
            return fail("labelled marker count beyond the frame");
        for (int32_t i = 0; i < count; ++i)
        {
            LabeledMarker m;
            if (!ReadLabeledMarker(*in, m, v)) return fail("labelled marker beyond the frame");
            if (f.labeledMarkers.size() < kMaxFrameEntries) f.labeledMarkers.push_back(m);
        }
    }
    // Force plates (2.9 on) and devices (2.11 on): channels of float samples.
    const struct
    {
        bool present;
        const char* what;
    } analog[] = {{v.AtLeast(2, 9), "force plates beyond the frame"}, {v.AtLeast(2, 11), "devices beyond the frame"}};
    // Both sections share one layout: an id and a channel count (the 8 bytes), then per channel a
    // sample count and that many four-byte samples.
    for (const auto& a : analog)
    {
        if (!a.present) continue;
        if (!(in = OpenSection(c, v, 8, count, sized))) return fail(a.what);
        for (int32_t i = 0; i < count; ++i)
        {
            int32_t id = 0, channels = 0;
            if (!in->Read(id) || !in->ReadCount(channels, 4)) return fail(a.what);
            for (int32_t ch = 0; ch < channels; ++ch)
            {
                int32_t samples = 0;
                if (!in->ReadCount(samples, 4) || !in->Skip(std::size_t(samples) * 4)) return fail(a.what);
            }
        }
    }
    bool whole = c.Read(f.timecode) && c.Read(f.timecodeSubframe);
    if (v.AtLeast(2, 7))
        whole = whole && c.Read(f.timestamp);
    else
    {
        // Before 2.7 the field is four bytes wide, so it is read as a float and then widened.
        // Reading a double here would shift everything after it.
        float timestamp = 0.0f;
        whole = whole && c.Read(timestamp);
        f.timestamp = timestamp;
    }
    if (v.major >= 3)
        whole = whole && c.Read(f.cameraMidExposureTimestamp) && c.Read(f.cameraDataReceivedTimestamp) &&
                c.Read(f.transmitTimestamp);
    // The precision timestamp (seconds and their fraction) is not kept.
    if (v.AtLeast(4, 1)) whole = whole && c.Skip(8);
    // Bytes after `params` are not looked at, so the end-of-data word the encoder writes is not
    // required here.
    if (!(whole && c.Read(f.params))) return fail("frame ends before its timestamps");
    // The first write to `out`: a refused frame leaves the caller's struct as it was.
    out = std::move(f);
    return true;
}

std::string EncodeMessage(uint16_t messageId, const std::string& payload)
{
    std::string out;
    Put(out, messageId);
    // Counts the payload without the head in sixteen bits, so a payload must not exceed 65535
    // bytes.
    Put(out, uint16_t(payload.size()));
    return out + payload;
}

std::string EncodeConnect(const std::string& clientName)
{
    std::string sender(kSenderBytes, '\0');
    // At most 255 bytes are copied into a zero-filled block, so the name always keeps its ending
    // zero.
    std::memcpy(sender.data(), clientName.data(), std::min(clientName.size(), kNameBytes - 1));
    sender[kNameBytes] = 4;  // the NatNet version the client speaks: 4.0
    sender[kNameBytes + 4] = 4;
    return EncodeMessage(Message_Connect, sender);
}

// The added zero is part of the payload length: a three-letter text makes a payload of 4 and a
// datagram of 8 bytes.
std::string EncodeRequest(const std::string& text) { return EncodeMessage(Message_Request, text + '\0'); }

std::string EncodeServerInfo(const ServerDescription& d)
{
    std::string p(kSenderBytes, '\0');
    std::memcpy(p.data(), d.hostApp.data(), std::min(d.hostApp.size(), kNameBytes - 1));
    std::memcpy(p.data() + kNameBytes, d.hostAppVersion.data(), 4);
    std::memcpy(p.data() + kNameBytes + 4, d.natNetVersion.data(), 4);
    // Without valid connection information the message ends after the sender, the short form
    // DecodeServerInfo also accepts. The clock frequency is then left out too.
    if (d.connection.valid)
    {
        Put(p, d.highResClockFrequency);
        Put(p, d.connection.dataPort);
        Put(p, uint8_t(d.connection.multicast ? 1 : 0));
        for (uint8_t b : d.connection.multicastAddress) Put(p, b);
    }
    return EncodeMessage(Message_ServerInfo, p);
}

// Sections and fields must go out in the order DecodeFrameOfData reads them. Empty sections still
// need their heads, as the decoder expects a count for each.
std::string EncodeFrameOfData(const FrameOfMocapData& f, StreamVersion v)
{
    std::string p;
    Put(p, f.frameNumber);
    PutSectionHead(p, v, 0, std::string());  // marker sets
    PutSectionHead(p, v, 0, std::string());  // unlabelled markers
    std::string entries;
    for (const RigidBody& b : f.rigidBodies)
    {
        Put(entries, b.id);
        // `meanError` directly follows the rotation, with no marker count between them, which is
        // the body layout from 3.0 on.
        for (float value : {b.x, b.y, b.z, b.qx, b.qy, b.qz, b.qw, b.meanError}) Put(entries, value);
        Put(entries, b.params);
    }
    PutSectionHead(p, v, int32_t(f.rigidBodies.size()), entries);
    PutSectionHead(p, v, 0, std::string());  // skeletons
    if (v.AtLeast(4, 1)) PutSectionHead(p, v, 0, std::string());  // assets
    // The buffer is reused; bodies left in it would be counted into the marker section's size.
    entries.clear();
    for (const LabeledMarker& m : f.labeledMarkers)
    {
        Put(entries, m.id);
        for (float value : {m.x, m.y, m.z, m.size}) Put(entries, value);
        Put(entries, m.params);
        Put(entries, m.residual);
    }
    PutSectionHead(p, v, int32_t(f.labeledMarkers.size()), entries);
    PutSectionHead(p, v, 0, std::string());  // force plates
    PutSectionHead(p, v, 0, std::string());  // devices
    Put(p, f.timecode);
    Put(p, f.timecodeSubframe);
    Put(p, f.timestamp);
    Put(p, f.cameraMidExposureTimestamp);
    Put(p, f.cameraDataReceivedTimestamp);
    Put(p, f.transmitTimestamp);
    if (v.AtLeast(4, 1))
    {
        // These eight zero bytes are what the decoder skips from 4.1 on.
        Put(p, uint32_t(0));  // precision timestamp: seconds
        Put(p, uint32_t(0));  // and their fraction
    }
    Put(p, f.params);
    Put(p, int32_t(0));  // end of data
    return EncodeMessage(Message_FrameOfData, p);
}

void DecodeTimecode(uint32_t timecode, uint32_t subframe, int* hours, int* minutes, int* seconds, int* frames,
                    int* subframeOut)
{
    // 0x01020304 gives hours 1, minutes 2, seconds 3, frames 4. Each output may be null when the
    // caller does not need it, and values are not checked against clock ranges.
    if (hours) *hours = int((timecode >> 24) & 0xFF);
    if (minutes) *minutes = int((timecode >> 16) & 0xFF);
    if (seconds) *seconds = int((timecode >> 8) & 0xFF);
    if (frames) *frames = int(timecode & 0xFF);
    if (subframeOut) *subframeOut = int(subframe);
}

void TimecodeStringify(uint32_t timecode, uint32_t subframe, char* buffer, int bufferSize)
{
    // A negative size must be stopped here, because the cast below would turn it into a huge one.
    if (!buffer || bufferSize <= 0) return;
    int h = 0, m = 0, s = 0, f = 0, sub = 0;
    DecodeTimecode(timecode, subframe, &h, &m, &s, &f, &sub);
    // The usual text, such as "01:02:03:04.5", needs 14 bytes with its zero. A buffer of 6
    // receives "01:02".
    std::snprintf(buffer, std::size_t(bufferSize), "%02d:%02d:%02d:%02d.%d", h, m, s, f, sub);
}
}  // namespace vxnatnet
