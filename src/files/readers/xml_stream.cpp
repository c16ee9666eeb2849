// parse_part: expat fed chunk by chunk from the zip stream, so a worksheet of
// any size costs only the cells it holds.
#include "files/readers/xml_stream.h"

#include <expat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include <fmt/format.h>

#include "files/readers/sheet_cells.h"

namespace zelk::tabular {
namespace {

constexpr char kSeparator = '|';

struct ParserFree {
  void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};

void XMLCALL on_start(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto* handler = static_cast<XmlHandler*>(data);
  handler->start(split_name(name), XmlAttributes(attributes));
}

void XMLCALL on_end(void* data, const XML_Char* name) { static_cast<XmlHandler*>(data)->end(split_name(name)); }

void XMLCALL on_text(void* data, const XML_Char* text, int length) {
  static_cast<XmlHandler*>(data)->text(std::string_view(text, static_cast<std::size_t>(length)));
}

void XMLCALL on_doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  static_cast<XmlHandler*>(data)->fail("a document type declaration is not allowed");
}

}  // namespace

XmlName split_name(const char* name) {
  std::string_view full(name);
  const auto separator = full.rfind(kSeparator);
  if (separator == std::string_view::npos) return {{}, full};
  return {full.substr(0, separator), full.substr(separator + 1)};
}

const char* XmlAttributes::find(std::string_view local, const char* uri) const {
  for (const char** a = list_; a && *a; a += 2) {
    const XmlName name = split_name(a[0]);
    if (name.local != local) continue;
    if (uri && name.uri != uri) continue;
    return a[1];
  }
  return nullptr;
}

void XmlHandler::fail(std::string text) {
  if (error_.empty()) error_ = std::move(text);
  if (parser_) XML_StopParser(parser_, XML_FALSE);
}

void XmlHandler::finish() {
  finished_ = true;
  if (parser_) XML_StopParser(parser_, XML_FALSE);
}

void parse_part(const ZipArchive& archive, std::string_view part, XmlHandler& handler) {
  std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreateNS(nullptr, kSeparator));
  if (!parser) throw WorkbookError{"out of memory"};
  XML_SetUserData(parser.get(), &handler);
  XML_SetElementHandler(parser.get(), on_start, on_end);
  XML_SetCharacterDataHandler(parser.get(), on_text);
  XML_SetStartDoctypeDeclHandler(parser.get(), on_doctype);
  handler.parser_ = parser.get();
  handler.error_.clear();
  handler.finished_ = false;
  handler.scanned_ = 0;
  // The handler forgets the parser however the parse ends: a read of the
  // part may throw (a budget's stop) between two chunks.
  struct Forget {
    XmlHandler& handler;
    ~Forget() { handler.parser_ = nullptr; }
  } forget{handler};

  auto report = [&]() -> std::string {
    if (!handler.error_.empty()) return fmt::format("{}: {}", part, handler.error_);
    return fmt::format("{}: {} at line {}", part, XML_ErrorString(XML_GetErrorCode(parser.get())),
                       XML_GetCurrentLineNumber(parser.get()));
  };
  // Expat scans a token that the end of what it was handed cut short again
  // from its start at the next hand: a long token (an attribute of
  // megabytes) handed a chunk at a time would be scanned once per chunk,
  // in time the square of its length. So the bytes after such a cut are
  // held back until they are as many as expat holds of the token, and
  // each byte is scanned a few times at most.
  std::string held;
  std::uint64_t handed = 0;   // bytes handed to expat
  std::uint64_t pending = 0;  // of them, those of the token it has not finished
  bool broken = false;
  const auto hand = [&](const char* data, std::size_t size) {
    handler.scanned_ += pending + size;
    handed += size;
    if (XML_Parse(parser.get(), data, static_cast<int>(size), XML_FALSE) == XML_STATUS_ERROR) {
      broken = !handler.finished_;
      return false;
    }
    // The token it stopped in starts at the last event's place (none yet:
    // at the start).
    const XML_Index at = XML_GetCurrentByteIndex(parser.get());
    pending = handed - std::min<std::uint64_t>(handed, at < 0 ? 0 : static_cast<std::uint64_t>(at));
    return true;
  };
  bool going = true;
  archive.stream(part, [&](const char* data, std::size_t size) {
    if (held.empty() && size >= pending) return going = hand(data, size);
    held.append(data, size);
    if (held.size() < pending) return true;
    going = hand(held.data(), held.size());
    held.clear();
    return going;
  });
  if (going && !held.empty()) hand(held.data(), held.size());
  if (!broken && !handler.finished_ && handler.error_.empty() &&
      XML_Parse(parser.get(), nullptr, 0, XML_TRUE) == XML_STATUS_ERROR)
    broken = !handler.finished_;
  if (broken || !handler.error_.empty()) throw WorkbookError{report()};
}

}  // namespace zelk::tabular
