/*
 * Both operands widen to int before the subtraction, so the sign stays right: 0 against 65535
 * gives -65535.
 */
#include "base/containers/Compare.h"

int compareUShort(const void* a, const void* b) {
    return static_cast<int>(*static_cast<const unsigned short*>(a)) -
           static_cast<int>(*static_cast<const unsigned short*>(b));
}

int compareUChar(const void* a, const void* b) {
    return static_cast<int>(*static_cast<const unsigned char*>(a)) -
           static_cast<int>(*static_cast<const unsigned char*>(b));
}
