#include "timeline/editor/LayerTemplateList.h"

#include "core/util/StringHelpers.h"
#include "core/util/TextConversion.h"

#include <algorithm>
#include <cctype>

namespace
{
}

LayerTemplateList& GetLayerTemplates()
{
    static LayerTemplateList list;
    return list;
}

LayerTemplateHooks& GetLayerTemplateHooks()
{
    static LayerTemplateHooks hooks;
    return hooks;
}

void ScoreLayerTemplates(const std::string& searchText)
{
    const int32_t start = searchText.empty() ? 1 : 0;
    for (auto& info : GetLayerTemplates()) info->searchScore = start;
    if (searchText.empty()) return;

    // Blanks only part the words: the empty piece before a leading blank or between two blanks
    // is no word, and would otherwise be found in every template.
    std::vector<std::string> words = SplitByChar(LowerCaseUtf8(searchText), ' ');
    std::erase_if(words, [](const std::string& word) { return word.empty(); });
    for (auto& info : GetLayerTemplates())
    {
        std::string text = info->name;
        if (!info->category.empty()) text += " " + info->category;
        if (!info->keywords.empty()) text += " " + info->keywords;
        text = LowerCaseUtf8(std::move(text));
        for (const std::string& word : words)
            if (text.find(word) != std::string::npos) ++info->searchScore;
    }
}

bool FindTemplatesByWords(std::vector<std::string> words, std::vector<const LayerTemplateInfo*>& out)
{
    for (const std::string& word : words)
        for (const auto& info : GetLayerTemplates())
        {
            if (LowerCaseUtf8(info->name).find(word) == std::string::npos) continue;
            if (std::find(out.begin(), out.end(), info.get()) == out.end()) out.push_back(info.get());
        }
    return !out.empty();
}
