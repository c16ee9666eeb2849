# Third-party libraries, all from Debian packages installed by scripts/setup.
find_package(PkgConfig REQUIRED)
find_package(fmt REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n data)

if(ZELK_TESTS)
  find_package(GTest REQUIRED)
endif()
if(ZELK_BENCH)
  find_package(benchmark REQUIRED)
endif()
