#include "devices/network/TextRelay.h"

std::string RelayFrameText(std::string_view json)
{
    std::string text;
    text.reserve(json.size() + 16);
    for (char c : json)
    {
        if (c == '|') text += "\\u007c";
        else if (c == '\n' || c == '\r') text += ' ';
        else text += c;
    }
    return text;
}
