// Feeds arbitrary bytes to the SICK camera's readers: depth blobs, control frames and scan
// answers, whole and cut at every length up to the first hundred bytes, and the blob reader
// walked along the bytes as the stream reader walks its buffer. Nothing may read past the
// bytes given.
#include "platform/sdk/sick/SickWire.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::size_t cuts = std::min<std::size_t>(size, 100);
    for (std::size_t n = 0; n <= cuts; ++n)
    {
        const std::size_t length = n == cuts ? size : n;
        // A copy of exactly the length, so the sanitizer sees any read past its end.
        const std::vector<uint8_t> bytes(data, data + length);
        sick::DepthFrame frame;
        if (sick::ParseBlob(bytes.data(), bytes.size(), frame).status == sick::ParseStatus::Complete)
            (void)sick::EncodeBlob(frame);
        sick::ControlFrame control;
        if (sick::ParseControlFrame(bytes.data(), bytes.size(), control).status == sick::ParseStatus::Complete)
            (void)sick::EncodeControlFrame(control);
        sick::DeviceDescription device;
        (void)sick::ParseScanAnswer(bytes.data(), bytes.size(), 0, device, nullptr);
        uint32_t tele = 0;
        (void)sick::ParseScanRequest(bytes.data(), bytes.size(), tele);
    }
    const std::vector<uint8_t> stream(data, data + size);
    for (std::size_t at = 0; at < stream.size();)
    {
        sick::DepthFrame frame;
        const sick::ParseResult r = sick::ParseBlob(stream.data() + at, stream.size() - at, frame);
        if (r.status == sick::ParseStatus::NeedMore || r.consumed == 0) break;
        at += r.consumed;
    }
    return 0;
}
