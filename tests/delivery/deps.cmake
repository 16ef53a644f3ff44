# The delivery header is C as well: compiled alone for a 32-bit target.
add_test(NAME DeliveryHeader.CompilesAsCOn32Bit
  COMMAND ${CMAKE_C_COMPILER} -m32 -ffreestanding -std=c11 -Wall -Wextra -Werror -fsyntax-only
          -I${PROJECT_SOURCE_DIR}/include -include zvkbx/delivery.h -x c /dev/null)
