// The model's indexes, what the start-up reaches, and the types of operands.
//
// Contents: 4. the model's indexes and reachability; 5. names, members and the types of
// operands.
#include "SourceModel.h"

#include "SourceReading.h"

#include <algorithm>
#include <set>
#include <unordered_set>

namespace fs = std::filesystem;

namespace srcmodel
{
// ---- 4. the model's indexes and reachability -----------------------------------------------

SourceModel::SourceModel(const fs::path& sourceRoot)
{
    std::vector<fs::path> paths;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(sourceRoot))
    {
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && (ext == ".h" || ext == ".cpp")) paths.push_back(entry.path());
    }
    // The order in which a directory is walked is unspecified, so the paths are sorted first. The
    // index of a file is its identity in the whole model, and sorting makes it the same from run
    // to run.
    std::sort(paths.begin(), paths.end());
    files.resize(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i)
    {
        SourceFile& file = files[i];
        // The path is kept as if the root were called "src", with forward slashes on every
        // platform: "ui/Panel.h" under the root becomes "src/ui/Panel.h".
        file.relative = (fs::path("src") / fs::relative(paths[i], sourceRoot)).generic_string();
        file.header = paths[i].extension() == ".h";
        file.blank = Blank(ReadText(paths[i]));
        Tokenize(file);
    }
    // Headers first, so that the classes that .cpp files define methods of are known.
    std::vector<int> order(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) order[i] = static_cast<int>(i);
    // Only the list of indexes is rearranged; files itself stays in path order, so an index handed
    // out earlier keeps its meaning. The stable partition also keeps path order within the headers
    // and within the rest.
    std::stable_partition(order.begin(), order.end(), [this](int i) { return files[static_cast<size_t>(i)].header; });
    for (int i : order) ParseDeclarations(*this, i);

    for (std::size_t i = 0; i < functions.size(); ++i)
    {
        Function& fn = functions[i];
        // A method defined outside its class carries only a qualifier. It can be matched to a
        // class only now, after all files are parsed. If no class has that name, the owner stays
        // -1 and the function is indexed as a free one below.
        if (fn.owner < 0 && !fn.qualifier.empty())
        {
            fn.owner = ClassNamed(fn.qualifier, fn.file);
            // The region must get the same owner as its function: Reach holds a region back until
            // its owner is made, and ResolveName starts its search for members there.
            if (fn.region >= 0 && fn.owner >= 0) regions[static_cast<size_t>(fn.region)].owner = fn.owner;
        }
        if (fn.owner >= 0)
            classes[static_cast<size_t>(fn.owner)].methods[fn.name].push_back(static_cast<int>(i));
        else
        {
            const SourceFile& file = files[static_cast<size_t>(fn.file)];
            mFunctionsByName[file.tokens[static_cast<size_t>(fn.nameToken)].text].push_back(static_cast<int>(i));
        }
        // This comes after the owner is settled, because the type of a parameter may be an alias
        // that only the scope of the owner knows.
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
    // RegionAt does a binary search over these lists, so they must be ordered by first token.
    // Where two regions begin at the same token, the longer one comes first.
    for (std::vector<int>& list : mRegionsByFile)
        std::sort(list.begin(), list.end(), [this](int a, int b) {
            const Region& x = regions[static_cast<size_t>(a)];
            const Region& y = regions[static_cast<size_t>(b)];
            return x.begin != y.begin ? x.begin < y.begin : x.end > y.end;
        });
    // This has to be the last step: it reads the owners and the class members filled in above, and
    // it keeps string views and indexes into tables that must no longer grow.
    Reach();
}

// Runs three worklists until all are empty: names seen but not yet looked up, classes made but not
// yet expanded, and regions reached but not yet scanned. Each name, class and region enters its
// list at most once, so the loop ends even when code or classes refer to each other in a circle.
void SourceModel::Reach()
{
    // The keys, and the names collected below, are views of strings that the model owns. Nothing
    // in this function may change or add to those tables while the views are in use.
    std::unordered_map<std::string_view, std::vector<int>> byKey;
    for (std::size_t i = 0; i < regions.size(); ++i) byKey[regions[i].key].push_back(static_cast<int>(i));
    mReached.assign(regions.size(), false);
    // Code of a class runs only once the class is made: its name (or a derived class's) is
    // written in code that runs, it is a member or a base of a class that is made, or a
    // variable at namespace scope holds it. A method named in running code waits for its class,
    // so that Update() of a class nothing makes stays unreached however often others' Update()
    // is called.
    std::vector<bool> made(classes.size(), false);
    // For each class, the regions whose name has already come up while the class was not made. A
    // name is looked up only once, so without this list such a region would be lost when its class
    // is made later.
    std::vector<std::vector<int>> waiting(classes.size());
    std::unordered_set<std::string_view> names;
    std::vector<std::string_view> pending;
    std::vector<int> work;
    std::vector<int> making;
    auto reachName = [&](std::string_view name) {
        if (!name.empty() && names.insert(name).second) pending.push_back(name);
    };
    // Every name a type is written with: the type's own and its template arguments', so that
    // a member std::array<Widget, 3> makes its widgets.
    auto reachType = [&](const TypeRef& type, auto& self) -> void {
        reachName(type.name);
        // A lambda whose type is deduced cannot call itself by name, so it is handed to itself as
        // an argument.
        for (const TypeRef& arg : type.args) self(arg, self);
    };
    auto reachRegion = [&](int r) {
        if (!mReached[static_cast<size_t>(r)])
        {
            mReached[static_cast<size_t>(r)] = true;
            work.push_back(r);
        }
    };
    auto makeClass = [&](int k) {
        if (made[static_cast<size_t>(k)]) return;
        // The mark is set before the class is expanded, so two classes that hold each other are
        // each queued once.
        made[static_cast<size_t>(k)] = true;
        making.push_back(k);
    };
    // The starting points are the name main, the regions marked as roots and the variables at
    // namespace scope in files that are not headers. Everything else is reached from these.
    reachName("main");
    for (std::size_t i = 0; i < regions.size(); ++i)
        if (regions[i].root) reachRegion(static_cast<int>(i));
    // A variable at namespace scope is made at start-up.
    for (const Variable& v : variables)
        if (v.owner < 0 && !files[static_cast<size_t>(v.file)].header && !v.type.name.empty()) reachType(v.type, reachType);
    while (!pending.empty() || !work.empty() || !making.empty())
    {
        while (!pending.empty())
        {
            const std::string_view name = pending.back();
            pending.pop_back();
            if (auto found = byKey.find(name); found != byKey.end())
                for (int r : found->second)
                {
                    // Code without an owner runs as soon as its name is written. Code of a class
                    // needs both its name and its class, and the two may turn up in either order.
                    const int owner = regions[static_cast<size_t>(r)].owner;
                    if (owner < 0 || made[static_cast<size_t>(owner)]) reachRegion(r);
                    else waiting[static_cast<size_t>(owner)].push_back(r);
                }
            // Names are matched by spelling alone here, with no regard to file or scope, so if two
            // classes share a name both are made.
            if (auto found = mClassesByName.find(name); found != mClassesByName.end())
                for (int k : found->second) makeClass(k);
            // A name that is an alias names what it stands for.
            if (auto found = mAliases.find(std::string(name)); found != mAliases.end())
                for (const auto& entry : found->second) reachType(entry.second, reachType);
        }
        // A class that is made makes its bases and its members, and its waiting code runs.
        while (!making.empty())
        {
            const int k = making.back();
            making.pop_back();
            const Class& cls = classes[static_cast<size_t>(k)];
            for (const std::string& base : cls.bases) reachName(base);
            for (const auto& member : cls.members) reachType(variables[static_cast<size_t>(member.second)].type, reachType);
            for (const auto& alias : cls.aliases) reachType(alias.second, reachType);
            // Reaching a region only marks and queues it and adds nothing to the waiting lists, so
            // the list can be walked here and emptied afterwards.
            for (int r : waiting[static_cast<size_t>(k)]) reachRegion(r);
            waiting[static_cast<size_t>(k)].clear();
        }
        // Expanding classes may have queued names but no regions. The loop condition then decides
        // whether another round is needed.
        if (work.empty()) continue;
        const int r = work.back();
        work.pop_back();
        const Region& region = regions[static_cast<size_t>(r)];
        const std::vector<Token>& tokens = files[static_cast<size_t>(region.file)].tokens;
        // Each identifier in the body counts, whatever its role. A body with "panel.Draw()" queues
        // both "panel" and "Draw"; a region of some class with the key "Draw" still waits until
        // that class is made.
        for (int t = region.begin; t < region.end; ++t)
            if (tokens[static_cast<size_t>(t)].kind == TokenKind::Ident) reachName(tokens[static_cast<size_t>(t)].text);
        // What a running function gives back is made by it.
        if (region.function >= 0) reachType(functions[static_cast<size_t>(region.function)].returns, reachType);
    }
}

// Gives the index of the region that holds the token, or -1 when it lies between regions. With
// regions [10, 20) and [30, 40), token 25 first finds the second region as the next to begin,
// steps back to the first, and fails because 25 is not below 20.
int SourceModel::RegionAt(int file, int token) const
{
    // Regions do not nest: the parser does not enter function bodies, so the last region that
    // starts at or before the token is the only one that can hold it.
    const std::vector<int>& list = mRegionsByFile[static_cast<size_t>(file)];
    auto it = std::upper_bound(list.begin(), list.end(), token,
                               [this](int t, int r) { return t < regions[static_cast<size_t>(r)].begin; });
    // No region begins at or before the token, so there is none to step back to.
    if (it == list.begin()) return -1;
    --it;
    return token < regions[static_cast<size_t>(*it)].end ? *it : -1;
}

// Finds functions without an owner only; the constructor files methods under their class instead.
// The result is a copy, empty when the name is unknown.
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

// Follows aliases until the name is "function". If Hook stands for Step and Step for a function
// type, the first two passes replace the name and the third returns true.
bool SourceModel::IsHookType(const TypeRef& type, int contextClass, int file) const
{
    TypeRef t = type;
    // The limit ends alias chains that run in a circle, such as A for B and B for A. The check
    // further down catches only an alias that names itself.
    for (int depth = 0; depth < 8; ++depth)
    {
        if (t.name == "function") return true;
        if (t.name.empty()) return false;
        // An alias of the class the type is written in comes before a class of that name.
        const TypeRef* scoped = nullptr;
        for (int k = contextClass; k >= 0 && !scoped; k = classes[static_cast<size_t>(k)].outer)
            if (auto found = classes[static_cast<size_t>(k)].aliases.find(t.name); found != classes[static_cast<size_t>(k)].aliases.end())
                scoped = &found->second;
        // A class of this name settles the matter, as a class is not a hook, but only when no
        // alias in the surrounding classes hides it.
        if (!scoped && ClassNamed(t.name, file) >= 0) return false;
        const TypeRef* aliased = scoped ? scoped : Alias(t.name, contextClass, file);
        if (!aliased || aliased->name == t.name) return false;
        t = *aliased;
        // The class scope applies to the name as it was first written. What the alias stands for
        // is looked up without it.
        contextClass = -1;
    }
    return false;
}

// A class of the asking file wins even if another was listed earlier, so two .cpp files can each
// have a local class of the same name. Otherwise it is the first class that is not local to its
// file, or -1.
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

// Finds the class behind a type through at most eight names. A class is tried before an alias at
// each step, and -1 means that the chain ended without a class.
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

// Searches the class itself and then its bases, depth first, so a member of a derived class hides
// one of the same name in a base. Returns an index into variables, or -1.
int SourceModel::MemberOfClass(int cls, std::string_view name) const
{
    std::vector<int> stack{cls};
    std::set<int> seen;
    while (!stack.empty())
    {
        const int k = stack.back();
        stack.pop_back();
        // A base that the model does not know comes in as -1 and is dropped here. The set of seen
        // classes stops repeats from shared or circular bases, and no more than 32 classes are
        // searched.
        if (k < 0 || !seen.insert(k).second || seen.size() > 32) continue;
        const Class& c = classes[static_cast<size_t>(k)];
        if (auto found = c.members.find(std::string(name)); found != c.members.end()) return found->second;
        // The name of a base is resolved from the file of the class that lists it, not from the
        // caller's file, since a class local to a file may be meant.
        for (const std::string& base : c.bases) stack.push_back(ClassNamed(base, c.file));
    }
    return -1;
}

// Walks the bases in the same way as MemberOfClass. Of several overloads the first one recorded is
// returned, so callers cannot tell overloads apart by arguments. declaredIn may be null, and is
// written only when a method is found.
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

// Unlike ClassOf followed by MemberOfClass, this tries each visible class of the name until one
// has the member, so a class of the same name without it does not end the search.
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
            // Once a class of this name exists, its answer is final, and aliases of the same name
            // are not tried.
            return -1;
        }
        const TypeRef* aliased = Alias(t.name, -1, fromFile);
        if (!aliased || aliased->name == t.name) return -1;
        t = *aliased;
    }
    return -1;
}

// A variable of a header is preferred, as other files can see it. Failing that, the first one
// recorded is taken, whichever file it is in.
int SourceModel::GlobalVariable(std::string_view name) const
{
    auto found = mGlobalsByName.find(name);
    if (found == mGlobalsByName.end()) return -1;
    for (int v : found->second)
        if (files[static_cast<size_t>(variables[static_cast<size_t>(v)].file)].header) return v;
    // Lists in this index are created only by adding to them, so a list that was found has a first
    // element.
    return found->second.front();
}

// Tells whether the tokens in [begin, end) spell an empty value. An empty range counts as null,
// which covers an initialiser with nothing between its brackets.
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
    // The last bracket pairs with the token just before it, so the brackets are empty and what
    // precedes them can only help as a type. "Step{}" is null if Step leads to a hook type, while
    // a plain call such as "Make()" is not, unless Make names one.
    if ((c.Is(last, ")") || c.Is(last, "}")) && c.Match(last) == last - 1)
    {
        const TypeRef type = ParseType(c, begin, last - 1);
        if (IsHookType(type, -1, file)) return true;
    }
    return false;
}

// Returns the index of the first token after the expression. Bracketed groups are jumped over
// whole: in "f(a, b), c" the comma inside the brackets is passed, and the result is the second
// comma, six tokens on from f.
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

// Gives one token range per argument, the end not included. Both "()" and a bracket without a
// partner give an empty list.
std::vector<std::pair<int, int>> SourceModel::Arguments(int file, int open) const
{
    const Cursor c{files[static_cast<size_t>(file)].tokens, files[static_cast<size_t>(file)].match};
    const int close = c.Match(open);
    if (close <= open) return {};
    if (close == open + 1) return {};
    return c.Split(open + 1, close);
}

// Judges from the neighbouring tokens whether p is a name being declared. In "; std::vector<int>&
// items =" it steps back over "&" to ">", finds vector before the "<", moves on to std, and sees
// the ";" that lets a declaration begin there.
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
    // Two identifiers side by side do not prove a declaration, so words that cannot be a type are
    // turned away here.
    if (NotTypes().count(c.Text(typeName))) return false;
    int s = typeName;
    // Moves s to the start of a qualified name, stepping over template arguments on the way: from
    // c in "a::b<int>::c" it goes to b and then to a.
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
    // This is settled before a leading "::" is stepped over, so "::Name x" does not count as
    // qualified and Name must still be a known type.
    const bool qualified = s < typeName;
    if (s >= 1 && c.Is(s - 1, "::")) --s;
    while (s >= 1 && c.IsIdent(s - 1) && Specifiers().count(c.Text(s - 1))) --s;
    // A declaration must stand where one can begin: after an opening bracket, a comma, a brace, a
    // semicolon, a colon or a closing bracket such as that of an if. Position 0 needs no such
    // token before it.
    if (s > 0)
    {
        const int before = s - 1;
        if (!(c.Is(before, "(") || c.Is(before, ",") || c.Is(before, "{") || c.Is(before, "}") || c.Is(before, ";") ||
              c.Is(before, ":") || c.Is(before, ")")))
            return false;
    }
    // "a * b;" has the same shape whether it multiplies or declares a pointer. Template arguments
    // or a qualifier decide for a declaration; a bare name has to be a built-in type, a class or
    // an alias that this file can see.
    const std::string_view name = c.Text(typeName);
    return templated || qualified || Builtins().count(name) || ClassNamed(name, file) >= 0 ||
           Alias(name, -1, file) != nullptr;
}

// Searches backwards from the use, so the nearest declaration wins, as an inner one hides an outer
// one. The parameters are tried last for the same reason. When nothing fits, found stays unset and
// the caller looks among members and globals.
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
            // A block that was closed before the use is jumped over, as its declarations are out
            // of scope there. A brace whose partner lies outside the region is not jumped.
            const int o = c.Match(p);
            if (o >= R.begin && o < p)
            {
                p = o;
                continue;
            }
        }
        if (!c.IsIdent(p) || c.Text(p) != name) continue;
        // After ".", "->" or "::" the name belongs to something else and says nothing about a
        // local.
        if (c.Is(p - 1, ".") || c.Is(p - 1, "->") || c.Is(p - 1, "::")) continue;
        if (IsDeclarationName(R.file, p))
        {
            d.found = true;
            d.name = p;
            int q = p - 1;
            while (c.Is(q, "&") || c.Is(q, "&&") || c.Is(q, "*") || c.Is(q, "const") || c.Is(q, "volatile")) --q;
            // The type range leaves out references, pointers and const that follow the type, so
            // "Panel* p" gives a range that holds Panel alone.
            d.typeEnd = q + 1;
            int s = c.Is(q, ">") ? c.AngleBack(q) - 1 : q;
            while (s >= 2 && c.Is(s - 1, "::") && c.IsIdent(s - 2)) s -= 2;
            if (s >= 1 && c.Is(s - 1, "::")) --s;
            while (s >= 1 && c.IsIdent(s - 1) && Specifiers().count(c.Text(s - 1))) --s;
            d.typeBegin = s;
            // The initialiser is what follows "=", what stands between the brackets, or the range
            // after the ":" of a range-based for. DeclaredType needs it when the type is auto.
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
                // A capture has no written type, so only the initialiser is recorded and
                // DeclaredType works the type out from it.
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

// Expects a declaration that LocalDeclaration found in this same region. A parameter has its type
// at hand; otherwise the written type is parsed, and auto or a missing type falls back on the
// initialiser. An empty TypeRef means unknown.
TypeRef SourceModel::DeclaredType(int region, const LocalDecl& d, int depth) const
{
    const Region& R = regions[static_cast<size_t>(region)];
    if (d.param >= 0) return functions[static_cast<size_t>(R.function)].params[static_cast<size_t>(d.param)].type;
    const SourceFile& file = files[static_cast<size_t>(R.file)];
    const Cursor c{file.tokens, file.match};
    // In a capture such as "[name = name]" the second name finds the first one as its declaration,
    // whose initialiser is the second again. The depth counter ends such circles with an unknown
    // type.
    if (depth > 24) return {};
    TypeRef type;
    if (d.typeBegin >= 0) type = ParseType(c, d.typeBegin, d.typeEnd);
    if (type.name.empty() || type.name == "auto")
    {
        if (d.initBegin < 0) return {};
        type = ExpressionTypeAt(region, d.initBegin, d.initEnd, depth + 1);
        // The initialiser of a range-based for is the container, while the variable has the type
        // of one element.
        if (d.rangeFor) type = ElementType(type);
    }
    return type;
}

// Tries scopes from the inside out: locals and parameters, members of the owning class and of the
// classes around it, global variables, and last the name of a class itself.
TypeRef SourceModel::ResolveName(int region, std::string_view name, int token, int depth) const
{
    const Region& R = regions[static_cast<size_t>(region)];
    const LocalDecl d = LocalDeclaration(region, token, name);
    // A local that was found ends the search even if its type stays unknown, because it hides any
    // member or global of that name.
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

// on is the type of the object the function is called on, and its template arguments fill in those
// of the class: with a class Box of parameter T, a method returning T gives Panel when called on
// Box<Panel>. Calls without an object pass an empty type, and nothing is replaced.
TypeRef SourceModel::FunctionResult(int function, const TypeRef& on, int depth) const
{
    const Function& fn = functions[static_cast<size_t>(function)];
    TypeRef type = fn.returns;
    // Working out an auto result means typing the body, which may call further functions or this
    // one again. The depth bound keeps that finite.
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
                // Only the first return is read, as the returns of a function with a deduced type
                // must agree.
                break;
            }
    }
    if (fn.owner >= 0 && !on.args.empty())
        type = Substitute(type, classes[static_cast<size_t>(fn.owner)].templateParams, on.args);
    return type;
}

TypeRef SourceModel::MemberType(const TypeRef& type, std::string_view name, int fromFile) const
{
    // The two halves of a pair come straight from its template arguments, without any class in the
    // model.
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

// Standard wrappers and containers are answered from their template arguments; anything else is
// looked up among the classes of the model. The result is empty when neither knows the method.
TypeRef SourceModel::MethodResult(const TypeRef& type, std::string_view name, int fromFile, int depth) const
{
    if (IsSmartPointer(type.name) && (name == "get" || name == "value" || name == "lock" || name == "load") && !type.args.empty())
        return type.args[0];
    if (const TypeRef element = ElementType(type); element.Known())
    {
        // For a type such as map<string, Panel> the element is a pair and there are two arguments,
        // so at() gives the second, Panel. A vector<pair<A, B>> has one argument, so the pair
        // itself is the result.
        if (name == "front" || name == "back" || name == "at" || name == "top" || name == "operator[]")
            return element.name == "pair" && type.args.size() >= 2 ? type.args[1] : element;
    }
    const int cls = ClassOf(type, fromFile);
    if (cls < 0) return {};
    const int fn = MethodOfClass(cls, name);
    if (fn < 0) return {};
    return FunctionResult(fn, type, depth + 1);
}

// callee is the name before the call and open its opening bracket. start, when given, receives the
// first token of the whole operand: for "a.b(c)" it ends up at a. ExpressionTypeAt relies on this
// to know how much was covered.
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
        // The object before the dot is typed first, which also moves start to its beginning. An
        // arrow then goes through to what the object points to.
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
        // start moves to the leftmost qualifier, but only the one next to the name is looked up.
        // In "app::Panel::Make()" the class is Panel and start is at app.
        while (c.Is(q - 1, "::") && c.IsIdent(q - 2))
        {
            q -= 2;
            if (start) *start = q;
        }
        const int cls = ClassNamed(qualifier, R.file);
        if (cls >= 0)
        {
            // "Panel::Panel(...)" names a constructor, so the result is the class itself. Further
            // down, a class name after the qualifier is treated likewise, as in
            // "Outer::Inner(...)".
            if (name == qualifier) return TypeRef{qualifier, {}};
            const int fn = MethodOfClass(cls, name);
            if (fn >= 0) return FunctionResult(fn, TypeRef{qualifier, {}}, depth + 1);
            const int inner = ClassNamed(name, R.file);
            return inner >= 0 ? TypeRef{std::string(name), {}} : TypeRef{};
        }
    }
    // A class name or an alias before brackets makes an object of that type. The alias is returned
    // under its own name, and ClassOf and MemberOf follow it when the type is used.
    if (ClassNamed(name, R.file) >= 0 || (Alias(name, R.owner, R.file) && !IsHookType(TypeRef{std::string(name), {}}, R.owner, R.file)))
        return TypeRef{std::string(name), {}};
    // A method of the code's own class, else a free function.
    if (!c.Is(callee - 1, "::") && R.owner >= 0)
    {
        const int fn = MethodOfClass(R.owner, name);
        if (fn >= 0) return FunctionResult(fn, TypeRef{}, depth + 1);
    }
    // Overloads are not matched by their arguments; the first function of this name whose result
    // can be worked out is taken. A qualifier that is no known class, such as a namespace, also
    // leads here.
    for (int fn : FunctionsNamed(name))
    {
        const TypeRef result = FunctionResult(fn, TypeRef{}, depth + 1);
        if (result.Known()) return result;
    }
    return {};
}

TypeRef SourceModel::OperandType(int region, int last, int* start) const { return OperandTypeAt(region, last, start, 0); }

// Reads an operand from its last token k towards the left, since a chain such as "a.b[i].c" gets
// its type from what precedes each part. Each step down sets start further left, so it ends at a.
// An empty type means unknown.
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
        // A ">" before the bracket means that template arguments were written, as in a cast or
        // "make_unique<T>(...)".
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
                // The type is what stands between the angle brackets, so "make_unique<Panel>(...)"
                // is given as Panel, not as the pointer that holds it.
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
        // Calling the result of an index or of another call, as in "steps[i](x)", is not followed,
        // and the type stays unknown.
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
        // As in MethodResult, indexing something whose element is a pair and which has two
        // arguments gives the mapped value, not the pair.
        if (element.Known()) return element.name == "pair" && base.args.size() >= 2 ? base.args[1] : element;
        return MethodResult(base, "operator[]", R.file, depth);
    }
    if (c.Is(k, "}"))
    {
        const int open = c.Match(k);
        // Braces give a type only when a name stands directly before them and that name is a
        // class, as in "Panel{1, 2}".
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
        // The qualifier is no known class, so it is taken as a namespace and the variable is found
        // by its bare name.
        const int g = GlobalVariable(name);
        return g >= 0 ? variables[static_cast<size_t>(g)].type : TypeRef{};
    }
    return ResolveName(region, name, k, depth);
}

TypeRef SourceModel::ExpressionType(int region, int begin, int end) const { return ExpressionTypeAt(region, begin, end, 0); }

// Types the tokens in [b, e): leading operators are stripped, "new" and "?:" are handled apart,
// and the rest must be one single operand. An empty range or one too deep in the recursion gives
// an empty type.
TypeRef SourceModel::ExpressionTypeAt(int region, int b, int e, int depth) const
{
    if (region < 0 || depth > 24 || b >= e) return {};
    const Region& R = regions[static_cast<size_t>(region)];
    const SourceFile& file = files[static_cast<size_t>(R.file)];
    const Cursor c{file.tokens, file.match};
    bool deref = false;
    while (b < e && (c.Is(b, "*") || c.Is(b, "&") || c.Is(b, "!") || c.Is(b, "+") || c.Is(b, "-") || c.Is(b, "~")))
    {
        // Only "*" matters for the type; the other leading operators leave it as it is.
        deref = deref || c.Is(b, "*");
        ++b;
    }
    if (b >= e) return {};
    if (c.Is(b, "new"))
    {
        // The type after "new" runs up to its constructor arguments or array bounds, so the result
        // is the type made, not a pointer to it.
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
                // Each inner "?" claims one ":" before the outer one gets its own. In "a ? b ? x :
                // y : z" the first ":" takes nested from 1 to 0, the second finds 0, and the part
                // typed is "b ? x : y".
                if (c.Is(u, ":") && nested-- == 0) return ExpressionTypeAt(region, t + 1, u, depth + 1);
            }
            return {};
        }
    }
    int start = -1;
    TypeRef type = OperandTypeAt(region, e - 1, &start, depth + 1);
    // The operand was read from the right, so it must reach back to the first token to be the
    // whole expression. For "a + b" it stops at b, and the type is left unknown rather than taken
    // from b alone.
    if (start != b) return {};
    return deref ? Pointee(type) : type;
}
}  // namespace srcmodel

