# Build helpers: every folder adds its library, tests, benchmarks and fuzz
# targets with one call each.

set(ORVEX_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
include(OrvexUnityApart)

# Environment every test starts with. Later folders append to this list with
# orvex_append_test_environment(); nothing replaces it.
set_property(GLOBAL PROPERTY ORVEX_TEST_ENVIRONMENT
  "SDL_VIDEODRIVER=dummy"
  "SDL_AUDIODRIVER=dummy"
  "ORVEX_MSGBOX_ANSWER=ok"
  "ORVEX_SAMPLE_DIR=${CMAKE_BINARY_DIR}/sample")

function(orvex_append_test_environment)
  set_property(GLOBAL APPEND PROPERTY ORVEX_TEST_ENVIRONMENT ${ARGN})
endfunction()

function(orvex_setup_flags)
  add_compile_options(-Wall -Wextra)
  # The sanitizer trees are the CI trees: a warning there fails the build.
  # Other trees keep warnings as warnings.
  if(ORVEX_SANITIZE)
    set(sanitizer_tree ON)
  else()
    set(sanitizer_tree OFF)
  endif()
  option(ORVEX_WERROR "Treat compiler warnings as errors" ${sanitizer_tree})
  if(ORVEX_WERROR)
    add_compile_options(-Werror)
  endif()
  # A sanitizer report needs functions, files and lines, not the types and
  # locals of full debug information: with those a CI tree of a hundred test
  # binaries grew past 8 GB and a CI machine ran out of disk. Line tables,
  # compressed, keep the ASan tree near 4 GB with GNU ld (5.3 GB with mold,
  # whose programs carry their relocations unpacked: below).
  # ORVEX_FULL_DEBUG_INFO=ON brings the full set back for a debugger session.
  option(ORVEX_FULL_DEBUG_INFO "Full debug information in the sanitizer trees" OFF)
  orvex_choose_linker()
  if(ORVEX_FULL_DEBUG_INFO)
    set(sanitizer_debug_info -g)
  else()
    set(sanitizer_debug_info -g1 -gz)
    add_link_options(-gz)
    # Packed relative relocations need GNU ld: lld 14 ignores the option with
    # a warning, and mold 1.10 writes them without the C library's version
    # tag, so that the loader refuses the binary. Without them a sanitizer
    # program is about 40% larger (its ASan and UBSan descriptors are
    # pointers, one relocation each): the price of mold's links.
    if(ORVEX_LINKER_USED STREQUAL "bfd")
      add_link_options(-Wl,-z,pack-relative-relocs)
    endif()
  endif()
  if(ORVEX_SANITIZE STREQUAL "thread")
    add_compile_options(-O1 ${sanitizer_debug_info} -fno-omit-frame-pointer -fsanitize=thread)
    add_link_options(-fsanitize=thread)
  elseif(ORVEX_SANITIZE)
    add_compile_options(-O1 ${sanitizer_debug_info} -fno-omit-frame-pointer
                        -fsanitize=${ORVEX_SANITIZE} -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${ORVEX_SANITIZE} -fno-sanitize-recover=all)
  endif()
  if(ORVEX_FUZZ)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                        -fsanitize=fuzzer-no-link -O1 -g -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
  endif()
  option(ORVEX_UNITY_TESTS "Compile each test binary's sources in batches (a unity build)" ON)
  set(ORVEX_UNITY_BATCH_SIZE 8 CACHE STRING "Test sources in one unity batch")
  # The sanitizer trees compile the libraries in batches too (about half the
  # CPU time of a cold build: the headers are read and their templates
  # instantiated once a batch). The release tree, which the benchmarks
  # measure and the player runs, compiles each source alone.
  option(ORVEX_UNITY_LIBRARIES "Compile each library's sources in batches (a unity build)" ${sanitizer_tree})
  if(ORVEX_UNITY_LIBRARIES)
    find_program(ORVEX_PYTHON3 python3 REQUIRED)
  endif()
  if(NOT TARGET threads_tests)
    add_custom_target(threads_tests)
  endif()
  if(NOT TARGET fuzz_targets)
    add_custom_target(fuzz_targets)
  endif()
endfunction()

# The linker. The compiler cache keeps objects, not programs: a sanitizer
# tree relinks its hundred and twenty programs (sanitizer runtimes, line
# tables compressed at link) on every build, warm or cold, and GNU ld spends
# most of a warm build's time there. The sanitizer trees take the first of
# mold and lld that the compiler accepts, GNU ld where neither is installed;
# ORVEX_LINKER names one for any tree (and fails the configure if it is
# missing). docs/benchmarks/ci.md has the measurements behind the order.
function(orvex_choose_linker)
  set(ORVEX_LINKER "" CACHE STRING "Linker (-fuse-ld=): mold | lld | gold | bfd; empty: mold or lld in the sanitizer trees, the compiler's default elsewhere")
  set(candidates)
  if(ORVEX_LINKER)
    set(candidates ${ORVEX_LINKER})
  elseif(ORVEX_SANITIZE)
    set(candidates mold lld)
  endif()
  set(used bfd)
  include(CheckLinkerFlag)
  foreach(ld IN LISTS candidates)
    check_linker_flag(CXX -fuse-ld=${ld} ORVEX_LINKER_${ld}_WORKS)
    if(ORVEX_LINKER_${ld}_WORKS)
      add_link_options(-fuse-ld=${ld})
      set(used ${ld})
      break()
    endif()
  endforeach()
  if(ORVEX_LINKER AND NOT used STREQUAL ORVEX_LINKER)
    message(FATAL_ERROR "ORVEX_LINKER=${ORVEX_LINKER}: the compiler cannot link with it (-fuse-ld=${ORVEX_LINKER})")
  endif()
  if(candidates)
    message(STATUS "Linker: ${used}")
  else()
    message(STATUS "Linker: the compiler's default")
  endif()
  set(ORVEX_LINKER_USED ${used} PARENT_SCOPE)
endfunction()

# The Unicode to CP932 table behind the "..."_sj literal, generated once per
# build tree with the C library's iconv.
function(orvex_generate_cp932_table)
  set(out ${ORVEX_GENERATED_DIR}/platform/cp932_table.inc)
  add_executable(cp932gen ${CMAKE_SOURCE_DIR}/tools/cp932gen/cp932gen.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ORVEX_GENERATED_DIR}/platform
    COMMAND cp932gen ${out}
    DEPENDS cp932gen
    COMMENT "Generating the CP932 literal table")
  add_custom_target(cp932_table DEPENDS ${out})
endfunction()

# orvex_add_library(<name> [SOURCES ...] [GLOB_DIRS dir...] [EXCLUDE file...] [DEPS ...] [PRIVATE_DEPS ...])
# GLOB_DIRS collects the *.cpp of the named folders (relative to the
# current source folder).
function(orvex_add_library name)
  cmake_parse_arguments(A "" "" "SOURCES;GLOB_DIRS;EXCLUDE;DEPS;PRIVATE_DEPS" ${ARGN})
  set(srcs ${A_SOURCES})
  foreach(dir IN LISTS A_GLOB_DIRS)
    # Normalised, so that "." globs the same paths that EXCLUDE names.
    get_filename_component(abs_dir ${dir} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(GLOB found CONFIGURE_DEPENDS ${abs_dir}/*.cpp)
    list(APPEND srcs ${found})
  endforeach()
  foreach(ex IN LISTS A_EXCLUDE)
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
  endforeach()
  orvex_library_batches(${name} srcs ${srcs})
  add_library(${name} STATIC ${srcs})
  if(ORVEX_UNITY_LIBRARIES AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # As for the tests' batches (below): GCC takes a batch's sources for
    # headers and warns of their anonymous types.
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  if(TARGET ${name}_batches_checked)
    add_dependencies(${name} ${name}_batches_checked)
  endif()
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${ORVEX_GENERATED_DIR})
  target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
  add_dependencies(${name} cp932_table)
endfunction()

# orvex_library_batches(<name> <out_var> sources...): the sources to compile
# for library <name>: with ORVEX_UNITY_LIBRARIES, its sources in batches of
# up to ORVEX_UNITY_BATCH_SIZE that cmake/unity_batches.py chose (sources
# that share no namespace-scope name, so that each compiles to what it does
# alone); a source with compile options or definitions of its own, outside
# the source tree or listed in ORVEX_UNITY_APART compiles alone. The choice is made when the tree
# is configured; a build step checks it against the sources as they are
# and fails, asking for a new configure, where an edit made it unsafe.
function(orvex_library_batches name out_var)
  if(NOT ORVEX_UNITY_LIBRARIES)
    set(${out_var} ${ARGN} PARENT_SCOPE)
    return()
  endif()
  set(result)
  set(rels)
  set(apart)
  set(absolutes)
  foreach(src IN LISTS ARGN)
    get_filename_component(abs ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${abs})
    if(NOT abs MATCHES "\\.cpp$" OR rel MATCHES "^\\.\\.")
      list(APPEND result ${abs})
      continue()
    endif()
    list(APPEND rels ${rel})
    list(APPEND absolutes ${abs})
    if(rel IN_LIST ORVEX_UNITY_APART)
      list(APPEND apart --apart ${rel})
      continue()
    endif()
    foreach(property COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS)
      get_source_file_property(value ${abs} ${property})
      if(value)
        list(APPEND apart --apart ${rel})
        break()
      endif()
    endforeach()
  endforeach()
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${name}_batches)
  file(MAKE_DIRECTORY ${dir})
  set(script ${CMAKE_SOURCE_DIR}/cmake/unity_batches.py)
  set(command ${ORVEX_PYTHON3} ${script} ${CMAKE_SOURCE_DIR} ${ORVEX_UNITY_BATCH_SIZE} ${dir}/batches.txt ${apart} -- ${rels})
  execute_process(COMMAND ${command} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "unity_batches.py could not batch the sources of ${name}")
  endif()
  file(STRINGS ${dir}/batches.txt lines)
  set(index 0)
  foreach(line IN LISTS lines)
    string(REPLACE " " ";" words "${line}")
    list(POP_FRONT words kind)
    if(kind STREQUAL "alone")
      list(APPEND result ${CMAKE_SOURCE_DIR}/${words})
      continue()
    endif()
    set(content "// Sources of ${name} compiled as one translation unit.\n")
    foreach(rel IN LISTS words)
      string(APPEND content "#include \"${rel}\"\n")
    endforeach()
    file(CONFIGURE OUTPUT ${dir}/batch_${index}.cpp CONTENT "${content}" @ONLY)
    list(APPEND result ${dir}/batch_${index}.cpp)
    math(EXPR index "${index} + 1")
  endforeach()
  add_custom_command(OUTPUT ${dir}/batches.checked
    COMMAND ${command} --check
    COMMAND ${CMAKE_COMMAND} -E touch ${dir}/batches.checked
    DEPENDS ${absolutes} ${script}
    COMMENT "Checking the unity batches of ${name} against its sources")
  add_custom_target(${name}_batches_checked DEPENDS ${dir}/batches.checked)
  set(${out_var} ${result} PARENT_SCOPE)
endfunction()

# orvex_test_batches(<name> <out_var> sources...): the sources to compile
# for test binary <name>, with its test sources gathered into batches of
# ORVEX_UNITY_BATCH_SIZE (a unity build) when ORVEX_UNITY_TESTS is on. A
# source listed in ORVEX_UNITY_APART (cmake/OrvexUnityApart.cmake, which says
# why) compiles on its own. The batches are written here rather than by
# CMake's UNITY_BUILD, whose batches include each source by its absolute
# path: these name it from the source root, so a batch reads the same in
# every checkout and the compiler cache (ccache with base_dir, as the
# Makefile sets it) serves a batch compiled in another one.
function(orvex_test_batches name out_var)
  set(result)
  set(batched)
  foreach(src IN LISTS ARGN)
    get_filename_component(abs ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${abs})
    if(ORVEX_UNITY_TESTS AND abs MATCHES "\\.cpp$" AND NOT rel MATCHES "^\\.\\." AND NOT rel IN_LIST ORVEX_UNITY_APART)
      list(APPEND batched ${rel})
    else()
      list(APPEND result ${abs})
    endif()
  endforeach()
  set(index 0)
  set(count 0)
  set(content "")
  list(LENGTH batched total)
  set(seen 0)
  foreach(rel IN LISTS batched)
    string(APPEND content "#include \"${rel}\"\n")
    math(EXPR count "${count} + 1")
    math(EXPR seen "${seen} + 1")
    if(count EQUAL ORVEX_UNITY_BATCH_SIZE OR seen EQUAL total)
      set(batch ${CMAKE_CURRENT_BINARY_DIR}/${name}_batches/batch_${index}.cpp)
      # Rewritten only when it changes, so a reconfigure rebuilds nothing.
      file(CONFIGURE OUTPUT ${batch} CONTENT "// Test sources of ${name} compiled as one translation unit.\n${content}" @ONLY)
      list(APPEND result ${batch})
      math(EXPR index "${index} + 1")
      set(count 0)
      set(content "")
    endif()
  endforeach()
  set(${out_var} ${result} PARENT_SCOPE)
endfunction()

# orvex_tree_paths(<target> NAME value [NAME value]...): the named paths of
# this tree (a folder, a built program: generator expressions allowed) as
# constants of <target>, declared in tests/support/tree_paths.h. They are
# written into a small source of the build tree instead of the compile line
# (-DNAME="..."), where they would give every source of the target a
# different compile in each checkout and keep the compiler cache from
# serving it.
function(orvex_tree_paths target)
  get_property(n TARGET ${target} PROPERTY ORVEX_TREE_PATH_FILES)
  if(NOT n)
    set(n 0)
  endif()
  set(content "// The tree's paths that ${target} reads (cmake/Orvex.cmake).\nnamespace orvex_tree_paths {\n")
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs key value)
    string(APPEND content "extern const char ${key}[] = R\"orvex(${value})orvex\";\n")
  endwhile()
  string(APPEND content "}  // namespace orvex_tree_paths\n")
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_paths_${n}.cpp)
  file(GENERATE OUTPUT ${file} CONTENT "${content}")
  target_sources(${target} PRIVATE ${file})
  math(EXPR n "${n} + 1")
  set_property(TARGET ${target} PROPERTY ORVEX_TREE_PATH_FILES ${n})
endfunction()

# orvex_add_test(<name> SOURCES ... LIBS ... [THREADS] [SAMPLE_DATA] [LABELS ...] [ENVIRONMENT ...]
#                [TIMEOUT s] [PROPERTIES name value ...])
# THREADS marks a <library>_threads_tests binary: label "threads", built by
# the meta-target threads_tests (the only target of the TSan tree).
# SAMPLE_DATA marks a binary whose tests read the generated sample tree
# ($ORVEX_SAMPLE_DIR, directly or through a test support library): building
# it builds the tree first, so no build order (one target, a clean tree)
# runs its tests before the tree exists or over a stale one. Not every
# binary: Ninja holds a target's compiles until its dependencies are built,
# and the tree is among the last things a clean build makes.
function(orvex_add_test name)
  cmake_parse_arguments(A "THREADS;SAMPLE_DATA" "TIMEOUT" "SOURCES;LIBS;LABELS;ENVIRONMENT;PROPERTIES" ${ARGN})
  orvex_test_batches(${name} sources ${A_SOURCES})
  add_executable(${name} ${sources})
  if(A_SAMPLE_DATA)
    add_dependencies(${name} sample_data)
  endif()
  target_link_libraries(${name} PRIVATE ${A_LIBS} orvex_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  # The sanitizer trees optimise the code under test (-O1) but not the tests'
  # own sources: a test source is mostly GoogleTest macros, which take a third
  # longer to compile optimised and run no faster for it. The checks stay in.
  if(ORVEX_SANITIZE)
    target_compile_options(${name} PRIVATE -O0)
  endif()
  # Most of a test source's compile time is the GoogleTest, GoogleMock and
  # project headers it reads: the binary's sources compile in batches that
  # read them once (orvex_test_batches, above). GCC takes a source included
  # by a batch for a header, and warns where a type of its own is built on
  # one of its anonymous namespace (a fixture there and its TEST_F outside):
  # a fault across translation units, none inside the one translation unit
  # of a batch.
  if(ORVEX_UNITY_TESTS AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  # The tree's folders reach the tests through tests/support/tree_paths.h,
  # not the compile line (see orvex_tree_paths).
  set(labels ${A_LABELS})
  if(A_THREADS)
    list(APPEND labels threads)
    add_dependencies(threads_tests ${name})
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 60)
  endif()
  get_property(env GLOBAL PROPERTY ORVEX_TEST_ENVIRONMENT)
  list(APPEND env ${A_ENVIRONMENT})
  # One CTest test per suite, listed when ctest runs (cmake/OrvexSuites.cmake).
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
  file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake CONTENT
"set(bin [==[$<TARGET_FILE:${name}>]==])
if(EXISTS \"\${bin}\")
  if(NOT EXISTS [==[${list_file}]==] OR \"\${bin}\" IS_NEWER_THAN [==[${list_file}]==])
    include([==[${CMAKE_SOURCE_DIR}/cmake/OrvexSuites.cmake]==])
    orvex_write_suites(\"\${bin}\" [==[${list_file}]==] ${name} ${A_TIMEOUT})
  endif()
  include([==[${list_file}]==])
else()
  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
  # The suites' own properties (the limit is set per suite by the list).
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
  set(content "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES\n    ENVIRONMENT [==[${env}]==]")
  # Further properties (single values each), e.g. RESOURCE_LOCK.
  set(extra ${A_PROPERTIES})
  while(extra)
    list(POP_FRONT extra key value)
    string(APPEND content "\n    ${key} [==[${value}]==]")
  endwhile()
  if(labels)
    string(APPEND content "\n    LABELS [==[${labels}]==]")
  endif()
  string(APPEND content ")\nendif()\n")
  file(WRITE ${script} "${content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

# orvex_add_bench(<name> SOURCES ... LIBS ...): a Google Benchmark binary in
# <build tree>/bench/.
function(orvex_add_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  if(ORVEX_FUZZ)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark benchmark::benchmark_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# orvex_add_fuzz(<name> SOURCES ... LIBS ...): a fuzz target in the
# LLVMFuzzerTestOneInput form. Without ORVEX_FUZZ it links the replay driver
# and runs as a test with the label "fuzz"; with it, it links libFuzzer.
function(orvex_add_fuzz name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  if(ORVEX_FUZZ)
    # libFuzzer refers to LLVMFuzzerInitialize only weakly: link the seed
    # writer as an object, not from an archive.
    target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/fuzz/seed_writer.cpp)
    target_link_libraries(${name} PRIVATE ${A_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    add_dependencies(fuzz_targets ${name})
  else()
    target_link_libraries(${name} PRIVATE ${A_LIBS} orvex_fuzz_replay)
    get_property(env GLOBAL PROPERTY ORVEX_TEST_ENVIRONMENT)
    # The seed folder the sample_data step writes (absent for most targets).
    add_test(NAME ${name} COMMAND ${name} ${CMAKE_BINARY_DIR}/fuzz-seeds/${name})
    set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 60 ENVIRONMENT "${env}")
  endif()
endfunction()

# orvex_add_python_test(<name> DIR <folder> [LABELS ...] [TIMEOUT s] [ENVIRONMENT ...]):
# one test that runs `python3 -m unittest discover -s <folder> -v` from the
# source root, with the default test environment plus the given entries.
function(orvex_add_python_test name)
  cmake_parse_arguments(A "" "DIR;TIMEOUT" "LABELS;ENVIRONMENT" ${ARGN})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 60)
  endif()
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  get_property(env GLOBAL PROPERTY ORVEX_TEST_ENVIRONMENT)
  list(APPEND env ${A_ENVIRONMENT} "PYTHONDONTWRITEBYTECODE=1")
  add_test(NAME ${name} COMMAND ${Python3_EXECUTABLE} -m unittest discover -s ${A_DIR} -v
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT} ENVIRONMENT "${env}")
  if(A_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${A_LABELS}")
  endif()
endfunction()
