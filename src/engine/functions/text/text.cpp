// The text built-ins as rows: case conversion (upper, lower, title,
// capitalize), slicing and length (left, right, mid, at, len), joining and
// splitting (concat, split), tests (contains, starts_with, ends_with) and
// editing (replace, trim, pad_left, pad_right). This file holds their
// check-time result rules and the registration; the bodies live in
// text_bodies.cpp, and at, which destructuring is lowered to, in at.cpp.
//
// The rules test types by their exact display text ("text", "int"), so an
// optional text or a union is refused unless a rule names it; only len, at,
// concat and contains take collections, tested by the type's name.
#include <optional>

#include <fmt/format.h>

#include "engine/functions/text/at.h"
#include "engine/runtime/function_spec.h"
#include "engine/functions/registry/helpers.h"
#include "engine/functions/registry/modules.h"
#include "engine/functions/text/text_bodies.h"
#include "engine/operators/resolve.h"

namespace zelk::eval {

namespace {

using syntax::Call;

bool displays(const Type& type, std::string_view name) { return type.to_string() == name; }
bool named(const Type& type, std::string_view name) { return type.name() == name; }

// The type in the first field of an array, matrix or column type.
const Type* element_of(const Type& type) {
  const auto& fields = type.fields();
  if (!fields || fields->empty()) return nullptr;
  return &fields->front().type;
}

const Type& plain(std::string_view name) {
  // The three result types of this module, built once.
  static const Type text = Type::flat("text");
  static const Type boolean = Type::flat("boolean");
  static const Type integer = Type::flat("int");
  if (name == "text") return text;
  if (name == "boolean") return boolean;
  return integer;
}

ResultTypeFn text_result_named(std::string name) {
  return [name = std::move(name)](const std::vector<Type>& args, const Call& call) {
    if (!displays(args[0], "text")) throw fail(call, fmt::format("{}() requires text.", name));
    return plain("text");
  };
}

ResultTypeFn text_slice_result(std::string name) {
  return [name = std::move(name)](const std::vector<Type>& args, const Call& call) {
    if (!displays(args[0], "text")) throw fail(call, fmt::format("{}() requires text as its first argument.", name));
    if (args.size() > 1 && !displays(args[1], "int"))
      throw fail(call, fmt::format("{}()'s character count must be a whole number.", name));
    return plain("text");
  };
}

Type mid_result(const std::vector<Type>& args, const Call& call) {
  if (!displays(args[0], "text")) throw fail(call, "mid() requires text as its first argument.");
  if (!displays(args[1], "int")) throw fail(call, "mid()'s start index must be a whole number.");
  if (!displays(args[2], "int")) throw fail(call, "mid()'s character count must be a whole number.");
  return plain("text");
}

Type len_result(const std::vector<Type>& args, const Call& call) {
  if (named(args[0], "array") || displays(args[0], "text")) return plain("int");
  throw fail(call, "len() requires an array or text.");
}

// Text or blank, or a collection of them one level deep.
bool concat_accepts(const Type& type) {
  if (named(type, "text") || named(type, "blank")) return true;
  if (!named(type, "array") && !named(type, "matrix") && !named(type, "column")) return false;
  const Type* element = element_of(type);
  return element && (named(*element, "text") || named(*element, "blank"));
}

Type concat_result(const std::vector<Type>& args, const Call& call) {
  if (args.empty()) throw fail(call, "concat() requires at least one value.");
  // A separator and a skip flag lead three or more arguments.
  const size_t first_value = args.size() >= 3 && displays(args[0], "text") && displays(args[1], "boolean") ? 2 : 0;
  for (size_t i = first_value; i < args.size(); ++i) {
    if (!concat_accepts(args[i])) {
      throw fail(call, fmt::format("concat() accepts text, blank, or collections of text and not {}",
                                   args[i].to_string()));
    }
  }
  return plain("text");
}

Type split_result(const std::vector<Type>& args, const Call& call) {
  static const Type texts = Type::array_of(Type::flat("text"));
  if (!displays(args[0], "text") || !displays(args[1], "text"))
    throw fail(call, "split() takes text and a text separator.");
  return texts;
}

ResultTypeFn all_text_result(std::string name, std::string_view result) {
  return [name = std::move(name), result = plain(result)](const std::vector<Type>& args, const Call& call) {
    for (const Type& t : args)
      if (!displays(t, "text")) throw fail(call, fmt::format("{}() only works on text.", name));
    return result;
  };
}

Type contains_result(const std::vector<Type>& args, const Call& call) {
  if (displays(args[0], "text") && displays(args[1], "text")) return plain("boolean");
  const auto& fields = args[0].fields();
  if ((named(args[0], "array") || named(args[0], "column")) && fields && fields->size() == 1) {
    const Type& element = fields->front().type;
    if (element == args[1] || ops::resolve_binary("=", element, args[1])) return plain("boolean");
    throw fail(call, fmt::format("contains() can't look for {} among {} elements.", args[1].to_string(),
                                 element.to_string()));
  }
  throw fail(call, "contains() takes text and a text part, or an array/column and a value.");
}

ResultTypeFn pad_result(std::string name) {
  return [name = std::move(name)](const std::vector<Type>& args, const Call& call) {
    if (!displays(args[0], "text")) throw fail(call, fmt::format("{}() pads text.", name));
    if (!displays(args[1], "int")) throw fail(call, fmt::format("{}()'s width must be a whole number.", name));
    return plain("text");
  };
}

struct TextRow {
  const char* name;
  size_t min_args;
  std::optional<size_t> max_args;  // none: any number
  ResultTypeFn result;
  PureFn body;
  FastKernel kernel = FastKernel::None;
};

// In registration order.
std::vector<TextRow> text_rows() {
  const auto any = std::nullopt;
  return {
      {"upper", 1, 1, text_result_named("upper"), text::upper_impl, FastKernel::Upper},
      {"lower", 1, 1, text_result_named("lower"), text::lower_impl, FastKernel::Lower},
      {"title", 1, 1, text_result_named("title"), text::title_impl},
      {"capitalize", 1, 1, text_result_named("capitalize"), text::capitalize_impl},
      {"left", 1, 2, text_slice_result("left"), text::left_impl, FastKernel::Left},
      {"right", 1, 2, text_slice_result("right"), text::right_impl, FastKernel::Right},
      {"mid", 3, 3, mid_result, text::mid_impl, FastKernel::Mid},
      {"len", 1, 1, len_result, text::len_impl, FastKernel::Len},
      {"at", 2, 3, at_result, at_impl, FastKernel::At},
      {"concat", 1, any, concat_result, text::concat_impl, FastKernel::Concat},
      {"split", 2, 2, split_result, text::split_impl, FastKernel::Split},
      {"replace", 3, 3, all_text_result("replace", "text"), text::replace_impl, FastKernel::Replace},
      {"contains", 2, 2, contains_result, text::contains_impl, FastKernel::Contains},
      {"starts_with", 2, 2, all_text_result("starts_with", "boolean"), text::starts_with_impl, FastKernel::StartsWith},
      {"ends_with", 2, 2, all_text_result("ends_with", "boolean"), text::ends_with_impl, FastKernel::EndsWith},
      {"trim", 1, 1, all_text_result("trim", "text"), text::trim_impl, FastKernel::Trim},
      {"pad_left", 2, 2, pad_result("pad_left"), text::pad_left_impl},
      {"pad_right", 2, 2, pad_result("pad_right"), text::pad_right_impl},
  };
}

}  // namespace

void register_text(FunctionTable& table) {
  for (TextRow& row : text_rows()) {
    table.insert(row.name, share(FunctionSpec::new_pure(row.name, row.min_args, row.max_args, std::move(row.result),
                                                        row.body, row.kernel)));
  }
}

}  // namespace zelk::eval
