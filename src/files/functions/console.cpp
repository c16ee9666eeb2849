// print, input and args: standard output, standard input and the
// script-argument list.
#include "files/functions/console.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <fmt/format.h>

#include "files/terminal_tables/render_table.h"
#include "engine/formatting/format.h"
#include "engine/values/unicode.h"
#include "files/functions/argument_rules.h"
#include "files/functions/file_functions.h"
#include "files/replace_file/noted_outputs.h"
#include "files/replace_file/withheld_effects.h"

namespace zelk::file_bridge {

ScriptArgList SCRIPT_ARGS;

bool decide_colour(const char* clicolor_force, const char* no_color, const char* clicolor, bool stdout_is_terminal) {
  if (clicolor_force && std::string_view(clicolor_force) != "0") return true;
  if (no_color) return false;
  if (clicolor && std::string_view(clicolor) == "0") return false;
  return stdout_is_terminal;
}

bool colour_enabled() {
  static const bool on = decide_colour(std::getenv("CLICOLOR_FORCE"), std::getenv("NO_COLOR"),
                                       std::getenv("CLICOLOR"), isatty(STDOUT_FILENO) == 1);
  return on;
}

namespace {

using syntax::Call;
using values::ErrorCategory;

Value print_impl(std::vector<Value>& args) {
  Value& value = args[0];
  // A withheld run prints nothing: its output would repeat the run's own.
  // What it would print is still noted where the run's outputs are.
  const bool withheld = WithheldEffects::current() != nullptr;
  NotedOutputs* noted = NotedOutputs::current();
  if (withheld && !noted) return std::move(value);
  // The line goes out as it is made, a piece at a time (a table of millions
  // of rows prints hundreds of megabytes), and is passed on at once at its
  // end, as a line-buffered terminal would.
  const auto out = [&](std::string_view piece) {
    if (noted) noted->note_print(piece);
    if (!withheld) std::fwrite(piece.data(), 1, piece.size(), stdout);
  };
  if (value.is_text())
    out(value.as_text());
  else if (value.is(values::Kind::Table))
    cli_style::write_table(value.as_table(), colour_enabled(), out);
  else
    out(values::format_result(value));
  out("\n");
  if (!withheld) std::fflush(stdout);
  return std::move(value);
}

ExpressionError input_error(std::string_view text) {
  return ExpressionError::with_category(fmt::format("input(): {}", text), ErrorCategory::Value);
}

// One line of standard input with its line feed, or none at the end of input.
std::optional<std::string> read_line() {
  struct Freed {
    void operator()(char* p) const { std::free(p); }
  };
  char* raw = nullptr;
  size_t capacity = 0;
  flockfile(stdin);
  errno = 0;
  const ssize_t length = getline(&raw, &capacity, stdin);
  const int error = errno;
  const bool failed = length < 0 && ferror(stdin);
  if (failed) clearerr(stdin);
  funlockfile(stdin);
  std::unique_ptr<char, Freed> buffer(raw);
  if (failed) throw input_error(std::strerror(error));
  if (length < 0) return std::nullopt;
  return std::string(buffer.get(), static_cast<size_t>(length));
}

Value input_impl(std::vector<Value>& args) {
  // A withheld run takes no line from the run that reads it: blank, as at
  // the end of the input, and the host is told the script asked.
  if (WithheldEffects* withheld = WithheldEffects::current()) {
    withheld->note_input();
    return Value::blank();
  }
  if (!args.empty() && args[0].is_text()) {
    // A prompt that cannot be written still lets the line be read.
    std::fwrite(args[0].as_text().data(), 1, args[0].as_text().size(), stdout);
    std::fflush(stdout);
  }
  std::optional<std::string> line = read_line();
  if (!line) return Value::blank();
  if (!values::unicode::is_valid_utf8(*line)) throw input_error("the line is not valid UTF-8");
  if (line->ends_with('\n')) line->pop_back();
  if (line->ends_with('\r')) line->pop_back();
  return Value::text(std::move(*line));
}

Value args_impl(std::vector<Value>&) {
  std::vector<Value> texts;
  {
    std::shared_lock lock(SCRIPT_ARGS.lock);
    texts.reserve(SCRIPT_ARGS.values.size());
    for (const std::string& arg : SCRIPT_ARGS.values) texts.push_back(Value::text(arg));
  }
  return Value::array(values::Array::make(std::move(texts), text_type()));
}

const Type& optional_text() {
  static const Type type = Type::union_of({text_type(), Type::flat("blank")});
  return type;
}

}  // namespace

FunctionSpec print_spec() {
  auto result = [](const std::vector<Type>& args, const Call&) { return args[0]; };
  return FunctionSpec::new_eager("print", 1, 1, result, print_impl);
}

FunctionSpec input_spec() {
  auto result = [](const std::vector<Type>& args, const Call& call) {
    if (!args.empty() && !(args[0] == text_type())) throw wrong_argument_type(call, "input()'s prompt must be text.");
    return optional_text();
  };
  return FunctionSpec::new_eager("input", 0, 1, result, input_impl);
}

FunctionSpec args_spec() {
  auto result = [](const std::vector<Type>&, const Call&) {
    static const Type texts = Type::array_of(text_type());
    return texts;
  };
  return FunctionSpec::new_eager("args", 0, 0, result, args_impl);
}

}  // namespace zelk::file_bridge
