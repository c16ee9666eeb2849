# Third-party libraries, all from Debian packages installed by scripts/setup.
find_package(PkgConfig REQUIRED)
find_package(fmt REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n data)
find_package(tomlplusplus REQUIRED)
# Spreadsheet reading: zip containers (libzip's CMake config needs tools Debian
# leaves out, so pkg-config), streamed XML, and JSON with each number's text.
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
find_package(EXPAT REQUIRED)
find_package(nlohmann_json REQUIRED)
# Workbook writing.
pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
# The blob module's digests (MD5, SHA-1, SHA-256).
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
# Terminal widths of text for printed tables.
pkg_check_modules(UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc)

# Regular expressions with look-behind: formula rewriting in the table
# builder, and the token table's patterns checked in tests.
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)

if(ZELK_TESTS)
  find_package(GTest REQUIRED)
endif()
if(ZELK_BENCH)
  find_package(benchmark REQUIRED)
endif()
