// TUIO 2-D cursors: the decoder that turns "/tuio/2Dcur" messages (source, alive, set, fseq)
// into added, updated and removed cursors, per announcing source, and the relay JSON with
// which a TUIO receiver on the Primary hands every cursor change to the other machines.
// Datagrams are walked element by element (bundles within bundles, every size checked against
// the bytes that are there) and each message is decoded by the OSC codec (liblo).
#pragma once

#include "devices/network/OscMessage.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct TuioCursorRecord
{
    int32_t sessionId = 0;
    // The source the tracker announced ("" without one); for relayed cursors the sending device.
    std::string source;
    float x = 0.0f;
    float y = 0.0f;
    float velocityX = 0.0f;
    float velocityY = 0.0f;
    float acceleration = 0.0f;
};

// Every message of an OSC datagram, in order, depth first through bundles (nested at most 16
// deep). Elements that are cut off or do not decode are counted in skipped and left out.
std::vector<OscMessage> DecodeOscPacketMessages(const uint8_t* data, std::size_t size, int* skipped = nullptr);

class TuioCursorDecoder
{
public:
    // What one tracker may hold at once; more is ignored (the bytes come from the network).
    static constexpr std::size_t kMaxCursorsPerSource = 256;
    static constexpr std::size_t kMaxSources = 32;

    // Called for each cursor of a completed frame that is new (added) or already known.
    std::function<void(const TuioCursorRecord& cursor, bool added)> onChanged;
    // Called for each known cursor that a completed frame no longer lists as alive.
    std::function<void(const TuioCursorRecord& cursor)> onRemoved;

    struct Result
    {
        int messages = 0;   // TUIO 2-D cursor messages taken
        int rejected = 0;   // elements and messages that were malformed and ignored
        std::string firstProblem;
    };
    // One datagram from the tracker.
    Result DecodeDatagram(const uint8_t* data, std::size_t size);
    // One decoded message; other addresses than "/tuio/2Dcur" are not TUIO cursors and left
    // alone. False (with the reason) for a cursor message that is malformed.
    bool HandleMessage(const OscMessage& message, std::string* problem = nullptr);

    // The cursors a source currently has, in order of first arrival.
    std::vector<TuioCursorRecord> CursorsOf(const std::string& source) const;
    void Reset();

private:
    struct SourceState
    {
        std::vector<TuioCursorRecord> known;
        std::vector<int32_t> alive;
        bool aliveSeen = false;
        std::vector<TuioCursorRecord> pending;
        int32_t lastFrame = 0;
    };
    SourceState* StateOf(const std::string& source);
    void CommitFrame(const std::string& source, SourceState& state);

    std::map<std::string, SourceState> mSources;
    std::string mCurrentSource;
};

// ---- relay JSON ----
// {"SrcName": device, "SesID": id, "Pos": [x, y], "Vel": [x, y], "Acc": a}, at most five
// decimals, single-line (the relay makes it safe for the cluster frame).
std::string WriteTuioCursorRelay(const TuioCursorRecord& cursor, const std::string& deviceName);
// {"SrcRem": device}
std::string WriteTuioRemovalRelay(const std::string& deviceName);

struct TuioRelayReading
{
    enum Kind
    {
        Unreadable,   // not a JSON object
        Incomplete,   // a cursor lacking a member or with one of the wrong form
        Cursor,
        Removal,
    };
    Kind kind = Unreadable;
    TuioCursorRecord cursor;     // Cursor: source is "SrcName"
    std::string removedSource;   // Removal: "SrcRem"
    std::string problem;         // Unreadable, Incomplete: what was wrong
};
TuioRelayReading ReadTuioRelay(const std::string& text);
