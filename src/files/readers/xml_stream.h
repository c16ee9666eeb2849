// Streaming XML of a zip part through expat, with namespaces resolved: a
// handler sees each element's namespace and local name, its attributes and its
// text. A handler never throws from a callback (expat is C); it calls `fail`,
// and `parse_part` throws WorkbookError after expat has returned.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "files/readers/zip_archive.h"

typedef struct XML_ParserStruct* XML_Parser;

namespace zelk::tabular {

struct XmlName {
  std::string_view uri;  // "" for a name without namespace
  std::string_view local;
};

XmlName split_name(const char* name);

class XmlAttributes {
 public:
  explicit XmlAttributes(const char** list) : list_(list) {}
  // The value of the attribute with this local name (in any namespace when `uri`
  // is null), or null.
  const char* find(std::string_view local, const char* uri = nullptr) const;

 private:
  const char** list_;
};

class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  virtual void start(XmlName name, const XmlAttributes& attributes) = 0;
  virtual void end(XmlName name) = 0;
  virtual void text(std::string_view) {}

  // Stops the parse; parse_part then throws WorkbookError with this text.
  void fail(std::string text);
  // Stops the parse without error: the handler has what it needs.
  void finish();
  bool failed() const { return !error_.empty(); }
  // The bytes the parser scanned for the last parse_part: the part's, and
  // again those of each token it began anew when the part's next bytes
  // came (what a long token costs).
  std::uint64_t scanned() const { return scanned_; }

 private:
  friend void parse_part(const ZipArchive&, std::string_view, XmlHandler&);
  XML_Parser parser_ = nullptr;
  std::string error_;
  bool finished_ = false;
  std::uint64_t scanned_ = 0;
};

// Streams the part through `handler`. Refuses documents with a DOCTYPE (no
// entity tricks); throws WorkbookError "{part}: {reason}".
void parse_part(const ZipArchive& archive, std::string_view part, XmlHandler& handler);

}  // namespace zelk::tabular
