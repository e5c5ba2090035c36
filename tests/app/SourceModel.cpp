// The reading of the sources: blanking and tokens, the declarations of namespaces and classes,
// the code regions and what the start-up reaches, and the types of operands.
//
// Contents: 1. text and tokens; 2. types as written; 3. the declaration parser; 4. the model's
// indexes and reachability; 5. names, members and the types of operands.
#include "SourceModel.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <unordered_set>

namespace fs = std::filesystem;

namespace srcmodel
{
namespace
{
// ---- 1. text and tokens --------------------------------------------------------------------

bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Comments and preprocessor lines become spaces, and so do the insides of string and character
// literals, whose quotes stay so that a literal is still one token. Line breaks are kept.
std::string Blank(const std::string& text)
{
    std::string out = text;
    const std::size_t n = text.size();
    auto blank = [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to && k < n; ++k)
            if (out[k] != '\n') out[k] = ' ';
    };
    std::size_t i = 0;
    bool lineStart = true;
    while (i < n)
    {
        const char c = text[i];
        if (c == '\n')
        {
            lineStart = true;
            ++i;
            continue;
        }
        if (lineStart && c == '#')
        {
            std::size_t end = i;
            while (end < n && !(text[end] == '\n' && text[end - 1] != '\\')) ++end;
            blank(i, end);
            i = end;
            continue;
        }
        if (c != ' ' && c != '\t' && c != '\r') lineStart = false;
        if (c == '/' && i + 1 < n && text[i + 1] == '/')
        {
            std::size_t end = text.find('\n', i);
            if (end == std::string::npos) end = n;
            blank(i, end);
            i = end;
        }
        else if (c == '/' && i + 1 < n && text[i + 1] == '*')
        {
            std::size_t end = text.find("*/", i + 2);
            end = end == std::string::npos ? n : end + 2;
            blank(i, end);
            i = end;
        }
        else if (c == 'R' && i + 1 < n && text[i + 1] == '"' && (i == 0 || !IsIdentChar(text[i - 1])))
        {
            const std::size_t open = text.find('(', i + 2);
            if (open == std::string::npos)
            {
                ++i;
                continue;
            }
            const std::string close = ")" + text.substr(i + 2, open - i - 2) + "\"";
            std::size_t end = text.find(close, open);
            end = end == std::string::npos ? n : end + close.size();
            blank(i, end);
            out[i] = '"';
            if (end - 1 > i) out[end - 1] = '"';
            i = end;
        }
        else if (c == '"' || (c == '\'' && !(i > 0 && std::isxdigit(static_cast<unsigned char>(text[i - 1])) && i + 1 < n &&
                                             std::isxdigit(static_cast<unsigned char>(text[i + 1])))))
        {
            std::size_t end = i + 1;
            while (end < n && text[end] != c && text[end] != '\n') end += text[end] == '\\' ? 2 : 1;
            end = std::min(end, n);
            blank(i + 1, end);
            i = std::min(n, end + 1);
        }
        else
            ++i;
    }
    return out;
}

void Tokenize(SourceFile& file)
{
    const std::string& t = file.blank;
    const std::size_t n = t.size();
    file.lineStarts.push_back(0);
    for (std::size_t i = 0; i < n; ++i)
        if (t[i] == '\n') file.lineStarts.push_back(static_cast<uint32_t>(i + 1));
    static const char* const kOperators[] = {"->*", "<<=", ">>=", "...", "::", "->", ".*", "==", "!=", "<=", ">=",
                                             "&&",  "||",  "++",  "--",  "+=", "-=", "*=", "/=", "%=", "&=", "|=",
                                             "^=",  "<<",  "##"};
    auto push = [&](TokenKind kind, std::size_t from, std::size_t to) {
        file.tokens.push_back({kind, std::string_view(t).substr(from, to - from), static_cast<uint32_t>(from)});
    };
    for (std::size_t i = 0; i < n;)
    {
        const char c = t[i];
        if (std::isspace(static_cast<unsigned char>(c)))
        {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_')
        {
            while (j < n && IsIdentChar(t[j])) ++j;
            push(TokenKind::Ident, i, j);
        }
        else if (std::isdigit(static_cast<unsigned char>(c)) || (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(t[i + 1]))))
        {
            while (j < n && (IsIdentChar(t[j]) || t[j] == '.' || t[j] == '\'' ||
                             ((t[j] == '+' || t[j] == '-') && std::strchr("eEpP", t[j - 1]))))
                ++j;
            push(TokenKind::Number, i, j);
        }
        else if (c == '"' || c == '\'')
        {
            const std::size_t end = t.find(c, i + 1);
            j = end == std::string::npos ? n : end + 1;
            push(c == '"' ? TokenKind::String : TokenKind::Number, i, j);
        }
        else
        {
            std::size_t length = 1;
            for (const char* op : kOperators)
                if (t.compare(i, std::strlen(op), op) == 0)
                {
                    length = std::strlen(op);
                    break;
                }
            j = i + length;
            push(TokenKind::Punct, i, j);
        }
        i = j;
    }
    file.match.assign(file.tokens.size(), -1);
    std::vector<int> open;
    for (int k = 0; k < static_cast<int>(file.tokens.size()); ++k)
    {
        const Token& tk = file.tokens[static_cast<size_t>(k)];
        if (tk.kind != TokenKind::Punct || tk.text.size() != 1) continue;
        const char ch = tk.text[0];
        if (ch == '(' || ch == '[' || ch == '{')
            open.push_back(k);
        else if ((ch == ')' || ch == ']' || ch == '}') && !open.empty())
        {
            file.match[static_cast<size_t>(k)] = open.back();
            file.match[static_cast<size_t>(open.back())] = k;
            open.pop_back();
        }
    }
}

// ---- 2. types as written -------------------------------------------------------------------

const std::unordered_set<std::string_view>& Specifiers()
{
    static const std::unordered_set<std::string_view> words = {
        "const", "volatile", "static", "inline", "constexpr", "consteval", "constinit", "extern", "mutable",
        "thread_local", "virtual", "explicit", "friend", "typename", "struct", "class", "union", "enum", "register"};
    return words;
}

const std::unordered_set<std::string_view>& Builtins()
{
    static const std::unordered_set<std::string_view> words = {
        "void", "bool", "char", "int", "float", "double", "long", "short", "unsigned", "signed", "size_t",
        "int8_t", "int16_t", "int32_t", "int64_t", "uint8_t", "uint16_t", "uint32_t", "uint64_t", "intptr_t",
        "uintptr_t", "ptrdiff_t", "wchar_t", "char16_t", "char32_t", "auto"};
    return words;
}

// Words that stand where a declaration's type could, but start no declaration.
const std::unordered_set<std::string_view>& NotTypes()
{
    static const std::unordered_set<std::string_view> words = {
        "return", "case",  "goto",      "new",    "delete", "throw",   "else",     "do",       "sizeof",
        "co_return", "co_yield", "co_await", "typename", "using", "namespace", "operator", "if", "while",
        "for",    "switch", "and",     "or",        "not",    "public", "private", "protected", "template",
        "default", "break", "continue", "decltype", "alignof", "typeid", "this", "nullptr", "true", "false"};
    return words;
}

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

TypeRef ParseType(const Cursor& c, int b, int e)
{
    TypeRef type;
    int k = b;
    while (k < e)
    {
        if (c.Is(k, "[") && c.Match(k) > k)
        {
            k = c.Match(k) + 1;
            continue;
        }
        if ((c.Is(k, "alignas") || c.Is(k, "__attribute__")) && c.Is(k + 1, "("))
        {
            k = c.Match(k + 1) + 1;
            continue;
        }
        if (c.IsIdent(k) && Specifiers().count(c.Text(k)))
        {
            ++k;
            continue;
        }
        break;
    }
    if (c.Is(k, "decltype")) return type;
    if (c.Is(k, "::")) ++k;
    while (k < e && c.IsIdent(k))
    {
        type.name = std::string(c.Text(k));
        type.args.clear();
        ++k;
        if (c.Is(k, "<"))
        {
            const int close = c.AngleEnd(k, e);
            if (close < 0) break;
            for (auto [from, to] : c.Split(k + 1, close))
                if (from < to) type.args.push_back(ParseType(c, from, to));
            k = close + 1;
        }
        if (!c.Is(k, "::")) break;
        ++k;
    }
    // "unsigned int", "long long": one builtin word serves.
    return type;
}

bool SameShape(const TypeRef& a, const std::string& name) { return a.name == name && a.args.empty(); }

TypeRef Substitute(const TypeRef& type, const std::vector<std::string>& params, const std::vector<TypeRef>& args)
{
    for (std::size_t i = 0; i < params.size() && i < args.size(); ++i)
        if (SameShape(type, params[i])) return args[i];
    TypeRef out = type;
    for (TypeRef& a : out.args) a = Substitute(a, params, args);
    return out;
}

bool IsSmartPointer(const std::string& name)
{
    return name == "unique_ptr" || name == "shared_ptr" || name == "weak_ptr" || name == "optional" ||
           name == "reference_wrapper" || name == "atomic";
}
}  // namespace

TypeRef Pointee(const TypeRef& type)
{
    if (IsSmartPointer(type.name) && !type.args.empty()) return type.args[0];
    return type;
}

TypeRef ElementType(const TypeRef& container)
{
    static const std::unordered_set<std::string> sequences = {"vector", "deque", "list", "array", "span", "set",
                                                              "unordered_set", "multiset", "initializer_list",
                                                              "queue", "stack", "forward_list"};
    static const std::unordered_set<std::string> maps = {"map", "unordered_map", "multimap", "unordered_multimap"};
    if (sequences.count(container.name) && !container.args.empty()) return container.args[0];
    if (maps.count(container.name) && container.args.size() >= 2) return TypeRef{"pair", {container.args[0], container.args[1]}};
    return {};
}

int SourceFile::LineOf(uint32_t offset) const
{
    return static_cast<int>(std::upper_bound(lineStarts.begin(), lineStarts.end(), offset) - lineStarts.begin());
}

std::string SourceFile::Where(int token) const
{
    if (token < 0 || token >= static_cast<int>(tokens.size())) return relative;
    return relative + ":" + std::to_string(LineOf(tokens[static_cast<size_t>(token)].offset));
}

// ---- 3. the declaration parser -------------------------------------------------------------

class Parser
{
public:
    Parser(SourceModel& model, int file)
        : m(model), f(file), F(model.files[static_cast<size_t>(file)]), c{F.tokens, F.match}
    {
    }
    void Run() { Block(0, static_cast<int>(F.tokens.size()), -1); }

private:
    SourceModel& m;
    int f;
    SourceFile& F;
    Cursor c;
    std::vector<std::string> pendingTemplate;

    // Past the statement at `i`: its ";", brace groups included; stops before a closing "}".
    int SkipStatement(int i, int e) const
    {
        while (i < e)
        {
            if (c.Is(i, ";")) return i + 1;
            if (c.Is(i, "}")) return i;
            if (c.Opens(i) && c.Match(i) > i)
            {
                i = c.Match(i) + 1;
                continue;
            }
            ++i;
        }
        return e;
    }

    int AddRegion(int begin, int end, int function, int owner, std::string key, bool root)
    {
        Region r;
        r.file = f;
        r.begin = begin;
        r.end = end;
        r.function = function;
        r.owner = owner;
        r.key = std::move(key);
        r.root = root;
        m.regions.push_back(std::move(r));
        return static_cast<int>(m.regions.size()) - 1;
    }

    void Block(int b, int e, int cls)
    {
        int i = b;
        while (i < e)
        {
            if (c.Is(i, ";") || c.Is(i, "}"))
            {
                ++i;
                continue;
            }
            const std::string_view w = c.IsIdent(i) ? c.Text(i) : std::string_view();
            if (w == "namespace")
            {
                int j = i + 1;
                while (j < e && !c.Is(j, "{") && !c.Is(j, ";") && !c.Is(j, "=")) ++j;
                if (c.Is(j, "{") && c.Match(j) > j)
                {
                    Block(j + 1, c.Match(j), cls);
                    i = c.Match(j) + 1;
                }
                else
                    i = SkipStatement(j, e);
                continue;
            }
            if (w == "extern" && i + 1 < e && F.tokens[static_cast<size_t>(i + 1)].kind == TokenKind::String)
            {
                if (c.Is(i + 2, "{") && c.Match(i + 2) > i + 2)
                {
                    Block(i + 3, c.Match(i + 2), cls);
                    i = c.Match(i + 2) + 1;
                }
                else
                    i += 2;
                continue;
            }
            if ((w == "public" || w == "private" || w == "protected") && c.Is(i + 1, ":"))
            {
                i += 2;
                continue;
            }
            if (w == "template")
            {
                int j = i + 1;
                pendingTemplate.clear();
                if (c.Is(j, "<"))
                {
                    const int close = c.AngleEnd(j, e);
                    if (close < 0)
                    {
                        i = SkipStatement(j, e);
                        continue;
                    }
                    for (auto [from, to] : c.Split(j + 1, close))
                    {
                        int name = -1;
                        for (int k = from; k < to && !c.Is(k, "="); ++k)
                            if (c.IsIdent(k) && c.Text(k) != "typename" && c.Text(k) != "class") name = k;
                        if (name >= 0) pendingTemplate.push_back(std::string(c.Text(name)));
                    }
                    j = close + 1;
                }
                i = j;
                continue;
            }
            if (w == "using")
            {
                if (c.IsIdent(i + 1) && c.Is(i + 2, "="))
                {
                    const int end = SkipStatement(i + 3, e);
                    const int semi = c.Is(end - 1, ";") ? end - 1 : end;
                    AddAlias(cls, std::string(c.Text(i + 1)), ParseType(c, i + 3, semi));
                    i = end;
                }
                else
                    i = SkipStatement(i, e);
                pendingTemplate.clear();
                continue;
            }
            if (w == "typedef")
            {
                const int end = SkipStatement(i, e);
                const int semi = c.Is(end - 1, ";") ? end - 1 : end;
                if (c.IsIdent(semi - 1)) AddAlias(cls, std::string(c.Text(semi - 1)), ParseType(c, i + 1, semi - 1));
                i = end;
                continue;
            }
            if (w == "static_assert" || w == "friend" || w == "enum")
            {
                i = SkipStatement(i, e);
                pendingTemplate.clear();
                continue;
            }
            if (w == "class" || w == "struct" || w == "union")
            {
                const int next = ClassDefinition(i, e, cls);
                if (next >= 0)
                {
                    i = next;
                    continue;
                }
            }
            const int next = Declaration(i, e, cls);
            i = next > i ? next : i + 1;
        }
    }

    void AddAlias(int cls, std::string name, TypeRef type)
    {
        if (cls >= 0) m.classes[static_cast<size_t>(cls)].aliases[name] = type;
        m.mAliases[name].push_back({cls < 0 ? f : -1 - cls, std::move(type)});
    }

    int ClassDefinition(int i, int e, int cls)
    {
        int j = i + 1;
        while (j < e)
        {
            if (c.Is(j, "[") && c.Match(j) > j)
            {
                j = c.Match(j) + 1;
                continue;
            }
            if ((c.Is(j, "alignas") || c.Is(j, "__attribute__")) && c.Is(j + 1, "("))
            {
                j = c.Match(j + 1) + 1;
                continue;
            }
            break;
        }
        int nameTok = -1;
        int outer = cls;
        if (c.IsIdent(j) && !c.Is(j, "final"))
        {
            nameTok = j++;
            while (c.Is(j, "::") && c.IsIdent(j + 1))
            {
                const int named = m.ClassNamed(c.Text(nameTok), f);
                if (named >= 0) outer = named;
                nameTok = j + 1;
                j += 2;
            }
            if (c.Is(j, "<"))
            {
                const int close = c.AngleEnd(j, e);
                if (close < 0) return -1;
                j = close + 1;
            }
        }
        if (c.Is(j, "final")) ++j;
        int body = -1;
        std::vector<std::string> bases;
        if (c.Is(j, ":"))
        {
            int k = j + 1;
            int angle = 0;
            std::string last;
            while (k < e && !(angle == 0 && c.Is(k, "{")) && !c.Is(k, ";"))
            {
                if (c.Is(k, "<"))
                    ++angle;
                else if (c.Is(k, ">"))
                    --angle;
                else if (c.Is(k, "(") && c.Match(k) > k)
                    k = c.Match(k);
                else if (angle == 0 && c.Is(k, ","))
                {
                    if (!last.empty()) bases.push_back(last);
                    last.clear();
                }
                else if (angle == 0 && c.IsIdent(k) && c.Text(k) != "public" && c.Text(k) != "private" &&
                         c.Text(k) != "protected" && c.Text(k) != "virtual")
                    last = std::string(c.Text(k));
                ++k;
            }
            if (!last.empty()) bases.push_back(last);
            if (!c.Is(k, "{")) return -1;
            body = k;
        }
        else if (c.Is(j, "{"))
            body = j;
        else if (c.Is(j, ";"))
        {
            pendingTemplate.clear();
            return j + 1;
        }
        else
            return -1;
        if (c.Match(body) < body) return -1;
        Class k;
        k.name = nameTok >= 0 ? std::string(c.Text(nameTok)) : std::string();
        k.file = f;
        k.token = nameTok;
        k.outer = outer;
        k.fileLocal = !F.header;
        k.bases = std::move(bases);
        k.templateParams = std::move(pendingTemplate);
        pendingTemplate.clear();
        m.classes.push_back(std::move(k));
        const int index = static_cast<int>(m.classes.size()) - 1;
        if (nameTok >= 0) m.mClassesByName[c.Text(nameTok)].push_back(index);
        Block(body + 1, c.Match(body), index);
        int next = c.Match(body) + 1;
        if (c.Is(next, ";")) return next + 1;
        // "} name;": variables of the class just defined.
        if (c.IsIdent(next) || c.Is(next, "*") || c.Is(next, "&"))
        {
            int nameAt = next;
            while (c.Is(nameAt, "*") || c.Is(nameAt, "&")) ++nameAt;
            if (c.IsIdent(nameAt)) return Declarators(nameAt, nameAt + 1, e, cls, TypeRef{m.classes[static_cast<size_t>(index)].name, {}});
        }
        return SkipStatement(next, e);
    }

    int Declaration(int i, int e, int cls)
    {
        std::vector<std::string> templateParams;
        templateParams.swap(pendingTemplate);
        int j = i;
        int operatorTok = -1;
        while (j < e)
        {
            if (c.Is(j, "operator"))
            {
                operatorTok = j;
                int k = j + 1;
                if (c.Is(k, "(") && c.Is(k + 1, ")"))
                    k += 2;
                else
                    while (k < e && !c.Is(k, "(")) ++k;
                j = k;
                break;
            }
            if (c.Is(j, "[") && c.Match(j) > j)
            {
                j = c.Match(j) + 1;
                continue;
            }
            if (c.Is(j, "<"))
            {
                const int close = c.AngleEnd(j, e);
                if (close > 0)
                {
                    j = close + 1;
                    continue;
                }
            }
            if (c.Is(j, "(") || c.Is(j, "{") || c.Is(j, ";") || c.Is(j, "=") || c.Is(j, ",") || c.Is(j, ":") || c.Is(j, "}"))
                break;
            ++j;
        }
        if (j >= e) return e;
        if (c.Is(j, "}")) return j;
        if (c.Is(j, "(")) return FunctionHead(i, j, e, cls, operatorTok, templateParams);
        if (j == i) return c.Is(j, "{") && c.Match(j) > j ? c.Match(j) + 1 : j + 1;
        int nameTok = j - 1;
        if (c.Is(nameTok, "]") && c.Match(nameTok) >= 0) nameTok = c.Match(nameTok) - 1;
        if (!c.IsIdent(nameTok) || nameTok <= i) return SkipStatement(j, e);
        int typeEnd = nameTok;
        while (typeEnd > i && (c.Is(typeEnd - 1, "*") || c.Is(typeEnd - 1, "&") || c.Is(typeEnd - 1, "&&") || c.Is(typeEnd - 1, "const")))
            --typeEnd;
        return Declarators(nameTok, j, e, cls, ParseType(c, i, typeEnd));
    }

    // The declarators of one declaration: `name` is the first one's name, `k` the token after
    // it (or after its array bounds).
    int Declarators(int name, int k, int e, int cls, const TypeRef& type)
    {
        for (;;)
        {
            Variable v;
            v.name = std::string(c.Text(name));
            v.type = type;
            v.file = f;
            v.token = name;
            v.owner = cls;
            if (c.Is(k, "[") && c.Match(k) > k) k = c.Match(k) + 1;
            if (c.Is(k, ":"))
            {
                while (k < e && !c.Is(k, ",") && !c.Is(k, ";")) ++k;
            }
            const std::string key = cls >= 0 ? m.classes[static_cast<size_t>(cls)].name : std::string();
            if (c.Is(k, "="))
            {
                const int b = k + 1;
                int end = b;
                while (end < e && !c.Is(end, ";") && !c.Is(end, ",") && !c.Is(end, "}"))
                    end = c.Opens(end) && c.Match(end) > end ? c.Match(end) + 1 : end + 1;
                v.initRegion = AddRegion(b, end, -1, cls, key, cls < 0);
                v.initialisedNonNull = !m.IsNullExpression(f, b, end);
                k = end;
            }
            else if ((c.Is(k, "{") || c.Is(k, "(")) && c.Match(k) > k)
            {
                v.initRegion = AddRegion(k + 1, c.Match(k), -1, cls, key, cls < 0);
                v.initialisedNonNull = c.Is(k, "{") && !m.IsNullExpression(f, k, c.Match(k) + 1);
                k = c.Match(k) + 1;
            }
            m.variables.push_back(std::move(v));
            if (c.Is(k, ","))
            {
                ++k;
                while (c.Is(k, "*") || c.Is(k, "&") || c.Is(k, "&&") || c.Is(k, "const")) ++k;
                if (!c.IsIdent(k)) return SkipStatement(k, e);
                name = k++;
                continue;
            }
            if (c.Is(k, ";")) return k + 1;
            return SkipStatement(k, e);
        }
    }

    int FunctionHead(int i, int open, int e, int cls, int operatorTok, const std::vector<std::string>&)
    {
        const int close = c.Match(open);
        if (close < open) return e;
        int nameTok = operatorTok >= 0 ? operatorTok : open - 1;
        if (operatorTok < 0 && !c.IsIdent(nameTok)) return SkipStatement(close + 1, e);
        if (operatorTok < 0 && (NotTypes().count(c.Text(nameTok)) || c.Text(nameTok) == "alignas" ||
                                c.Text(nameTok) == "__attribute__" || c.Text(nameTok) == "static_assert"))
            return SkipStatement(close + 1, e);
        int k = close + 1;
        for (;;)
        {
            if (k >= e) break;
            if (c.Is(k, "const") || c.Is(k, "volatile") || c.Is(k, "&") || c.Is(k, "&&") || c.Is(k, "override") ||
                c.Is(k, "final") || c.Is(k, "mutable"))
            {
                ++k;
                continue;
            }
            if (c.Is(k, "noexcept") || c.Is(k, "throw"))
            {
                ++k;
                if (c.Is(k, "(") && c.Match(k) > k) k = c.Match(k) + 1;
                continue;
            }
            if (c.Is(k, "[") && c.Match(k) > k)
            {
                k = c.Match(k) + 1;
                continue;
            }
            if (c.Is(k, "->"))
            {
                ++k;
                while (k < e && !c.Is(k, "{") && !c.Is(k, ";") && !c.Is(k, "="))
                {
                    if (c.Opens(k) && c.Match(k) > k)
                        k = c.Match(k);
                    else if (c.Is(k, "<"))
                    {
                        const int end = c.AngleEnd(k, e);
                        if (end > 0) k = end;
                    }
                    ++k;
                }
                continue;
            }
            break;
        }
        const bool definition = c.Is(k, "{");
        const bool initList = c.Is(k, ":");
        const bool declaration = c.Is(k, ";") || c.Is(k, "=") || c.Is(k, ",");
        // A macro's call without a semicolon, or a variable made by a constructor call that
        // goes on: the call is passed over.
        if (!definition && !initList && !declaration) return close + 1;

        Function fn;
        if (operatorTok >= 0)
        {
            fn.name = "operator";
            for (int t = operatorTok + 1; t < open; ++t) fn.name += std::string(c.Text(t));
        }
        else
            fn.name = std::string(c.Text(nameTok));
        int q = nameTok;
        if (operatorTok < 0 && c.Is(nameTok - 1, "~"))
        {
            fn.name = "~" + fn.name;
            --q;
        }
        while (c.Is(q - 1, "::"))
        {
            if (c.IsIdent(q - 2))
            {
                if (fn.qualifier.empty()) fn.qualifier = std::string(c.Text(q - 2));
                q -= 2;
            }
            else if (c.Is(q - 2, ">"))
            {
                const int lt = c.AngleBack(q - 2);
                if (lt < 1 || !c.IsIdent(lt - 1)) break;
                if (fn.qualifier.empty()) fn.qualifier = std::string(c.Text(lt - 1));
                q = lt - 1;
            }
            else
            {
                --q;
                break;
            }
        }
        fn.returns = ParseType(c, i, q);
        fn.returnsReference = c.Is(q - 1, "&");
        fn.owner = cls;
        fn.file = f;
        fn.nameToken = nameTok;
        fn.paramsOpen = open;
        for (auto [from, to] : c.Split(open + 1, close))
        {
            if (from >= to) continue;
            Param p;
            p.begin = from;
            p.end = to;
            int stop = to;
            for (int t = from; t < to; ++t)
                if (c.Is(t, "="))
                {
                    stop = t;
                    break;
                }
                else if (c.Opens(t) && c.Match(t) > t)
                    t = c.Match(t);
            int nameAt = stop - 1;
            if (c.Is(nameAt, "]") && c.Match(nameAt) >= 0) nameAt = c.Match(nameAt) - 1;
            // "Type name": a name after a type; "Type" or "const Type&" alone have none.
            if (c.IsIdent(nameAt) && nameAt > from && !c.Is(nameAt - 1, "::") && !Builtins().count(c.Text(nameAt)) &&
                ParseType(c, from, nameAt).Known())
            {
                p.name = std::string(c.Text(nameAt));
                p.type = ParseType(c, from, nameAt);
            }
            else
                p.type = ParseType(c, from, stop);
            if (p.type.name == "void" && p.name.empty() && to - from == 1) continue;
            fn.params.push_back(std::move(p));
        }
        m.functions.push_back(std::move(fn));
        const int index = static_cast<int>(m.functions.size()) - 1;
        if (!definition && !initList) return SkipStatement(k, e);
        int body = k;
        int listBegin = -1, listEnd = -1;
        if (initList)
        {
            listBegin = k + 1;
            int t = k + 1;
            body = -1;
            while (t < e)
            {
                while (t < e && (c.IsIdent(t) || c.Is(t, "::"))) ++t;
                if (c.Is(t, "<"))
                {
                    const int end = c.AngleEnd(t, e);
                    if (end < 0) break;
                    t = end + 1;
                }
                if (!(c.Is(t, "(") || c.Is(t, "{")) || c.Match(t) < t) break;
                t = c.Match(t) + 1;
                if (c.Is(t, "...")) ++t;
                if (c.Is(t, ","))
                {
                    ++t;
                    continue;
                }
                if (c.Is(t, "{")) body = t;
                break;
            }
            if (body < 0) return SkipStatement(k, e);
            listEnd = body;
        }
        if (c.Match(body) < body) return e;
        const Function& made = m.functions[static_cast<size_t>(index)];
        std::string key = made.name;
        if (!key.empty() && key[0] == '~') key = key.substr(1);
        if (key.rfind("operator", 0) == 0 && cls >= 0) key = m.classes[static_cast<size_t>(cls)].name;
        const int r = AddRegion(initList ? k : body + 1, c.Match(body), index, cls, key, false);
        m.regions[static_cast<size_t>(r)].initListBegin = listBegin;
        m.regions[static_cast<size_t>(r)].initListEnd = listEnd;
        m.functions[static_cast<size_t>(index)].region = r;
        int next = c.Match(body) + 1;
        if (c.Is(next, ";")) ++next;
        return next;
    }
};

// ---- 4. the model's indexes and reachability -----------------------------------------------

SourceModel::SourceModel(const fs::path& sourceRoot)
{
    std::vector<fs::path> paths;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(sourceRoot))
    {
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && (ext == ".h" || ext == ".cpp")) paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());
    files.resize(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i)
    {
        SourceFile& file = files[i];
        file.relative = (fs::path("src") / fs::relative(paths[i], sourceRoot)).generic_string();
        file.header = paths[i].extension() == ".h";
        file.blank = Blank(ReadText(paths[i]));
        Tokenize(file);
    }
    // Headers first, so that the classes that .cpp files define methods of are known.
    std::vector<int> order(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) order[i] = static_cast<int>(i);
    std::stable_partition(order.begin(), order.end(), [this](int i) { return files[static_cast<size_t>(i)].header; });
    for (int i : order) Parser(*this, i).Run();

    for (std::size_t i = 0; i < functions.size(); ++i)
    {
        Function& fn = functions[i];
        if (fn.owner < 0 && !fn.qualifier.empty())
        {
            fn.owner = ClassNamed(fn.qualifier, fn.file);
            if (fn.region >= 0 && fn.owner >= 0) regions[static_cast<size_t>(fn.region)].owner = fn.owner;
        }
        if (fn.owner >= 0)
            classes[static_cast<size_t>(fn.owner)].methods[fn.name].push_back(static_cast<int>(i));
        else
        {
            const SourceFile& file = files[static_cast<size_t>(fn.file)];
            mFunctionsByName[file.tokens[static_cast<size_t>(fn.nameToken)].text].push_back(static_cast<int>(i));
        }
        for (Param& p : fn.params) p.hook = IsHookType(p.type, fn.owner, fn.file);
    }
    for (std::size_t i = 0; i < variables.size(); ++i)
    {
        Variable& v = variables[i];
        v.hook = IsHookType(v.type, v.owner, v.file);
        if (v.owner >= 0)
            classes[static_cast<size_t>(v.owner)].members.emplace(v.name, static_cast<int>(i));
        else
            mGlobalsByName[files[static_cast<size_t>(v.file)].tokens[static_cast<size_t>(v.token)].text].push_back(static_cast<int>(i));
    }
    mRegionsByFile.resize(files.size());
    for (std::size_t i = 0; i < regions.size(); ++i)
        mRegionsByFile[static_cast<size_t>(regions[i].file)].push_back(static_cast<int>(i));
    for (std::vector<int>& list : mRegionsByFile)
        std::sort(list.begin(), list.end(), [this](int a, int b) {
            const Region& x = regions[static_cast<size_t>(a)];
            const Region& y = regions[static_cast<size_t>(b)];
            return x.begin != y.begin ? x.begin < y.begin : x.end > y.end;
        });
    Reach();
}

void SourceModel::Reach()
{
    std::unordered_map<std::string_view, std::vector<int>> byKey;
    for (std::size_t i = 0; i < regions.size(); ++i) byKey[regions[i].key].push_back(static_cast<int>(i));
    mReached.assign(regions.size(), false);
    std::unordered_set<std::string_view> names;
    std::vector<std::string_view> pending;
    std::vector<int> work;
    auto reachName = [&](std::string_view name) {
        if (!name.empty() && names.insert(name).second) pending.push_back(name);
    };
    auto reachRegion = [&](int r) {
        if (!mReached[static_cast<size_t>(r)])
        {
            mReached[static_cast<size_t>(r)] = true;
            work.push_back(r);
        }
    };
    reachName("main");
    for (std::size_t i = 0; i < regions.size(); ++i)
        if (regions[i].root) reachRegion(static_cast<int>(i));
    // A variable at namespace scope is made at start-up.
    for (const Variable& v : variables)
        if (v.owner < 0 && !files[static_cast<size_t>(v.file)].header && !v.type.name.empty())
        {
            auto found = mClassesByName.find(v.type.name);
            if (found != mClassesByName.end()) reachName(found->first);
        }
    while (!pending.empty() || !work.empty())
    {
        while (!pending.empty())
        {
            const std::string_view name = pending.back();
            pending.pop_back();
            if (auto found = byKey.find(name); found != byKey.end())
                for (int r : found->second) reachRegion(r);
            // A class that is made makes its bases and its members.
            if (auto found = mClassesByName.find(name); found != mClassesByName.end())
                for (int k : found->second)
                {
                    const Class& cls = classes[static_cast<size_t>(k)];
                    for (const std::string& base : cls.bases)
                        if (auto b = mClassesByName.find(base); b != mClassesByName.end()) reachName(b->first);
                    for (const auto& member : cls.members)
                    {
                        const std::string& type = variables[static_cast<size_t>(member.second)].type.name;
                        if (auto t = mClassesByName.find(type); t != mClassesByName.end()) reachName(t->first);
                    }
                }
        }
        if (work.empty()) continue;
        const int r = work.back();
        work.pop_back();
        const Region& region = regions[static_cast<size_t>(r)];
        const std::vector<Token>& tokens = files[static_cast<size_t>(region.file)].tokens;
        for (int t = region.begin; t < region.end; ++t)
            if (tokens[static_cast<size_t>(t)].kind == TokenKind::Ident) reachName(tokens[static_cast<size_t>(t)].text);
    }
}

int SourceModel::RegionAt(int file, int token) const
{
    // Regions do not nest: the parser does not enter function bodies, so the last region that
    // starts at or before the token is the only one that can hold it.
    const std::vector<int>& list = mRegionsByFile[static_cast<size_t>(file)];
    auto it = std::upper_bound(list.begin(), list.end(), token,
                               [this](int t, int r) { return t < regions[static_cast<size_t>(r)].begin; });
    if (it == list.begin()) return -1;
    --it;
    return token < regions[static_cast<size_t>(*it)].end ? *it : -1;
}

std::vector<int> SourceModel::FunctionsNamed(std::string_view name) const
{
    auto found = mFunctionsByName.find(name);
    return found == mFunctionsByName.end() ? std::vector<int>() : found->second;
}

// ---- 5. names, members and the types of operands -------------------------------------------

const TypeRef* SourceModel::Alias(std::string_view name, int contextClass, int file) const
{
    for (int k = contextClass; k >= 0; k = classes[static_cast<size_t>(k)].outer)
    {
        const Class& cls = classes[static_cast<size_t>(k)];
        if (auto found = cls.aliases.find(std::string(name)); found != cls.aliases.end()) return &found->second;
    }
    auto found = mAliases.find(std::string(name));
    if (found == mAliases.end()) return nullptr;
    // An alias of this file, then one of a header or of a class.
    for (const auto& [where, type] : found->second)
        if (where == file) return &type;
    for (const auto& [where, type] : found->second)
        if (where < 0 || files[static_cast<size_t>(where)].header) return &type;
    return nullptr;
}

bool SourceModel::IsHookType(const TypeRef& type, int contextClass, int file) const
{
    TypeRef t = type;
    for (int depth = 0; depth < 8; ++depth)
    {
        if (t.name == "function") return true;
        if (t.name.empty()) return false;
        // An alias of the class the type is written in comes before a class of that name.
        const TypeRef* scoped = nullptr;
        for (int k = contextClass; k >= 0 && !scoped; k = classes[static_cast<size_t>(k)].outer)
            if (auto found = classes[static_cast<size_t>(k)].aliases.find(t.name); found != classes[static_cast<size_t>(k)].aliases.end())
                scoped = &found->second;
        if (!scoped && ClassNamed(t.name, file) >= 0) return false;
        const TypeRef* aliased = scoped ? scoped : Alias(t.name, contextClass, file);
        if (!aliased || aliased->name == t.name) return false;
        t = *aliased;
        contextClass = -1;
    }
    return false;
}

int SourceModel::ClassNamed(std::string_view name, int fromFile) const
{
    auto found = mClassesByName.find(name);
    if (found == mClassesByName.end()) return -1;
    int visible = -1;
    for (int k : found->second)
    {
        const Class& cls = classes[static_cast<size_t>(k)];
        if (cls.file == fromFile) return k;
        if (!cls.fileLocal && visible < 0) visible = k;
    }
    return visible;
}

int SourceModel::ClassOf(const TypeRef& type, int fromFile) const
{
    TypeRef t = type;
    for (int depth = 0; depth < 8 && !t.name.empty(); ++depth)
    {
        const int k = ClassNamed(t.name, fromFile);
        if (k >= 0) return k;
        const TypeRef* aliased = Alias(t.name, -1, fromFile);
        if (!aliased || aliased->name == t.name) return -1;
        t = *aliased;
    }
    return -1;
}

int SourceModel::MemberOfClass(int cls, std::string_view name) const
{
    std::vector<int> stack{cls};
    std::set<int> seen;
    while (!stack.empty())
    {
        const int k = stack.back();
        stack.pop_back();
        if (k < 0 || !seen.insert(k).second || seen.size() > 32) continue;
        const Class& c = classes[static_cast<size_t>(k)];
        if (auto found = c.members.find(std::string(name)); found != c.members.end()) return found->second;
        for (const std::string& base : c.bases) stack.push_back(ClassNamed(base, c.file));
    }
    return -1;
}

int SourceModel::MethodOfClass(int cls, std::string_view name, int* declaredIn) const
{
    std::vector<int> stack{cls};
    std::set<int> seen;
    while (!stack.empty())
    {
        const int k = stack.back();
        stack.pop_back();
        if (k < 0 || !seen.insert(k).second || seen.size() > 32) continue;
        const Class& c = classes[static_cast<size_t>(k)];
        if (auto found = c.methods.find(std::string(name)); found != c.methods.end() && !found->second.empty())
        {
            if (declaredIn) *declaredIn = k;
            return found->second.front();
        }
        for (const std::string& base : c.bases) stack.push_back(ClassNamed(base, c.file));
    }
    return -1;
}

int SourceModel::MemberOf(const TypeRef& type, std::string_view name, int fromFile) const
{
    TypeRef t = type;
    for (int depth = 0; depth < 8 && !t.name.empty(); ++depth)
    {
        auto found = mClassesByName.find(t.name);
        if (found != mClassesByName.end())
        {
            // The class of this file first, then the ones every file sees.
            std::vector<int> candidates;
            for (int k : found->second)
                if (classes[static_cast<size_t>(k)].file == fromFile) candidates.push_back(k);
            for (int k : found->second)
                if (classes[static_cast<size_t>(k)].file != fromFile && !classes[static_cast<size_t>(k)].fileLocal)
                    candidates.push_back(k);
            for (int k : candidates)
            {
                const int v = MemberOfClass(k, name);
                if (v >= 0) return v;
            }
            return -1;
        }
        const TypeRef* aliased = Alias(t.name, -1, fromFile);
        if (!aliased || aliased->name == t.name) return -1;
        t = *aliased;
    }
    return -1;
}

int SourceModel::GlobalVariable(std::string_view name) const
{
    auto found = mGlobalsByName.find(name);
    if (found == mGlobalsByName.end()) return -1;
    for (int v : found->second)
        if (files[static_cast<size_t>(variables[static_cast<size_t>(v)].file)].header) return v;
    return found->second.front();
}

bool SourceModel::IsNullExpression(int file, int begin, int end) const
{
    const Cursor c{files[static_cast<size_t>(file)].tokens, files[static_cast<size_t>(file)].match};
    if (begin >= end) return true;
    if (end - begin == 1) return c.Is(begin, "nullptr") || c.Is(begin, "NULL") || c.Is(begin, "0");
    if (end - begin == 2) return (c.Is(begin, "{") && c.Is(begin + 1, "}")) || (c.Is(begin, "(") && c.Is(begin + 1, ")"));
    // "{nullptr}", "(nullptr)"
    if (end - begin == 3 && (c.Is(begin, "{") || c.Is(begin, "(")) && c.Match(begin) == end - 1) return IsNullExpression(file, begin + 1, end - 1);
    // An empty function of some spelling: "std::function<void()>()", "Step{}".
    const int last = end - 1;
    if ((c.Is(last, ")") || c.Is(last, "}")) && c.Match(last) == last - 1)
    {
        const TypeRef type = ParseType(c, begin, last - 1);
        if (IsHookType(type, -1, file)) return true;
    }
    return false;
}

int SourceModel::ExpressionEnd(int file, int begin) const
{
    const Cursor c{files[static_cast<size_t>(file)].tokens, files[static_cast<size_t>(file)].match};
    const int n = static_cast<int>(c.T.size());
    int k = begin;
    while (k < n)
    {
        if (c.Opens(k) && c.Match(k) > k)
        {
            k = c.Match(k) + 1;
            continue;
        }
        if (c.Is(k, ";") || c.Is(k, ",") || c.Is(k, ")") || c.Is(k, "]") || c.Is(k, "}")) return k;
        ++k;
    }
    return n;
}

std::vector<std::pair<int, int>> SourceModel::Arguments(int file, int open) const
{
    const Cursor c{files[static_cast<size_t>(file)].tokens, files[static_cast<size_t>(file)].match};
    const int close = c.Match(open);
    if (close <= open) return {};
    if (close == open + 1) return {};
    return c.Split(open + 1, close);
}

bool SourceModel::IsDeclarationName(int file, int p) const
{
    const Cursor c{files[static_cast<size_t>(file)].tokens, files[static_cast<size_t>(file)].match};
    if (!c.IsIdent(p)) return false;
    const int next = p + 1;
    if (!(c.Is(next, "=") || c.Is(next, "{") || c.Is(next, "(") || c.Is(next, ";") || c.Is(next, ",") ||
          c.Is(next, ")") || c.Is(next, ":") || c.Is(next, "[")))
        return false;
    int q = p - 1;
    while (q >= 0 && (c.Is(q, "&") || c.Is(q, "&&") || c.Is(q, "*") || c.Is(q, "const") || c.Is(q, "volatile"))) --q;
    if (q < 0) return false;
    int typeName = -1;
    bool templated = false;
    if (c.Is(q, ">"))
    {
        const int lt = c.AngleBack(q);
        if (lt < 1 || !c.IsIdent(lt - 1)) return false;
        typeName = lt - 1;
        templated = true;
    }
    else if (c.IsIdent(q))
        typeName = q;
    else
        return false;
    if (NotTypes().count(c.Text(typeName))) return false;
    int s = typeName;
    while (s >= 2 && c.Is(s - 1, "::"))
    {
        if (c.IsIdent(s - 2))
            s -= 2;
        else if (c.Is(s - 2, ">"))
        {
            const int lt = c.AngleBack(s - 2);
            if (lt < 1 || !c.IsIdent(lt - 1)) break;
            s = lt - 1;
        }
        else
            break;
    }
    const bool qualified = s < typeName;
    if (s >= 1 && c.Is(s - 1, "::")) --s;
    while (s >= 1 && c.IsIdent(s - 1) && Specifiers().count(c.Text(s - 1))) --s;
    if (s > 0)
    {
        const int before = s - 1;
        if (!(c.Is(before, "(") || c.Is(before, ",") || c.Is(before, "{") || c.Is(before, "}") || c.Is(before, ";") ||
              c.Is(before, ":") || c.Is(before, ")")))
            return false;
    }
    const std::string_view name = c.Text(typeName);
    return templated || qualified || Builtins().count(name) || ClassNamed(name, file) >= 0 ||
           Alias(name, -1, file) != nullptr;
}

LocalDecl SourceModel::LocalDeclaration(int region, int token, std::string_view name) const
{
    LocalDecl d;
    if (region < 0) return d;
    const Region& R = regions[static_cast<size_t>(region)];
    const SourceFile& file = files[static_cast<size_t>(R.file)];
    const Cursor c{file.tokens, file.match};
    for (int p = token - 1; p >= R.begin; --p)
    {
        if (c.Is(p, "}"))
        {
            const int o = c.Match(p);
            if (o >= R.begin && o < p)
            {
                p = o;
                continue;
            }
        }
        if (!c.IsIdent(p) || c.Text(p) != name) continue;
        if (c.Is(p - 1, ".") || c.Is(p - 1, "->") || c.Is(p - 1, "::")) continue;
        if (IsDeclarationName(R.file, p))
        {
            d.found = true;
            d.name = p;
            int q = p - 1;
            while (c.Is(q, "&") || c.Is(q, "&&") || c.Is(q, "*") || c.Is(q, "const") || c.Is(q, "volatile")) --q;
            d.typeEnd = q + 1;
            int s = c.Is(q, ">") ? c.AngleBack(q) - 1 : q;
            while (s >= 2 && c.Is(s - 1, "::") && c.IsIdent(s - 2)) s -= 2;
            if (s >= 1 && c.Is(s - 1, "::")) --s;
            while (s >= 1 && c.IsIdent(s - 1) && Specifiers().count(c.Text(s - 1))) --s;
            d.typeBegin = s;
            if (c.Is(p + 1, "="))
            {
                d.initBegin = p + 2;
                d.initEnd = ExpressionEnd(R.file, p + 2);
            }
            else if ((c.Is(p + 1, "{") || c.Is(p + 1, "(")) && c.Match(p + 1) > p + 1)
            {
                d.initBegin = p + 2;
                d.initEnd = c.Match(p + 1);
            }
            else if (c.Is(p + 1, ":"))
            {
                d.rangeFor = true;
                d.initBegin = p + 2;
                d.initEnd = ExpressionEnd(R.file, p + 2);
            }
            return d;
        }
        // A lambda's capture with an initialiser: "[name = expr]", "[&name = expr]".
        const int lead = c.Is(p - 1, "&") ? p - 2 : p - 1;
        if (c.Is(p + 1, "=") && (c.Is(lead, "[") || c.Is(lead, ",")))
        {
            int open = lead;
            while (open >= R.begin && !c.Is(open, "["))
            {
                if (c.Is(open, ")") || c.Is(open, "]") || c.Is(open, "}")) open = c.Match(open);
                if (open < 0 || c.Is(open, ";") || c.Is(open, "{") || c.Is(open, "(")) break;
                --open;
            }
            if (open >= R.begin && c.Is(open, "["))
            {
                d.found = true;
                d.name = p;
                d.initBegin = p + 2;
                d.initEnd = ExpressionEnd(R.file, p + 2);
                return d;
            }
        }
    }
    if (R.function >= 0)
    {
        const Function& fn = functions[static_cast<size_t>(R.function)];
        for (std::size_t i = 0; i < fn.params.size(); ++i)
            if (fn.params[i].name == name)
            {
                d.found = true;
                d.param = static_cast<int>(i);
                return d;
            }
    }
    return d;
}

TypeRef SourceModel::DeclaredType(int region, const LocalDecl& d, int depth) const
{
    const Region& R = regions[static_cast<size_t>(region)];
    if (d.param >= 0) return functions[static_cast<size_t>(R.function)].params[static_cast<size_t>(d.param)].type;
    const SourceFile& file = files[static_cast<size_t>(R.file)];
    const Cursor c{file.tokens, file.match};
    if (depth > 24) return {};
    TypeRef type;
    if (d.typeBegin >= 0) type = ParseType(c, d.typeBegin, d.typeEnd);
    if (type.name.empty() || type.name == "auto")
    {
        if (d.initBegin < 0) return {};
        type = ExpressionTypeAt(region, d.initBegin, d.initEnd, depth + 1);
        if (d.rangeFor) type = ElementType(type);
    }
    return type;
}

TypeRef SourceModel::ResolveName(int region, std::string_view name, int token, int depth) const
{
    const Region& R = regions[static_cast<size_t>(region)];
    const LocalDecl d = LocalDeclaration(region, token, name);
    if (d.found) return DeclaredType(region, d, depth + 1);
    for (int k = R.owner; k >= 0; k = classes[static_cast<size_t>(k)].outer)
    {
        const int v = MemberOfClass(k, name);
        if (v >= 0) return variables[static_cast<size_t>(v)].type;
    }
    const int g = GlobalVariable(name);
    if (g >= 0) return variables[static_cast<size_t>(g)].type;
    if (ClassNamed(name, R.file) >= 0) return TypeRef{std::string(name), {}};
    return {};
}

TypeRef SourceModel::FunctionResult(int function, const TypeRef& on, int depth) const
{
    const Function& fn = functions[static_cast<size_t>(function)];
    TypeRef type = fn.returns;
    if ((type.name.empty() || type.name == "auto") && fn.region >= 0 && depth < 12)
    {
        // "auto& Get() { static X x; return x; }": the type of what it returns.
        const Region& R = regions[static_cast<size_t>(fn.region)];
        const SourceFile& file = files[static_cast<size_t>(R.file)];
        const Cursor c{file.tokens, file.match};
        for (int t = R.begin; t < R.end; ++t)
            if (c.Is(t, "return"))
            {
                const int end = ExpressionEnd(R.file, t + 1);
                type = ExpressionTypeAt(fn.region, t + 1, end, depth + 1);
                break;
            }
    }
    if (fn.owner >= 0 && !on.args.empty())
        type = Substitute(type, classes[static_cast<size_t>(fn.owner)].templateParams, on.args);
    return type;
}

TypeRef SourceModel::MemberType(const TypeRef& type, std::string_view name, int fromFile) const
{
    if (type.name == "pair" && type.args.size() == 2)
    {
        if (name == "first") return type.args[0];
        if (name == "second") return type.args[1];
    }
    const int v = MemberOf(type, name, fromFile);
    if (v < 0) return {};
    TypeRef member = variables[static_cast<size_t>(v)].type;
    const int owner = variables[static_cast<size_t>(v)].owner;
    if (owner >= 0 && !type.args.empty()) member = Substitute(member, classes[static_cast<size_t>(owner)].templateParams, type.args);
    return member;
}

TypeRef SourceModel::MethodResult(const TypeRef& type, std::string_view name, int fromFile, int depth) const
{
    if (IsSmartPointer(type.name) && (name == "get" || name == "value" || name == "lock" || name == "load") && !type.args.empty())
        return type.args[0];
    if (const TypeRef element = ElementType(type); element.Known())
    {
        if (name == "front" || name == "back" || name == "at" || name == "top" || name == "operator[]")
            return element.name == "pair" && type.args.size() >= 2 ? type.args[1] : element;
    }
    const int cls = ClassOf(type, fromFile);
    if (cls < 0) return {};
    const int fn = MethodOfClass(cls, name);
    if (fn < 0) return {};
    return FunctionResult(fn, type, depth + 1);
}

TypeRef SourceModel::CallResult(int region, int callee, int open, int* start, int depth) const
{
    const Region& R = regions[static_cast<size_t>(region)];
    const SourceFile& file = files[static_cast<size_t>(R.file)];
    const Cursor c{file.tokens, file.match};
    const std::string_view name = c.Text(callee);
    if (start) *start = callee;
    // The standard's pass-throughs: their argument's type.
    if (name == "move" || name == "forward" || name == "ref" || name == "cref" || name == "as_const")
    {
        const auto args = Arguments(R.file, open);
        if (c.Is(callee - 1, "::") && c.Is(callee - 2, "std") && start) *start = callee - 2;
        return args.empty() ? TypeRef{} : ExpressionTypeAt(region, args[0].first, args[0].second, depth + 1);
    }
    if (c.Is(callee - 1, ".") || c.Is(callee - 1, "->"))
    {
        TypeRef object = OperandTypeAt(region, callee - 2, start, depth + 1);
        if (c.Is(callee - 1, "->")) object = Pointee(object);
        return MethodResult(object, name, R.file, depth);
    }
    if (c.Is(callee - 1, "::"))
    {
        int q = callee - 2;
        std::string qualifier;
        if (c.IsIdent(q))
            qualifier = std::string(c.Text(q));
        else if (c.Is(q, ">"))
        {
            const int lt = c.AngleBack(q);
            if (lt < 1) return {};
            q = lt - 1;
            qualifier = std::string(c.Text(q));
        }
        if (start) *start = q;
        while (c.Is(q - 1, "::") && c.IsIdent(q - 2))
        {
            q -= 2;
            if (start) *start = q;
        }
        const int cls = ClassNamed(qualifier, R.file);
        if (cls >= 0)
        {
            if (name == qualifier) return TypeRef{qualifier, {}};
            const int fn = MethodOfClass(cls, name);
            if (fn >= 0) return FunctionResult(fn, TypeRef{qualifier, {}}, depth + 1);
            const int inner = ClassNamed(name, R.file);
            return inner >= 0 ? TypeRef{std::string(name), {}} : TypeRef{};
        }
    }
    if (ClassNamed(name, R.file) >= 0 || (Alias(name, R.owner, R.file) && !IsHookType(TypeRef{std::string(name), {}}, R.owner, R.file)))
        return TypeRef{std::string(name), {}};
    // A method of the code's own class, else a free function.
    if (!c.Is(callee - 1, "::") && R.owner >= 0)
    {
        const int fn = MethodOfClass(R.owner, name);
        if (fn >= 0) return FunctionResult(fn, TypeRef{}, depth + 1);
    }
    for (int fn : FunctionsNamed(name))
    {
        const TypeRef result = FunctionResult(fn, TypeRef{}, depth + 1);
        if (result.Known()) return result;
    }
    return {};
}

TypeRef SourceModel::OperandType(int region, int last, int* start) const { return OperandTypeAt(region, last, start, 0); }

TypeRef SourceModel::OperandTypeAt(int region, int k, int* start, int depth) const
{
    if (region < 0 || depth > 24) return {};
    const Region& R = regions[static_cast<size_t>(region)];
    const SourceFile& file = files[static_cast<size_t>(R.file)];
    const Cursor c{file.tokens, file.match};
    if (k < 0) return {};
    if (start) *start = k;
    if (c.Is(k, ")"))
    {
        const int open = c.Match(k);
        if (open < 0) return {};
        const int before = open - 1;
        if (c.Is(before, ">"))
        {
            const int lt = c.AngleBack(before);
            if (lt < 1 || !c.IsIdent(lt - 1)) return {};
            const std::string_view callee = c.Text(lt - 1);
            if (start) *start = lt - 1;
            if (callee == "static_cast" || callee == "dynamic_cast" || callee == "const_cast" ||
                callee == "reinterpret_cast" || callee == "make_unique" || callee == "make_shared")
            {
                if (c.Is(lt - 2, "::") && start) *start = lt - 3;
                return ParseType(c, lt + 1, before);
            }
            if (ClassNamed(callee, R.file) >= 0)
            {
                TypeRef type = ParseType(c, lt - 1, before + 1);
                return type;
            }
            return CallResult(region, lt - 1, open, start, depth);
        }
        if (c.IsIdent(before) && !NotTypes().count(c.Text(before))) return CallResult(region, before, open, start, depth);
        if (c.Is(before, "]") || c.Is(before, ")")) return {};
        // A bracketed expression.
        if (start) *start = open;
        return ExpressionTypeAt(region, open + 1, k, depth + 1);
    }
    if (c.Is(k, "]"))
    {
        const int open = c.Match(k);
        if (open < 1) return {};
        const TypeRef base = OperandTypeAt(region, open - 1, start, depth + 1);
        const TypeRef element = ElementType(base);
        if (element.Known()) return element.name == "pair" && base.args.size() >= 2 ? base.args[1] : element;
        return MethodResult(base, "operator[]", R.file, depth);
    }
    if (c.Is(k, "}"))
    {
        const int open = c.Match(k);
        if (open < 1 || !c.IsIdent(open - 1)) return {};
        if (start) *start = open - 1;
        if (ClassNamed(c.Text(open - 1), R.file) >= 0) return TypeRef{std::string(c.Text(open - 1)), {}};
        return {};
    }
    if (!c.IsIdent(k)) return {};
    const std::string_view name = c.Text(k);
    if (name == "this") return R.owner >= 0 ? TypeRef{classes[static_cast<size_t>(R.owner)].name, {}} : TypeRef{};
    if (c.Is(k - 1, ".") || c.Is(k - 1, "->"))
    {
        TypeRef object = OperandTypeAt(region, k - 2, start, depth + 1);
        if (c.Is(k - 1, "->")) object = Pointee(object);
        return MemberType(object, name, R.file);
    }
    if (c.Is(k - 1, "::"))
    {
        if (c.IsIdent(k - 2))
        {
            if (start) *start = k - 2;
            const int cls = ClassNamed(c.Text(k - 2), R.file);
            if (cls >= 0)
            {
                const int v = MemberOfClass(cls, name);
                return v >= 0 ? variables[static_cast<size_t>(v)].type : TypeRef{};
            }
        }
        const int g = GlobalVariable(name);
        return g >= 0 ? variables[static_cast<size_t>(g)].type : TypeRef{};
    }
    return ResolveName(region, name, k, depth);
}

TypeRef SourceModel::ExpressionType(int region, int begin, int end) const { return ExpressionTypeAt(region, begin, end, 0); }

TypeRef SourceModel::ExpressionTypeAt(int region, int b, int e, int depth) const
{
    if (region < 0 || depth > 24 || b >= e) return {};
    const Region& R = regions[static_cast<size_t>(region)];
    const SourceFile& file = files[static_cast<size_t>(R.file)];
    const Cursor c{file.tokens, file.match};
    bool deref = false;
    while (b < e && (c.Is(b, "*") || c.Is(b, "&") || c.Is(b, "!") || c.Is(b, "+") || c.Is(b, "-") || c.Is(b, "~")))
    {
        deref = deref || c.Is(b, "*");
        ++b;
    }
    if (b >= e) return {};
    if (c.Is(b, "new"))
    {
        int end = b + 1;
        while (end < e && !c.Is(end, "(") && !c.Is(end, "{") && !c.Is(end, "[")) ++end;
        return ParseType(c, b + 1, end);
    }
    // "a ? b : c": the type of b.
    for (int t = b; t < e; ++t)
    {
        if (c.Opens(t) && c.Match(t) > t)
        {
            t = c.Match(t);
            continue;
        }
        if (c.Is(t, "?"))
        {
            int nested = 0;
            for (int u = t + 1; u < e; ++u)
            {
                if (c.Opens(u) && c.Match(u) > u)
                {
                    u = c.Match(u);
                    continue;
                }
                if (c.Is(u, "?")) ++nested;
                if (c.Is(u, ":") && nested-- == 0) return ExpressionTypeAt(region, t + 1, u, depth + 1);
            }
            return {};
        }
    }
    int start = -1;
    TypeRef type = OperandTypeAt(region, e - 1, &start, depth + 1);
    if (start != b) return {};
    return deref ? Pointee(type) : type;
}
}  // namespace srcmodel
