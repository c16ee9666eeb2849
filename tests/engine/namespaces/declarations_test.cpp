// The declaration pass and its orders: what it hands back, module
// declarations, and the dependency orders of constants and callables.
#include "engine/namespaces/declarations.h"

#include <gtest/gtest.h>

#include "engine/error/error.h"
#include "engine/functions/registry/registry.h"
#include "engine/namespaces/ordering.h"
#include "engine/parser/parser.h"

namespace zelk::eval {
namespace {

using values::ExpressionError;

// Holds the tables one declaration pass works on. They outlive the call to `declare`, so a test
// can look up afterwards what was registered and exported.
struct Pass {
  FunctionTable functions = builtin_functions();
  FunctionTable exports;
  VariableTypes variables;
  ImportContext imports;

  // Without a module name the text is declared as a main script; with one, the rules and the
  // qualified names of a module apply.
  Declarations declare(std::string text, std::optional<std::string> module = std::nullopt) {
    Scope scope{std::move(module), functions, variables, imports, &exports};
    return declare_all(syntax::parse_script(std::move(text)), scope);
  }
  // Gives the message of an ExpressionError, with " @" and the position when there is one, so a
  // row also pins down whether the error has a place. Other exceptions pass through and fail the
  // test.
  std::string error(std::string text, std::optional<std::string> module = std::nullopt) {
    try {
      declare(std::move(text), std::move(module));
    } catch (const ExpressionError& e) {
      return e.message + (e.position ? " @" + std::to_string(*e.position) : "");
    }
    return "no error";
  }
};

// Keeps the order of the entries, so comparing the names also checks the order of registration.
std::vector<std::string> names(const std::vector<std::pair<std::string, FunctionSpecRef>>& entries) {
  std::vector<std::string> out;
  for (const auto& [name, spec] : entries) out.push_back(name);
  return out;
}

TEST(DeclareAll, EndsWithDeclaration) {
  struct Row {
    const char* script;
    bool ends;
  };
  // What counts is the last statement: a struct followed by an expression does not end with a
  // declaration, and a plain `let` is not one, unlike `let const`.
  const Row rows[] = {
      {"", false},
      {"let a = 1", false},
      {"1 + 1", false},
      {"let const A = 1", true},
      {"fn f() -> int = 1", true},
      {"struct P { x: int }", true},
      {"struct P { x: int }\n1", false},
  };
  for (const Row& r : rows) {
    // A new Pass for each row keeps the P of one script out of the tables of the next.
    Pass pass;
    EXPECT_EQ(pass.declare(r.script).ends_with_declaration, r.ends) << r.script;
  }
}

TEST(DeclareAll, HandsBackWhatIsLeftToRunAndWhatItDeclared) {
  Pass pass;
  // Several names are used before they are declared: f calls g, and Order has a field of type
  // Line. That makes the order of the result differ from the order of the source.
  Declarations d = pass.declare(
      "let a = 1\nfn f(x: int) -> int = g(x)\nstruct Order { line: Line }\nlet const K = 2\n"
      "fn g(x: int) -> int = x\nstruct Line { qty: int }\nimpl Line { fn q(self: Self) -> int = self::qty }\na");
  // The plain `let` and the closing expression are left to run; the other statements were used up
  // by the pass.
  EXPECT_EQ(d.statements.size(), 2u);
  // Types in registration order (Order waits a sweep for Line), then the
  // constant, then the functions in dependency order.
  EXPECT_EQ(names(d.declared), (std::vector<std::string>{"Line", "Order", "K", "g", "f"}));
  // A method is listed under its type's name and apart from the plain names, so it does not show
  // up in `declared`.
  EXPECT_EQ(names(d.qualified), (std::vector<std::string>{"Line::q"}));
  for (const char* name : {"Line", "Order", "K", "g", "f", "Line::q"}) {
    EXPECT_TRUE(pass.exports.contains(name)) << name;
    // Both tables must hold the same spec, not merely an entry of the same name.
    EXPECT_EQ(pass.exports.get(name), pass.functions.get(name)) << name;
  }
}

TEST(DeclareAll, InsideAModule) {
  // Warnings are kept outside the Pass, so one left by an earlier test would break the check for
  // none below.
  values::clear_warnings();
  Pass pass;
  Declarations d = pass.declare("struct Point { x: int }\nfn isblank(x: int) -> boolean = false", "shapes");
  EXPECT_EQ(names(d.qualified), (std::vector<std::string>{"shapes::Point"}));
  // Inside its module the type is found by its short and by its qualified name. Both lead to one
  // spec, and that spec carries the qualified name.
  EXPECT_EQ(pass.functions.get("Point"), pass.functions.get("shapes::Point"));
  EXPECT_EQ(pass.functions.find("Point")->name, "shapes::Point");
  EXPECT_TRUE(values::current_warnings().empty());  // no shadowing warning in a module

  struct Row {
    const char* source;
    const char* error;
  };
  // The refused `let` is reported with its position, the bare expression without one, and a module
  // without any statement is accepted.
  const Row rows[] = {
      {"let a = 1", "A module may only declare functions, types, constants and imports, not a `let` (use `let const` "
                    "for a constant). @0"},
      {"fn f() -> int = 1\n1 + 1",
       "A module may only declare functions, types, constants and imports, not a bare expression."},
      {"// only a comment", "no error"},
  };
  for (const Row& r : rows) EXPECT_EQ(Pass().error(r.source, "m"), r.error) << r.source;
}

// The position 24 is that of the import: the struct line takes bytes 0 to 22 and its line feed 23.
// An error about the type Missing would mean that types were handled before imports.
TEST(DeclareAll, ImportsRunFirst) {
  // Without a module source only the standard modules are known; the
  // import fails before the type declared ahead of it is looked at.
  EXPECT_EQ(Pass().error("struct P { x: Missing }\nimport \"lib/nope\" as n"),
            "Unknown module \"lib/nope\". Available: math, stats, finance, fx, calendar, linalg, calculus, random, "
            "text, engineering, color, regex, shipping, bitstring, blob, testing. @24");
}

TEST(Ordering, TopologicalOrderPlacesTheLowestReadyItemFirst) {
  TopologicalOrder none = topological_order({});
  EXPECT_TRUE(none.order.empty() && none.unplaced.empty());
  // Entry i lists the items that i depends on. Here 0 needs 1 and 2 needs 0, which leaves 1, 0, 2
  // as the order.
  TopologicalOrder chain = topological_order({{1}, {}, {0}});
  EXPECT_EQ(chain.order, (std::vector<size_t>{1, 0, 2}));
  TopologicalOrder cycle = topological_order({{1}, {0}, {}, {1}});
  // Item 3 is not part of the cycle between 0 and 1, but it needs 1 and so can never become ready.
  // Item 2 needs nothing and is placed.
  EXPECT_EQ(cycle.unplaced, (std::vector<size_t>{0, 1, 3}));
}

std::vector<std::string> callable_order(const std::string& text) {
  // The callables point into this vector, so it has to live until the names have been copied out.
  const std::vector<syntax::Statement> statements = syntax::parse_script(text);
  std::vector<Callable> callables;
  for (const auto& s : statements) {
    // Other statements, such as a struct, are skipped and take no part in the order.
    if (const auto* fn = s.get<syntax::FnDef>()) callables.push_back(Callable{fn});
    if (const auto* impl = s.get<syntax::ImplBlock>()) callables.push_back(Callable{impl});
  }
  std::vector<std::string> out;
  for (const Callable& c : order_callables(callables)) {
    if (const auto* fn = std::get_if<const syntax::FnDef*>(&c.declaration))
      out.push_back((*fn)->name);
    else
      out.push_back("impl " + std::get<const syntax::ImplBlock*>(c.declaration)->type_name);
  }
  return out;
}

TEST(Ordering, Callables) {
  using V = std::vector<std::string>;
  // Here f waits for g and h waits for f, so g moves to the front.
  EXPECT_EQ(callable_order("fn f() -> int = g()\nfn g() -> int = 1\nfn h() -> int = f()"), (V{"g", "f", "h"}));
  // A cycle keeps the source order of the whole list.
  EXPECT_EQ(callable_order("fn z() -> int = 1\nfn a() -> int = b()\nfn b() -> int = a()\nfn c() -> int = z()"),
            (V{"z", "a", "b", "c"}));
  // A function that calls itself is still placed and raises no error, unlike a constant that
  // refers to itself.
  EXPECT_EQ(callable_order("fn f(n: int) -> int = f(n)\nfn g() -> int = 1"), (V{"f", "g"}));
  // A parameter shadowing a function is no reference to it.
  EXPECT_EQ(callable_order("fn f(g: int) -> int = g\nfn g() -> int = 1"), (V{"f", "g"}));
  // A method call depends on every impl block defining that method.
  EXPECT_EQ(callable_order("fn f(p: P) -> int = p::m()\nstruct P { x: int }\nimpl P { fn m(self: Self) -> int = 1 }"),
            (V{"impl P", "f"}));
}

TEST(Ordering, Constants) {
  auto order = [](const std::string& text) {
    std::vector<syntax::Statement> statements = syntax::parse_script(text);
    std::vector<const syntax::Let*> lets;
    // `as` takes each statement to be a `let`, so the scripts given to this helper hold nothing
    // else. The pointers stay valid as long as `statements` does.
    for (const auto& s : statements) lets.push_back(&s.as<syntax::Let>());
    std::string out;
    try {
      for (const syntax::Let* let : order_constants(lets)) out += let->name;
    } catch (const ExpressionError& e) {
      // A missing position would also print as "@0", so that ending alone does not prove that the
      // error has one.
      out = e.message + " @" + std::to_string(e.position.value_or(0));
    }
    return out;
  };
  EXPECT_EQ(order("let const B = A * 2\nlet const A = 3"), "AB");
  EXPECT_EQ(order("let const A = 1\nlet const B = 2"), "AB");
  // C is named as well, though it merely depends on the cycle: no constant that cannot be placed
  // is left out of the message.
  EXPECT_EQ(order("let const A = B\nlet const B = A\nlet const C = A"), "Constants A, B, C refer to each other. @0");
  // A lone self-reference has its own message. X is placed and not mentioned, and 16 is where the
  // second line starts, after 15 bytes and a line feed.
  EXPECT_EQ(order("let const X = 1\nlet const A = A + 1"), "Constant \"A\" refers to itself. @16");
}

}  // namespace
}  // namespace zelk::eval
