#include "timeline/TimecodeSource.h"

void ArtNetTimecodeRate(int32_t type, int32_t& numerator, int32_t& denominator)
{
    switch (type)
    {
    case ArtNetTimecode_Ebu: numerator = 25; denominator = 1; break;
    case ArtNetTimecode_DropFrame: numerator = 2997; denominator = 100; break;
    case ArtNetTimecode_Smpte: numerator = 30; denominator = 1; break;
    default: numerator = 24; denominator = 1; break;
    }
}

TimecodeSourceDirectory& GetTimecodeSourceDirectory()
{
    static TimecodeSourceDirectory directory;
    return directory;
}
