// The shape tests of is_email and is_url, step by step in their fixed order
// (the first step that fails answers false). White space, letters and
// digits are the Unicode properties, so a no-break space is white space and
// "ü" or "٣" a letter or digit of a label.
#include <algorithm>

#include "engine/stdlib/text/text.h"
#include "engine/values/unicode.h"

namespace zelk::stdlib::text {

namespace unicode = values::unicode;

namespace {

// Whether every character of `text` passes `test`; an ill-formed byte never does.
template <class Test>
bool all_chars(std::string_view text, Test test) {
  for (size_t at = 0; at < text.size();) {
    const unicode::Decoded c = unicode::decode(text, at);
    if (!c.valid || !test(c.code_point)) return false;
    at += c.length;
  }
  return true;
}

bool has_white_space(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    const unicode::Decoded c = unicode::decode(text, at);
    if (c.valid && unicode::is_white_space(c.code_point)) return true;
    at += c.length;
  }
  return false;
}

bool label_char(char32_t c) { return c == '-' || unicode::is_alphanumeric(c); }

// Calls `visit` with each piece between the "." characters, the empty
// pieces at either end included; stops at the first piece it refuses.
template <class Visit>
bool all_labels(std::string_view host, Visit visit) {
  for (size_t from = 0;;) {
    const size_t dot = host.find('.', from);
    if (!visit(host.substr(from, dot == std::string_view::npos ? std::string_view::npos : dot - from))) return false;
    if (dot == std::string_view::npos) return true;
    from = dot + 1;
  }
}

}  // namespace

bool is_email(std::string_view value) {
  const size_t at = value.find('@');
  if (at == std::string_view::npos || at == 0) return false;
  const std::string_view local = value.substr(0, at);
  if (has_white_space(local)) return false;
  if (local.front() == '.' || local.back() == '.' || local.find("..") != std::string_view::npos) return false;
  const std::string_view domain = value.substr(at + 1);
  if (domain.find('.') == std::string_view::npos) return false;
  const bool labels = all_labels(domain, [](std::string_view label) {
    return !label.empty() && label.front() != '-' && label.back() != '-' && all_chars(label, label_char);
  });
  if (!labels) return false;
  const std::string_view last = domain.substr(domain.rfind('.') + 1);
  return last.size() >= 2 && all_chars(last, unicode::is_alphabetic);
}

bool is_url(std::string_view value) {
  if (value.empty() || has_white_space(value)) return false;
  std::string_view rest = value;
  bool schemed = false;
  for (std::string_view scheme : {"https://", "http://", "ftp://"}) {
    if (rest.starts_with(scheme)) {
      rest.remove_prefix(scheme.size());
      schemed = true;
      break;
    }
  }
  if (!schemed && !rest.starts_with("www.")) return false;
  const std::string_view authority = rest.substr(0, rest.find_first_of("#/?"));
  std::string_view host = authority;
  if (const size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    const std::string_view port = authority.substr(colon + 1);
    if (std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
      host = authority.substr(0, colon);
  }
  if (host.find('.') == std::string_view::npos) return false;
  return all_labels(host, [](std::string_view label) { return !label.empty() && all_chars(label, label_char); });
}

}  // namespace zelk::stdlib::text
