# Helpers that give every Quorvane target the same warnings and include root.

set(QV_WARNINGS
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
  -Wnon-virtual-dtor -Woverloaded-virtual -Wold-style-cast -Wnull-dereference
  -Wimplicit-fallthrough)

# GCC 12 reports std::string concatenations as overlapping copies once inlining is aggressive
# (-O2 and above); the reports are false, so that one check is off for GCC 12.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND QV_WARNINGS -Wno-restrict)
endif()

function(qv_apply_warnings target)
  target_compile_options(${target} PRIVATE ${QV_WARNINGS})
  if(QV_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Precompiled headers, with clang only (the fuzz preset). Clang reads a PCH lazily, so parsing the
# standard library once for all libraries cuts a unit's time by about a third; GCC loads the whole
# PCH into every unit, which costs as much as the parsing it saves. The standard headers are
# parsed once, in a target that holds nothing else, and every library reuses its PCH (their flags
# are the same). Only system headers go here, which never change under a build: a project header
# would rebuild every unit whenever it changed. The PCH lets a unit that forgets a standard include
# compile under clang; the GCC presets still show such a unit.
set(QV_PCH_HEADERS
  <algorithm> <array> <cmath> <cstdint> <cstdlib> <cstring> <exception> <filesystem> <functional>
  <limits> <memory> <optional> <stdexcept> <string> <string_view> <unordered_map> <utility>
  <vector>)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(QV_PCH ON)
else()
  set(QV_PCH OFF)
endif()

# qv_pch_holder(name headers...): the target whose PCH others reuse; it compiles nothing else.
function(qv_pch_holder name)
  if(NOT QV_PCH)
    return()
  endif()
  set(source "${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp")
  if(NOT EXISTS "${source}")
    file(WRITE "${source}" "")
  endif()
  add_library(${name} OBJECT "${source}")
  target_precompile_headers(${name} PRIVATE ${ARGN})
  # Clang stamps a PCH with its headers' times; without the stamp a PCH from the compiler cache
  # is as good as a fresh one.
  target_compile_options(${name} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  qv_apply_warnings(${name})
endfunction()

# qv_library(name DEPS a b c): a static library from every .cpp below the calling folder.
function(qv_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;SYSTEM" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  # A subfolder with a CMakeLists.txt of its own is a library of its own, a layer above this one
  # (src/raster/draw above the bitmap toolkit): its sources stay out of this library.
  file(GLOB_RECURSE own_lists CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt")
  foreach(own_list ${own_lists})
    get_filename_component(own_folder "${own_list}" DIRECTORY)
    list(FILTER sources EXCLUDE REGEX "^${own_folder}/")
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} ${ARG_SYSTEM})
  qv_apply_warnings(${name})
  if(QV_PCH)
    target_precompile_headers(${name} REUSE_FROM qv_pch_library)
  endif()
endfunction()

# qv_test_folder(name DEPS ...): one test program from every *_test.cpp in the calling folder.
function(qv_test_folder name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} qv_testsupport GTest::gtest GTest::gmock)
  qv_apply_warnings(${name})
  separate_arguments(test_flags UNIX_COMMAND "${QV_TEST_FLAGS}")
  target_compile_options(${name} PRIVATE ${test_flags})
  # test.sh exports the rest of the environment (QV_BUILD_DIR, and /usr/bin first on PATH so that
  # Debian's python3 and its modules are the peers).
  set(data "QV_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data")
  if(QV_TEST_SHARDS)
    # A few processes per program, each running its share of the cases: starting a sanitized
    # test program costs more than most of its cases, so one process per case would spend most
    # of the run starting programs.
    list(LENGTH sources files)
    math(EXPR shards "(${files} + 1) / 2")
    math(EXPR last "${shards} - 1")
    foreach(i RANGE ${last})
      add_test(NAME "${name}.shard${i}" COMMAND ${name} --gtest_brief=1)
      set_tests_properties("${name}.shard${i}" PROPERTIES ENVIRONMENT
        "${data};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${i}")
    endforeach()
  else()
    # ctest passes only one ENVIRONMENT entry through test discovery.
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "${data}")
  endif()
endfunction()
