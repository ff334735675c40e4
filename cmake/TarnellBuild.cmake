# Compiler settings shared by every target of the project.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_AUTOMOC ON)
# Release at -O2, as distributions build: -O3 costs compile time for no gain here.
string(REPLACE "-O3" "-O2" CMAKE_C_FLAGS_RELEASE "${CMAKE_C_FLAGS_RELEASE}")
string(REPLACE "-O3" "-O2" CMAKE_CXX_FLAGS_RELEASE "${CMAKE_CXX_FLAGS_RELEASE}")

# Everything that runs lands in bin/ so the program folder (assets, plug-ins)
# is the same for the program, its tests and its benchmarks.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
# Every binary is built with the library search path it is installed with,
# relative to itself ($ORIGIN; the installed ones set theirs in
# TarnellInstall.cmake), so installing copies it as built. A build search path
# that CMake rewrites at installation is padded with empty entries, and an
# empty entry makes the loader search the folder the program is started from.
set(CMAKE_BUILD_WITH_INSTALL_RPATH ON)
set(CMAKE_INSTALL_RPATH "$ORIGIN")
# The public library and the pkg-config files go to the system's multiarch
# folder (lib/x86_64-linux-gnu) under any prefix, where Debian's loader and
# pkg-config look under /usr and /usr/local alike and its packages keep them.
if(CMAKE_LIBRARY_ARCHITECTURE AND NOT DEFINED CACHE{CMAKE_INSTALL_LIBDIR})
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH "Object code libraries (lib)")
endif()

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

add_compile_options(-Wall -Wextra)
if(TARNELL_WERROR)
  add_compile_options(-Werror)
endif()

if(TARNELL_FUZZ)
  # Every library is instrumented for coverage; the targets link libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -O1 -gline-tables-only)
  add_link_options(-fsanitize=address,undefined)
elseif(TARNELL_SANITIZE)
  # -O0: optimising instrumented code doubles the compile time of the tests,
  # which are most of the build; gcc's flow warnings come from the release build.
  # -g1 keeps file and line in the sanitizers' reports without the full debug
  # information's cost.
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined -O0 -g1)
  add_link_options(-fsanitize=address,undefined)
endif()

# tarnell_add_test(name SOURCES ... LIBS ... [ENVIRONMENT VAR=value ...]): one GoogleTest
# program, run by ctest.
function(tarnell_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE tarnell_testsupport ${T_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${T_ENVIRONMENT}")
endfunction()

# tarnell_add_fuzzer(name SOURCES ... LIBS ... CORPUS dir [MAX_LEN bytes]): a
# libFuzzer target (LLVMFuzzerTestOneInput). In the fuzz build (clang) ctest
# runs it for TARNELL_FUZZ_SECONDS on a copy of its seed corpus, with inputs of
# up to MAX_LEN bytes (libFuzzer's default otherwise: its largest seed, at
# least 4096); in the test build it is a plain program that replays the seeds,
# so every target is built and checked on each run of the tests.
function(tarnell_add_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS;MAX_LEN" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  if(TARNELL_FUZZ)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}.corpus)
    set(max_len "")
    if(F_MAX_LEN)
      set(max_len "-max_len=${F_MAX_LEN}")
    endif()
    add_test(NAME ${name}
      COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
        sh -c "rm -rf '${work}' && mkdir -p '${work}' && cp -r '${F_CORPUS}/.' '${work}/' && exec '$<TARGET_FILE:${name}>' -max_total_time=${TARNELL_FUZZ_SECONDS} -timeout=10 -rss_limit_mb=2048 ${max_len} -print_final_stats=1 '${work}'")
    set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 900)
    add_dependencies(fuzzers ${name})
  else()
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/fuzzreplay.cpp)
    target_link_libraries(${name} PRIVATE Qt6::Core)
    add_test(NAME ${name} COMMAND ${name} ${F_CORPUS})
  endif()
endfunction()
