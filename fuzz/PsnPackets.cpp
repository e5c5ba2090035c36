// Feeds arbitrary datagrams to the PosiStageNet reader, twice over one decoder so that frames
// assembled from several packets meet hostile follow-ups. Nothing may read out of bounds.
#include "devices/tracking/psn/PsnCodec.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static vxpsn::PsnDecoder decoder;
    decoder.Decode(data, size);
    const std::size_t half = size / 2;
    decoder.Decode(data, half);
    decoder.Decode(data + half, size - half);
    if (decoder.HasFrame()) (void)decoder.LatestFrame().trackers.size();
    return 0;
}
