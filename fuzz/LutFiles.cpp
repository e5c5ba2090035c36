// LUT files from hostile bytes: the first byte chooses the reader (".cube" or ".3dl"), the rest
// is the file. A valid answer must hold exactly 3 N^3 finite floats; a failed one none beyond
// what was read, and a reason.
#include "core/util/LutFiles.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    const LutTable t = (data[0] & 1) ? ReadThreeDlLut(in) : ReadCubeLut(in);
    if (t.valid)
    {
        const std::uint64_t n = LutEntryCount(t.size);
        if (n == 0 || t.rgb.size() != 3 * n || !t.problem.empty()) std::abort();
        for (float v : t.rgb)
            if (!std::isfinite(v)) std::abort();
    }
    else if (t.size != 0 || t.problem.empty() || t.rgb.size() > size)
    {
        std::abort();
    }
    return 0;
}
