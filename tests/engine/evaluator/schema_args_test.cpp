// Path and schema arguments of the file functions and of table(): text
// constants as paths, struct types and closed table aliases as schemas,
// library types named through their module, and enum columns converted
// around the call. The declarations are entries of a function table made
// here, as a script's declarations would enter them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/evaluator/argument_rewrites.h"
#include "engine/evaluator/declared_scripts.h"
#include "engine/functions/registry/shapes.h"
#include "engine/functions/registry/helpers.h"
#include "engine/parser/dump.h"
#include "engine/values/collection.h"
#include "engine/values/unicode.h"

namespace zelk::eval {
namespace {

using syntax::Call;
using values::ExpressionError;

Type flat(std::string_view name) { return Type::flat(name); }
// A union with blank is what a trailing "?" stands for in a written type: optional("int") prints
// as int?.
Type optional(std::string_view name) { return Type::union_of({flat(name), flat("blank")}); }

// The type a script's `type Name = ...` declares.
Type declared_type(std::string_view text) {
  // The text is parsed but not run, so the alias enters no table; just its target type is copied
  // out. at(0) throws if the text holds no statement.
  return parse_statements(text).at(0).as<syntax::Statement::TypeAlias>().target;
}

// Enters a spec under its own name. The name is copied first because the spec is moved away in the
// insert call, where the order in which the arguments are evaluated is not fixed.
void enter(FunctionTable& table, FunctionSpec spec) {
  std::string name = spec.name;
  table.insert(std::move(name), share(std::move(spec)));
}

// The file functions made for the tests, and the shipping module imported
// as ship.
FunctionTable file_functions() {
  FunctionTable table = default_functions();
  auto add = [&](FunctionSpec spec) { enter(table, std::move(spec)); };
  add(FunctionSpec::new_module("ship", "shipping", {"container"}));

  // A file function that shows the texts it was given: its result type is
  // named after them, its value joins them.
  auto shown = [](std::string name) {
    // The two callbacks show the call from both sides: the type is made from the literals standing
    // in the call when it is checked, the value from the arguments when it is run. With a correct
    // rewrite both give the same text, so a test can compare them with one expectation.
    return FunctionSpec::new_eager(
        std::move(name), 1, std::nullopt,
        [](const std::vector<Type>&, const Call& call) {
          std::string text;
          for (const auto& arg : call.args) {
            // Looks at the argument's node, not at its type. A name that no rewrite replaced by a
            // text is not a literal and shows as "?", as does a literal that is no text.
            const auto* literal = arg->get<syntax::Node::Literal>();
            const bool shows = literal && literal->value.is(values::Kind::Text);
            text += (text.empty() ? "" : " | ") + (shows ? std::string(literal->value.as_text()) : "?");
          }
          return Type::make(text);
        },
        [](std::vector<Value> args) {
          std::string text;
          // Follows the same joining rule as the type. load(N) with N = 3 gives "?" here too,
          // because the value is a whole number.
          for (const Value& v : args)
            text += (text.empty() ? "" : " | ") + (v.is(values::Kind::Text) ? std::string(v.as_text()) : "?");
          return Value::text(text);
        });
  };
  add(shown("load"));
  add(shown("table"));

  // load_sheet(path, sheet, schema): a table of the schema's columns, named
  // in snake case like the columns of a read file, each of the flat type
  // written (optional with "?").
  add(FunctionSpec::new_eager(
      "load_sheet", 3, 3,
      [](const std::vector<Type>&, const Call& call) {
        // Index 2 exists because load_sheet is declared with exactly three arguments. A schema
        // that is still a name here was not rewritten and is reported at the call.
        const auto* schema = call.args[2]->get<syntax::Node::Literal>();
        if (!schema) throw ExpressionError("load_sheet() takes a schema text.", call.position);
        std::vector<std::pair<std::string, Type>> columns;
        std::string_view text = schema->value.as_text();
        // Cuts one entry off the front per turn. From "a:int, b:text" the first turn takes "a:int"
        // and drops 6 characters with the comma, leaving " b:text". The last entry has no comma
        // after it, so min keeps remove_prefix within the 7 characters left.
        while (!text.empty()) {
          const std::string_view entry = text.substr(0, text.find(','));
          text.remove_prefix(std::min(text.size(), entry.size() + 1));
          const size_t colon = entry.find(':');
          std::string_view type = values::unicode::trim_white_space(entry.substr(colon + 1));
          // The "?" is taken off before the type is named, so "text?" becomes the union of text
          // and blank and not a flat type called "text?".
          const bool optional_column = type.ends_with('?');
          if (optional_column) type.remove_suffix(1);
          // "Fav Color" becomes fav_color, the same name the enum conversion gives to set_column
          // and to its column reference. If the two differed, the conversion would look for a
          // column the table does not have.
          columns.emplace_back(values::to_snake_case(values::unicode::trim_white_space(entry.substr(0, colon))),
                               optional_column ? optional(type) : flat(type));
        }
        return Type::table_of(columns);
      },
      [](std::vector<Value>) { return Value::blank(); }));
  // set_column(table, name, expr): the types its arguments were checked
  // with, "(a, b, c)".
  add(FunctionSpec::new_lazy(
          "set_column", 3, 3,
          [](const std::vector<Type>& args, const Call&) {
            // Collects the types the arguments were checked with, such as "(table{name: text,
            // color: text}, text, Color)". That makes the types visible at the end of a chain of
            // rewrites, where the value is just blank.
            std::string text;
            for (const Type& t : args) text += (text.empty() ? "" : ", ") + t.to_string();
            return Type::make("(" + text + ")");
          },
          [](auto, const Environment&, EvaluateCallback, const RowMap*) { return Value::blank(); })
          .with_row_argument(2));
  return table;
}

// Adds ready-made declarations to the file functions, so the rewrites can be tested without
// running a script that declares them. DeclaredInTheScript covers the other way.
FunctionTable declarations() {
  FunctionTable table = file_functions();
  auto add = [&](FunctionSpec spec) { enter(table, std::move(spec)); };
  // Enters a name that stands for a declaration, here aliases and constants. The rewrites tell
  // these apart by the shape they carry.
  auto marker = [&](std::string name, TypeShape shape) {
    add(FunctionSpec::new_marker(std::move(name), std::move(shape), "a declaration"));
  };
  add(FunctionSpec::new_struct("Person", {{"name", flat("text")}, {"age", flat("int")}}));
  add(FunctionSpec::new_struct("Aged", {{"name", flat("text")}, {"age", optional("int")}}));
  // An array is no column type, so Listed has to be refused as a schema, and the error names the
  // field age.
  add(FunctionSpec::new_struct("Listed", {{"name", flat("text")}, {"age", Type::array_of(flat("int"))}}));
  // enum_type builds the field's type from the name and the error-set flag alone, so Fan can be
  // entered before Color is. The flag has to agree with the entry made for the enum below.
  add(FunctionSpec::new_struct("Fan", {{"name", flat("text")}, {"color", enum_type("Color", false)}}));
  add(FunctionSpec::new_struct("Maybe", {{"color", Type::union_of({enum_type("Color", false), flat("blank")})}}));
  add(FunctionSpec::new_struct("Failing", {{"oops", enum_type("Oops", true)}}));
  // Takes types from the end of the column type list, one of them optional, to show that more than
  // the common types can be written in a schema.
  add(FunctionSpec::new_struct("Every", {{"a", flat("bitstring")}, {"b", optional("blob")}, {"c", flat("container")}}));
  add(FunctionSpec::new_enum("Color", {"Red", "Green"}, false));
  add(FunctionSpec::new_enum("Oops", {"Bad"}, true));
  // Its one member, point, is no library type for a column, and container belongs to shipping. So
  // geo::point and geo::container both have to fail, for different reasons.
  add(FunctionSpec::new_module("geo", "geometry", {"point"}));
  // The ".." makes this table open: it may have columns the alias does not name, so no full schema
  // can be written from it. ClosedRow is its counterpart and keeps the capital in Note.
  marker("OpenRow", TypeShape{TypeShape::TypeAlias{declared_type("type OpenRow = table{a: int, ..}")}});
  marker("ClosedRow", TypeShape{TypeShape::TypeAlias{declared_type("type ClosedRow = table{a: int, Note: text?}")}});
  marker("Number", TypeShape{TypeShape::TypeAlias{flat("int")}});
  marker("DATA", TypeShape{TypeShape::Constant{Value::text("people.csv")}});
  // A constant that is no text, to show that just text constants are put in as paths.
  marker("N", TypeShape{TypeShape::Constant{Value::integer(3)}});
  return table;
}

// Built once at first use and shared by the tests through a const reference. A test that needs a
// table of its own copies it, as with scripts.functions.
const FunctionTable& functions() {
  static const FunctionTable t = declarations();
  return t;
}

// "none" stands for a step that had nothing to rewrite. The dump does not show positions, so those
// are checked separately on the nodes.
std::string dumped(const std::optional<Call>& call) {
  return call ? syntax::dump(*syntax::make_node(*call)) : "none";
}

// Turns a rewrite, a refusal and a thrown error into one text, so a single table of cases can
// cover all three. The expected texts contain no "(with a category)", which means an error that
// already carried a category at this step would fail the comparison.
template <class Rewrite>
std::string outcome(Rewrite&& rewrite) {
  try {
    return dumped(rewrite());
  } catch (const ExpressionError& e) {
    return "error " + e.message + " @" + (e.position ? std::to_string(*e.position) : "none") +
           (e.category ? " (with a category)" : "");
  }
}

// Works for a text that is one single call; the Call is copied out of the parsed node.
Call parsed_call(std::string_view text) { return DeclaredScripts::expression(text)->as<Call>(); }

// Runs the two steps in order: the function's name gives the place of its schema argument, and
// that argument is then resolved. A name without such a place ends in "none" before any lookup, so
// open("p.csv", Person) is left alone.
std::string struct_schema(std::string_view text) {
  const Call call = parsed_call(text);
  return outcome([&]() -> std::optional<Call> {
    const std::optional<size_t> index = struct_schema_arg_index(call.name);
    return index ? resolve_struct_schema_arg(call, *index, functions()) : std::nullopt;
  });
}

// The expected text is an owned string because some of the cases join it from parts, while the
// script text is a plain literal.
struct Case {
  std::string_view text;
  std::string expected;
};

// The list as the error message prints it, in the same order. Because whole messages are compared,
// a column type added to the engine has to be added here at the same place.
constexpr std::string_view kColumnTypes =
    "text, int, decimal, boolean, duration, date, datetime, time, currency, tonnage, percent, char, container, "
    "complex, bitstring, blob";

TEST(SchemaArguments, StructTypesAndClosedTablesAsSchemas) {
  const std::string listed = "error Listed's field \"age\" is array{int}, which a table column can't hold. Every field "
                             "used as a table schema must be one of: " +
                             std::string(kColumnTypes) + ". @14";
  // A struct becomes a text of "name:type" entries joined by ", ". The position of an error is
  // that of the schema argument: 14 after load("p.csv", and 6 after table(. load(Person) gives
  // "none" because the schema of load is its second argument, and Person there stands in the place
  // of the path.
  for (const Case& c : std::initializer_list<Case>{
           {"load(\"p.csv\", Person)", "(call load \"p.csv\" \"name:text, age:int\")"},
           {"table(Person)", "(call table \"name:text, age:int\")"},
           {"load_sheet(\"p.xlsx\", \"Sheet\", Person)", "(call load_sheet \"p.xlsx\" \"Sheet\" \"name:text, age:int\")"},
           {"load(\"p.csv\", Aged)", "(call load \"p.csv\" \"name:text, age:int?\")"},
           {"load(\"p.csv\", Every)", "(call load \"p.csv\" \"a:bitstring, b:blob?, c:container\")"},
           {"load(\"p.csv\", Listed)", listed},
           // Files read an enum column as text and convert it; a table
           // literal cannot, and an error set is never a column.
           {"load(\"p.csv\", Fan)", "(call load \"p.csv\" \"name:text, color:Color\")"},
           {"load_sheet(\"p.xlsx\", 1, Maybe)", "(call load_sheet \"p.xlsx\" 1 \"color:Color?\")"},
           {"table(Fan)", "error Fan's field \"color\" is Color, which a table column can't hold. Every field used as a "
                          "table schema must be one of: " + std::string(kColumnTypes) + ". @6"},
           {"load(\"p.csv\", Failing)",
            "error Failing's field \"oops\" is Oops, which a table column can't hold. Every field used as a table "
            "schema must be one of: " + std::string(kColumnTypes) + ". @14"},
           // Labels of a table alias as written.
           {"load(\"p.csv\", ClosedRow)", "(call load \"p.csv\" \"a:int, Note:text?\")"},
           {"table(OpenRow)",
            "error OpenRow's schema is open (ends in ..); a load/table schema must list every column. @6"},
           // What names no schema is left for the function to report.
           {"load(\"p.csv\", Number)", "none"},
           {"load(\"p.csv\", DATA)", "none"},
           {"load(\"p.csv\", Color)", "none"},
           {"load(\"p.csv\", nobody)", "none"},
           {"load(\"p.csv\", \"a:int\")", "none"},
           {"load(\"p.csv\")", "none"},
           {"load(Person)", "none"},
           {"open(\"p.csv\", Person)", "none"},
           {"schema_of(\"p.csv\", Person)", "none"},
       }) {
    EXPECT_EQ(struct_schema(c.text), c.expected) << c.text;
  }
  for (std::string_view name : {"open", "schema_of", "load_table", ""}) EXPECT_FALSE(struct_schema_arg_index(name));
  // With an empty function table the name Person is unknown. That counts as no schema and gives no
  // rewrite rather than an error.
  EXPECT_FALSE(resolve_struct_schema_arg(parsed_call("table(Person)"), 0, FunctionTable()));
}

TEST(SchemaArguments, PathConstantsAndLibraryTypes) {
  // The error points at the start of the schema text, offset 14, and not at the entry inside it.
  // The wrong type is therefore quoted in the message.
  const std::string unknown =
      " in the schema isn't a known library type. Library types are named after their imported module, e.g. "
      "shipping::container after 'import \"shipping\" as shipping'. @14";
  // The path step replaces a name by the text of its constant, so N, a whole number, and Person, a
  // struct, stay as they are. In a schema just the entry whose type is replaced is written anew as
  // name:type: "box : ship :: container" becomes "box:container", while "id: int" keeps its inner
  // space.
  for (const Case& c : std::initializer_list<Case>{
           {"load(DATA)", "(call load \"people.csv\")"},
           {"open(DATA, 1)", "(call open \"people.csv\" 1)"},
           {"schema_of(N)", "none"},
           {"load(nobody)", "none"},
           {"load(Person, \"a:int\")", "none"},
           {"table(DATA)", "none"},
           {"load(\"f.csv\", \"box: ship::container\")", "(call load \"f.csv\" \"box:container\")"},
           // Every entry comes back trimmed, joined by ", ".
           {"load(\"f.csv\", \"id: int,box : ship :: container , x:text \")",
            "(call load \"f.csv\" \"id: int, box:container, x:text\")"},
           {"load_sheet(\"f.xlsx\", \"S\", \"box: ship::container\")",
            "(call load_sheet \"f.xlsx\" \"S\" \"box:container\")"},
           {"load(DATA, \"box: ship::container\")", "(call load \"people.csv\" \"box:container\")"},
           {"load(\"f.csv\", \"box: geo::point\")", "error \"geo::point\"" + unknown},
           {"load(\"f.csv\", \"box: geo::container\")", "error \"geo::container\"" + unknown},
           {"load(\"f.csv\", \"box: ship::container?\")", "error \"ship::container?\"" + unknown},
           {"load(\"f.csv\", \"box: nowhere::container\")", "error \"nowhere::container\"" + unknown},
           // Texts that read the same after the step are no change, so a
           // call checked again goes through.
           {"load(\"f.csv\", \"a:int, x::y\")", "none"},
           {"load(\"f.csv\", \"a:int, box:container\")", "none"},
           {"open(\"f.csv\", \"box: geo::point\")", "none"},
       }) {
    const Call call = parsed_call(c.text);
    // The rewrite is called inside the lambda so that an error it throws is caught by outcome and
    // compared as text like the other results.
    const std::string rewritten = outcome([&] { return resolve_file_args(call, functions()); });
    EXPECT_EQ(rewritten, c.expected) << c.text;
    // The prefix matches load and load_sheet and leaves out "none" and errors, so the optional
    // dereferenced on the next line is known to hold a call.
    if (rewritten.starts_with("(call load")) {
      const std::optional<Call> again = resolve_file_args(*resolve_file_args(call, functions()), functions());
      // A second pass over a rewritten call must find nothing to do. A step that kept returning a
      // new call for the same text would have the call rewritten again at each check.
      EXPECT_FALSE(again) << c.text << " gives " << dumped(again);
    }
  }
}

TEST(SchemaArguments, EnumColumnsAreReadAsTextAndConverted) {
  // The file is read with text in place of the enum, and a set_column around the call converts
  // that column by a cast. A "?" stays on the text type and is not repeated in the cast. An error
  // set such as Oops counts as no enum column, so its schema is left unchanged.
  for (const Case& c : std::initializer_list<Case>{
           {"load(\"f.csv\", \"name: text, color: Color?\")",
            "(call set_column (call load \"f.csv\" \"name: text, color:text?\") \"color\" (member [color] Color))"},
           // The first enum column is converted innermost.
           {"load(\"f.csv\", \"a: Color, b:Color\")",
            "(call set_column (call set_column (call load \"f.csv\" \"a:text, b:text\") \"a\" (member [a] Color)) \"b\" "
            "(member [b] Color))"},
           {"load(\"f.csv\", \"Fav Color: Color\")",
            "(call set_column (call load \"f.csv\" \"Fav Color:text\") \"fav_color\" (member [fav_color] Color))"},
           {"load_sheet(DATA, 0, \"c: Color\")",
            "(call set_column (call load_sheet \"people.csv\" 0 \"c:text\") \"c\" (member [c] Color))"},
           {"load(\"f.csv\", \"e: Oops, n: int\")", "none"},
           {"load(\"f.csv\", 5)", "none"},
       }) {
    EXPECT_EQ(outcome([&] { return resolve_file_args(parsed_call(c.text), functions()); }), c.expected) << c.text;
  }
  // The conversion: set_column at the call's place, the rest at the
  // schema's; the enum's name lower-cased as a member name.
  const std::optional<Call> wrapped = resolve_file_args(parsed_call("load(\"f.csv\", \"c: Color\")"), functions());
  // ASSERT rather than EXPECT, because the lines below dereference the optional and must not run
  // when it is empty.
  ASSERT_TRUE(wrapped);
  EXPECT_EQ(wrapped->position, 0u);
  const auto& member = wrapped->args[2]->as<syntax::Node::Member>();
  // The dumps above print the enum as it was written, Color, while the node's name field holds it
  // in lower case. Code that builds such a node has to fill in both.
  EXPECT_EQ(member.name, "color");
  // The nodes made by the rewrite have no text of their own in the script. They take the position
  // of the schema, so an error in the conversion points at the schema that asked for it.
  EXPECT_EQ(member.position, 14u);
  EXPECT_EQ(member.target->position(), 14u);
  EXPECT_EQ(wrapped->args[1]->position(), 14u);

  // Filled by the call below with one item for each enum entry it finds, while the return value
  // holds the entries to read the file with.
  std::vector<EnumColumn> columns;
  const std::vector<std::string> entries =
      resolve_enum_schema_columns({" name : text ", "Fav Color: Color?", "size", "e: Oops"}, functions(), columns);
  // Entries that name no enum are trimmed and otherwise kept, with the space in "name : text", and
  // so is "size", which has no type at all. Just the enum entry is rebuilt, as "Fav Color:text?".
  EXPECT_EQ(entries, (std::vector<std::string>{"name : text", "Fav Color:text?", "size", "e: Oops"}));
  // The column is recorded under its name in the finished table and the enum without its "?". Oops
  // is missing because it is an error set.
  EXPECT_EQ(columns, (std::vector<EnumColumn>{{"fav_color", "Color"}}));
}

TEST(SchemaArguments, CallsAreCheckedAndRunWithTheirRewrittenArguments) {
  DeclaredScripts scripts;
  scripts.functions = functions();
  // Each row gives a script, the type it is checked with and the value it runs to. For the open
  // table both columns hold the same message, since the script is refused either way.
  scripts.expect_cases({
      {"load(DATA, Person)", "people.csv | name:text, age:int", "people.csv | name:text, age:int"},
      {"load(DATA, \"box: ship::container\")", "people.csv | box:container", "people.csv | box:container"},
      {"table(Aged)", "name:text, age:int?", "name:text, age:int?"},
      {"table(OpenRow)", "OpenRow's schema is open (ends in ..); a load/table schema must list every column.",
       "OpenRow's schema is open (ends in ..); a load/table schema must list every column."},
  });
  // Rewrites that lead into one another end with the plain call: a struct
  // with an enum field becomes a schema text, whose enum column is then read
  // as text and converted in the table's row scope.
  for (const auto& [script, type] : std::initializer_list<std::pair<std::string_view, std::string_view>>{
           {"load_sheet(DATA, 1, Fan)", "(table{name: text, color: text}, text, Color)"},
           {"load_sheet(DATA, 1, Maybe)", "(table{color: text?}, text, Color?)"},
           {"load_sheet(DATA, 1, \"Fav Color: Color, box: ship::container\")",
            "(table{fav_color: text, box: container}, text, Color)"},
       }) {
    // Checked and not run, because set_column returns blank and would show nothing. For Fan the
    // schema first becomes "name:text, color:Color"; then color is read as text and wrapped in
    // set_column. The third type is Color because [color] is read from the table's rows and cast.
    EXPECT_EQ(scripts.check(script), type) << script;
  }
}

TEST(SchemaArguments, DeclaredInTheScript) {
  DeclaredScripts scripts;
  // Starts from the file functions without the ready-made declarations, so Person, Fan and the
  // others can come from nowhere but the script itself.
  scripts.functions = file_functions();
  // The bare message, without the "error" and the position that outcome adds, because check gives
  // back the message alone.
  const std::string listed = "Listed's field \"age\" is array{int}, which a table column can't hold. Every field used "
                             "as a table schema must be one of: " + std::string(kColumnTypes) + ".";
  const std::string open = "Open's schema is open (ends in ..); a load/table schema must list every column.";
  for (const auto& [script, type] : std::initializer_list<std::pair<std::string_view, std::string>>{
           {"struct Person { name: text, age: int }\nload(\"p.csv\", Person)", "p.csv | name:text, age:int"},
           {"struct Person { name: text, age: int }\ntable(Person)", "name:text, age:int"},
           {"struct Aged { name: text, age: int? }\ntable(Aged)", "name:text, age:int?"},
           {"struct Listed { name: text, age: array{int} }\ntable(Listed)", listed},
           {"type Open = table{a: int, ..}\ntable(Open)", open},
           {"type Closed = table{a: int, b: date?}\ntable(Closed)", "a:int, b:date?"},
           {"const DATA = \"people.csv\"\nload(DATA)", "people.csv"},
           {"const N = 3\nload(N)", "?"},
           // (A field typed Color would be the built-in colour type.)
           {"enum Shade { Light, Dark }\nstruct Fan { name: text, shade: Shade }\nload_sheet(\"f\", 1, Fan)",
            "(table{name: text, shade: text}, text, Shade)"},
           {"enum Shade { Light, Dark }\nstruct Fan { name: text, shade: Shade }\ntable(Fan)",
            "Fan's field \"shade\" is Shade, which a table column can't hold. Every field used as a table schema must "
            "be one of: " + std::string(kColumnTypes) + "."},
           {"enum Color { Red, Green }\nload_sheet(\"f\", 1, \"name: text, color: Color?\")",
            "(table{name: text, color: text?}, text, Color?)"},
       }) {
    // For a refused script the expected text is the error message, compared in the same way as a
    // type.
    EXPECT_EQ(scripts.check(script), type) << script;
    // load and table show their texts as their value too.
    if (script.find("load_sheet") == std::string_view::npos) {
      // The load_sheet scripts are left out because their outermost call is set_column, whose
      // value is blank. For the others the value repeats the type's text, and a refused script
      // gives the same message again.
      EXPECT_EQ(scripts.run(script), type) << script;
    }
  }
}

TEST(SchemaArguments, TypesOfMarkers) {
  const Type color = enum_type("Color", false);
  for (const auto& [name, expected] : std::initializer_list<std::pair<std::string_view, std::string_view>>{
           {"Person", "Person{name: text, age: int}"},
           {"Color", "Color"},
           {"ship", "module{shipping}"},
           {"DATA", "text"},
           {"ClosedRow", "table{a: int, Note: text?}"},
           {"Number", "int"},
       }) {
    // Both dereferences rely on the names listed above: each is entered in declarations() or
    // file_functions() and carries a shape. The reference stays valid because the table is static
    // and const.
    const FunctionSpec& entry = *functions().find(name);
    // The module prints the name it was imported from, shipping, and not ship, the name it is
    // entered under. A constant gives the type of its value, and an alias gives its target.
    EXPECT_EQ(type_from_shape(entry.name, *entry.shape).to_string(), expected) << name;
  }
  // Compares the types themselves, since the printed name would be the same for an error set
  // called Color.
  EXPECT_EQ(type_from_shape("Color", *functions().find("Color")->shape), color);
  // The error-set flag does not show in the printed type, which is plain "Oops" in the messages
  // above, so it is asked for directly.
  EXPECT_TRUE(type_from_shape("Oops", *functions().find("Oops")->shape).error_set());

  // The named columns of a table, labels as they stand; unlabelled
  // parameters and types without parameters give none.
  const Type mixed = Type::make("table", std::vector<values::TypeParam>{values::TypeParam(std::string("Note"), flat("text")),
                                                                        values::TypeParam(flat("int"))});
  // The parameter without a label is dropped, and Note keeps its capital: no snake case is applied
  // here, unlike for the columns of a file that is read.
  EXPECT_EQ(table_fields(mixed), (std::vector<std::pair<std::string, Type>>{{"Note", flat("text")}}));
  EXPECT_TRUE(table_fields(flat("int")).empty());
}

}  // namespace
}  // namespace zelk::eval
