# Build helpers shared by every folder: tests, fuzz targets, in-process modules.

# MoxWarnings: the warning level of the project's own code. Each of its targets links it
# PRIVATE (the helpers below do so for theirs), so code of other projects compiled into
# the tree keeps its own flags and nothing passes the level on to whoever links a target.
add_library(MoxWarnings INTERFACE)
target_compile_options(MoxWarnings INTERFACE -Wall -Wextra -Werror)

# mox_platform_sources(VAR): a folder's `win32/` subfolder holds the Windows versions
# of the files of the same name beside it. On Windows each replaces its POSIX file;
# elsewhere the win32/ files are left out.
function(mox_platform_sources var)
  set(kept "")
  foreach(file ${${var}})
    get_filename_component(dir "${file}" DIRECTORY)
    get_filename_component(name "${file}" NAME)
    get_filename_component(parent "${dir}" NAME)
    if(parent STREQUAL "win32")
      if(WIN32)
        list(APPEND kept "${file}")
      endif()
    elseif(WIN32 AND EXISTS "${dir}/win32/${name}")
      continue()
    else()
      list(APPEND kept "${file}")
    endif()
  endforeach()
  set(${var} "${kept}" PARENT_SCOPE)
endfunction()

# mox_add_gtest(NAME SOURCES a.cpp ... LIBS lib ... [LABELS l ...] [ENV VAR=value ...])
# One executable, one ctest entry. Tests get MOX_FIXTURE_DIR and a private registry.
function(mox_add_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads
                        MoxWarnings)
  if(WIN32)  # the Windows versions of the test helpers come first; a private classes root
    target_include_directories(${name} BEFORE PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/win32)
    target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/win32/PrivateClassesRoot.cpp)
    target_link_libraries(${name} PRIVATE MoxCompat)  # which the classes root is made with
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set(env "MOX_FIXTURE_DIR=${MOX_FIXTURE_DIR}" "MOX_REGISTRY=${CMAKE_CURRENT_BINARY_DIR}/${name}.registry.db"
          "MOX_BUILD_DIR=${CMAKE_BINARY_DIR}" ${T_ENV})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}")
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# mox_ffmpeg_fixtures(NAME [WARN WHAT]): the media files the current test folder's
# make_fixtures.sh makes with ffmpeg into MOX_FIXTURE_DIR, as the ctest fixture NAME: a test
# of that name sets it up, once a run, and the folder's tests name it in FIXTURES_REQUIRED.
# Without ffmpeg MOX_FFMPEG is false and no fixture is made: WARN then says that WHAT are
# not built, and the caller leaves out what needs the files.
function(mox_ffmpeg_fixtures name)
  cmake_parse_arguments(F "" "WARN" "" ${ARGN})
  find_program(MOX_FFMPEG ffmpeg)
  if(NOT MOX_FFMPEG)
    if(F_WARN)
      message(WARNING "ffmpeg not found: ${F_WARN} are not built")
    endif()
    return()
  endif()
  add_test(NAME ${name} COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/make_fixtures.sh ${MOX_FIXTURE_DIR})
  set_tests_properties(${name} PROPERTIES FIXTURES_SETUP ${name} TIMEOUT 300)
endfunction()

# mox_add_fuzzer(NAME SOURCES ... LIBS ... [SEEDS dir]): built only with MOX_FUZZ (clang);
# runs for MOX_FUZZ_SECONDS under ctest with label "fuzz".
function(mox_add_fuzzer name)
  if(NOT MOX_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "SEEDS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${F_LIBS} MoxWarnings)
  set(corpus "${CMAKE_CURRENT_BINARY_DIR}/${name}.corpus")
  file(MAKE_DIRECTORY "${corpus}")
  set(args -max_total_time=${MOX_FUZZ_SECONDS} -timeout=10 -rss_limit_mb=4096 "${corpus}")
  if(F_SEEDS)
    list(APPEND args "${F_SEEDS}")
  endif()
  add_test(NAME ${name} COMMAND ${name} ${args})
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 300)
endfunction()

# mox_add_module(NAME SOURCES ... LIBS ...): an in-process server exporting exactly the
# four Dll* functions (hidden visibility and a version script; a .def file on Windows).
function(mox_add_module name)
  cmake_parse_arguments(M "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${M_SOURCES})
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${name} PRIVATE ${M_LIBS} MoxWarnings)
  if(WIN32)
    # A DLL's export table is what the .def file names (no import library either).
    target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/module/exports.def)
    set_target_properties(${name} PROPERTIES LINK_DEPENDS "${CMAKE_SOURCE_DIR}/module/exports.def")
    return()
  endif()
  target_link_options(${name} PRIVATE "-Wl,--version-script=${CMAKE_SOURCE_DIR}/module/exports.map")
  # Sanitizer runtimes live in the executable, so modules leave their hooks undefined.
  if(NOT MOX_SANITIZE)
    target_link_options(${name} PRIVATE "-Wl,--no-undefined")
  endif()
  set_target_properties(${name} PROPERTIES LINK_DEPENDS "${CMAKE_SOURCE_DIR}/module/exports.map")
endfunction()

# mox_script_test_emulator(TEST): a scripted test runs the build's programs itself; in a
# cross build it finds the emulator they need (Wine) in MOX_EMULATOR.
function(mox_script_test_emulator name)
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "MOX_EMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}")
  endif()
endfunction()
