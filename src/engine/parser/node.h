// The syntax tree: expression nodes (13 kinds), the records they hold, and
// the statements of a script with their records.
//
// Trees are immutable once the parser has built them (a node's evaluation
// memo, `cache`, and its proved type, `checked`, aside). Children are held
// through shared pointers to const nodes, so a pass that keeps a subtree (a
// closure body, a highlight rule's predicate) shares it instead of copying,
// and "copying" a tree is copying its root. A pass that needs a changed tree
// builds new nodes around the old subtrees. Destroying a tree is iterative,
// so chains thousands of levels deep (1+1+...+1) never exhaust the stack.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "engine/parser/checked_type.h"
#include "engine/parser/site_cache.h"
#include "engine/values/type.h"
#include "engine/values/value.h"

namespace zelk::syntax {

struct Node;
using NodePtr = std::shared_ptr<const Node>;
using Position = uint64_t;

struct Call;

// What the first rewrites of a call's chain made of it (a closure in a
// row-expression position turned into its body over [_], a path named by a
// constant, ...), kept on the call as the script wrote it, so that the check
// and every run of the call go through the very same rewritten nodes, and
// the run finds on them the types the check proved (CheckedType). It is kept
// with the generation of the function table the rewrite read and serves
// only under that one. A copy of the call starts without it; a call given
// another's contents keeps none from then on (the old one lives on until
// the call goes, since a reader may hold it).
class KeptRewrite {
 public:
  KeptRewrite() = default;
  KeptRewrite(const KeptRewrite&) noexcept {}
  KeptRewrite(KeptRewrite&&) noexcept {}
  KeptRewrite& operator=(const KeptRewrite&) noexcept {
    disown();
    return *this;
  }
  KeptRewrite& operator=(KeptRewrite&&) noexcept {
    disown();
    return *this;
  }
  ~KeptRewrite();

  // The rewritten call kept under `generation`, or null.
  const Call* find(uint64_t generation) const noexcept;
  // Keeps a copy of `rewritten` under `generation` unless one is kept
  // already; the one kept under `generation` then, or null.
  const Call* keep(uint64_t generation, const Call& rewritten) const;

 private:
  struct Kept;
  static constexpr uintptr_t kDisowned = 1;

  void disown() const noexcept { word_.fetch_or(kDisowned, std::memory_order_acq_rel); }

  mutable std::atomic<uintptr_t> word_{0};
};

// A call of a function by name; also what the parser lowers `and`, `or`,
// `not`, ranges, pipelines, if-then-else, interpolation and destructuring to.
struct Call {
  std::string name;  // lower case when a user wrote the call
  std::vector<NodePtr> args;
  Position position = 0;
  // The name the script wrote, where a rewrite gave the call another (a row
  // closure's parameter called by the row name it stands for); empty where
  // the call keeps its written name. A function of the written name is
  // found by it, and messages name the call by it, never by the other.
  std::string written_name = {};
  // Whether the row argument is the body of a row closure a rewrite put
  // there: a value for each element, even one that is a function, never a
  // function to call on the element as an argument written there would be.
  bool row_is_closure_body = false;
  // The call its first rewrites made of it, once made (see KeptRewrite).
  KeptRewrite rewritten = {};
  // What the check bound the type variables of the generic function called
  // here to, as a type whose parameters are labelled with their names: the
  // run binds them alike, rather than again from the argument values.
  CheckedType bindings = {};

  Call clone() const { return *this; }
  const std::string& shown_name() const { return written_name.empty() ? name : written_name; }
};

struct LambdaParam {
  std::string name;
  std::optional<values::Type> type;
  Position position = 0;
};

struct Lambda {
  std::vector<LambdaParam> params;
  NodePtr body;
};

// `is T` or `is T name` in a match arm; the position of `is`.
struct TypePattern {
  values::Type type;
  std::optional<std::string> binding;
  Position position = 0;

  TypePattern clone() const { return *this; }
};

// `Name { f: pattern, g }` in a match arm. A field written alone has no
// sub-pattern (null) and binds its own name.
struct StructPatternField {
  std::string name;  // lower case
  NodePtr pattern;   // null when written without ":"
};

struct StructPattern {
  std::string type_name;
  std::vector<StructPatternField> fields;
  Position position = 0;
};

// One arm of a match. Type and struct arms hold a blank literal as `pattern`
// and their own record; at most one of the two records is present.
struct MatchArm {
  NodePtr pattern;
  NodePtr result;
  std::optional<TypePattern> type_pattern;
  std::optional<StructPattern> struct_pattern;
};

// `let name = value` inside a do block; the position of its `let`.
struct BlockBinding {
  std::string name;
  NodePtr value;
  Position position = 0;
};

// The accessors of a tagged union kept in a `data` variant: `get` gives the
// payload of the given kind or null, `as` the payload of a kind it must have.
template <class Self>
struct TaggedUnion {
  template <class T>
  const T* get() const {
    return std::get_if<T>(&static_cast<const Self&>(*this).data);
  }
  template <class T>
  const T& as() const {
    return std::get<T>(static_cast<const Self&>(*this).data);
  }
};

enum class NodeKind : uint8_t {
  Literal,
  Name,
  Column,
  Unary,
  Binary,
  Call,
  Member,
  MethodCall,
  StructLiteral,
  Match,
  Lambda,
  Block,
  Catch,
};

struct Node : TaggedUnion<Node> {
  // A constant written in the source, or a value the parser puts in place of
  // a construct (the Type after `is`, true as a subject-less match's subject).
  struct Literal {
    values::Value value;
    Position position = 0;
  };
  // A variable, constant, function, module or type name, as written.
  struct Name {
    std::string name;
    Position position = 0;
  };
  // `[name]` in a row expression; positioned at "[".
  struct Column {
    std::string name;
    Position position = 0;
  };
  // Prefix "-", "+", "try"; postfix factorial "!".
  struct Unary {
    std::string op;
    NodePtr operand;
    Position position = 0;
  };
  // Canonical operator texts: "=", "<>", "<", "<=", ">", ">=", "+", "-", "*",
  // "/", "//", "%", "@", "**", "in", "is" (whose right side is a Type literal).
  // `written` is the operator as the script wrote it ("==", "!=", "^") where
  // that differs, for messages; it points at a literal, never at the source.
  struct Binary {
    std::string op;
    NodePtr left;
    NodePtr right;
    Position position = 0;
    std::string_view written;

    Binary(std::string op, NodePtr left, NodePtr right, Position position, std::string_view written = {})
        : op(std::move(op)), left(std::move(left)), right(std::move(right)), position(position), written(written) {}
    // The operator as the script wrote it.
    std::string_view shown_op() const { return written.empty() ? std::string_view(op) : written; }
  };
  // `target::name`: field, module member, enum variant or cast target.
  // `name` is lower case, `raw_name` as written. Positioned at "::", or, for
  // the cast to text an interpolated string makes of a "${...}", at its "$";
  // `interpolated` is then the expression as written there, trimmed (empty
  // for any other member).
  struct Member {
    NodePtr target;
    std::string name;
    std::string raw_name;
    Position position = 0;
    std::string interpolated;
  };
  // `target::name(args)`; `name` lower case. Positioned at "::".
  struct MethodCall {
    NodePtr target;
    std::string name;
    std::vector<NodePtr> args;
    Position position = 0;
  };
  // `Name { field: value, ... }`; field names lower case, in source order.
  struct StructLiteral {
    std::string type_name;
    std::vector<std::pair<std::string, NodePtr>> fields;
    Position position = 0;
  };
  // `otherwise` is the catch-all's result, null when there is none.
  struct Match {
    NodePtr subject;
    std::vector<MatchArm> arms;
    NodePtr otherwise;
    Position position = 0;
  };
  // A closure; positioned at its first "|".
  struct Lambda {
    syntax::Lambda lambda;
    Position position = 0;
  };
  // `do let a = ...; result end`; positioned at `do`.
  struct Block {
    std::vector<BlockBinding> bindings;
    NodePtr result;
    Position position = 0;
  };
  // `expr catch handler` or `expr catch name do ... end`.
  struct Catch {
    NodePtr expr;
    std::optional<std::string> error_name;
    NodePtr handler;
    Position position = 0;
  };

  // The Call kind holds the Call record itself.
  using Call = syntax::Call;

  // The alternatives in NodeKind order.
  using Data = std::variant<Literal, Name, Column, Unary, Binary, Call, Member, MethodCall, StructLiteral, Match,
                            Lambda, Block, Catch>;
  Data data;
  // What the evaluator resolved this node's name, column, member or call
  // to; never part of the tree's meaning (see site_cache.h), so it may
  // change on a const node and a copy starts without it.
  SiteCache cache;
  // The type the check proved for the node's value, where that value
  // carries element or column types the run gives it (see checked_type.h).
  CheckedType checked;

  template <class T>
    requires(!std::is_same_v<std::decay_t<T>, Node>)
  explicit Node(T&& payload) : data(std::forward<T>(payload)) {}
  Node(const Node&) = default;
  Node(Node&&) = default;
  Node& operator=(const Node&) = default;
  Node& operator=(Node&&) = default;
  ~Node();

  NodeKind kind() const { return static_cast<NodeKind>(data.index()); }
  bool is(NodeKind k) const { return kind() == k; }
  // The byte offset the node starts at (a call's: its Call's position).
  Position position() const;

  // A copy of this node. Children are shared, which is the same as copying
  // them because trees never change.
  Node clone() const { return *this; }
};

// A new node holding the payload.
template <class T>
NodePtr make_node(T&& payload) {
  return std::make_shared<const Node>(std::forward<T>(payload));
}

// ---------------------------------------------------------------------------
// Statements

// The pattern of a destructuring let, kept on the let of its temporary:
// `let a, _, c = v` by position or `let Point {x, y} = v` by field.
struct Destructure : TaggedUnion<Destructure> {
  struct Tuple {
    uint64_t count = 0;  // names in the pattern, "_" included
  };
  struct Struct {
    std::string type_name;
    std::vector<std::string> fields;  // lower case, "_" included
  };

  std::variant<Tuple, Struct> data;

  template <class T>
    requires(!std::is_same_v<std::decay_t<T>, Destructure>)
  Destructure(T&& payload) : data(std::forward<T>(payload)) {}  // NOLINT: either form converts
};

struct Let {
  std::string name;
  NodePtr value;
  std::optional<Destructure> destructure;
  Position position = 0;       // `let` or `const`
  Position name_position = 0;  // the name (the `let` for generated lets)
  bool is_mutable = false;     // let mut
  bool is_constant = false;    // const, let const
};

struct FnParameter {
  std::string name;
  values::Type type;
  NodePtr default_value;  // null when none
  Position position = 0;  // the name
  bool variadic = false;  // `many`
};

// One type variable of `for any`, with its `where` conditions.
struct TypeVarDecl {
  std::string name;
  std::vector<std::string> supports;  // capability names
  std::vector<values::Type> accepts;
  Position position = 0;
};

struct Requirement {
  NodePtr condition;
  std::string text;  // the condition's source text
  Position position = 0;  // `requires`
};

struct FnDef {
  std::string name;
  std::vector<FnParameter> params;
  values::Type return_type;
  std::vector<TypeVarDecl> type_vars;
  std::vector<Requirement> requirements;
  NodePtr body;
  Position position = 0;  // `fn`
};

// How an import binds: plainly, under a namespace name, or by the listed
// member names.
struct ImportBinding : TaggedUnion<ImportBinding> {
  struct None {};
  struct Alias {
    std::string name;
  };
  struct Exposing {
    std::vector<std::string> names;
  };

  std::variant<None, Alias, Exposing> data;

  ImportBinding() = default;
  template <class T>
    requires(!std::is_same_v<std::decay_t<T>, ImportBinding>)
  ImportBinding(T&& payload) : data(std::forward<T>(payload)) {}  // NOLINT: every form converts
};

struct Import {
  std::string module;
  ImportBinding binding;
  Position position = 0;

  // The namespace name of a module written without `as`: the part after the
  // last "/", with "-" replaced by "_".
  static std::string default_alias(std::string_view module);
};

struct StructField {
  std::string name;  // lower case
  values::Type type;
  NodePtr default_value;  // null when none
};

struct ImplBlock {
  std::string type_name;
  std::vector<FnDef> methods;
  Position position = 0;
};

enum class StatementKind : uint8_t { Expr, Let, FnDef, Import, Struct, Enum, Impl, TypeAlias };

struct Statement : TaggedUnion<Statement> {
  struct Expr {
    NodePtr expr;
  };
  // `struct Name { field: type, ... }`; positioned at `struct`.
  struct Struct {
    std::string name;
    std::vector<StructField> fields;
    Position position = 0;
  };
  // An enum, or an error set (`error Name { ... }`); positioned at the keyword.
  struct Enum {
    std::string name;
    std::vector<std::string> variants;
    Position position = 0;
    bool error_set = false;
  };
  // `type Name = T`; positioned at `type`.
  struct TypeAlias {
    std::string name;
    values::Type target;
    Position position = 0;
  };

  using Let = syntax::Let;
  using FnDef = syntax::FnDef;
  using Import = syntax::Import;
  using Impl = ImplBlock;

  // The alternatives in StatementKind order.
  using Data = std::variant<Expr, Let, FnDef, Import, Struct, Enum, Impl, TypeAlias>;
  Data data;

  template <class T>
    requires(!std::is_same_v<std::decay_t<T>, Statement>)
  Statement(T&& payload) : data(std::forward<T>(payload)) {}  // NOLINT: any statement record converts

  StatementKind kind() const { return static_cast<StatementKind>(data.index()); }
  Position position() const;
};

// ---------------------------------------------------------------------------
// Test blocks: `test "name" do ... end`, kept apart from the statements.

// A binding inside a test, or a check: an `expect` line or a bare expression.
struct TestStep : TaggedUnion<TestStep> {
  using Let = syntax::Let;
  struct Check {
    NodePtr expr;
    std::string text;       // the expression's source text
    Position position = 0;  // `expect`, or the expression's first token
  };

  std::variant<Let, Check> data;

  template <class T>
    requires(!std::is_same_v<std::decay_t<T>, TestStep>)
  TestStep(T&& payload) : data(std::forward<T>(payload)) {}  // NOLINT: either step converts
};

struct TestBlock {
  std::string name;
  std::vector<TestStep> steps;
  Position position = 0;  // `test`
};

}  // namespace zelk::syntax
