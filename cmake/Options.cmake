# Every compile-time switch of the project, in one place (listed in README).
option(TASTRA_WERROR "Treat compiler warnings as errors" OFF)
set(TASTRA_SANITIZE "" CACHE STRING "Sanitizer build: empty, 'address' (ASan + UBSan) or 'thread' (TSan)")
option(TASTRA_BUILD_TESTS "Build the unit and integration tests" ON)
option(TASTRA_BUILD_BENCH "Build the benchmarks" ON)
option(TASTRA_BUILD_FUZZ "Build libFuzzer targets (needs clang)" OFF)

# ccache when it is installed: a CI run in a fresh clone on the same machine
# reuses the objects of earlier runs (CCACHE_BASEDIR, set by the Makefile,
# makes the cached paths relative to the checkout).
find_program(TASTRA_CCACHE ccache)
if(TASTRA_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${TASTRA_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${TASTRA_CCACHE})
endif()

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

# The warnings of the project's own code. Library headers are system
# includes (imported targets' include folders are -isystem), so these warn
# about our code only.
add_compile_options(-Wall -Wextra -Wshadow -Wcast-align -Wunused -Wpedantic -Wconversion -Wsign-conversion
                    -Wnull-dereference -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough
                    $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor>
                    $<$<COMPILE_LANGUAGE:CXX>:-Wold-style-cast>
                    $<$<COMPILE_LANGUAGE:CXX>:-Woverloaded-virtual>)
if(TASTRA_WERROR)
  add_compile_options(-Werror)
endif()

if(TASTRA_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(TASTRA_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT TASTRA_SANITIZE STREQUAL "")
  message(FATAL_ERROR "TASTRA_SANITIZE must be empty, 'address' or 'thread'")
endif()

# Fuzz builds instrument every library for coverage; the fuzz targets add the
# fuzzer runtime themselves (tastra_fuzz).
if(TASTRA_BUILD_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
