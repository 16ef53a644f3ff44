# The address-list item and the other records keep their binding offsets in
# a 32-bit build: the static asserts of the public header are checked by
# compiling it for a 32-bit target (gcc's own freestanding headers suffice).
add_test(NAME ConsignRecords.BindingOffsetsOn32Bit
  COMMAND ${CMAKE_C_COMPILER} -m32 -ffreestanding -std=c11 -Wall -Wextra -Werror -fsyntax-only
          -I${PROJECT_SOURCE_DIR}/include -include zvkbx/consign.h -x c /dev/null)
