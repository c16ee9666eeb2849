// Imports: finding, loading and binding modules in one declaration pass,
// with project modules held in memory and a small fixture registry of
// standard modules.
#include "engine/namespaces/imports.h"

#include <gtest/gtest.h>

#include <map>

#include <fmt/format.h>

#include "engine/error/error.h"
#include "engine/functions/registry/shapes.h"
#include "engine/functions/registry/registry.h"
#include "engine/namespaces/limits.h"
#include "engine/namespaces/namespaces.h"
#include "engine/parser/parser.h"
#include "engine/session/calculator.h"

namespace zelk::eval {
namespace {

using values::ErrorCategory;
using values::ExpressionError;

// Project modules by name; counts the loads so a test can see the cache.
class MemoryModules final : public ModuleSource {
 public:
  std::map<std::string, std::string, std::less<>> files;
  mutable int loads = 0;

  ModuleLoad load(std::string_view name) const override {
    ++loads;
    if (name == "unreadable") return ModuleLoad::failed("couldn't read unreadable.zelk: denied");
    auto it = files.find(name);
    return it == files.end() ? ModuleLoad::missing() : ModuleLoad::found(it->second);
  }
};

FunctionSpecRef constant_function(std::string name, int value) {
  return share(FunctionSpec::new_eager(std::move(name), 0, 0, fixed_category("int"),
                                       [value](std::vector<Value>) { return Value::integer(value); }));
}

// Stands for the standard modules: "blob" and "stats" are native, "math"
// and "finance" are written in the language with two native extras, one of
// which math's text declares itself.
class TestModules final : public StandardModules {
 public:
  std::optional<ModuleMembers> native_members(std::string_view module) const override {
    if (module == "blob") return ModuleMembers{{"size", constant_function("size", 8)}};
    if (module == "stats") return ModuleMembers{{"mean", constant_function("mean", 2)}, {"abs", abs_}};
    return std::nullopt;
  }
  std::optional<std::string_view> stored_source(std::string_view module) const override {
    if (module == "math") return "fn twice(x: int) -> int = x * 2\nfn pi() -> int = 3";
    if (module == "finance") return "fn rate() -> int = tau() + 1";
    return std::nullopt;
  }
  ModuleMembers native_extras(std::string_view module) const override {
    if (module == "math" || module == "finance")
      return {{"pi", constant_function("pi", 4)}, {"tau", constant_function("tau", 6)}};
    return {};
  }

 private:
  FunctionSpecRef abs_ = constant_function("abs", 1);
};

struct Pass {
  std::shared_ptr<MemoryModules> modules = std::make_shared<MemoryModules>();
  TestModules standard;
  FunctionTable functions = builtin_functions();
  FunctionTable exports;
  VariableTypes variables;
  ImportContext imports{modules};

  Pass() { imports.standard = &standard; }

  Declarations declare(std::string text) {
    Scope scope{std::nullopt, functions, variables, imports, &exports};
    return declare_all(syntax::parse_script(std::move(text)), scope);
  }
  ExpressionError error(std::string text) {
    try {
      declare(text);
    } catch (const ExpressionError& e) {
      return e;
    }
    ADD_FAILURE() << "no error for: " << text;
    return ExpressionError();
  }
  const TypeShape::Module* marker(std::string_view name) const {
    const FunctionSpec* entry = functions.find(name);
    return entry && entry->shape ? entry->shape->get<TypeShape::Module>() : nullptr;
  }
};

TEST(Imports, AliasBindsAMarkerAndQualifiedMembers) {
  Pass pass;
  pass.declare("import \"math\" as m");
  const TypeShape::Module* marker = pass.marker("m");
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ(marker->module, "math");
  EXPECT_EQ(marker->members, (std::vector<std::string>{"pi", "tau", "twice"}));
  // The module's own pi wins over the extra of that name; the other extra stays.
  for (const char* key : {"m::twice", "m::pi", "m::tau"}) EXPECT_TRUE(pass.exports.contains(key)) << key;
  EXPECT_EQ(kind_word(*pass.functions.find("m")), "a module");
  EXPECT_EQ(module_type(*pass.functions.find("m")).to_string(), "module{math}");
  EXPECT_TRUE(pass.functions.find("m::pi")->signature.has_value());
  EXPECT_FALSE(pass.functions.find("m::tau")->signature.has_value());
  EXPECT_TRUE(pass.imports.chain.empty());
  // Standard modules never reach the project's module source.
  EXPECT_EQ(pass.modules->loads, 0);
}

TEST(Imports, TheTextsFunctionWinsOverANativeExtraOfItsName) {
  Pass pass;
  pass.declare("import \"math\" as m\nimport \"finance\" as f");
  // The text's functions first, then the extras it does not declare itself.
  EXPECT_EQ(member_names(pass.imports.loaded.find("math")->second->members),
            (std::vector<std::string>{"twice", "pi", "tau"}));
  EXPECT_TRUE(pass.functions.find("m::pi")->signature.has_value());
  // A text reaches its extras by their bare names.
  EXPECT_EQ(member_names(pass.imports.loaded.find("finance")->second->members),
            (std::vector<std::string>{"rate", "pi", "tau"}));
  EXPECT_FALSE(pass.functions.contains("tau"));
}

TEST(Imports, RebindingAndAliasClashes) {
  Pass pass;
  pass.declare("import \"stats\" as s\nimport \"stats\" as s");
  EXPECT_EQ(pass.marker("s")->module, "stats");

  Pass clash;
  ExpressionError e = clash.error("import \"math\" as m\nimport \"stats\" as m");
  EXPECT_NE(e.message.find("\"m\""), std::string::npos) << e.message;
  EXPECT_NE(e.message.find("a module"), std::string::npos) << e.message;
  EXPECT_EQ(e.position, 19u);
}

TEST(Imports, AModuleIsLoadedOncePerPass) {
  Pass pass;
  pass.modules->files["lib/a"] = "import \"lib/b\" as b\nfn a() -> int = b::b()";
  pass.modules->files["lib/b"] = "fn b() -> int = 1";
  pass.declare("import \"lib/b\" as lb\nimport \"lib/a\" as a\nimport \"lib/b\" exposing b");
  EXPECT_EQ(pass.modules->loads, 2);
  EXPECT_EQ(pass.functions.get("b"), pass.functions.get("lb::b"));
}

TEST(Imports, ExposingKeywordsAndMissingNames) {
  Pass pass;
  pass.modules->files["lib/x"] = "fn zeta() -> int = 1\nfn alpha() -> int = 2";
  // The keyword is refused before the member list is consulted.
  ExpressionError keyword = pass.error("import \"lib/x\" exposing and");
  EXPECT_EQ(keyword.category, ErrorCategory::Name);
  EXPECT_EQ(keyword.message,
            "\"and\" is a keyword, so \"lib/x\"'s and can only be used qualified: 'import \"lib/x\" as x', then "
            "'x::and(...)'.");
  ExpressionError missing = pass.error("import \"lib/x\" exposing alpha, beta");
  EXPECT_EQ(missing.message, "Module \"lib/x\" has no member \"beta\". Available: alpha, zeta.");
  EXPECT_FALSE(missing.category.has_value());
}

TEST(Imports, FlatImports) {
  Pass pass;
  EXPECT_EQ(pass.error("import \"blob\"").message,
            "The \"blob\" module can't be imported flat; write 'import \"blob\" as blob' (or 'import \"blob\" "
            "exposing name, ...').");
  pass.declare("import \"blob\" as b");
  EXPECT_TRUE(pass.functions.contains("b::size"));

  // A variable named like the module keeps the namespace unbound; the
  // members still come in, and a built-in of a member's name gives way.
  Pass flat;
  flat.variables.insert_or_assign("stats", Type::flat("int"));
  Declarations d = flat.declare("import \"stats\"\nimport \"math\"");
  EXPECT_EQ(flat.functions.find("stats"), nullptr);
  EXPECT_NE(flat.marker("math"), nullptr);
  EXPECT_NE(flat.functions.get("abs"), builtin_functions().get("abs"));
  EXPECT_EQ(d.flat_imported.size(), 5u);
  ASSERT_EQ(flat.imports.warnings.size(), 1u);
  EXPECT_EQ(flat.imports.warnings.front(),
            "import \"stats\" brings every member into scope unqualified; this is deprecated. Write 'import "
            "\"stats\" as stats' and call 'stats::name(...)', or 'import \"stats\" exposing name, ...' to keep "
            "specific names unqualified.");

  // Imports come before the pass's own functions, so the clash needs an
  // earlier pass.
  Pass clash;
  clash.declare("fn mean() -> int = 0");
  ExpressionError e = clash.error("import \"stats\"");
  EXPECT_EQ(e.message,
            "\"mean\" from module \"stats\" is already declared as a function. Import the module with 'as NAME' to "
            "keep its members in their own namespace.");
}

TEST(Imports, UnknownAndUnreadableModules) {
  const std::string names =
      "math, stats, finance, fx, calendar, linalg, calculus, random, text, engineering, color, regex, shipping, "
      "bitstring, blob, testing";
  Pass pass;
  ExpressionError unknown = pass.error("import \"nope\" as n");
  EXPECT_EQ(unknown.message,
            "Unknown module \"nope\". Built-in modules: " + names + "; and no project module has that name.");
  EXPECT_EQ(unknown.category, ErrorCategory::Import);
  EXPECT_EQ(pass.error("import \"unreadable\" as u").message,
            "Couldn't load module \"unreadable\": couldn't read unreadable.zelk: denied");

  Pass no_source;
  no_source.imports.source = nullptr;
  EXPECT_EQ(no_source.error("import \"nope\" as n").message, "Unknown module \"nope\". Available: " + names + ".");
  // Standard modules never reach the project's source.
  no_source.declare("import \"math\" as m\nimport \"blob\" as b");
}

// A standard module whose members are not built yet is an empty module, in
// every binding form: a project file of its name is never read.
TEST(Imports, AStandardNameWithoutMembersNeverReadsAProjectFile) {
  for (const char* module : {"linalg", "fx", "calculus", "text", "engineering", "regex"}) {
    SCOPED_TRACE(module);
    Pass pass;
    pass.modules->files[module] = "fn det() -> int = 42";
    const std::string alias = std::string(module) + "_ns";
    pass.declare(fmt::format("import \"{}\" as {}\nimport \"{}\"", module, alias, module));
    EXPECT_EQ(pass.modules->loads, 0);
    const TypeShape::Module* marker = pass.marker(alias);
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->module, module);
    EXPECT_TRUE(marker->members.empty());
    EXPECT_FALSE(pass.functions.contains("det"));
    EXPECT_FALSE(pass.functions.contains(alias + "::det"));
    ExpressionError e = pass.error(fmt::format("import \"{}\" exposing det", module));
    EXPECT_EQ(e.message, fmt::format("Module \"{}\" has no member \"det\". Available: .", module));
  }
}

TEST(Imports, ModuleLengthLimit) {
  Pass pass;
  const std::string fn = "fn f() -> int = 1\n";
  pass.modules->files["fits"] = fn + std::string(kMaxModuleBytes - fn.size(), ' ');
  pass.modules->files["big"] = pass.modules->files["fits"] + " ";
  pass.declare("import \"fits\" as fits");
  ExpressionError e = pass.error("import \"big\" as big");
  EXPECT_EQ(e.message, "The \"big\" module is too long.");
  EXPECT_FALSE(e.category.has_value());
}

TEST(Imports, CyclesThroughNamespacedImportsFail) {
  Pass pass;
  pass.modules->files["a"] = "import \"b\" as b\nfn a() -> int = 1";
  pass.modules->files["b"] = "fn b() -> int = 2\nimport \"a\" as a";
  ExpressionError e = pass.error("\nimport \"a\" as a");
  EXPECT_EQ(e.message,
            "in module \"a\" (line 1, column 1): in module \"b\" (line 2, column 1): Module \"a\" is already being "
            "imported further up this chain; a namespaced import can't be part of an import cycle.");
  EXPECT_EQ(e.category, ErrorCategory::Import);
  EXPECT_EQ(e.position, 1u);
  EXPECT_TRUE(pass.imports.chain.empty());
  EXPECT_TRUE(pass.imports.loaded.empty());

  // A flat import of a module on the chain is skipped.
  Pass flat;
  flat.modules->files["a"] = "import \"b\" as b\nfn a() -> int = 1";
  flat.modules->files["b"] = "import \"a\"\nfn b() -> int = 2";
  flat.declare("import \"a\" as a");
  EXPECT_TRUE(flat.functions.contains("a::a"));
  EXPECT_TRUE(flat.imports.warnings.empty());
}

TEST(Imports, ErrorsInsideAModuleNameTheirPlace) {
  Pass pass;
  pass.modules->files["lib/x"] = "fn f() -> int = 1\n\nfn g() -> int = )";
  ExpressionError e = pass.error("import \"lib/x\" as x");
  EXPECT_EQ(e.message.rfind("in module \"lib/x\" (line 3, column 17): ", 0), 0u) << e.message;
  EXPECT_EQ(e.category, ErrorCategory::Syntax);
  EXPECT_EQ(e.position, 0u);

  pass.modules->files["lib/let"] = "let a = 1";
  EXPECT_EQ(pass.error("import \"lib/let\" as l").message.rfind("in module \"lib/let\" (line 1, column 1): ", 0), 0u);
  // A module file's leading byte-order mark is its encoding, not a
  // character: its errors are placed as the user sees them. A second mark
  // is a character.
  pass.modules->files["lib/marked"] = "\xEF\xBB\xBF" "fn )";
  EXPECT_EQ(pass.error("import \"lib/marked\" as m").message,
            "in module \"lib/marked\" (line 1, column 4): Unexpected \")\".");
  pass.modules->files["lib/twice"] = "\xEF\xBB\xBF\xEF\xBB\xBF" "fn f() -> int = 1";
  EXPECT_EQ(pass.error("import \"lib/twice\" as t").message,
            "in module \"lib/twice\" (line 1, column 1): Unexpected character '\\u{feff}'.");
  pass.modules->files["lib/expr"] = "1 + 1";
  EXPECT_EQ(pass.error("import \"lib/expr\" as e").message,
            "in module \"lib/expr\": A module may only declare functions, types, constants and imports, not a bare "
            "expression.");
}

TEST(Imports, TextLocation) {
  struct Row {
    const char* text;
    uint64_t position;
    const char* location;
  };
  const Row rows[] = {
      {"ab\ncd\nefgh", 9, " (line 3, column 4)"},
      {"abc", 0, " (line 1, column 1)"},
      {"ab\n", 3, " (line 2, column 1)"},
      {"abc", 99, " (line 1, column 4)"},            // beyond the end: the end
      {"\xc3\xa9\xc3\xa9x", 4, " (line 1, column 3)"},  // columns count characters
      {"a\n\xc3\xa9", 3, " (line 2, column 1)"},        // inside a character: its start
      {"\xEF\xBB\xBF" "fn )", 6, " (line 1, column 5)"},  // a byte-order mark in script text is a character
  };
  for (const Row& r : rows) EXPECT_EQ(text_location(r.text, r.position), r.location) << r.text;
}

TEST(Imports, ModuleTypesKeepTheirModulePrefix) {
  for (const char* form : {"as g", "exposing Point", ""}) {
    Pass pass;
    pass.modules->files["geo/shapes"] = "struct Point { x: int, y: int }";
    Declarations d = pass.declare(std::string("import \"geo/shapes\" ") + form);
    EXPECT_TRUE(pass.functions.contains("shapes::Point")) << form;
    ASSERT_EQ(d.qualified.size(), 1u) << form;
    EXPECT_EQ(d.qualified.front().first, "shapes::Point");
  }
  Pass pass;
  pass.modules->files["geo/shapes"] = "struct Point { x: int, y: int }";
  pass.declare("import \"geo/shapes\" as g");
  EXPECT_EQ(pass.functions.get("g::Point"), pass.functions.get("shapes::Point"));
}

// A script's functions are declared after its imports, so only a session
// can show this: the generic function of an earlier run is not visible
// inside a module imported by a later one.
TEST(Imports, AModuleDoesNotSeeTheImportersFunctions) {
  auto modules = std::make_shared<MemoryModules>();
  modules->files["lib/uses"] = "fn g() -> int = ident(1)";
  Calculator calc = Calculator::with_functions(default_functions()).with_modules(modules);
  calc.eval("fn ident(x: T) -> T for any T = x");
  try {
    calc.eval("import \"lib/uses\" as u");
    ADD_FAILURE() << "the module saw the session's generic function";
  } catch (const ExpressionError& e) {
    EXPECT_EQ(e.message.rfind("in module \"lib/uses\" (line 1, column ", 0), 0u) << e.message;
    EXPECT_NE(e.message.find("ident"), std::string::npos) << e.message;
  }
}

// A loop that named a module member, or a name a module exposes, before its
// import fails; after the import the same loop calls it.
TEST(Imports, ALaterImportAddsNamesToTheSameLoop) {
  auto modules = std::make_shared<MemoryModules>();
  modules->files["lib/steps"] = "fn bump(x: int) -> int = x + 100";
  modules->files["lib/more"] = "fn twice(x: int) -> int = x * 2";
  Calculator calc = Calculator::with_functions(default_functions()).with_modules(modules);
  const std::string member_loop = "reduce(range(0, 100), 0, [acc] + steps::bump([_]))";
  const std::string exposed_loop = "reduce(range(0, 100), 0, [acc] + twice([_]))";
  EXPECT_THROW(calc.eval(member_loop), ExpressionError);
  EXPECT_THROW(calc.eval(exposed_loop), ExpressionError);
  calc.eval("import \"lib/steps\"");
  EXPECT_EQ(calc.eval(member_loop).value.as_int(), 14950);
  calc.eval("import \"lib/more\" exposing twice");
  EXPECT_EQ(calc.eval(exposed_loop).value.as_int(), 9900);
}

}  // namespace
}  // namespace zelk::eval
