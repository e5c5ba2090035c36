// A reading of the program's C++ sources close enough to follow its hooks: the files as tokens
// (comments, directives and the insides of literals blanked), the classes with their data
// members, methods, bases and aliases, the functions with their return types and parameters,
// the code regions (function bodies, initialisers), which of them the start-up reaches, and the
// static type of the operand of a member access, so that "x.y =" names the record y lives in.
//
// It is no compiler: names are matched without namespaces, overloads by name, templates only
// through the arguments written in a type. What it cannot tell it leaves unknown, and callers
// treat unknown as "not this one".
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace srcmodel
{
enum class TokenKind : uint8_t
{
    Ident,
    Number,
    String,
    Punct,
};

struct Token
{
    TokenKind kind;
    std::string_view text;
    uint32_t offset;
};

struct SourceFile
{
    std::string relative;  // "src/stage/outputs/ContentArea.h"
    bool header = false;
    std::string blank;     // the text with comments, directives and literals' insides blanked
    std::vector<Token> tokens;
    std::vector<int> match;  // the matching bracket of each ( [ { ) ] }, else -1
    std::vector<uint32_t> lineStarts;
    int LineOf(uint32_t offset) const;
    std::string Where(int token) const;  // "src/x.cpp:12"
};

// A type as written: its last name and the types written as its template arguments.
// Pointers, references and qualifiers are dropped.
struct TypeRef
{
    std::string name;
    std::vector<TypeRef> args;
    bool Known() const { return !name.empty(); }
};

// A data member of a class, or a variable at namespace scope.
struct Variable
{
    std::string name;
    TypeRef type;
    int file = -1;
    int token = -1;       // its name
    int owner = -1;       // the class it is a member of; -1 at namespace scope
    bool hook = false;    // a std::function, or an alias of one
    int initRegion = -1;  // the code region of its initialiser
    bool initialisedNonNull = false;
};

struct Param
{
    TypeRef type;
    std::string name;
    int begin = -1, end = -1;  // its tokens, default included
    bool hook = false;
};

struct Function
{
    std::string name;  // "~X" for a destructor, "operator()" for an operator
    int owner = -1;    // its class; -1 for a free function
    std::string qualifier;  // the class named before "::" of an out-of-line definition
    TypeRef returns;
    bool returnsReference = false;
    std::vector<Param> params;
    int file = -1;
    int nameToken = -1;
    int paramsOpen = -1;  // the "(" of its parameters
    int region = -1;      // its body, when defined here
};

struct Class
{
    std::string name;
    int file = -1;
    int token = -1;
    int outer = -1;
    bool fileLocal = false;  // defined in a .cpp file: seen only there
    std::vector<std::string> bases;
    std::vector<std::string> templateParams;
    std::unordered_map<std::string, int> members;  // -> Variable
    std::unordered_map<std::string, std::vector<int>> methods;  // -> Function
    std::unordered_map<std::string, TypeRef> aliases;
};

// Code: a function's body (with its member-initialiser list) or an initialiser.
struct Region
{
    int file = -1;
    int begin = -1, end = -1;  // tokens [begin, end)
    int function = -1;
    int owner = -1;            // the class whose code this is
    int initListBegin = -1, initListEnd = -1;
    std::string key;           // the name that reaches it
    bool root = false;         // runs whatever calls it: a namespace-scope initialiser
};

// Where a name is declared within a function, as found by LocalDeclaration.
struct LocalDecl
{
    bool found = false;
    int name = -1;
    int typeBegin = -1, typeEnd = -1;
    int initBegin = -1, initEnd = -1;
    bool rangeFor = false;
    int param = -1;  // a parameter of the region's function
};

class SourceModel
{
public:
    explicit SourceModel(const std::filesystem::path& sourceRoot);

    std::vector<SourceFile> files;
    std::vector<Class> classes;
    std::vector<Function> functions;
    std::vector<Variable> variables;
    std::vector<Region> regions;

    // The region holding a token; -1 outside code.
    int RegionAt(int file, int token) const;
    // A region the start-up reaches: from main() and the namespace-scope initialisers, through
    // every name code mentions (functions of that name, constructors and members of a class),
    // where the code of a class is reached only once that class is made (named in code that
    // runs, a member or base of a class that is made, held by a variable at namespace scope or
    // given back by a function that runs).
    bool Reached(int region) const { return region >= 0 && mReached[static_cast<size_t>(region)]; }

    // The static type of the operand that ends at `last` (the token before "." or "->"),
    // as seen from code of `region`. `start` is set to its first token.
    TypeRef OperandType(int region, int last, int* start = nullptr) const;
    // The type of the expression [begin, end) when it is one operand; unknown otherwise.
    TypeRef ExpressionType(int region, int begin, int end) const;
    // The declaration of `name` visible at `token` in the region: a local, a parameter, a
    // lambda's capture.
    LocalDecl LocalDeclaration(int region, int token, std::string_view name) const;
    // The variable a member access names: the member `name` of the type (or of one of its
    // bases); -1 when the type has none.
    int MemberOf(const TypeRef& type, std::string_view name, int fromFile) const;
    // The member `name` of a class or its bases; -1 when none.
    int MemberOfClass(int cls, std::string_view name) const;
    // A method `name` of the class or of its bases, with the class that declares it.
    int MethodOfClass(int cls, std::string_view name, int* declaredIn = nullptr) const;
    // The class a type names, seen from a file; -1 when none.
    int ClassOf(const TypeRef& type, int fromFile) const;
    int ClassNamed(std::string_view name, int fromFile) const;
    // The namespace-scope variable of that name (its declaration in a header first); -1 when none.
    int GlobalVariable(std::string_view name) const;
    bool IsHookType(const TypeRef& type, int contextClass, int file) const;
    // True when [begin, end) is no function at all: nullptr, NULL, 0, {} or an empty
    // std::function of any spelling.
    bool IsNullExpression(int file, int begin, int end) const;
    // The end of the expression starting at `begin`: the first ";" "," ")" "]" "}" outside
    // brackets.
    int ExpressionEnd(int file, int begin) const;
    // The arguments of the call whose "(" is at `open`, as token ranges.
    std::vector<std::pair<int, int>> Arguments(int file, int open) const;
    // Is `token` (a name) the name of a declaration: "Type name =", "Type& name(" ...?
    bool IsDeclarationName(int file, int token) const;
    std::vector<int> FunctionsNamed(std::string_view name) const;

private:
    friend class Parser;
    TypeRef ResolveName(int region, std::string_view name, int token, int depth) const;
    TypeRef CallResult(int region, int calleeToken, int open, int* start, int depth) const;
    TypeRef FunctionResult(int function, const TypeRef& on, int depth) const;
    TypeRef MemberType(const TypeRef& type, std::string_view name, int fromFile) const;
    TypeRef MethodResult(const TypeRef& type, std::string_view name, int fromFile, int depth) const;
    TypeRef DeclaredType(int region, const LocalDecl& decl, int depth) const;
    TypeRef OperandTypeAt(int region, int last, int* start, int depth) const;
    TypeRef ExpressionTypeAt(int region, int begin, int end, int depth) const;
    const TypeRef* Alias(std::string_view name, int contextClass, int file) const;
    void Reach();

    std::unordered_map<std::string_view, std::vector<int>> mClassesByName;
    std::unordered_map<std::string_view, std::vector<int>> mFunctionsByName;
    std::unordered_map<std::string_view, std::vector<int>> mGlobalsByName;
    std::unordered_map<std::string, std::vector<std::pair<int, TypeRef>>> mAliases;  // name -> (file, type)
    std::vector<std::vector<int>> mRegionsByFile;  // sorted by begin
    std::vector<bool> mReached;
};

// Types of the standard library the model knows the shape of.
TypeRef ElementType(const TypeRef& container);
TypeRef Pointee(const TypeRef& type);  // what "->" and "*" reach through a smart pointer
}  // namespace srcmodel
