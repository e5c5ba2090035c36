#include "core/util/ObjectHousekeeping.h"

#include "core/util/LogMessage.h"
#include "core/util/Preferences.h"
#include "core/util/StringHelpers.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>

namespace
{
std::array<RemovalListener, static_cast<size_t>(RemovalStep::Count)> gRemovalListeners;
std::array<std::function<void()>, 6> gSelectionClearers;
std::map<int, ObjectNameSource> gNameSources;
std::string gClipboardText;
std::function<void(const std::string&)> gSystemClipboard;
int gClipboardKeptDepth = 0;  // ClipboardKeptScope instances alive
std::function<void(int)> gShowToolWindow;
std::function<void()> gNodeFrameFlagsReset;
bool gVertexSnap = false;

int BitIndex(uint32_t bit)
{
    for (int i = 0; i < 6; ++i)
        if (bit == (1u << i)) return i;
    return -1;
}
}

void SetRemovalListener(RemovalStep step, RemovalListener listener)
{
    size_t index = static_cast<size_t>(step);
    if (index < gRemovalListeners.size()) gRemovalListeners[index] = std::move(listener);
}

bool HasRemovalListener(RemovalStep step)
{
    const size_t index = static_cast<size_t>(step);
    return index < gRemovalListeners.size() && static_cast<bool>(gRemovalListeners[index]);
}

void NotifyObjectRemoved(const RemovalPayload& payload)
{
    for (const RemovalListener& listener : gRemovalListeners)
        if (listener) listener(payload);
}

void SetSelectionClearer(uint32_t bit, std::function<void()> clear)
{
    int index = BitIndex(bit);
    if (index >= 0) gSelectionClearers[index] = std::move(clear);
}

bool HasSelectionClearer(uint32_t bit)
{
    const int index = BitIndex(bit);
    return index >= 0 && static_cast<bool>(gSelectionClearers[index]);
}

void ClearSelections(uint32_t bits)
{
    for (int i = 0; i < 6; ++i)
        if ((bits & (1u << i)) && gSelectionClearers[i]) gSelectionClearers[i]();
}

bool SplitTrailingNumber(const std::string& name, std::string& base, int32_t& number)
{
    std::vector<std::string> words = SplitByString(name, " ");
    if (words.size() == 1)
    {
        base = name;
        return false;
    }
    // A number is an optional minus and at least one digit, read by scanning: std::regex's
    // matcher recurses once per character, and a name with a few hundred thousand digits from
    // a project file or a paste overran the stack.
    const std::string& last = words.back();
    const size_t digitsFrom = !last.empty() && last[0] == '-' ? 1 : 0;
    const bool found = last.size() > digitsFrom &&
                       std::all_of(last.begin() + static_cast<std::ptrdiff_t>(digitsFrom), last.end(),
                                   [](char c) { return c >= '0' && c <= '9'; });
    if (found)
    {
        errno = 0;
        long long value = std::strtoll(words.back().c_str(), nullptr, 10);
        if (errno == ERANGE) value = words.back()[0] == '-' ? LLONG_MIN : LLONG_MAX;
        if (value > INT32_MAX) value = INT32_MAX;
        if (value < INT32_MIN) value = INT32_MIN;
        number = static_cast<int32_t>(value);
        words.pop_back();
    }
    base.clear();
    for (const std::string& word : words)
    {
        base += word;
        base += ' ';
    }
    if (!base.empty()) base.pop_back();
    return found;
}

void SetObjectNameSource(int kind, ObjectNameSource source)
{
    if (source) gNameSources[kind] = std::move(source);
    else gNameSources.erase(kind);
}

bool HasObjectNameSource(int kind) { return gNameSources.count(kind) != 0; }

namespace
{
std::string UniqueAmong(const std::string& name, int kind, const std::vector<std::string>* alsoTaken)
{
    auto it = gNameSources.find(kind);
    if (it == gNameSources.end()) return name;
    std::string base;
    int32_t ignored = -1;
    SplitTrailingNumber(name, base, ignored);
    bool any = false;
    int64_t highest = 0;
    std::vector<std::string> others = it->second();
    if (alsoTaken) others.insert(others.end(), alsoTaken->begin(), alsoTaken->end());
    for (const std::string& other : others)
    {
        std::string otherBase;
        int32_t number = -1;
        SplitTrailingNumber(other, otherBase, number);
        if (otherBase != base) continue;
        any = true;
        if (number > highest) highest = number;
    }
    if (!any) return name;
    // Past the largest 32-bit number the count goes on in 64 bits rather than wrapping. Numbers
    // that far out all read as the largest 32-bit one, so a sibling may already carry the next
    // number: count on past every name that is taken (at most once per sibling).
    std::string unique = base + " " + std::to_string(++highest);
    while (std::find(others.begin(), others.end(), unique) != others.end())
        unique = base + " " + std::to_string(++highest);
    return unique;
}

std::string UniqueWithin(const std::string& name, int kind, size_t limit, const std::vector<std::string>* alsoTaken)
{
    std::string base = CutTextAtCharacter(name, limit);
    std::string unique = UniqueAmong(base, kind, alsoTaken);
    while (unique.size() > limit && !base.empty())
    {
        base = CutTextAtCharacter(base, base.size() - 1);
        unique = UniqueAmong(base, kind, alsoTaken);
    }
    return unique;
}
} // namespace

std::string MakeUniqueObjectName(const std::string& name, int kind) { return UniqueAmong(name, kind, nullptr); }

std::string MakeUniqueObjectName(const std::string& name, int kind, size_t limit)
{
    return UniqueWithin(name, kind, limit, nullptr);
}

std::string MakeUniqueObjectName(const std::string& name, int kind, size_t limit,
                                 const std::vector<std::string>& alsoTaken)
{
    return UniqueWithin(name, kind, limit, &alsoTaken);
}

std::string ConcatEllipsized(std::string_view first, std::string_view second)
{
    std::string joined(first);
    joined += second;
    size_t zero = joined.find('\0');
    if (zero != std::string::npos) joined.resize(zero);
    if (joined.size() < 32) return joined;
    return CutTextAtCharacter(joined, 28) + "...";
}

void SetClipboardText(std::string_view text)
{
    gClipboardText.assign(text);
    if (IsRemoteSupportMode() && gSystemClipboard && gClipboardKeptDepth == 0) gSystemClipboard(gClipboardText);
}

ClipboardKeptScope::ClipboardKeptScope() : mSaved(gClipboardText) { ++gClipboardKeptDepth; }

ClipboardKeptScope::~ClipboardKeptScope()
{
    --gClipboardKeptDepth;
    gClipboardText = std::move(mSaved);
}

const std::string& GetClipboardText() { return gClipboardText; }
void SetSystemClipboardHook(std::function<void(const std::string&)> hook) { gSystemClipboard = std::move(hook); }

void SetShowToolWindowHook(std::function<void(int)> hook) { gShowToolWindow = std::move(hook); }

bool ShowToolWindow(int index)
{
    if (!gShowToolWindow) return false;
    gShowToolWindow(index);
    return true;
}

void SetNodeFrameFlagsResetHook(std::function<void()> hook) { gNodeFrameFlagsReset = std::move(hook); }

bool HasNodeFrameFlagsResetHook() { return static_cast<bool>(gNodeFrameFlagsReset); }

void ResetNodeFrameFlags()
{
    if (gNodeFrameFlagsReset) gNodeFrameFlagsReset();
}

bool GetVertexSnap() { return gVertexSnap; }

void SetVertexSnap(bool on)
{
    if (on == gVertexSnap) return;
    gVertexSnap = on;
    SetPreferenceBool("VertexSnap", on);
}
