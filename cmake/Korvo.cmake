# Shared build rules: one warning set everywhere (errors when KORVO_WERROR is on, as in
# `make test` and CI), sanitizers on request.
option(KORVO_WERROR "Treat warnings as errors" OFF)
set(KORVO_WARNINGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
if(KORVO_WERROR)
  list(APPEND KORVO_WARNINGS -Werror)
endif()
# GCC 12 reports a false -Wrestrict inside libstdc++'s inlined string appends at -O2 and above
# (GCC bug 105651, fixed in 13); our code has no restrict-qualified calls of its own.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND KORVO_WARNINGS -Wno-restrict)
endif()

# Debug sections compressed: every test program links most of the platform, and uncompressed
# debug info made a build tree take tens of gigabytes. Debuggers and the sanitizers' symbolizer
# read the compressed form.
add_compile_options($<$<CONFIG:Debug,RelWithDebInfo>:-gz>)
add_link_options($<$<CONFIG:Debug,RelWithDebInfo>:-gz>)

if(KORVO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # GCC's flow analysis reports false maybe-uninitialized warnings inside libstdc++ (std::regex,
  # std::function) once sanitizer instrumentation is on; the plain build keeps the warning.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND KORVO_WARNINGS -Wno-maybe-uninitialized)
  endif()
  # The sanitizers' default options, linked once into every program defined after this point and
  # into no library: a static library carrying the object clashes with the program's own copy.
  add_library(korvo_sanitizer_defaults OBJECT ${CMAKE_CURRENT_LIST_DIR}/SanitizerDefaults.cpp)
  link_libraries($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:korvo_sanitizer_defaults>)
endif()

# A libFuzzer build instruments every library for coverage, not only the harnesses: the fuzzer
# is blind to code it cannot see. Clang 14 cannot assemble coroutines with both coverage and
# -fsanitize=function ("cannot represent a difference across sections"); GCC has no such check.
if(KORVO_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_compile_options(-fsanitize=fuzzer-no-link)
  if(KORVO_SANITIZE)
    add_compile_options(-fno-sanitize=function)
  endif()
endif()

# Project libraries are static, as a consumer links them. KORVO_SHARED_LIBS builds them shared
# instead: every test program links most of the platform, and under the sanitizers a static copy
# in each of them made a build tree of over twenty gigabytes.
option(KORVO_SHARED_LIBS "Build the project libraries as shared libraries" OFF)
if(KORVO_SHARED_LIBS)
  set(KORVO_LIBRARY_KIND SHARED)
else()
  set(KORVO_LIBRARY_KIND STATIC)
endif()

# korvo_library(name SOURCES ... [DEPS ...])
function(korvo_library name)
  cmake_parse_arguments(K "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} ${KORVO_LIBRARY_KIND} ${K_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${KORVO_WARNINGS})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  if(K_DEPS)
    target_link_libraries(${name} PUBLIC ${K_DEPS})
  endif()
endfunction()

# korvo_test(name SOURCES ... [DEPS ...]): one GoogleTest executable, cases registered with CTest.
function(korvo_test name)
  cmake_parse_arguments(K "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${K_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${KORVO_WARNINGS})
  target_link_libraries(${name} PRIVATE ${K_DEPS} korvo_context GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_compile_definitions(${name} PRIVATE KORVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                             KORVO_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()

include(GoogleTest)

# korvo_tests_in_folder(DEPS ...): every *_test.cpp in the calling folder becomes its own test
# executable, so one area's tests build and fail independently of another's.
function(korvo_tests_in_folder)
  cmake_parse_arguments(K "" "" "DEPS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" prefix "${rel}")
  foreach(t IN LISTS tests)
    get_filename_component(stem ${t} NAME_WE)
    korvo_test(${prefix}_${stem} SOURCES ${t} DEPS ${K_DEPS})
  endforeach()
endfunction()

# korvo_fuzz(name SOURCES ... [DEPS ...] [CORPUS dir]): a fuzz harness (defines
# LLVMFuzzerTestOneInput). With KORVO_FUZZ=ON under Clang it is a libFuzzer binary; otherwise it
# links the replay driver, and CTest replays its corpus (fuzz/corpus/<name> by default).
function(korvo_fuzz name)
  cmake_parse_arguments(K "" "CORPUS" "SOURCES;DEPS" ${ARGN})
  if(NOT K_CORPUS)
    set(K_CORPUS ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
  endif()
  set(target fuzz_${name})
  if(KORVO_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_executable(${target} ${K_SOURCES})
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(${target} ${K_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/support/ReplayMain.cpp)
    add_test(NAME ${target}_replay COMMAND ${target} ${K_CORPUS})
    set_tests_properties(${target}_replay PROPERTIES TIMEOUT 120 LABELS fuzz)
  endif()
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE ${KORVO_WARNINGS})
  target_link_libraries(${target} PRIVATE ${K_DEPS} korvo_context Threads::Threads)
endfunction()
