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

# No precompiled header: clang writes the absolute paths of a header's files into its PCH, so each
# clone of the tree makes a PCH of its own and every unit that reads one misses the compiler cache
# in another clone (a PCH taken from another clone's cache entry fails once that clone is gone).

# qv_library(name DEPS a b c): a static library from every .cpp below the calling folder.
function(qv_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;SYSTEM" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  set(batched "")
  # A subfolder with a CMakeLists.txt of its own is a library of its own, a layer above this one
  # (src/raster/draw above the bitmap toolkit): its sources stay out of this library.
  file(GLOB_RECURSE own_lists CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt")
  foreach(own_list ${own_lists})
    get_filename_component(own_folder "${own_list}" DIRECTORY)
    list(FILTER sources EXCLUDE REGEX "^${own_folder}/")
  endforeach()
  if(QV_LIBRARY_UNITY_BATCH GREATER 1 AND sources)
    # Batches whose files share no file-scope name of their own (see cmake/unity_batches.py).
    # The batches are worked out again at every configure, which every build command runs first.
    execute_process(
      COMMAND "${QV_PYTHON3}" "${PROJECT_SOURCE_DIR}/cmake/unity_batches.py"
              ${QV_LIBRARY_UNITY_BATCH} "${PROJECT_SOURCE_DIR}/src"
              "${CMAKE_BINARY_DIR}/unity_scan.cache" ${sources}
      OUTPUT_VARIABLE batches COMMAND_ERROR_IS_FATAL ANY)
    string(STRIP "${batches}" batches)
    string(REPLACE "\n" ";" batches "${batches}")
    # The sources that share a unit with others.
    foreach(batch ${batches})
      if(batch MATCHES "[|]")
        string(REPLACE "|" ";" batch_sources "${batch}")
        list(APPEND batched ${batch_sources})
      endif()
    endforeach()
    qv_unity_units(sources ${name} ${batches})
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} ${ARG_SYSTEM})
  qv_apply_warnings(${name})
  if(QV_INCLUDE_CHECK AND batched)
    # A source of a batch could lean on an include of the source before it. Each is parsed and
    # checked on its own as well (`qv_include_check`), with the library's warnings and, once its
    # folder has set them, its definitions, include folders and libraries; the objects are never
    # made, so ninja parses them again at every build of qv_include_check, from the compiler cache
    # once they have passed.
    add_library(${name}_alone OBJECT EXCLUDE_FROM_ALL ${batched})
    target_compile_options(${name}_alone PRIVATE -fsyntax-only)
    qv_apply_warnings(${name}_alone)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL qv_alone_usage [[${name}]])")
    set_property(GLOBAL APPEND PROPERTY QV_INCLUDE_CHECKED $<TARGET_OBJECTS:${name}_alone>)
  endif()
endfunction()

# qv_alone_usage(name): gives the include check of library `name` the library's own definitions,
# include folders and libraries, at the end of its folder (where its imported libraries are known).
function(qv_alone_usage name)
  get_target_property(linked ${name} LINK_LIBRARIES)
  if(linked)
    target_link_libraries(${name}_alone PRIVATE ${linked})
  endif()
  target_include_directories(${name}_alone PRIVATE $<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>)
  target_compile_definitions(${name}_alone PRIVATE $<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>)
endfunction()

# qv_unity_units(out name batches...): the sources that compile the batches, each batch a list of
# sources joined by "|". A batch of several sources becomes a file that includes them; a batch of
# one stays that source. The files name the sources by their path from the file's own folder, not
# by absolute path, so that the compiler cache still hits in a clone in another folder. A file is
# rewritten only when its list changes.
function(qv_unity_units out name)
  set(units "")
  set(index 0)
  foreach(batch ${ARGN})
    string(REPLACE "|" ";" batch_sources "${batch}")
    list(LENGTH batch_sources count)
    if(count EQUAL 1)
      list(APPEND units "${batch_sources}")
      continue()
    endif()
    set(text "")
    foreach(source ${batch_sources})
      file(RELATIVE_PATH relative "${CMAKE_CURRENT_BINARY_DIR}" "${source}")
      string(APPEND text "#include \"${relative}\"\n")
    endforeach()
    set(unit "${CMAKE_CURRENT_BINARY_DIR}/${name}_unity_${index}.cpp")
    file(CONFIGURE OUTPUT "${unit}" CONTENT "${text}" @ONLY)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      # GCC takes every source after the first as a header here, and a type of a source's own
      # that holds a type from its anonymous namespace is fine in a source.
      set_source_files_properties("${unit}" PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
    endif()
    list(APPEND units "${unit}")
    math(EXPR index "${index} + 1")
  endforeach()
  set(${out} ${units} PARENT_SCOPE)
endfunction()

# qv_unity_sources(out name sources...): source files for the program `name` that each include
# QV_TEST_UNITY_BATCH of the sources, in their order.
function(qv_unity_sources out name)
  set(batches "")
  set(batch "")
  set(count 0)
  foreach(source ${ARGN})
    if(count EQUAL 0)
      set(batch "${source}")
    else()
      string(APPEND batch "|${source}")
    endif()
    math(EXPR count "${count} + 1")
    if(count EQUAL QV_TEST_UNITY_BATCH)
      list(APPEND batches "${batch}")
      set(count 0)
    endif()
  endforeach()
  if(count GREATER 0)
    list(APPEND batches "${batch}")
  endif()
  qv_unity_units(units ${name} ${batches})
  set(${out} ${units} PARENT_SCOPE)
endfunction()

# qv_test_folder(name [UNITY] [COST n] DEPS ...): one test program from every *_test.cpp in the
# calling folder. UNITY: the folder's sources keep their names at file scope apart (no two define
# the same helper, constant or type, and no local hides another file's), so they may be compiled in
# batches (QV_TEST_UNITY_BATCH). COST: how long a shard of the program runs against the others'
# (ctest starts the costliest first when it has no times of its own yet, as in a fresh clone, so
# the long shards do not start last and leave cores idle at the end).
function(qv_test_folder name)
  cmake_parse_arguments(ARG "UNITY" "COST" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT sources)
    return()
  endif()
  if(ARG_UNITY AND QV_TEST_UNITY_BATCH GREATER 0)
    qv_unity_sources(units ${name} ${sources})
    add_executable(${name} ${units})
  else()
    add_executable(${name} ${sources})
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} qv_testsupport GTest::gtest GTest::gmock)
  # The tests on an X server read its screen through the test support.
  if("qv_backend_x11" IN_LIST ARG_DEPS)
    target_link_libraries(${name} PRIVATE qv_testsupport_x11)
  endif()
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
      if(ARG_COST)
        set_tests_properties("${name}.shard${i}" PROPERTIES COST ${ARG_COST})
      endif()
    endforeach()
  else()
    # ctest passes only one ENVIRONMENT entry through test discovery.
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "${data}")
  endif()
endfunction()
