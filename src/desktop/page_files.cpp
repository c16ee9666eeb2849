// Lookup of the embedded page files by request path.
#include "desktop/page_files.h"

namespace zelk::desktop {

const PageFile* find_page_file(std::string_view path) {
  if (path.empty() || path == "/") path = "/index.html";
  for (const PageFile& f : page_files())
    if (f.path == path) return &f;
  return nullptr;
}

}  // namespace zelk::desktop
