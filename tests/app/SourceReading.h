// What the two halves of the source model share: the reading of a file into tokens, the
// cursor over them, types as written and the declaration parser. Not for use beyond them.
#pragma once

#include "SourceModel.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace srcmodel
{
std::string ReadText(const std::filesystem::path& path);
// Comments and preprocessor lines become spaces, and so do the insides of string and character
// literals, whose quotes stay so that a literal is still one token. Line breaks are kept.
std::string Blank(const std::string& text);
// Fills the file's tokens, line starts and bracket matches from its blanked text.
void Tokenize(SourceFile& file);

const std::unordered_set<std::string_view>& Specifiers();
const std::unordered_set<std::string_view>& Builtins();
// Words that stand where a declaration's type could, but start no declaration.
const std::unordered_set<std::string_view>& NotTypes();

// The tokens of one file, with the questions every reading of them asks.
struct Cursor
{
    const std::vector<Token>& T;
    const std::vector<int>& M;
    bool Is(int i, std::string_view s) const
    {
        return i >= 0 && i < static_cast<int>(T.size()) && T[static_cast<size_t>(i)].kind != TokenKind::String &&
               T[static_cast<size_t>(i)].text == s;
    }
    bool IsIdent(int i) const { return i >= 0 && i < static_cast<int>(T.size()) && T[static_cast<size_t>(i)].kind == TokenKind::Ident; }
    std::string_view Text(int i) const { return i >= 0 && i < static_cast<int>(T.size()) ? T[static_cast<size_t>(i)].text : std::string_view(); }
    int Match(int i) const { return i >= 0 && i < static_cast<int>(M.size()) ? M[static_cast<size_t>(i)] : -1; }
    bool Opens(int i) const { return Is(i, "(") || Is(i, "[") || Is(i, "{"); }
    // The ">" closing the "<" at `i` before `end`; -1 when it is no template bracket.
    int AngleEnd(int i, int end) const
    {
        int depth = 0;
        for (int k = i; k < end; ++k)
        {
            if (Is(k, "<"))
                ++depth;
            else if (Is(k, ">"))
            {
                if (--depth == 0) return k;
            }
            else if (Opens(k))
            {
                if (Match(k) < 0) return -1;
                k = Match(k);
            }
            else if (Is(k, ";") || Is(k, "{") || Is(k, "}") || Is(k, ")") || Is(k, "&&") || Is(k, "||"))
                return -1;
        }
        return -1;
    }
    // The "<" opening the ">" at `i`; -1 when none.
    int AngleBack(int i) const
    {
        int depth = 0;
        for (int k = i; k >= 0; --k)
        {
            if (Is(k, ">"))
                ++depth;
            else if (Is(k, "<"))
            {
                if (--depth == 0) return k;
            }
            else if (Is(k, ")") || Is(k, "]") || Is(k, "}"))
            {
                if (Match(k) < 0) return -1;
                k = Match(k);
            }
            else if (Is(k, ";") || Is(k, "{") || Is(k, "(") || Is(k, "&&") || Is(k, "||") || Is(k, "="))
                return -1;
        }
        return -1;
    }
    // Splits [b, e) at the commas outside brackets.
    std::vector<std::pair<int, int>> Split(int b, int e) const
    {
        std::vector<std::pair<int, int>> parts;
        int from = b;
        for (int k = b; k < e; ++k)
        {
            if (Opens(k) && Match(k) > k)
                k = Match(k);
            else if (Is(k, "<") && IsIdent(k - 1))
            {
                const int close = AngleEnd(k, e);
                if (close > 0) k = close;
            }
            else if (Is(k, ","))
            {
                parts.push_back({from, k});
                from = k + 1;
            }
        }
        if (from < e || !parts.empty()) parts.push_back({from, e});
        return parts;
    }
};

TypeRef ParseType(const Cursor& c, int b, int e);
// The type with the class template's parameters replaced by the arguments written.
TypeRef Substitute(const TypeRef& type, const std::vector<std::string>& params, const std::vector<TypeRef>& args);
bool IsSmartPointer(const std::string& name);

// Reads the declarations of one file into the model.
void ParseDeclarations(SourceModel& model, int file);
}  // namespace srcmodel
