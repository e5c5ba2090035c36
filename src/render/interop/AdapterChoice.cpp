#include "render/interop/AdapterChoice.h"

std::string AdapterMatchText(const std::string& description)
{
    std::string text = description.substr(0, 512);
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool IsPreferredAdapter(const std::string& description)
{
    const std::string text = AdapterMatchText(description);
    for (const char* word : {"nvidia", "geforce", "quadro", "radeon", "firepro", "amd"})
        if (text.find(word) != std::string::npos) return true;
    return false;
}

int ChooseAdapter(const std::vector<std::string>& descriptions)
{
    for (std::size_t i = 0; i < descriptions.size(); ++i)
        if (IsPreferredAdapter(descriptions[i])) return static_cast<int>(i);
    return descriptions.empty() ? -1 : 0;
}
