# cmake/fuzz.cmake -- the fuzzing build: every part compiled for clang's libFuzzer with
# AddressSanitizer and UndefinedBehaviorSanitizer, so that tests/fuzz can link fuzz targets.
#
# Configure a tree of its own with clang, for example
#   CC=clang CXX=clang++ cmake -S . -B build-fuzz -DZAVI_FUZZ=ON
# and build the target fuzz-targets.  "make fuzz" does both and runs every target.
option(ZAVI_FUZZ "Build the libFuzzer targets of tests/fuzz (clang only)" OFF)

if(ZAVI_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT CMAKE_C_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ZAVI_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  # Coverage feedback and the sanitizers for every object; the fuzz targets add the
  # fuzzer's own main when they link.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined
                      -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
