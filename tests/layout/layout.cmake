# The 32-bit layout test: a C99 program built for a 32-bit target (in every
# build, with the multilib C library) and run.
add_test(NAME Layout32.RecordsOfTheCInterface
  COMMAND sh -c "\"$0\" -m32 -std=c99 -Wall -Wextra -Werror -I\"$1\" \"$2\" -o layout32_test && ./layout32_test"
          ${CMAKE_C_COMPILER} ${PROJECT_SOURCE_DIR}/include ${CMAKE_CURRENT_LIST_DIR}/layout32_test.c
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
