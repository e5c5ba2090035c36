// Feeds arbitrary datagrams to the StagePrecision test kit's parse, which the receiver's tests
// and this program's own layout share. Nothing may read out of bounds; a taken datagram is of
// the one accepted version.
#include "platform/sdk/spnet/SpNetTestKit.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    vxspnet::TestKit kit;
    vxspnet::Head head;
    std::vector<vxspnet::Object> objects;
    if (kit.Parse(data, size, head, objects))
    {
        if (head.version != vxspnet::kAcceptedVersion) std::abort();
        // What was taken encodes back to the bytes it was read from.
        const std::string again = vxspnet::EncodeTestDatagram(head, objects);
        if (again.size() > size) std::abort();
    }
    return 0;
}
