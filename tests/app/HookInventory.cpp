// The hooks the headers declare and the places that bind them: every assignment, member
// initialiser and setter call of the program's code is tied to the one hook it sets, and a
// hook is set when one such place lies in code the start-up reaches and gives it a function.
#include "HookInventory.h"

#include "SourceModel.h"

#include <map>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace fs = std::filesystem;
using namespace srcmodel;

namespace
{
// Both marks are negative, so "hook >= 0" is the test for a real index into the hook list. A
// failed variable lookup also gives -1, which is the value of kOther, so lookup results pass
// through HookOfVariable before they are stored as a hook.
constexpr int kUnresolved = -2;  // the place names a hook's member, but whose it is cannot be told
constexpr int kOther = -1;       // a member or variable that is no declared hook

// One place that gives something a value. The member name is a view of a token's text, so a Site
// is usable only while the source model it was read from lives.
struct Site
{
    // Index into hooks, or one of the two negative marks. It starts unresolved, so a place whose
    // record no branch can tell keeps that mark without further code.
    int hook = kUnresolved;
    std::string_view member;  // the name the place assigns
    std::string owner;        // the record it turned out to be, when it is another one
    int file = -1;
    int token = -1;
    // Stays -1 for an initialiser at the declaration itself. Judge reads that as "not inside a
    // setter", so a hook with such an initialiser is not folded into a setter as its storage.
    int region = -1;
    bool reached = false;
    bool nonNull = false;
};

// substr clamps the count, so a string shorter than the prefix compares unequal instead of reading
// past its end.
bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Works in passes over one source model. Declare builds the lookup tables and the two name
// filters, the three Find passes turn places in the code into Sites, and Judge weighs the Sites
// per hook. Hooks are known by their index throughout, so entries are marked in omitted rather
// than erased until the result is copied out. Nothing clears the tables, so an instance is good
// for one Read.
class Inventory
{
public:
    explicit Inventory(const fs::path& root) : m(root) {}

    std::vector<DeclaredHook> Read()
    {
        // Has to come first: the passes after it skip any name that is not in memberNames or
        // setterNames, and with empty tables they would find nothing.
        Declare();
        FindAssignments();
        FindInitialiserLists();
        FindSetterCalls();
        return Judge();
    }

private:
    SourceModel m;
    std::vector<DeclaredHook> hooks;
    std::unordered_map<int, int> byVariable;              // canonical variable -> hook
    std::map<std::pair<int, std::string>, int> byMethod;  // (class, name) -> hook
    std::unordered_map<std::string, int> byFunction;      // free setter or accessor -> hook
    // Filled for setters alone; a hook that is a variable or an accessor has no entry.
    std::unordered_map<int, std::vector<int>> hookParams;  // hook -> its function parameters' positions
    // A filter by spelling only, to avoid resolving the left side of every "=". A name found here
    // still has to be resolved, since unrelated members can share it.
    std::unordered_set<std::string_view> memberNames;     // names worth looking at an "=" for
    std::unordered_set<std::string_view> setterNames;
    // Tells "SetX(" in a declaration or definition from "SetX(" in a call, which look alike as
    // tokens.
    std::set<std::pair<int, int>> declarationNames;       // (file, token) of every function's name
    // Lets Judge tell that an assignment stands in the body of a member setter, and which hook
    // that setter is.
    std::unordered_map<int, std::pair<int, std::string>> setterOfFunction;  // a member setter's function -> (class, name)
    std::vector<Site> sites;
    // Runs parallel to hooks; Add is the one place that grows either of them.
    std::vector<bool> omitted;  // by hook: an override of a base's setter, or a setter's own storage

    const SourceFile& File(int f) const { return m.files[static_cast<size_t>(f)]; }
    const Token& Tok(int f, int t) const { return File(f).tokens[static_cast<size_t>(t)]; }
    bool Is(int f, int t, std::string_view s) const
    {
        // The bounds are checked here so that callers may look a token or two before the start or
        // past the end and simply get false. String literals are excluded because a literal's text
        // could equal the punctuation asked for.
        return t >= 0 && t < static_cast<int>(File(f).tokens.size()) && Tok(f, t).kind != TokenKind::String && Tok(f, t).text == s;
    }
    bool IsIdent(int f, int t) const
    {
        return t >= 0 && t < static_cast<int>(File(f).tokens.size()) && Tok(f, t).kind == TokenKind::Ident;
    }

    // Returns the new hook's index, which stays valid because hooks are only ever appended.
    int Add(std::string name, std::string member, int file, int token)
    {
        DeclaredHook hook;
        hook.name = std::move(name);
        hook.member = std::move(member);
        hook.location = File(file).Where(token);
        hooks.push_back(std::move(hook));
        omitted.push_back(false);
        return static_cast<int>(hooks.size()) - 1;
    }

    // A namespace-scope variable is one hook however often it is declared: its declaration in
    // a header stands for all.
    int Canonical(int variable) const
    {
        const Variable& v = m.variables[static_cast<size_t>(variable)];
        // A class member stands for itself, since members of different classes may share a name.
        // Only namespace-scope variables are merged, by name.
        if (v.owner >= 0) return variable;
        const int g = m.GlobalVariable(v.name);
        // Without a global of that name in the model the variable is its own representative, so
        // the result is a valid index either way.
        return g >= 0 ? g : variable;
    }

    // Positions count from 0: for a setter taking a number and then a function the result is {1}.
    // An empty result means the function cannot be a setter.
    std::vector<int> HookParams(const Function& fn) const
    {
        std::vector<int> positions;
        for (std::size_t i = 0; i < fn.params.size(); ++i)
            if (fn.params[i].hook) positions.push_back(static_cast<int>(i));
        return positions;
    }

    // The order inside matters: the setters must all be in byMethod before their bodies are looked
    // up and overrides are folded into their bases, and the variables must be in byVariable before
    // their initialisers become Sites.
    void Declare()
    {
        for (std::size_t i = 0; i < m.variables.size(); ++i)
        {
            const Variable& v = m.variables[i];
            if (!v.hook) continue;
            const int canonical = Canonical(static_cast<int>(i));
            // A member counts as a declared hook only in a header and in a class with a name, as
            // the name is part of the hook's. For a namespace-scope variable the first header
            // declaration makes the hook and later ones add nothing.
            if (v.owner >= 0 && File(v.file).header && !m.classes[static_cast<size_t>(v.owner)].name.empty())
                byVariable[canonical] = Add(m.classes[static_cast<size_t>(v.owner)].name + "." + v.name, v.name, v.file, v.token);
            else if (v.owner < 0 && File(v.file).header && !byVariable.count(canonical))
                byVariable[canonical] = Add(v.name, v.name, v.file, v.token);
            // Added even when the variable did not become a declared hook. Assignments to it are
            // then still recorded, as another record's, and can serve Judge as hints.
            memberNames.insert(Tok(v.file, v.token).text);
        }
        for (std::size_t i = 0; i < m.functions.size(); ++i)
        {
            const Function& fn = m.functions[i];
            // Noted before the header test below, so that definitions in source files are not
            // taken for setter calls either.
            declarationNames.insert({fn.file, fn.nameToken});
            if (!File(fn.file).header) continue;
            const std::vector<int> positions = HookParams(fn);
            // A setter is told by three signs together: the name's beginning, at least one hook
            // parameter, and a void return. Dropping the return test would let in functions that
            // merely take a callback and answer with something.
            const bool setter = (StartsWith(fn.name, "Set") || StartsWith(fn.name, "Install")) && !positions.empty() &&
                                fn.returns.name == "void";
            // A free function without parameters that returns a reference to a hook, so that it is
            // bound by assigning to the call, as in "FixtureModelOfStageFixture() = nullptr".
            const bool accessor = fn.owner < 0 && fn.params.empty() && fn.returnsReference &&
                                  m.IsHookType(fn.returns, -1, fn.file);
            // The first declaration with a name makes the hook; overloads met later share it,
            // along with its parameter positions.
            if (fn.owner < 0 && setter && !byFunction.count(fn.name))
            {
                const int h = Add(fn.name + "()", fn.name, fn.file, fn.nameToken);
                byFunction[fn.name] = h;
                hookParams[h] = positions;
                setterNames.insert(Tok(fn.file, fn.nameToken).text);
            }
            else if (fn.owner >= 0 && setter && !byMethod.count({fn.owner, fn.name}))
            {
                const int h = Add(m.classes[static_cast<size_t>(fn.owner)].name + "." + fn.name + "()", fn.name, fn.file,
                                  fn.nameToken);
                byMethod[{fn.owner, fn.name}] = h;
                hookParams[h] = positions;
                setterNames.insert(Tok(fn.file, fn.nameToken).text);
            }
            else if (accessor && !byFunction.count(fn.name))
            {
                byFunction[fn.name] = Add(fn.name + "()", fn.name, fn.file, fn.nameToken);
                memberNames.insert(Tok(fn.file, fn.nameToken).text);
            }
        }
        // The bodies of the member setters, wherever they are defined.
        for (std::size_t i = 0; i < m.functions.size(); ++i)
        {
            // This runs over the functions a second time because a body in a source file may come
            // before the header's declaration in the model's list.
            const Function& fn = m.functions[i];
            if (fn.owner >= 0 && byMethod.count({fn.owner, fn.name})) setterOfFunction[static_cast<int>(i)] = {fn.owner, fn.name};
        }
        // An override of a base's setter is the base's setter: calls through either reach it.
        for (auto& [key, hook] : byMethod)
        {
            const Class& cls = m.classes[static_cast<size_t>(key.first)];
            for (const std::string& baseName : cls.bases)
            {
                // Receives the class that really declares the method, which may lie further up
                // than the direct base; byMethod is keyed by that class.
                int declaredIn = -1;
                const int base = m.ClassNamed(baseName, cls.file);
                if (base < 0 || m.MethodOfClass(base, key.second, &declaredIn) < 0) continue;
                auto found = byMethod.find({declaredIn, key.second});
                if (found == byMethod.end() || found->second == hook) continue;
                // The override's own entry is only marked, and its key is pointed at the base's
                // hook in the next line. Calls resolved to either class then give Sites with one
                // and the same index.
                omitted[static_cast<size_t>(hook)] = true;
                hook = found->second;
                break;
            }
        }
        // Initialisers that give a hook its function where it is declared or defined.
        for (std::size_t i = 0; i < m.variables.size(); ++i)
        {
            const Variable& v = m.variables[i];
            // A null initialiser gives no Site: it is how an unbound hook normally starts and says
            // nothing about who binds it.
            if (!v.hook || !v.initialisedNonNull) continue;
            auto found = byVariable.find(Canonical(static_cast<int>(i)));
            // Hooks declared outside headers have no entry and are passed over.
            if (found == byVariable.end()) continue;
            Site site;
            site.hook = found->second;
            site.member = Tok(v.file, v.token).text;
            site.file = v.file;
            site.token = v.token;
            site.reached = m.Reached(v.initRegion);
            site.nonNull = true;
            sites.push_back(site);
        }
    }

    // The hook a resolved variable is, or kOther.
    int HookOfVariable(int variable) const
    {
        // A negative variable means the lookup failed, which is not the same as a variable found
        // that is no declared hook. Judge words the two differently.
        if (variable < 0) return kUnresolved;
        auto found = byVariable.find(Canonical(variable));
        return found == byVariable.end() ? kOther : found->second;
    }

    // Used for the wording of hints only. It is empty for an unresolved variable, and Judge then
    // writes "another" in its place.
    std::string RecordOf(int variable) const
    {
        if (variable < 0) return {};
        const Variable& v = m.variables[static_cast<size_t>(variable)];
        return v.owner >= 0 ? m.classes[static_cast<size_t>(v.owner)].name : std::string("a variable");
    }

    // "Type name =" (of any type, known or not): a declaration, none of the hooks' bindings.
    bool IsDeclaration(int f, int name) const
    {
        // After an access operator the name belongs to something that exists already, so it cannot
        // be newly declared here.
        if (Is(f, name - 1, ".") || Is(f, name - 1, "->") || Is(f, name - 1, "::")) return false;
        if (m.IsDeclarationName(f, name)) return true;
        // Steps back over what may stand between a type and its name. For "const Foo* name =" it
        // passes "*" and stops at "Foo", an identifier, so this is a declaration.
        int q = name - 1;
        while (Is(f, q, "*") || Is(f, q, "&") || Is(f, q, "&&") || Is(f, q, "const")) --q;
        // Keywords are identifier tokens too. In "return name = f" the word before the name is no
        // type, and the place must stay an assignment.
        static const std::unordered_set<std::string_view> statements = {"return", "case", "else", "do", "throw", "co_return", "co_yield", "goto"};
        if (IsIdent(f, q)) return !statements.count(Tok(f, q).text);
        // A type may end in its template arguments, as in "std::function<void()> name =".
        return Is(f, q, ">");
    }
    // "[name = expr]" in a lambda's captures.
    bool IsInitCapture(int f, int name) const
    {
        int lead = name - 1;
        if (Is(f, lead, "&")) --lead;
        // A capture with an initialiser follows the opening bracket or a comma; anything else is
        // ruled out without the walk back.
        if (!(Is(f, lead, "[") || Is(f, lead, ","))) return false;
        const std::vector<int>& match = File(f).match;
        // Walks back to the bracket that encloses the name. In "[a, hook = f]" it passes "a" and
        // meets a "[" that closes after the name, so this is a capture. In "x[i], hook = f;" the
        // "]" is jumped to its "[" and the walk goes on to the statement's start.
        for (int t = lead; t >= 0; --t)
        {
            if (Is(f, t, "[")) return match[static_cast<size_t>(t)] > name;
            if (Is(f, t, ")") || Is(f, t, "]") || Is(f, t, "}"))
            {
                t = match[static_cast<size_t>(t)];
                if (t < 0) return false;
                continue;
            }
            // One of these before any open "[" means that the comma separated parameters,
            // arguments or expressions, not captures.
            if (Is(f, t, ";") || Is(f, t, "{") || Is(f, t, "(")) return false;
        }
        return false;
    }

    // The variable the member access ending at `member` (its name) names, from code of `region`.
    int AccessedMember(int region, int f, int member) const
    {
        const std::string_view name = Tok(f, member).text;
        if (Is(f, member - 1, ".") || Is(f, member - 1, "->"))
        {
            // The operand ends at the token before the access operator, hence two back from the
            // name.
            TypeRef object = m.OperandType(region, member - 2);
            if (Is(f, member - 1, "->")) object = Pointee(object);
            return m.MemberOf(object, name, f);
        }
        if (Is(f, member - 1, "::"))
        {
            if (IsIdent(f, member - 2))
            {
                // The qualifier may be a class or a namespace. If no class has that name, the
                // lookup falls through to the namespace-scope variables.
                const int cls = m.ClassNamed(Tok(f, member - 2).text, f);
                if (cls >= 0) return m.MemberOfClass(cls, name);
            }
            return m.GlobalVariable(name);
        }
        // A name without an access operator is not resolved here. When BareName follows a
        // reference to such a name, the place ends up unresolved rather than tied to a wrong hook.
        return -1;
    }

    // A bare name assigned in code: a local (none of ours, unless a reference to a member), a
    // member of the code's class, or a variable at namespace scope.
    int BareName(int region, int f, int token, bool* local) const
    {
        const std::string_view name = Tok(f, token).text;
        *local = false;
        // Locals are asked first, as they hide members and globals of the same name.
        const LocalDecl d = m.LocalDeclaration(region, token, name);
        if (d.found)
        {
            *local = true;
            // "auto& hook = records.member; hook = ...": the member.
            bool reference = false;
            for (int t = d.typeBegin; t >= 0 && t < d.name; ++t) reference = reference || Is(f, t, "&");
            // Only a reference whose initialiser ends in a name can be followed. A copy is a
            // variable of its own, and assigning to it leaves the hook as it was.
            if (reference && d.initBegin >= 0 && d.initEnd > d.initBegin && IsIdent(f, d.initEnd - 1))
            {
                *local = false;
                return AccessedMember(region, f, d.initEnd - 1);
            }
            return -1;
        }
        // Goes from the code's class outward through the enclosing classes, so the innermost
        // member of that name wins.
        for (int k = m.regions[static_cast<size_t>(region)].owner; k >= 0; k = m.classes[static_cast<size_t>(k)].outer)
        {
            const int v = m.MemberOfClass(k, name);
            if (v >= 0) return v;
        }
        return m.GlobalVariable(name);
    }

    void FindAssignments()
    {
        // "auto& name = records.member;": assignments to the name are looked at too.
        for (int f = 0; f < static_cast<int>(m.files.size()); ++f)
        {
            const std::vector<Token>& T = File(f).tokens;
            for (int i = 2; i + 1 < static_cast<int>(T.size()); ++i)
                if (Is(f, i, "=") && IsIdent(f, i - 1) && Is(f, i - 2, "&"))
                {
                    const int end = m.ExpressionEnd(f, i + 1);
                    // For "auto& hook = records.member;" the name "hook" joins the filter if
                    // "member" is in it. This loop runs over the files before the main one, since
                    // otherwise an alias would be skipped there as an unknown name.
                    if (end > i + 1 && IsIdent(f, end - 1) && memberNames.count(Tok(f, end - 1).text))
                        memberNames.insert(Tok(f, i - 1).text);
                }
        }
        for (int f = 0; f < static_cast<int>(m.files.size()); ++f)
        {
            const std::vector<Token>& T = File(f).tokens;
            for (int i = 1; i < static_cast<int>(T.size()); ++i)
            {
                if (!(T[static_cast<size_t>(i)].kind == TokenKind::Punct && T[static_cast<size_t>(i)].text == "=")) continue;
                const int lhs = i - 1;
                Site site;
                site.file = f;
                site.token = lhs;
                site.region = m.RegionAt(f, i);
                if (Is(f, lhs, ")"))
                {
                    // "Accessor() = ...".
                    const int open = File(f).match[static_cast<size_t>(lhs)];
                    const int callee = open - 1;
                    // Only empty parentheses qualify: the opening one must directly precede the
                    // closing one. Accessors take no arguments, so "f(x) = ..." is something else.
                    if (open != lhs - 1 || !IsIdent(f, callee) || !memberNames.count(Tok(f, callee).text)) continue;
                    // A call on an object is a member function that happens to share the name;
                    // byFunction holds free functions only.
                    if (Is(f, callee - 1, ".") || Is(f, callee - 1, "->")) continue;
                    auto found = byFunction.find(std::string(Tok(f, callee).text));
                    if (found == byFunction.end()) continue;
                    site.hook = found->second;
                    site.member = Tok(f, callee).text;
                }
                else
                {
                    if (!IsIdent(f, lhs) || !memberNames.count(T[static_cast<size_t>(lhs)].text)) continue;
                    const int region = m.RegionAt(f, i);
                    if (region < 0) continue;  // a declaration's own initialiser, seen in Declare
                    site.member = T[static_cast<size_t>(lhs)].text;
                    if (IsDeclaration(f, lhs) || IsInitCapture(f, lhs)) continue;
                    int variable = -1;
                    if (Is(f, lhs - 1, ".") || Is(f, lhs - 1, "->") || Is(f, lhs - 1, "::"))
                        variable = AccessedMember(region, f, lhs);
                    else
                    {
                        bool local = false;
                        variable = BareName(region, f, lhs, &local);
                        // A true local holds its own value and concerns no hook, so it is dropped
                        // without even a hint.
                        if (local && variable < 0) continue;
                    }
                    site.hook = HookOfVariable(variable);
                    if (site.hook == kOther) site.owner = RecordOf(variable);
                }
                const int region = m.RegionAt(f, i);
                site.reached = m.Reached(region);
                // Assigning null is still recorded as a Site. It cannot count as a binding, but it
                // lets Judge report "given nullptr at".
                site.nonNull = !m.IsNullExpression(f, i + 1, m.ExpressionEnd(f, i + 1));
                sites.push_back(site);
            }
        }
    }

    void FindInitialiserLists()
    {
        for (std::size_t r = 0; r < m.regions.size(); ++r)
        {
            const Region& region = m.regions[r];
            if (region.initListBegin < 0 || region.owner < 0) continue;
            const int f = region.file;
            // Has no step of its own: the body moves from one entry to the next. In ": a(1),
            // hook(f)" it stops at the "(" after "a", handles that entry, then jumps past ")" and
            // the comma to "hook".
            for (int t = region.initListBegin; t < region.initListEnd;)
            {
                const int name = t;
                while (t < region.initListEnd && !Is(f, t, "(") && !Is(f, t, "{")) ++t;
                if (t >= region.initListEnd) break;
                const int close = File(f).match[static_cast<size_t>(t)];
                // Without a matching bracket the list cannot be followed. Going on would move
                // backwards and could loop for ever.
                if (close < t) break;
                // The name must be a single token right before its bracket, which leaves out
                // qualified or templated base classes.
                if (name + 1 == t && IsIdent(f, name) && memberNames.count(Tok(f, name).text))
                {
                    const int variable = m.MemberOfClass(region.owner, Tok(f, name).text);
                    Site site;
                    site.hook = HookOfVariable(variable);
                    // A plain base class can pass the name filter but is no member, so it stays
                    // unresolved and is left out here.
                    if (variable >= 0 || site.hook != kUnresolved)
                    {
                        site.member = Tok(f, name).text;
                        site.owner = site.hook == kOther ? RecordOf(variable) : std::string();
                        site.file = f;
                        site.token = name;
                        site.region = static_cast<int>(r);
                        site.reached = m.Reached(static_cast<int>(r));
                        site.nonNull = !m.IsNullExpression(f, t + 1, close);
                        sites.push_back(site);
                    }
                }
                t = close + 1;
                if (Is(f, t, "...")) ++t;
                if (Is(f, t, ",")) ++t;
            }
        }
    }

    void FindSetterCalls()
    {
        for (int f = 0; f < static_cast<int>(m.files.size()); ++f)
        {
            const std::vector<Token>& T = File(f).tokens;
            for (int k = 0; k + 1 < static_cast<int>(T.size()); ++k)
            {
                if (T[static_cast<size_t>(k)].kind != TokenKind::Ident || !setterNames.count(T[static_cast<size_t>(k)].text)) continue;
                // Being followed by "(" is not enough, since the setter's own declaration looks
                // the same.
                if (!Is(f, k + 1, "(") || declarationNames.count({f, k})) continue;
                const int region = m.RegionAt(f, k);
                if (region < 0) continue;
                const std::string name(T[static_cast<size_t>(k)].text);
                Site site;
                site.member = T[static_cast<size_t>(k)].text;
                site.file = f;
                site.token = k;
                site.region = region;
                int declaredIn = -1;
                if (Is(f, k - 1, ".") || Is(f, k - 1, "->"))
                {
                    TypeRef object = m.OperandType(region, k - 2);
                    if (Is(f, k - 1, "->")) object = Pointee(object);
                    const int cls = m.ClassOf(object, f);
                    if (cls >= 0 && m.MethodOfClass(cls, name, &declaredIn) >= 0)
                    {
                        // Looked up under the class that declares the setter, not the object's
                        // type, so that a call through a derived object finds the inherited hook.
                        // A method found there that is no declared hook belongs to another record.
                        auto found = byMethod.find({declaredIn, name});
                        site.hook = found == byMethod.end() ? kOther : found->second;
                        if (site.hook == kOther) site.owner = m.classes[static_cast<size_t>(declaredIn)].name;
                    }
                }
                else
                {
                    // An unqualified call is tried as a method of the calling code's class first
                    // and as a free function after that, the order in which the language looks
                    // names up. With a leading "::" and no class before it, only the free function
                    // is left.
                    const int owner = m.regions[static_cast<size_t>(region)].owner;
                    int cls = -1;
                    if (Is(f, k - 1, "::") && IsIdent(f, k - 2)) cls = m.ClassNamed(Tok(f, k - 2).text, f);
                    else if (!Is(f, k - 1, "::")) cls = owner;
                    if (cls >= 0 && m.MethodOfClass(cls, name, &declaredIn) >= 0)
                    {
                        auto found = byMethod.find({declaredIn, name});
                        site.hook = found == byMethod.end() ? kOther : found->second;
                        if (site.hook == kOther) site.owner = m.classes[static_cast<size_t>(declaredIn)].name;
                    }
                    else if (auto found = byFunction.find(name); found != byFunction.end())
                        site.hook = found->second;
                }
                site.reached = m.Reached(region);
                if (site.hook >= 0)
                {
                    const std::vector<std::pair<int, int>> args = m.Arguments(f, k + 1);
                    // Starts true and is taken back if any hook parameter gets null or no argument
                    // at all. With positions {1} and one argument, 1 >= 1 holds, so a parameter
                    // left to its default does not count as a binding.
                    site.nonNull = true;
                    for (int p : hookParams[site.hook])
                        if (p >= static_cast<int>(args.size()) || m.IsNullExpression(f, args[static_cast<size_t>(p)].first, args[static_cast<size_t>(p)].second))
                            site.nonNull = false;
                }
                // Unresolved calls are kept as well, because Judge lists them as hints for hooks
                // of the same name.
                sites.push_back(site);
            }
        }
    }

    std::vector<DeclaredHook> Judge()
    {
        // Holds pointers into sites and views of member names, so neither sites nor hooks may grow
        // from here on.
        std::unordered_map<std::string_view, std::vector<const Site*>> byMember;
        for (const Site& site : sites) byMember[site.member].push_back(&site);
        // A member that only its class's own setter assigns is that setter's storage: the setter
        // stands for it.
        std::vector<int> storageOf(hooks.size(), -1);
        // In storageOf, -1 means no assignment seen yet, -2 one seen outside a single setter, and
        // any other value the one setter's hook. If setter 5 assigns hook 3 twice, hook 3 holds 5;
        // an assignment elsewhere turns it to -2, and nothing turns it back.
        for (const Site& site : sites)
        {
            if (site.hook < 0) continue;
            const Region* region = site.region >= 0 ? &m.regions[static_cast<size_t>(site.region)] : nullptr;
            auto setter = region ? setterOfFunction.find(region->function) : setterOfFunction.end();
            int& storage = storageOf[static_cast<size_t>(site.hook)];
            // The lookup cannot fail: setterOfFunction was filled only with keys of byMethod, and
            // none are removed.
            const int by = setter == setterOfFunction.end() ? -2 : byMethod.at(setter->second);
            if (by == -2)
                storage = -2;
            else if (storage == -1)
                storage = by;
            else if (storage != by)
                storage = -2;
        }
        // A setter's hook may name itself here, as when an override, folded into its base, calls
        // the base's setter. Without the second test it would be dropped as its own storage.
        for (std::size_t h = 0; h < hooks.size(); ++h)
            if (storageOf[h] >= 0 && storageOf[h] != static_cast<int>(h)) omitted[h] = true;
        for (std::size_t h = 0; h < hooks.size(); ++h)
        {
            DeclaredHook& hook = hooks[h];
            std::vector<std::string> near;
            for (const Site& site : sites)
            {
                if (site.hook != static_cast<int>(h)) continue;
                const std::string where = File(site.file).Where(site.token);
                // Both conditions must hold at the same place: a reached null and an unreached
                // function do not add up to a binding. The first such place settles the hook, and
                // the reasons gathered before it are discarded.
                if (site.reached && site.nonNull)
                {
                    hook.setByProgram = true;
                    hook.evidence = "bound at " + where;
                    break;
                }
                near.push_back(site.nonNull ? "bound at " + where + ", which the start-up does not reach"
                                            : "given nullptr at " + where);
            }
            if (hook.setByProgram) continue;
            for (const Site* site : byMember[hook.member])
            {
                // The hook's own places were listed above without a limit; hints by name only fill
                // up to six lines in all. With four own places, two hints still fit.
                if (site->hook == static_cast<int>(h) || near.size() >= 6) continue;
                const std::string where = File(site->file).Where(site->token);
                if (site->hook == kUnresolved)
                    near.push_back(where + " sets a \"" + hook.member + "\" whose record could not be told");
                else if (site->hook == kOther)
                    near.push_back(where + " sets " + (site->owner.empty() ? std::string("another") : site->owner) + "." +
                                   hook.member + ", another record's");
                else
                    near.push_back(where + " sets " + hooks[static_cast<size_t>(site->hook)].name);
            }
            for (const std::string& line : near) hook.evidence += (hook.evidence.empty() ? "" : "; ") + line;
        }
        // Only now are the omitted hooks left out. Erasing them earlier would shift the indices
        // held by sites and the tables.
        std::vector<DeclaredHook> out;
        for (std::size_t h = 0; h < hooks.size(); ++h)
            if (!omitted[h]) out.push_back(hooks[h]);
        return out;
    }
};
}  // namespace

// The temporary Inventory, and with it the source model, lives until the result has been returned;
// the hooks carry their own strings and do not depend on it.
std::vector<DeclaredHook> ReadDeclaredHooks(const fs::path& sourceRoot) { return Inventory(sourceRoot).Read(); }
