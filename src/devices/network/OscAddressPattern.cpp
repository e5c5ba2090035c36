// Matching of OSC address patterns against our own addresses, one part at a time.
#include "devices/network/OscAddressPattern.h"

#include <algorithm>
#include <bitset>
#include <vector>

namespace
{
// One unit of a compiled pattern part. The words are views into the pattern's text, not copies, so
// tokens must not outlive the string they were compiled from.
struct PatternToken
{
    enum Kind
    {
        Literal,
        AnyOne,
        AnyRun,
        OneOf,
        Words,
    };
    Kind kind = Literal;
    char literal = 0;
    std::bitset<256> set;
    std::vector<std::string_view> words;
};

// A plain char may be signed, and a negative value would turn into a huge index into the 256-entry
// set.
unsigned char Byte(char c) { return static_cast<unsigned char>(c); }

bool HoldsPatternCharacter(std::string_view text) { return text.find_first_of("?*[{") != std::string_view::npos; }

// The tokens of one part; false for a "[" or "{" that is not closed.
bool CompilePart(std::string_view part, std::vector<PatternToken>& out)
{
    // The caller passes the same vector for part after part, so the tokens of the previous part go
    // first.
    out.clear();
    for (std::size_t i = 0; i < part.size();)
    {
        PatternToken token;
        const char c = part[i];
        if (c == '?')
        {
            token.kind = PatternToken::AnyOne;
            ++i;
        }
        else if (c == '*')
        {
            // The step past the star comes before the continue below, which would otherwise loop
            // on the same star for ever.
            ++i;
            // A run of stars is one star.
            if (!out.empty() && out.back().kind == PatternToken::AnyRun) continue;
            token.kind = PatternToken::AnyRun;
        }
        else if (c == '[')
        {
            // The first ']' closes the set. "[]" therefore compiles to an empty set, which matches
            // no character, and "[!]" to a full one, which matches any.
            const std::size_t close = part.find(']', i + 1);
            if (close == std::string_view::npos) return false;
            std::string_view body = part.substr(i + 1, close - i - 1);
            const bool negated = !body.empty() && body.front() == '!';
            if (negated) body.remove_prefix(1);
            token.kind = PatternToken::OneOf;
            for (std::size_t k = 0; k < body.size(); ++k)
            {
                // "a-z" is a range; a '-' first or last stands for itself.
                if (k + 2 < body.size() && body[k + 1] == '-')
                {
                    // The ends are put in order, so "z-a" gives the same set as "a-z".
                    const unsigned char from = std::min(Byte(body[k]), Byte(body[k + 2]));
                    const unsigned char to = std::max(Byte(body[k]), Byte(body[k + 2]));
                    // The counter is wider than a byte: an unsigned char could never pass a last
                    // value of 255 and the loop would not end.
                    for (unsigned v = from; v <= to; ++v) token.set.set(v);
                    k += 2;
                }
                else
                    token.set.set(Byte(body[k]));
            }
            if (negated) token.set.flip();
            i = close + 1;
        }
        else if (c == '{')
        {
            const std::size_t close = part.find('}', i + 1);
            if (close == std::string_view::npos) return false;
            const std::string_view body = part.substr(i + 1, close - i - 1);
            token.kind = PatternToken::Words;
            // For "{foo,bar}" the body is "foo,bar": the comma at 3 gives "foo", the search goes
            // on from 4, finds no comma and takes "bar" as the last word. Empty words are kept, so
            // "{a,}" also matches nothing at all.
            for (std::size_t from = 0;;)
            {
                const std::size_t comma = body.find(',', from);
                token.words.push_back(body.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from));
                if (comma == std::string_view::npos) break;
                from = comma + 1;
            }
            i = close + 1;
        }
        else
        {
            token.literal = c;
            ++i;
        }
        out.push_back(std::move(token));
    }
    return true;
}

// Which lengths of the address part the tokens so far can have consumed, one row per token: a
// pass over the tokens with no backtracking, so any pattern costs at most tokens times length.
bool PartMatches(const std::vector<PatternToken>& tokens, std::string_view text)
{
    const std::size_t n = text.size();
    std::vector<char> reached(n + 1, 0), next(n + 1, 0);
    // reached[s] is set when the tokens so far can consume exactly the first s characters. For
    // "a*c" on "abc" the set of lengths goes from {0} to {1} after 'a', {1,2,3} after the star and
    // {3} after 'c', which is the whole text.
    reached[0] = 1;
    for (const PatternToken& token : tokens)
    {
        std::fill(next.begin(), next.end(), 0);
        bool any = false;
        for (std::size_t s = 0; s <= n; ++s)
        {
            if (!reached[s]) continue;
            switch (token.kind)
            {
            case PatternToken::Literal:
                if (s < n && text[s] == token.literal) next[s + 1] = 1;
                break;
            case PatternToken::AnyOne:
                if (s < n) next[s + 1] = 1;
                break;
            case PatternToken::OneOf:
                if (s < n && token.set.test(Byte(text[s]))) next[s + 1] = 1;
                break;
            case PatternToken::AnyRun:
                // Every length from the shortest reached one on.
                std::fill(next.begin() + static_cast<std::ptrdiff_t>(s), next.end(), 1);
                // Larger starts would only mark lengths that are marked already, so the scan of
                // this row ends here.
                s = n;
                break;
            case PatternToken::Words:
                // Near the end substr gives a shorter piece, which differs from the word, so the
                // index s + word.size() never passes n.
                for (std::string_view word : token.words)
                    if (text.substr(s, word.size()) == word) next[s + word.size()] = 1;
                break;
            }
        }
        for (char r : next) any = any || r;
        if (!any) return false;
        reached.swap(next);
    }
    // Consuming a beginning of the text is not enough; the tokens must be able to end exactly at
    // its end.
    return reached[n] != 0;
}

// Empty parts are kept: "/a/b" gives "", "a" and "b", and an empty text gives one empty part. Both
// sides are split alike, so the leading slash costs nothing but an equal first part.
std::vector<std::string_view> SplitParts(std::string_view text)
{
    std::vector<std::string_view> parts;
    for (std::size_t from = 0;;)
    {
        const std::size_t slash = text.find('/', from);
        parts.push_back(text.substr(from, slash == std::string_view::npos ? std::string_view::npos : slash - from));
        if (slash == std::string_view::npos) return parts;
        from = slash + 1;
    }
}
}  // namespace

bool IsOscAddressPattern(std::string_view address) { return HoldsPatternCharacter(address); }

bool OscAddressMatches(std::string_view pattern, std::string_view address)
{
    // Equal texts match before anything is compiled, which is how a pattern with an unclosed
    // bracket still matches itself.
    if (pattern == address) return true;
    if (!HoldsPatternCharacter(pattern)) return false;
    const std::vector<std::string_view> patternParts = SplitParts(pattern);
    const std::vector<std::string_view> addressParts = SplitParts(address);
    if (patternParts.size() != addressParts.size()) return false;
    std::vector<PatternToken> tokens;
    for (std::size_t i = 0; i < patternParts.size(); ++i)
    {
        const std::string_view p = patternParts[i], a = addressParts[i];
        // Parts without a pattern character, and those where either side is over the limit, are
        // compared as plain text, which bounds the work of PartMatches.
        if (!HoldsPatternCharacter(p) || p.size() > kOscPatternPartLimit || a.size() > kOscPatternPartLimit)
        {
            if (p != a) return false;
            continue;
        }
        if (!CompilePart(p, tokens) || !PartMatches(tokens, a)) return false;
    }
    return true;
}

// The places in patterns must ascend, since the loop stops at the first one that is not before
// exact. With patterns {1, 4} and exact 3, message 1 is tested, 4 ends the loop, and 3 is the
// answer if 1 did not match.
std::size_t FirstOscMessageFor(const std::vector<OscMessage>& messages, std::size_t exact,
                               const std::vector<std::size_t>& patterns, std::string_view address)
{
    for (const std::size_t at : patterns)
    {
        // kNoOscMessage is the largest size_t, so without an exact message this test lets the
        // pattern places through up to the end of messages.
        if (at >= exact || at >= messages.size()) break;
        if (OscAddressMatches(messages[at].address, address)) return at;
    }
    return exact < messages.size() ? exact : kNoOscMessage;
}
