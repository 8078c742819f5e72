# Helpers shared by every module's CMakeLists.txt.

# zorv_add_library(NAME SOURCES a.cpp ... [LIBS dep ...] [NOASSERT_VARIANT])
# Builds a static library NAME with assertions compiled in. With
# NOASSERT_VARIANT also builds NAME_noassert with ZORV_NO_ASSERT defined, for
# the deliverables whose code carries no assertions (YP646, YP959); internal
# LIBS that are zorv_ targets are then linked in their _noassert form.
function(zorv_add_library name)
  cmake_parse_arguments(Z "NOASSERT_VARIANT" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${Z_SOURCES})
  target_link_libraries(${name} PUBLIC ${Z_LIBS})
  if(Z_NOASSERT_VARIANT)
    set(na_libs "")
    foreach(lib ${Z_LIBS})
      if(lib MATCHES "^zorv_")
        list(APPEND na_libs ${lib}_noassert)
      else()
        list(APPEND na_libs ${lib})
      endif()
    endforeach()
    add_library(${name}_noassert STATIC ${Z_SOURCES})
    target_compile_definitions(${name}_noassert PUBLIC ZORV_NO_ASSERT=1)
    target_link_libraries(${name}_noassert PUBLIC ${na_libs})
  endif()
endfunction()

# zorv_add_test(NAME SOURCES a_test.cpp ... [LIBS dep ...] [THREADS])
# One GoogleTest executable; every test runs in its own process; the target
# zorv_tests builds it. THREADS:
# its tests exercise threads; they carry the ctest label `threads` and the
# thread-sanitizer stage of scripts/test.sh builds and runs the executable
# (its name is listed in thread_tests.txt of the build folder).
function(zorv_add_test name)
  cmake_parse_arguments(Z "THREADS" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${Z_SOURCES})
  target_link_libraries(${name} PRIVATE ${Z_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    ZORV_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    ZORV_BINARY_DIR="${CMAKE_BINARY_DIR}"
    ZORV_PLUGIN_DIR="${ZORV_PLUGIN_DIR}")
  target_precompile_headers(${name} REUSE_FROM zorv_test_pch)
  set_property(GLOBAL APPEND PROPERTY ZORV_TEST_EXECUTABLES ${name})
  if(Z_THREADS)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "ZORV_HEADLESS=1" LABELS threads)
    set_property(GLOBAL APPEND PROPERTY ZORV_THREAD_TESTS ${name})
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "ZORV_HEADLESS=1")
  endif()
endfunction()

# zorv_add_plugin(NAME SOURCES ... [LIBS ...])
# A VST 2 bundle: NAME.so in ${ZORV_PLUGIN_DIR}, exporting only its entries.
function(zorv_add_plugin name)
  cmake_parse_arguments(Z "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${Z_SOURCES})
  target_link_libraries(${name} PRIVATE ${Z_LIBS})
  set_target_properties(${name} PROPERTIES
    PREFIX "" OUTPUT_NAME ${name}
    LIBRARY_OUTPUT_DIRECTORY ${ZORV_PLUGIN_DIR}
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  # Only the entry is exported: the static libraries' symbols stay inside, so
  # two bundles in one host never share framework globals.
  target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL)
  # Every symbol a bundle needs must be inside it or in a system library; a
  # clang sanitizer build leaves the runtime to the executable, so the check
  # is skipped there.
  if(NOT (CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND (ZORV_FUZZ OR ZORV_SANITIZE)))
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()

# zorv_add_fuzzer(NAME SOURCES fuzz_x.cpp ... CORPUS dir [LIBS ...])
# The fuzz entry LLVMFuzzerTestOneInput is always built into a regression
# runner that feeds it every file of the seed corpus (a CTest test, built by
# zorv_tests); with
# ZORV_FUZZ and clang it is also built as a libFuzzer binary fuzz_NAME.
function(zorv_add_fuzzer name)
  cmake_parse_arguments(Z "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(fuzz_${name}_regress ${Z_SOURCES} ${CMAKE_SOURCE_DIR}/fuzz/corpus_runner.cpp)
  target_link_libraries(fuzz_${name}_regress PRIVATE ${Z_LIBS})
  add_test(NAME fuzz_corpus_${name} COMMAND fuzz_${name}_regress ${Z_CORPUS})
  set_property(GLOBAL APPEND PROPERTY ZORV_TEST_EXECUTABLES fuzz_${name}_regress)
  set_tests_properties(fuzz_corpus_${name} PROPERTIES ENVIRONMENT "ZORV_HEADLESS=1")
  if(ZORV_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_executable(fuzz_${name} ${Z_SOURCES})
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(fuzz_${name} PRIVATE ${Z_LIBS})
    set_property(GLOBAL APPEND PROPERTY ZORV_FUZZERS "${name}|${Z_CORPUS}")
  endif()
endfunction()

# zorv_add_instrument(NAME ENTRY entry.cpp LIBS lib ... [PICTURES product] [NOASSERT])
# One instrument's deliverable NAME.so from its product folder: the entry
# file (ZORV_VST_MAIN), the product's libraries, and with PICTURES the
# product's editor pictures embedded as 'PICT' resources. Export rule: the
# two entry names only (cmake/bundle.exports); every static library's symbols
# stay inside. The bundle stays mapped after the host's dlclose: the cairo and
# pixman a drawing editor pulls in build process-wide tables when they load
# and keep them for the process's life, and unloading them underneath would
# strand those tables.
function(zorv_add_instrument name)
  cmake_parse_arguments(Z "NOASSERT" "ENTRY;PICTURES" "LIBS" ${ARGN})
  zorv_add_plugin(${name} SOURCES ${Z_ENTRY} LIBS ${Z_LIBS})
  set(exports ${CMAKE_SOURCE_DIR}/cmake/bundle.exports)
  target_link_options(${name} PRIVATE -Wl,--version-script=${exports} -Wl,-z,nodelete)
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${exports})
  if(Z_PICTURES)
    if(Z_NOASSERT)
      target_link_libraries(${name} PRIVATE zorv_pictures_${Z_PICTURES} zorv_resources_noassert)
    else()
      target_link_libraries(${name} PRIVATE zorv_pictures_${Z_PICTURES} zorv_resources)
    endif()
  endif()
endfunction()

# zorv_add_generator(NAME SOURCES a.cpp ... [LIBS dep ...])
# A tool the build runs to write sources (pictures, tables, embedded files).
# A cross build cannot run what it makes: with ZORV_GENERATORS_DIR set to a
# build folder of the build machine (where these tools are already built),
# NAME stands for that folder's tool at the same place, and nothing is
# compiled for it here.
set(ZORV_GENERATORS_DIR "" CACHE PATH
  "A native build folder whose generators a cross build runs (empty: build them)")
function(zorv_add_generator name)
  cmake_parse_arguments(Z "" "" "SOURCES;LIBS" ${ARGN})
  if(ZORV_GENERATORS_DIR)
    file(RELATIVE_PATH rel ${CMAKE_BINARY_DIR} ${CMAKE_CURRENT_BINARY_DIR})
    add_executable(${name} IMPORTED GLOBAL)
    set_target_properties(${name} PROPERTIES IMPORTED_LOCATION ${ZORV_GENERATORS_DIR}/${rel}/${name})
  else()
    add_executable(${name} ${Z_SOURCES})
    target_link_libraries(${name} PRIVATE ${Z_LIBS})
  endif()
endfunction()
