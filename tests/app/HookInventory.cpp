// A reader of the program's sources that lists the hooks they declare and whether the program
// sets them. It lexes just enough C++ for the purpose: comments, string and character literals
// (raw strings too, the shaders live in them) are blanked, braces give the scopes and the text
// between ';', '{' and '}' gives the statements.
#include "HookInventory.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace hook_reading
{
std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text with comments, literals and preprocessor lines replaced by spaces; line breaks are
// kept so that offsets still map to lines.
std::string Blank(const std::string& text)
{
    std::string out = text;
    const std::size_t n = text.size();
    std::size_t i = 0;
    bool lineStart = true;
    auto blankTo = [&](std::size_t end) {
        for (; i < end && i < n; ++i)
            if (out[i] != '\n') out[i] = ' ';
    };
    while (i < n)
    {
        const char c = text[i];
        if (c == '\n') { lineStart = true; ++i; continue; }
        if (lineStart && c == '#')
        {
            // A directive, with its continuation lines.
            std::size_t end = i;
            while (end < n && !(text[end] == '\n' && text[end - 1] != '\\')) ++end;
            blankTo(end);
            continue;
        }
        if (c != ' ' && c != '\t') lineStart = false;
        if (c == '/' && i + 1 < n && text[i + 1] == '/')
        {
            std::size_t end = text.find('\n', i);
            blankTo(end == std::string::npos ? n : end);
        }
        else if (c == '/' && i + 1 < n && text[i + 1] == '*')
        {
            std::size_t end = text.find("*/", i + 2);
            blankTo(end == std::string::npos ? n : end + 2);
        }
        else if (c == 'R' && i + 1 < n && text[i + 1] == '"' && (i == 0 || !(std::isalnum((unsigned char)text[i - 1]) || text[i - 1] == '_')))
        {
            const std::size_t open = text.find('(', i + 2);
            if (open == std::string::npos) { ++i; continue; }
            const std::string close = ")" + text.substr(i + 2, open - i - 2) + "\"";
            std::size_t end = text.find(close, open);
            blankTo(end == std::string::npos ? n : end + close.size());
        }
        else if (c == '"' || (c == '\'' && !(i > 0 && std::isxdigit((unsigned char)text[i - 1]) && i + 1 < n &&
                                             std::isxdigit((unsigned char)text[i + 1]))))
        {
            std::size_t end = i + 1;
            while (end < n && text[end] != c && text[end] != '\n') end += text[end] == '\\' ? 2 : 1;
            blankTo(std::min(n, end + 1));
        }
        else
            ++i;
    }
    return out;
}

std::string Trim(const std::string& s)
{
    const std::size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    const std::size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// The statement with its leading access labels taken off and its white space folded.
std::string Statement(const std::string& raw)
{
    std::string s;
    for (char c : raw) s += (c == '\n' || c == '\r' || c == '\t') ? ' ' : c;
    s = Trim(s);
    static const std::regex label(R"(^(public|private|protected)\s*:(?!:)\s*)");
    // The regular expressions are slow in a test build; each is asked only where its fixed
    // words stand.
    for (std::smatch m; !s.empty() && s[0] == 'p' && std::regex_search(s, m, label);) s = Trim(m.suffix().str());
    return s;
}

struct Scope
{
    enum Kind { Namespace, Class, Other } kind;
    std::string name;
};

bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// "std::function<...>" or one of its aliases, then the member's name, then the end or an
// initialiser. Fills the name and whether the initialiser gives a body.
bool MatchHookDeclaration(const std::string& s, const std::set<std::string>& aliases, std::string& name, bool& initialised)
{
    static const std::regex direct(R"(^(?:(?:mutable|static|inline|extern|const)\s+)*std::function\s*<.*>\s*(\w+)\s*(=.*|\{.*)?$)");
    static const std::regex aliased(R"(^(?:(?:mutable|static|inline|extern|const)\s+)*(?:\w+::)*(\w+)\s+(\w+)\s*(=.*|\{.*)?$)");
    std::smatch m;
    std::string init;
    const bool anyAlias =
        std::any_of(aliases.begin(), aliases.end(), [&](const std::string& a) { return s.find(a) != std::string::npos; });
    if (s.find("std::function") != std::string::npos && std::regex_match(s, m, direct))
    {
        // The greedy type must not have swallowed a function's parameter list.
        name = m[1].str();
        init = m[2].str();
    }
    else if (anyAlias && std::regex_match(s, m, aliased) && aliases.count(m[1].str()))
    {
        name = m[2].str();
        init = m[3].str();
    }
    else
        return false;
    init = Trim(init);
    if (!init.empty() && (init[0] == '=' || init[0] == '{')) init = Trim(init.substr(1));
    initialised = !(init.empty() || init == "nullptr" || init == "}" || init == "{}" || init == "nullptr}");
    return true;
}

struct FileText
{
    fs::path path;
    std::string relative;  // "src/panels/ViewportToolbar.h"
    std::string folder;
    std::string blank;
};

int LineOf(const std::string& text, std::size_t offset)
{
    int line = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) line += text[i] == '\n' ? 1 : 0;
    return line;
}
}  // namespace hook_reading

std::vector<DeclaredHook> ReadDeclaredHooks(const fs::path& sourceRoot)
{
    using namespace hook_reading;
    std::vector<FileText> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(sourceRoot))
    {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
        FileText file;
        file.path = entry.path();
        file.relative = (fs::path("src") / fs::relative(entry.path(), sourceRoot)).generic_string();
        file.folder = entry.path().parent_path().generic_string();
        file.blank = Blank(ReadText(entry.path()));
        files.push_back(std::move(file));
    }

    std::set<std::string> aliases;
    static const std::regex alias(R"(using\s+(\w+)\s*=\s*std::function\s*<)");
    for (const FileText& file : files)
        if (file.blank.find("std::function") != std::string::npos)
        for (auto it = std::sregex_iterator(file.blank.begin(), file.blank.end(), alias); it != std::sregex_iterator(); ++it)
            aliases.insert((*it)[1].str());

    std::vector<DeclaredHook> hooks;
    std::vector<DeclaredHook> setters;
    std::vector<std::string> hookFolders;
    std::set<std::pair<std::string, int>> declarationLines;
    static const std::regex classHead(R"(^(?:template\s*<.*>\s*)?(?:struct|class)\s+(?:alignas\s*\([^)]*\)\s*)?(\w+)(?:\s+final)?\s*(?::.*)?$)");
    for (const FileText& file : files)
    {
        if (file.path.extension() != ".h") continue;
        std::vector<Scope> scopes;
        std::size_t start = 0;
        const std::string& t = file.blank;
        for (std::size_t i = 0; i < t.size(); ++i)
        {
            const char c = t[i];
            if (c != ';' && c != '{' && c != '}') continue;
            const std::string s = Statement(t.substr(start, i - start));
            const bool inClass = !scopes.empty() && scopes.back().kind == Scope::Class;
            bool atNamespace = true;
            for (const Scope& scope : scopes) atNamespace = atNamespace && scope.kind == Scope::Namespace;
            std::string name;
            bool initialised = false;
            const bool isHook = (c != '}') && (inClass || (atNamespace && s.rfind("extern", 0) == 0)) &&
                                MatchHookDeclaration(s, aliases, name, initialised);
            static const std::regex setter(R"(^(?:inline\s+)?void\s+((?:Set|Install)\w+)\s*\((.*)\)$)");
            std::smatch sm;
            const bool mayBeSetter = (s.rfind("void", 0) == 0 || s.rfind("inline", 0) == 0) &&
                                     (s.find("Set") != std::string::npos || s.find("Install") != std::string::npos);
            if (c == ';' && atNamespace && mayBeSetter && std::regex_match(s, sm, setter))
            {
                const std::string params = sm[2].str();
                bool takesHook = params.find("std::function") != std::string::npos;
                for (const std::string& alias : aliases)
                    takesHook = takesHook || std::regex_search(params, std::regex("\\b" + alias + "\\b"));
                if (takesHook)
                {
                    std::size_t at = start;
                    while (at < i && std::isspace(static_cast<unsigned char>(t[at]))) ++at;
                    DeclaredHook hook;
                    hook.name = sm[1].str() + "()";
                    hook.member = sm[1].str();
                    hook.location = file.relative + ":" + std::to_string(LineOf(t, at));
                    setters.push_back(hook);
                }
            }
            if (isHook)
            {
                // The statement's own line: where its first word starts.
                std::size_t at = start;
                while (at < i && std::isspace(static_cast<unsigned char>(t[at]))) ++at;
                const int line = LineOf(t, at);
                DeclaredHook hook;
                hook.name = inClass ? scopes.back().name + "." + name : name;
                hook.member = name;
                hook.location = file.relative + ":" + std::to_string(line);
                hook.setByProgram = initialised;
                hooks.push_back(hook);
                hookFolders.push_back(file.folder);
                declarationLines.insert({file.relative, line});
            }
            if (c == '{')
            {
                std::smatch m;
                const bool mayBeClass = s.find("struct") != std::string::npos || s.find("class") != std::string::npos;
                if (mayBeClass && std::regex_match(s, m, classHead) && s.find("enum") != 0)
                    scopes.push_back({Scope::Class, m[1].str()});
                else if (s.rfind("namespace", 0) == 0 || s.rfind("extern", 0) == 0)
                    scopes.push_back({Scope::Namespace, {}});
                else
                    scopes.push_back({Scope::Other, {}});
            }
            else if (c == '}' && !scopes.empty())
                scopes.pop_back();
            start = i + 1;
        }
    }

    // Every assignment site: the name assigned, whether through a member access, and where.
    struct Site
    {
        bool qualified;
        const FileText* file;
        int line;
    };
    std::map<std::string, std::vector<Site>> sites;
    for (const FileText& file : files)
    {
        const std::string& t = file.blank;
        int line = 1;
        for (std::size_t i = 0; i < t.size(); ++i)
        {
            if (t[i] == '\n') { ++line; continue; }
            const bool assign = t[i] == '=' && (i + 1 >= t.size() || t[i + 1] != '=') &&
                                (i == 0 || std::string("=!<>+-*/%&|^").find(t[i - 1]) == std::string::npos);
            const bool init = (t[i] == '(' || t[i] == '{');
            if (!assign && !init) continue;
            std::size_t end = i;
            while (end > 0 && t[end - 1] == ' ') --end;
            std::size_t begin = end;
            while (begin > 0 && IsIdentChar(t[begin - 1])) --begin;
            if (begin == end || std::isdigit(static_cast<unsigned char>(t[begin]))) continue;
            std::size_t before = begin;
            while (before > 0 && (t[before - 1] == ' ' || t[before - 1] == '\n')) --before;
            const char prev = before > 0 ? t[before - 1] : '\0';
            const bool qualified = prev == '.' || (prev == '>' && before > 1 && t[before - 2] == '-');
            if (init)
            {
                // A constructor's member list: "Type::Type(...) : name(...), other{...}".
                const bool listed = (prev == ':' && !(before > 1 && t[before - 2] == ':')) || prev == ',';
                if (!listed) continue;
            }
            sites[t.substr(begin, end - begin)].push_back({assign && qualified, &file, line});
        }
    }

    // A setter is called by the program when its name is followed by "(" somewhere besides its
    // declaration and its definition.
    std::map<std::string, int> calls;
    for (const DeclaredHook& setter : setters) calls[setter.member] = 0;
    for (const FileText& file : files)
    {
        const std::string& t = file.blank;
        // Each word: a longest run of letters, digits and underscores.
        for (std::size_t begin = 0; begin < t.size();)
        {
            if (!IsIdentChar(t[begin]))
            {
                ++begin;
                continue;
            }
            std::size_t end = begin;
            while (end < t.size() && IsIdentChar(t[end])) ++end;
            auto found = calls.find(t.substr(begin, end - begin));
            begin = end;
            if (found == calls.end()) continue;
            std::size_t after = end;
            while (after < t.size() && (t[after] == ' ' || t[after] == '\n')) ++after;
            if (after < t.size() && t[after] == '(') ++found->second;
        }
    }
    for (DeclaredHook& setter : setters)
    {
        setter.setByProgram = calls[setter.member] > 2;
        hooks.push_back(setter);
    }
    hookFolders.resize(hooks.size());

    for (std::size_t h = 0; h < hooks.size(); ++h)
    {
        DeclaredHook& hook = hooks[h];
        if (hook.setByProgram || hook.name.back() == ')') continue;
        auto found = sites.find(hook.member);
        if (found == sites.end()) continue;
        for (const Site& site : found->second)
        {
            if (declarationLines.count({site.file->relative, site.line})) continue;
            // A namespace-scope hook is one name for the whole program: any assignment sets it.
            const bool global = hook.name == hook.member;
            if (site.qualified || global || site.file->folder == hookFolders[h])
            {
                hook.setByProgram = true;
                break;
            }
        }
    }
    return hooks;
}
