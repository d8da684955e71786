# One place for the warning and sanitizer flags of every target.
if(SUITE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

function(suite_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow)
  # g++ 12 reports -Wrestrict inside its own std::string at -O2 where nothing overlaps (GCC bug
  # 105329); it would bury real warnings in the release build.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  if(SUITE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# A unit-test executable: suite_test(name SOURCES... LIBS ...)
function(suite_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  suite_warnings(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  if(WIN32)
    # Under Wine, when ctest runs: a build that starts many Wine programs at once, on a prefix
    # still being made, can take longer than a listing should.
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 300 DISCOVERY_MODE PRE_TEST)
  elseif(SUITE_TEST_ENVIRONMENT)
    # The end-to-end tests of a Windows build's programs (tests/CMakeLists.txt).
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "${SUITE_TEST_ENVIRONMENT}" LABELS wine)
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
