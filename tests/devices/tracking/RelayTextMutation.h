// Relay texts as a careless or hostile peer might send them: a good text with one to four
// characters changed, runs cut out or characters put in, drawn from what JSON is made of.
#pragma once

#include <random>
#include <string>

namespace trackertest
{
inline std::string MutatedRelayText(const std::string& good, std::mt19937& random)
{
    static const char alphabet[] = "[]{},:\"0123456789.-eE truefalsn\\";
    std::string text = good;
    for (int e = 1 + int(random() % 4); e > 0 && !text.empty(); --e)
    {
        const size_t at = random() % text.size();
        switch (random() % 3)
        {
        case 0: text[at] = alphabet[random() % (sizeof alphabet - 1)]; break;
        case 1: text.erase(at, 1 + random() % 8); break;
        default: text.insert(at, 1, alphabet[random() % (sizeof alphabet - 1)]); break;
        }
    }
    return text;
}
}  // namespace trackertest
