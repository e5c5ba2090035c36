// The first reading of the sources: blanking and tokens, types as written, and the parser of
// the declarations of namespaces and classes that fills the model's classes, functions,
// variables, aliases and code regions.
//
// Contents: 1. text and tokens; 2. types as written; 3. the declaration parser.
#include "SourceReading.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace srcmodel
{
// ---- 1. text and tokens --------------------------------------------------------------------

static bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Binary mode keeps each byte as it is on disk, so token offsets count bytes of the file and a
// "\r" survives into the text. A path that can't be opened gives an empty string, the same as an
// empty file.
std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The result has the same length as the input and keeps its newlines, even inside block comments
// and raw strings. An offset or line number taken from the blanked text therefore holds for the
// source too. Anything that removed characters here instead of overwriting them would shift every
// position reported later.
std::string Blank(const std::string& text)
{
    std::string out = text;
    const std::size_t n = text.size();
    auto blank = [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to && k < n; ++k)
            if (out[k] != '\n') out[k] = ' ';
    };
    std::size_t i = 0;
    // True while only blanks have been seen on the current line; a "#" starts a directive only
    // then.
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
            // A directive runs to the first newline that has no backslash right before it, so the
            // continuation lines of a multi-line macro are blanked with it and its body is not
            // read as declarations.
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
            // The delimiter between the quote and the "(" decides where the literal ends. For
            // R"x(a)b)x" it is "x", so the closer sought is )x" and the ")" after "a" is passed
            // over. Without a "(" this is no raw string and the scan moves on by one character.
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
            // The "R" is overwritten by a quote and the last character is one already, so that
            // Tokenize sees an ordinary string whose inside is blank. It starts at the offset of
            // the "R".
            out[i] = '"';
            if (end - 1 > i) out[end - 1] = '"';
            i = end;
        }
        else if (c == '"' || (c == '\'' && !(i > 0 && std::isxdigit(static_cast<unsigned char>(text[i - 1])) && i + 1 < n &&
                                             std::isxdigit(static_cast<unsigned char>(text[i + 1])))))
        {
            // An escape advances by two, so the quote in "a\"b" doesn't end the literal. The scan
            // also stops at a newline, which keeps a stray quote from swallowing the following
            // lines. The step of two can pass the end of the text, hence the clamp. The quotes
            // themselves stay, for Tokenize to find.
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

// Each token's text is a view into file.blank, so that string must stay unchanged and in place for
// as long as the tokens are used. The tokens and line starts are appended without clearing, so a
// file is to be tokenized once.
void Tokenize(SourceFile& file)
{
    const std::string& t = file.blank;
    const std::size_t n = t.size();
    file.lineStarts.push_back(0);
    for (std::size_t i = 0; i < n; ++i)
        if (t[i] == '\n') file.lineStarts.push_back(static_cast<uint32_t>(i + 1));
    // The first match wins, so longer operators stand before their own prefixes: "->*" before
    // "->". There is no ">>" on purpose of use: the end of vector<vector<int>> comes out as two
    // ">" tokens, which lets each close its own template list.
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
            // Letters, dots and digit separators all belong to the number, and a sign does when it
            // follows an exponent letter: 1'000 and 1.5e-3f are one token each, while 2-1 is
            // three.
            while (j < n && (IsIdentChar(t[j]) || t[j] == '.' || t[j] == '\'' ||
                             ((t[j] == '+' || t[j] == '-') && std::strchr("eEpP", t[j - 1]))))
                ++j;
            push(TokenKind::Number, i, j);
        }
        else if (c == '"' || c == '\'')
        {
            // A plain search for the same quote is enough because Blank has emptied the inside,
            // escaped quotes included. Character literals are filed as numbers, strings apart.
            const std::size_t end = t.find(c, i + 1);
            j = end == std::string::npos ? n : end + 1;
            push(c == '"' ? TokenKind::String : TokenKind::Number, i, j);
        }
        else
        {
            // A character that begins none of the listed operators becomes a token of its own,
            // which is how brackets, ";" and single "<" or ">" arrive.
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
    // Brackets are paired with a stack, and both ends store each other's index. One left without a
    // partner keeps -1, which is why the parser tests Match(k) > k before it jumps: without that
    // test a jump from an unclosed bracket would go back to token 0. Angle brackets are not paired
    // here, since "<" may be a comparison.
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
    // ParseType skips these words in front of a type. "struct" and "class" are among them so that
    // "struct Foo* p" yields Foo.
    static const std::unordered_set<std::string_view> words = {
        "const", "volatile", "static", "inline", "constexpr", "consteval", "constinit", "extern", "mutable",
        "thread_local", "virtual", "explicit", "friend", "typename", "struct", "class", "union", "enum", "register"};
    return words;
}

// FunctionHead uses these to tell that the last word of an unnamed parameter is part of its type:
// in "unsigned int" the "int" is no parameter name.
const std::unordered_set<std::string_view>& Builtins()
{
    static const std::unordered_set<std::string_view> words = {
        "void", "bool", "char", "int", "float", "double", "long", "short", "unsigned", "signed", "size_t",
        "int8_t", "int16_t", "int32_t", "int64_t", "uint8_t", "uint16_t", "uint32_t", "uint64_t", "intptr_t",
        "uintptr_t", "ptrdiff_t", "wchar_t", "char16_t", "char32_t", "auto"};
    return words;
}

// FunctionHead refuses one of these words as a function's name, so "decltype(x) y;" is skipped as
// a statement instead of being recorded as a function called decltype.
const std::unordered_set<std::string_view>& NotTypes()
{
    static const std::unordered_set<std::string_view> words = {
        "return", "case",  "goto",      "new",    "delete", "throw",   "else",     "do",       "sizeof",
        "co_return", "co_yield", "co_await", "typename", "using", "namespace", "operator", "if", "while",
        "for",    "switch", "and",     "or",        "not",    "public", "private", "protected", "template",
        "default", "break", "continue", "decltype", "alignof", "typeid", "this", "nullptr", "true", "false"};
    return words;
}


// Reads the type in tokens [b, e) and ignores what follows its name, such as "*", "&" or a
// trailing const. The result is unknown (an empty name) when no name is found or the type is a
// decltype. A template argument that isn't a type still takes its place: array<int, 4> has two
// arguments, the second unknown, so positions stay right for Substitute and ElementType.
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
        // Each step across "::" overwrites the name and drops the arguments of the previous part,
        // so the last part remains: std::vector<int> gives vector with int, and Box<int>::Item
        // gives Item with no arguments.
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

static bool SameShape(const TypeRef& a, const std::string& name) { return a.name == name && a.args.empty(); }

// Replaces template parameters by the arguments at the same position, at any depth: with params
// {T} and args {Foo}, vector<T> becomes vector<Foo>. Parameters beyond the shorter list are left
// as written. A replaced part is returned as it stands and is not searched again, so an argument
// that happens to be called T causes no loop.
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
// Other types come back unchanged. That also serves raw pointers, because ParseType has already
// dropped the "*" and Foo* is held as Foo.
TypeRef Pointee(const TypeRef& type)
{
    if (IsSmartPointer(type.name) && !type.args.empty()) return type.args[0];
    return type;
}

// Gives the type a range-for or an index-free walk would meet: the first argument for sequences
// and sets, and for maps a pair of key and value, so map<string, Foo> gives pair<string, Foo>. A
// container outside both lists, or one written without its arguments, gives an unknown type.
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
    // A token of -1, as unnamed classes carry, or one past the end gives the bare path without a
    // line.
    if (token < 0 || token >= static_cast<int>(tokens.size())) return relative;
    return relative + ":" + std::to_string(LineOf(tokens[static_cast<size_t>(token)].offset));
}


// ---- 3. the declaration parser -------------------------------------------------------------

class Parser
{
public:
    // F refers to an element of model.files, so that vector must not grow or move while the parser
    // lives. Members are initialised in the order they are declared, not in the order of this
    // list: c takes its tokens from F, so F has to stay declared before it.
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
    // The parameter names of the last "template <...>" read, waiting for what it introduces. A
    // class moves them out and a declaration swaps them out; the other statements that may follow
    // clear them, or they would be attached to the next unrelated class.
    std::vector<std::string> pendingTemplate;

    // Past the statement at `i`: its ";", brace groups included; stops before a closing "}".
    int SkipStatement(int i, int e) const
    {
        while (i < e)
        {
            if (c.Is(i, ";")) return i + 1;
            if (c.Is(i, "}")) return i;
            // Jumping from an opening bracket to its partner keeps a ";" inside a body or a lambda
            // from ending the statement. An unpaired bracket is passed as a plain token, so the
            // loop still advances.
            if (c.Opens(i) && c.Match(i) > i)
            {
                i = c.Match(i) + 1;
                continue;
            }
            ++i;
        }
        return e;
    }

    // Returns an index, not a reference, because later regions can make the vector reallocate.
    // FunctionHead uses it to fill in the initialiser-list range afterwards.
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

    // Reads the declarations in tokens [b, e), one statement a turn, chosen by its first word.
    // `cls` is the class whose body this is, or -1 at namespace scope; it becomes the owner of
    // what is found. ClassDefinition calls back into it for class bodies, while function bodies
    // are kept as token ranges and not read here.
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
                    // The contents are read as if they stood in the enclosing scope; the
                    // namespace's name is not kept. An alias such as "namespace fs = ..." has no
                    // block and is skipped.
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
                // With braces the block has been read; without them stepping over the two tokens
                // of extern "C" leaves the declaration itself for the next turn.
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
                        // The name is the last identifier before any default, other than the
                        // introducing words: "typename T" gives T and "int N = 4" gives N. An
                        // unnamed parameter adds nothing.
                        for (int k = from; k < to && !c.Is(k, "="); ++k)
                            if (c.IsIdent(k) && c.Text(k) != "typename" && c.Text(k) != "class") name = k;
                        if (name >= 0) pendingTemplate.push_back(std::string(c.Text(name)));
                    }
                    j = close + 1;
                }
                // Parsing resumes right after the parameter list, so the templated class or
                // function is read on the next turn with pendingTemplate filled.
                i = j;
                continue;
            }
            if (w == "using")
            {
                if (c.IsIdent(i + 1) && c.Is(i + 2, "="))
                {
                    const int end = SkipStatement(i + 3, e);
                    // SkipStatement ends past the ";" when there is one, but stops at a "}" or at
                    // the end of the range without one. Only a real ";" is taken off the type's
                    // range.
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
                // The new name is the last token before the ";" and the type is all between:
                // "typedef std::vector<int> Ints;" gives Ints for vector<int>. If that token is no
                // identifier, as with the ")" of a function pointer, no alias is recorded.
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
                // A result of -1 means this is no class definition, for instance "struct Foo* p;".
                // ClassDefinition stores nothing before it returns -1, so Declaration can read the
                // same tokens afresh.
                const int next = ClassDefinition(i, e, cls);
                if (next >= 0)
                {
                    i = next;
                    continue;
                }
            }
            const int next = Declaration(i, e, cls);
            // Moves on by at least one token whatever Declaration returns; it can hand back its
            // own start, and the loop would then never end.
            i = next > i ? next : i + 1;
        }
    }

    void AddAlias(int cls, std::string name, TypeRef type)
    {
        if (cls >= 0) m.classes[static_cast<size_t>(cls)].aliases[name] = type;
        // One number tells both scopes apart: a file index for an alias at namespace scope, and -1
        // - cls for one in a class, so class 0 is stored as -1 and class 3 as -4. The type is
        // copied into the class above before it is moved from here, so the order of the two lines
        // matters.
        m.mAliases[name].push_back({cls < 0 ? f : -1 - cls, std::move(type)});
    }

    // Returns the token to go on from, or -1 when the tokens turn out not to define a class. A
    // forward declaration is consumed without adding a class, and drops its template parameters.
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
            // For "struct Outer::Inner {" the outer class is looked up by name and Inner becomes
            // the class's own name. An outer name that isn't found leaves the enclosing class as
            // it was.
            while (c.Is(j, "::") && c.IsIdent(j + 1))
            {
                const int named = m.ClassNamed(c.Text(nameTok), f);
                if (named >= 0) outer = named;
                nameTok = j + 1;
                j += 2;
            }
            // The arguments of a specialisation are passed over, so "struct Foo<int>" is filed
            // under Foo, beside the primary template.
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
            // Keeps the last identifier outside angle brackets before each comma: "public
            // ns::Base<A, B>, private Other" gives Base and Other. The angle depth stops the comma
            // between A and B from splitting the first base in two.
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
        // Nested classes are added to the same vector while the body is read, so the class is
        // referred to by index; a reference could be left dangling. It has to be stored before the
        // body, because members and aliases found there look it up. The key of the name map is a
        // view into the file's blanked text, which must outlive the map.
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
            // Such variables belong to the enclosing scope `cls`, not to the class just read, and
            // take its name as their type. For an unnamed class that name is empty, so their type
            // is unknown.
            if (c.IsIdent(nameAt)) return Declarators(nameAt, nameAt + 1, e, cls, TypeRef{m.classes[static_cast<size_t>(index)].name, {}});
        }
        return SkipStatement(next, e);
    }

    // Walks to the first token that tells what the declaration is: a "(" leads to FunctionHead,
    // the others to a variable. It returns the token to go on from.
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
                // An operator's symbol may be "=", "<" or "()", which would otherwise end or
                // mislead the walk, so it is passed in one go. For "operator()(int x)" the first
                // pair belongs to the name and the second opens the parameters.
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
                // Template arguments are jumped as a whole. In "std::function<void(int)> cb;" the
                // "(" would otherwise make the member look like a function, and in "map<int, Foo>
                // m;" the comma would cut the type short.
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
        // For "int a[4];" the token before the ";" is "]", so the name is the one before its "[".
        if (c.Is(nameTok, "]") && c.Match(nameTok) >= 0) nameTok = c.Match(nameTok) - 1;
        // A lone word has no type in front of it and declares no variable, so the statement is
        // skipped.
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
            // The region of a member's initialiser carries the class's name, the name by which it
            // is reached. At namespace scope the key is empty and the region is marked as a root
            // instead.
            const std::string key = cls >= 0 ? m.classes[static_cast<size_t>(cls)].name : std::string();
            if (c.Is(k, "="))
            {
                const int b = k + 1;
                int end = b;
                // Brackets are jumped, so in "a = f(1, 2), b;" the initialiser is "f(1, 2)" and
                // the comma after it starts the next declarator.
                while (end < e && !c.Is(end, ";") && !c.Is(end, ",") && !c.Is(end, "}"))
                    end = c.Opens(end) && c.Match(end) > end ? c.Match(end) + 1 : end + 1;
                v.initRegion = AddRegion(b, end, -1, cls, key, cls < 0);
                v.initialisedNonNull = !m.IsNullExpression(f, b, end);
                k = end;
            }
            else if ((c.Is(k, "{") || c.Is(k, "(")) && c.Match(k) > k)
            {
                v.initRegion = AddRegion(k + 1, c.Match(k), -1, cls, key, cls < 0);
                // The region leaves the brackets out, but the null test is given them: it needs to
                // see "{}" to know an empty initialiser. One in parentheses leaves the flag false.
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

    // `open` is the "(" after the name, or after the whole operator symbol when operatorTok is
    // set. Records a Function for a declaration as well as a definition, and a region only when
    // there is a body. Returns the token after what it has read.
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
                // The trailing type is stepped over to find the body; the recorded return type is
                // the one before the name. Brackets and template arguments are jumped so that a
                // "{" within them isn't taken for the body.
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
        // "= 0", "= default" and "= delete" all begin with "=" and count as declarations without a
        // body.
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
        // q walks back over the qualifiers to where the return type ends. In "int
        // ns::Box<T>::Size()" it goes from Size over Box<T> to ns, leaving "int" as the return
        // type. The first qualifier met, Box, is kept as the class, and ns doesn't overwrite it.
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
        // A constructor has nothing but specifiers before its name, so its return type comes out
        // unknown.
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
            // The default value is cut off before the name is sought. Brackets are jumped, so an
            // "=" inside them doesn't count.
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
            // "(void)" means no parameters. The length test keeps "void*", which is also held as
            // void, as a real one.
            if (p.type.name == "void" && p.name.empty() && to - from == 1) continue;
            fn.params.push_back(std::move(p));
        }
        m.functions.push_back(std::move(fn));
        const int index = static_cast<int>(m.functions.size()) - 1;
        // The function has been added by now, so a mere declaration stays in the model with region
        // -1.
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
                // Each entry is a name with its "(" or "{" group, jumped whole. In ": a(1), b{2} {
                // ... }" the brace after b belongs to the entry; with no comma following it, the
                // next "{" is the body. Taking the first "{" would put the body inside the
                // initialiser of b.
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
        // This reference holds only while nothing is added to m.functions; AddRegion below grows
        // m.regions alone.
        const Function& made = m.functions[static_cast<size_t>(index)];
        std::string key = made.name;
        // A destructor is run without being named, so it shares the key of its class, as a
        // constructor does.
        if (!key.empty() && key[0] == '~') key = key.substr(1);
        // Code that uses an operator doesn't write its name as an identifier, so one defined in a
        // class body is reached through the class's name.
        if (key.rfind("operator", 0) == 0 && cls >= 0) key = m.classes[static_cast<size_t>(cls)].name;
        // With an initialiser list the region starts at its ":" and covers list and body;
        // otherwise it starts after the "{". The closing "}" is excluded either way.
        const int r = AddRegion(initList ? k : body + 1, c.Match(body), index, cls, key, false);
        m.regions[static_cast<size_t>(r)].initListBegin = listBegin;
        m.regions[static_cast<size_t>(r)].initListEnd = listEnd;
        m.functions[static_cast<size_t>(index)].region = r;
        int next = c.Match(body) + 1;
        if (c.Is(next, ";")) ++next;
        return next;
    }
};

// Adds one file's declarations to the model. The file must have been through Tokenize, since the
// parser works on its tokens and bracket matches; running it twice would record everything twice.
void ParseDeclarations(SourceModel& model, int file) { Parser(model, file).Run(); }
}  // namespace srcmodel
