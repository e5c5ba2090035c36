// NotchLC payloads from hostile files: the header checks run over the bytes as they come. Any
// read outside them is a finding; an accepted payload must keep the upload inside both the
// bytes and the decoder's buffer, and its tables inside the upload.
#include "assets/playback/decoding/NotchLcPayload.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    NotchLcLayout layout;
    if (ParseNotchLcPayload(data, size, layout) != NotchLcPayload_Ok) return 0;
    const std::uint64_t buffer = std::uint64_t(layout.width) * layout.height * 4;
    if (layout.uploadBytes > size || layout.uploadBytes > buffer) std::abort();
    if (std::uint64_t(layout.chromaDataOffset) * 4 > layout.uploadBytes) std::abort();
    if (layout.width == 0 || layout.height == 0 || layout.width > kNotchLcMaxSide || layout.height > kNotchLcMaxSide)
        std::abort();
    return 0;
}
