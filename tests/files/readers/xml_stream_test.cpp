// A workbook part's XML streamed through the parser: a token of megabytes
// (an attribute, a name, a comment) that many chunks of the part cut is
// scanned in time linear in its length, not once more per chunk, and still
// reaches the handler whole.
#include "files/readers/xml_stream.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "files/readers/temp_folder.h"
#include "files/readers/zip_writer.h"

namespace zelk::tabular {
namespace {

using namespace testing_support;

using XmlStreamTest = TabularTest;

// What a part showed its handler: the longest name, attribute value and
// run of text met, and the elements closed.
struct Longest final : XmlHandler {
  void start(XmlName name, const XmlAttributes& attributes) override {
    name_bytes = std::max(name_bytes, name.local.size());
    if (const char* v = attributes.find("v")) value_bytes = std::max(value_bytes, std::string_view(v).size());
    text_run = 0;
  }
  void end(XmlName) override { ++closed; }
  void text(std::string_view text) override {
    text_run += text.size();
    text_bytes = std::max(text_bytes, text_run);
  }
  std::size_t name_bytes = 0;
  std::size_t value_bytes = 0;
  std::size_t text_bytes = 0;
  std::size_t text_run = 0;
  std::size_t closed = 0;
};

TEST_F(XmlStreamTest, ALongTokenIsScannedInTimeLinearInItsLength) {
  // Several times the chunk the part is inflated in, so that a scan per
  // chunk of what the token holds so far would come to tens of times the
  // part's bytes.
  constexpr std::size_t kLong = std::size_t{8} << 20;
  const std::string run(kLong, 'x');
  struct Case {
    const char* what;
    std::string body;
    std::size_t Longest::*longest;
  };
  const Case cases[] = {
      {"an attribute", "<a v=\"" + run + "\"/>", &Longest::value_bytes},
      {"an element's name", "<" + run + "/>", &Longest::name_bytes},
      {"a comment", "<!--" + run + "--><a/>", nullptr},
      {"a text", "<a>" + run + "</a>", &Longest::text_bytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string xml = "<?xml version=\"1.0\"?><r><b/>" + c.body + "<b/></r>";
    const std::string path = (root_ / "part.zip").string();
    ASSERT_TRUE(write_zip(path, {{"part.xml", xml}}));
    Longest handler;
    parse_part(ZipArchive(path), "part.xml", handler);
    if (c.longest) EXPECT_EQ(handler.*c.longest, kLong);
    EXPECT_EQ(handler.closed, 4u);
    EXPECT_LE(handler.scanned(), 3 * xml.size());
    EXPECT_GE(handler.scanned(), xml.size());
  }
}

}  // namespace
}  // namespace zelk::tabular
