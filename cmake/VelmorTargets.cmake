# Shared settings for every target of the project.
#
# The build tree lays out the application bundle, so the program runs from the build:
#   ${VELMOR_BUNDLE_DIR}/            the executable and Info.plist
#   ${VELMOR_BUNDLE_DIR}/lib/        our shared libraries (RPATH $ORIGIN/lib)
#   ${VELMOR_BUNDLE_DIR}/PlugIns/    telephony plug-ins shipped with the program
#   ${VELMOR_BUNDLE_DIR}/Resources/  interface files, strings, images

set(VELMOR_BUNDLE_DIR ${CMAKE_BINARY_DIR}/Velmor)
set(VELMOR_LIB_DIR ${VELMOR_BUNDLE_DIR}/lib)
set(VELMOR_RESOURCES_DIR ${VELMOR_BUNDLE_DIR}/Resources)
file(MAKE_DIRECTORY ${VELMOR_LIB_DIR} ${VELMOR_RESOURCES_DIR} ${VELMOR_BUNDLE_DIR}/PlugIns)

set(VELMOR_WARNINGS -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Woverloaded-virtual)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND VELMOR_WARNINGS -Wshadow=local) # g++ only; clang builds the fuzz targets
endif()
if(VELMOR_WERROR)
  list(APPEND VELMOR_WARNINGS -Werror)
endif()

set(VELMOR_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)

# Applies warnings, sanitizers and the common definitions to one of our targets.
function(velmor_configure_target target)
  target_compile_options(${target} PRIVATE ${VELMOR_WARNINGS})
  target_compile_definitions(${target} PRIVATE QT_USE_QSTRINGBUILDER)
  if(VELMOR_SANITIZE)
    target_compile_options(${target} PRIVATE ${VELMOR_SANITIZER_FLAGS})
    target_link_options(${target} PRIVATE ${VELMOR_SANITIZER_FLAGS})
  endif()
endfunction()

# A shared library of the project, placed in the bundle's lib/ folder.
function(velmor_add_library target)
  add_library(${target} SHARED ${ARGN})
  set_target_properties(${target} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${VELMOR_LIB_DIR}
    BUILD_RPATH "$ORIGIN"
    VISIBILITY_INLINES_HIDDEN OFF)
  velmor_configure_target(${target})
endfunction()

# Exports a library's own folder alone to its users, under the name they include it by
# ("core/value.h", "QKTelephony/QKTelephonyConnection.h"): a generated folder
# include/<target>/ holding one link, <name> -> the library's source folder. A library
# reaches another's headers only by linking it.
#   velmor_export_headers(target name)
function(velmor_export_headers target name)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  get_filename_component(parent ${root}/${name} DIRECTORY) # a name may have a folder: "system/vcard"
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${name} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${root})
endfunction()

# A test suite: one GoogleTest executable per folder, its cases registered with CTest.
#   velmor_add_test_suite(NAME suite SOURCES ... LIBS ... [GUI] [XVFB] [OWN_APPLICATION] [LABELS ...])
# GUI suites get a QApplication (offscreen) instead of a QCoreApplication; XVFB suites get
# one on a private Xvfb display (offscreen where none can start); OWN_APPLICATION suites
# make their own (offscreen) by defining makeTestApplication(). LIBS names the program's
# libraries under test and the test support layers the suite uses (velmor_test_support_<layer>,
# tests/support).
function(velmor_add_test_suite)
  cmake_parse_arguments(ARG "GUI;XVFB;OWN_APPLICATION" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT ARG_SOURCES)
    return()
  endif()
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  if(ARG_OWN_APPLICATION)
    set(support velmor_test_main_own_application)
  elseif(ARG_XVFB)
    set(support velmor_test_main_xvfb)
  elseif(ARG_GUI)
    set(support velmor_test_main_gui)
  else()
    set(support velmor_test_main)
  endif()
  target_link_libraries(${ARG_NAME} PRIVATE ${support} ${ARG_LIBS} GTest::gtest GTest::gmock)
  set_target_properties(${ARG_NAME} PROPERTIES BUILD_RPATH "${VELMOR_LIB_DIR}")
  velmor_configure_target(${ARG_NAME})
  # The process environment every suite needs is set by the suites' main (tests/support/core),
  # because a list-valued ENVIRONMENT does not survive gtest_discover_tests' PROPERTIES.
  set(environment)
  if(ARG_XVFB AND VELMOR_SANITIZE)
    # Qt's X platform builds its keymap with libxkbcommon-x11, which hands strndup a name
    # that is not terminated within its buffer: strict string checks would stop every
    # X suite at start-up, before any of our code runs.
    set(environment ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::strict_string_checks=0")
  endif()
  gtest_discover_tests(${ARG_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 120 ${environment})
  # gtest_discover_tests hands PROPERTIES through list expansions that drop an escaped
  # ';', so a list of labels would keep its first alone: CTest labels the discovered cases
  # from a file of ours, read after the discovery's (it names the list of cases it made).
  if(ARG_LABELS)
    file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}_labels.cmake CONTENT [[
foreach(test IN LISTS @ARG_NAME@_TESTS)
  set_tests_properties("${test}" PROPERTIES LABELS "@ARG_LABELS@")
endforeach()
]] @ONLY)
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}_labels.cmake)
  endif()
  # The whole suite once more in one process, as a developer runs it, three times over in
  # a shuffled order (GoogleTest prints the seed, which --gtest_random_seed replays): a test
  # that leaves state behind for the next one, or that passes only in one order or only
  # the first time, fails here (label "one-process").
  add_test(NAME ${ARG_NAME}.one_process COMMAND ${ARG_NAME} --gtest_shuffle --gtest_repeat=3)
  set_tests_properties(${ARG_NAME}.one_process PROPERTIES TIMEOUT 900 LABELS "one-process;${ARG_LABELS}" ${environment})
endfunction()

# Runs the cases of a suite that need file permissions to bind (they skip as root) once
# more as an unprivileged user, through tests/support/core/run_unprivileged.sh; one CTest test
# "<suite>.unprivileged" labelled "unprivileged" per suite.
#   velmor_add_unprivileged_tests(suite "gtest filter")
function(velmor_add_unprivileged_tests suite filter)
  add_test(NAME ${suite}.unprivileged
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/support/core/run_unprivileged.sh ${VELMOR_LIB_DIR}
                   $<TARGET_FILE:${suite}> --gtest_filter=${filter})
  set_tests_properties(${suite}.unprivileged PROPERTIES LABELS unprivileged TIMEOUT 120)
endfunction()
