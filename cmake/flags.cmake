# Compiler flags shared by every target of the project.
#
# -ffp-contract=off: results of float expressions must match to the last digit
# on every machine, so the compiler may not fuse a*b+c into one instruction.
# Never -ffast-math, for the same reason.
add_library(zelk_flags INTERFACE)
target_compile_options(zelk_flags INTERFACE
  -Wall -Wextra -ffp-contract=off -fno-fast-math
  $<$<CXX_COMPILER_ID:GNU>:-Wno-psabi>
)

if(ZELK_SANITIZE)
  # Signed overflow and INT64_MIN % -1 are real hazards in the engine: the
  # tests run with UBSan turned into hard errors.
  set(ZELK_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_compile_options(zelk_flags INTERFACE ${ZELK_SANITIZER_FLAGS})
  target_link_options(zelk_flags INTERFACE ${ZELK_SANITIZER_FLAGS})
endif()

if(ZELK_FUZZ)
  # The fuzz targets live in the sanitized build: every object carries
  # libFuzzer's coverage hooks so the fuzzers see into the engine, and only
  # the fuzz executables link libFuzzer itself (tests/fuzz/CMakeLists.txt).
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ZELK_FUZZ needs clang (configure with -DCMAKE_CXX_COMPILER=clang++)")
  endif()
  if(NOT ZELK_SANITIZE)
    message(FATAL_ERROR "ZELK_FUZZ builds the fuzz targets inside the sanitized build: add -DZELK_SANITIZE=ON")
  endif()
  target_compile_options(zelk_flags INTERFACE -fsanitize=fuzzer-no-link)
endif()
