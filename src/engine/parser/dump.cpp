// The S-expression dump of trees.
//
// Literals: integers and decimals as digits, texts quoted, booleans, blank,
// types as (type T), other values by their debug text. Names as written,
// columns in brackets, operators and calls as (op args...), members as
// (member target raw_name), method calls as (method target name args...).
#include "engine/parser/dump.h"

#include <fmt/format.h>

#include "engine/lexer/quote.h"

namespace zelk::syntax {
namespace {

// Builds the dump by appending to one string that is passed down through the whole walk. The dump
// overloads start it: a node goes straight to put, while a statement is sorted by its type and
// sent to put, put_let or put_fn, which call put again for the expressions they hold. Node and
// put_all call each other for argument lists, so put is declared ahead of both. Whoever writes an
// opening parenthesis also writes its closing one, and separators go in before an item, not after
// it, so text never ends in a stray blank.
void put(std::string& out, const Node& node);

// The blank goes before each node, so an empty list adds nothing: a call of f without arguments
// reads (call f), and with 1 and 2 it reads (call f 1 2). The caller closes the parenthesis.
void put_all(std::string& out, const std::vector<NodePtr>& nodes) {
  for (const NodePtr& n : nodes) {
    out += ' ';
    put(out, *n);
  }
}

void put_literal(std::string& out, const values::Value& value) {
  if (value.is_int()) {
    out += std::to_string(value.as_int());
  } else if (value.is_decimal()) {
    out += value.as_decimal().to_string();
  } else if (value.is_text()) {
    values::append_debug_text(out, value.as_text());  // whole: a dump reads back
  } else if (value.is(values::Kind::Bool)) {
    out += value.as_bool() ? "true" : "false";
  } else if (value.is_blank()) {
    out += "blank";
  } else if (value.is(values::Kind::Type)) {
    out += "(type " + value.as_type().to_string() + ")";
  } else {
    // Kinds that none of the tests above claims end here, so a new kind of value is dumped without
    // a change to this function.
    out += value.debug_text();
  }
}

// The branch is picked at compile time from the alternative the node holds. There is no final
// else, so an alternative without a branch still compiles and adds no text: a new node type needs
// its own branch here. Child pointers are followed without a test, except the optional ones, which
// are tested first.
void put(std::string& out, const Node& node) {
  std::visit(
      [&](const auto& n) {
        using T = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<T, Node::Literal>) {
          put_literal(out, n.value);
        } else if constexpr (std::is_same_v<T, Node::Name>) {
          out += n.name;
        } else if constexpr (std::is_same_v<T, Node::Column>) {
          out += "[" + n.name + "]";
        } else if constexpr (std::is_same_v<T, Node::Unary>) {
          out += "(" + n.op + " ";
          put(out, *n.operand);
          out += ")";
        } else if constexpr (std::is_same_v<T, Node::Binary>) {
          out += "(" + n.op + " ";
          put(out, *n.left);
          out += " ";
          put(out, *n.right);
          out += ")";
        } else if constexpr (std::is_same_v<T, Call>) {
          // The word call keeps these apart from unary and binary nodes, which begin with the
          // operator itself.
          out += "(call " + n.name;
          put_all(out, n.args);
          out += ")";
        } else if constexpr (std::is_same_v<T, Node::Member>) {
          out += "(member ";
          put(out, *n.target);
          out += " " + n.raw_name + ")";
        } else if constexpr (std::is_same_v<T, Node::MethodCall>) {
          out += "(method ";
          put(out, *n.target);
          out += " " + n.name;
          put_all(out, n.args);
          out += ")";
        } else if constexpr (std::is_same_v<T, Node::StructLiteral>) {
          out += "(struct " + n.type_name;
          for (const auto& [field, value] : n.fields) {
            out += " (" + field + " ";
            put(out, *value);
            out += ")";
          }
          out += ")";
        } else if constexpr (std::is_same_v<T, Node::Match>) {
          out += "(match ";
          put(out, *n.subject);
          // An arm holds one of three patterns, tried in the order type, struct, expression. With
          // neither of the first two set, arm.pattern is followed untested, so it must be there.
          // An arm for type int bound to n with result 1 reads (arm (is int n) 1).
          for (const MatchArm& arm : n.arms) {
            out += " (arm ";
            if (arm.type_pattern) {
              out += "(is " + arm.type_pattern->type.to_string();
              if (arm.type_pattern->binding) out += " " + *arm.type_pattern->binding;
              out += ")";
            } else if (arm.struct_pattern) {
              out += "(" + arm.struct_pattern->type_name;
              for (const StructPatternField& field : arm.struct_pattern->fields) {
                out += " (" + field.name;
                // A field without a pattern of its own prints as its bare name, (x), and one with
                // a pattern as (x 1).
                if (field.pattern) {
                  out += " ";
                  put(out, *field.pattern);
                }
                out += ")";
              }
              out += ")";
            } else {
              put(out, *arm.pattern);
            }
            out += " ";
            put(out, *arm.result);
            out += ")";
          }
          if (n.otherwise) {
            out += " (else ";
            put(out, *n.otherwise);
            out += ")";
          }
          out += ")";
        } else if constexpr (std::is_same_v<T, Node::Lambda>) {
          out += "(fn (";
          // The inner parentheses are written even without parameters, as in (fn () 1), so the
          // body can't be taken for a parameter.
          for (size_t i = 0; i < n.lambda.params.size(); ++i) {
            const LambdaParam& p = n.lambda.params[i];
            if (i > 0) out += " ";
            out += p.name;
            // The type follows the name without a blank, since blanks separate parameters: a and a
            // typed b read (a b:int).
            if (p.type) out += ":" + p.type->to_string();
          }
          out += ") ";
          put(out, *n.lambda.body);
          out += ")";
        } else if constexpr (std::is_same_v<T, Node::Block>) {
          out += "(do";
          // Bindings come first, each in its own let, and the result stands last and unwrapped:
          // (do (let a 1) a).
          for (const BlockBinding& b : n.bindings) {
            out += " (let " + b.name + " ";
            put(out, *b.value);
            out += ")";
          }
          out += " ";
          put(out, *n.result);
          out += ")";
        } else if constexpr (std::is_same_v<T, Node::Catch>) {
          out += "(catch ";
          put(out, *n.expr);
          // Without an error name the handler follows the expression directly, so the list has two
          // items instead of three.
          if (n.error_name) out += " " + *n.error_name;
          out += " ";
          put(out, *n.handler);
          out += ")";
        }
      },
      node.data);
}

void put_let(std::string& out, const Let& let) {
  // The constant flag is tested first and wins over the mutable one.
  out += let.is_constant ? "(const " : let.is_mutable ? "(let mut " : "(let ";
  out += let.name + " ";
  put(out, *let.value);
  if (let.destructure) {
    if (const auto* tuple = let.destructure->get<Destructure::Tuple>()) {
      out += fmt::format(" (tuple {})", tuple->count);
    } else {
      // Whatever isn't a tuple is read as a struct pattern, so a third kind of destructuring would
      // need a branch before this one.
      const auto& s = let.destructure->as<Destructure::Struct>();
      out += " (" + s.type_name;
      for (const std::string& f : s.fields) out += " " + f;
      out += ")";
    }
  }
  out += ")";
}

// Writes the parts in a fixed order: parameters, return type, type variables, requirements, body.
// A function f of a and a defaulted b that returns a reads (fn f ((a int) (b int = 1)) -> int a).
// Methods of an impl block pass through here too and so look the same.
void put_fn(std::string& out, const FnDef& fn) {
  out += "(fn " + fn.name + " (";
  for (size_t i = 0; i < fn.params.size(); ++i) {
    const FnParameter& p = fn.params[i];
    if (i > 0) out += " ";
    out += "(" + p.name + (p.variadic ? " many " : " ") + p.type.to_string();
    if (p.default_value) {
      out += " = ";
      put(out, *p.default_value);
    }
    out += ")";
  }
  out += ") -> " + fn.return_type.to_string();
  // Capabilities stand bare, while the word accepts is repeated before each accepted type: (for T
  // add equal accepts int).
  for (const TypeVarDecl& tv : fn.type_vars) {
    out += " (for " + tv.name;
    for (const std::string& s : tv.supports) out += " " + s;
    for (const values::Type& t : tv.accepts) out += " accepts " + t.to_string();
    out += ")";
  }
  for (const Requirement& r : fn.requirements) {
    out += " (requires ";
    // Just the condition's tree is written; the source text kept beside it in the requirement is
    // left out.
    put(out, *r.condition);
    out += ")";
  }
  out += " ";
  put(out, *fn.body);
  out += ")";
}

}  // namespace

std::string dump(const Node& node) {
  std::string out;
  put(out, node);
  return out;
}

std::string dump(const Statement& statement) {
  std::string out;
  std::visit(
      [&](const auto& s) {
        using T = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<T, Statement::Expr>) {
          // An expression statement has no wrapper, so it reads the same as the dump of its node.
          put(out, *s.expr);
        } else if constexpr (std::is_same_v<T, Let>) {
          put_let(out, s);
        } else if constexpr (std::is_same_v<T, FnDef>) {
          put_fn(out, s);
        } else if constexpr (std::is_same_v<T, Import>) {
          out += "(import ";
          values::append_debug_text(out, s.module);
          // The template keyword is needed because s has a dependent type inside this generic
          // lambda; without it the < would be read as a comparison. An import with neither binding
          // prints its module alone.
          if (const auto* alias = s.binding.template get<ImportBinding::Alias>()) out += " as " + alias->name;
          if (const auto* exposing = s.binding.template get<ImportBinding::Exposing>()) {
            out += " exposing";
            for (const std::string& name : exposing->names) out += " " + name;
          }
          out += ")";
        } else if constexpr (std::is_same_v<T, Statement::Struct>) {
          // A struct definition and a struct literal both open with (struct; their fields tell
          // them apart, (x int) here against (x 1) there.
          out += "(struct " + s.name;
          for (const StructField& f : s.fields) {
            out += " (" + f.name + " " + f.type.to_string();
            if (f.default_value) {
              out += " = ";
              put(out, *f.default_value);
            }
            out += ")";
          }
          out += ")";
        } else if constexpr (std::is_same_v<T, Statement::Enum>) {
          out += (s.error_set ? "(error " : "(enum ") + s.name;
          for (const std::string& v : s.variants) out += " " + v;
          out += ")";
        } else if constexpr (std::is_same_v<T, ImplBlock>) {
          out += "(impl " + s.type_name;
          for (const FnDef& m : s.methods) {
            out += " ";
            put_fn(out, m);
          }
          out += ")";
        } else if constexpr (std::is_same_v<T, Statement::TypeAlias>) {
          out += "(type " + s.name + " " + s.target.to_string() + ")";
        }
      },
      statement.data);
  return out;
}

std::string dump(const std::vector<Statement>& statements) {
  std::string out;
  for (const Statement& s : statements) {
    // Text already written marks that a statement came before, so the separator stands between
    // statements and not in front: 1 and 2 give "1; 2", and an empty list gives an empty string.
    if (!out.empty()) out += "; ";
    out += dump(s);
  }
  return out;
}

}  // namespace zelk::syntax
