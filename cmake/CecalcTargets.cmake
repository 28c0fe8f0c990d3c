# Compiler settings shared by every target of the project.
#
# The printed digits depend on the exact order and precision of every
# floating-point operation, so nothing may let the compiler reassociate,
# contract or otherwise "improve" an expression: no fast-math, and FP
# contraction switched off explicitly (GCC contracts by default outside
# strict ISO modes, and clang contracts within a statement).
add_library(cecalc_options INTERFACE)
target_compile_options(cecalc_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
  -fno-fast-math -ffp-contract=off
  $<$<BOOL:${CECALC_WERROR}>:-Werror>)
if(CECALC_SANITIZE)
  target_compile_options(cecalc_options INTERFACE
    -fsanitize=${CECALC_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(cecalc_options INTERFACE -fsanitize=${CECALC_SANITIZE})
endif()

# cecalc_add_test(<name> SOURCES <files...> LIBS <targets...>)
# One GoogleTest executable, registered with CTest test by test.
function(cecalc_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} cecalc_options GTest::gtest)
  include(GoogleTest)
  set(environment "")
  if(CECALC_SANITIZE)
    set(environment "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp")
  endif()
  # Run from the build folder: a test that needs a file of the source tree is
  # given its path as a compile definition, so it works from any folder.
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "${environment}")
endfunction()
