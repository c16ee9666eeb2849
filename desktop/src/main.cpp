// Start-up of the desktop application. The window does not exist yet: for
// now the program checks the folder argument and says so.
#include <cstdio>
#include <filesystem>
#include <system_error>

int main(int argc, char** argv) {
  std::error_code ec;
  std::filesystem::path root = argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::current_path(ec);
  std::printf("zelk: project folder %s\n", root.string().c_str());
  std::printf("zelk: the desktop window is not there yet; this build holds the engine only\n");
  return 0;
}
