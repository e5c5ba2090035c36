// Feeds arbitrary datagrams to the NatNet client's readers: the head, the server description
// and the frame of motion-capture data in the layouts of the NatNet versions. Nothing may read out of bounds, and a frame that is
// taken keeps at most 1000 rigid bodies and labelled markers.
#include "devices/tracking/natnet/NatNetMessages.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    using namespace vxnatnet;
    uint16_t id = 0, length = 0;
    std::string error;
    // The payload as the client takes it (after a head), and the bytes read as a payload whole.
    if (ReadHead(data, size, id, length))
    {
        // In each layout a server may stream: the oldest, the float timestamp's last, 3.x and
        // the sized sections of 4.1.
        for (const StreamVersion version : {StreamVersion{2, 0}, StreamVersion{2, 5}, StreamVersion{3, 0}, StreamVersion{4, 1}})
        {
            FrameOfMocapData frame;
            if (DecodeFrameOfData(data + 4, length, frame, error, version) &&
                (frame.rigidBodies.size() > kMaxFrameEntries || frame.labeledMarkers.size() > kMaxFrameEntries))
                std::abort();
        }
        ServerDescription description;
        DecodeServerInfo(data + 4, length, description, error);
    }
    FrameOfMocapData whole;
    DecodeFrameOfData(data, size, whole, error);
    char text[16];
    if (size >= 8)
    {
        uint32_t timecode = 0, subframe = 0;
        __builtin_memcpy(&timecode, data, 4);
        __builtin_memcpy(&subframe, data + 4, 4);
        TimecodeStringify(timecode, subframe, text, int(sizeof text));
    }
    return 0;
}
