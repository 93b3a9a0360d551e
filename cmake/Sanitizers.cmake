# Warnings are errors, on a developer's build as on CI (one set of flags, one
# compiler cache); the checking builds below turn this off, since another
# compiler or optimisation level warns of other things.
option(NORVANE_WERROR "Treat compiler warnings as errors" ON)
if(NORVANE_WERROR)
  add_compile_options(-Werror)
endif()

# Two ways of building the same tree for checking rather than for use:
#   NORVANE_SANITIZE=ON  every target under AddressSanitizer and UndefinedBehaviorSanitizer;
#                        the whole test suite runs against it (scripts/sanitize.sh).
#   NORVANE_FUZZ=ON      (clang) code instrumented for libFuzzer, and the targets under
#                        tests/fuzz linked as fuzzers (scripts/fuzz.sh).
# Without either, the fuzz targets are built as replay programs that feed their seed
# corpus and every input that once crashed them to the code, as ordinary tests.
option(NORVANE_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(NORVANE_FUZZ "Build the libFuzzer targets (clang only)" OFF)

if(NORVANE_SANITIZE OR NORVANE_FUZZ)
  # Undefined behaviour stops the program, so a test cannot pass over it.
  set(norvane_san_flags -fsanitize=address,undefined -fno-sanitize-recover=undefined
      -fno-omit-frame-pointer)
  add_compile_options(${norvane_san_flags})
  add_link_options(-fsanitize=address,undefined)
endif()

if(NORVANE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "NORVANE_FUZZ needs clang (CXX=clang++), not ${CMAKE_CXX_COMPILER_ID}")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
