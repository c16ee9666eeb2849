// The page's files, stored in the program at build time: the only things
// the window's web view (and the test server) ever serve.
#pragma once

#include <span>
#include <string_view>

namespace zelk::desktop {

struct PageFile {
  std::string_view path;  // "/index.html"
  std::string_view mime;
  std::string_view bytes;
};

// Sent with every page: scripts only from the page's own files, so a script
// hidden in a cell or a file name never runs.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:";

// Generated from the front end's build output.
std::span<const PageFile> page_files();

// The file at the path ("/" means "/index.html"), or null.
const PageFile* find_page_file(std::string_view path);

}  // namespace zelk::desktop
