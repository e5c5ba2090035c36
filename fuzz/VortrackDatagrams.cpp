// Feeds arbitrary bytes to the people trackers' datagram reader, whole and cut at every length
// up to the first hundred bytes, and writes back what it read. Nothing may read past the bytes
// given, and a body written from read points must read again.
#include "trackpoints/VortrackDatagram.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::size_t cuts = std::min<std::size_t>(size, 100);
    for (std::size_t n = 0; n <= cuts; ++n)
    {
        const std::size_t length = n == cuts ? size : n;
        // A copy of exactly the length, so the sanitizer sees any read past its end.
        const std::vector<uint8_t> bytes(data, data + length);
        std::vector<VortrackReceivedSensor> sensors;
        if (!ReadVortrackDatagram(bytes.data(), bytes.size(), sensors)) continue;
        VortrackDatagramWriter writer("fuzz", "127.0.0.1");
        for (const VortrackReceivedSensor& s : sensors)
        {
            writer.BeginSensor(s.sensorId);
            for (const VortrackPoint& p : s.points) writer.AddPoint(p);
            writer.EndSensor();
        }
        const std::string again = VortrackDatagram("VTS-1", writer.Finish());
        std::vector<VortrackReceivedSensor> back;
        if (!ReadVortrackDatagram(reinterpret_cast<const uint8_t*>(again.data()), again.size(), back) ||
            back.size() != sensors.size())
            std::abort();
    }
    return 0;
}
