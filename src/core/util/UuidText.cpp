#include "core/util/UuidText.h"

#include <cstdint>
#include <cstdio>
#include <random>

std::string GenerateUuidText()
{
    std::random_device device;
    std::mt19937 generator(device());
    const uint32_t first = generator();
    const uint32_t second = generator();
    const uint32_t third = generator();
    const uint32_t fourth = generator();
    char text[40];
    std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%04x%08x", first, second >> 16, 0x4000u | (second & 0x0FFFu),
                  0x8000u | ((third >> 16) & 0x3FFFu), third & 0xFFFFu, fourth);
    return text;
}
