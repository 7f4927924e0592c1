// Comparators for ArrayList<T>::sort over small unsigned elements.
#pragma once

// The unsigned 16-bit value at a minus the one at b.
int compareUShort(const void* a, const void* b);

// The unsigned 8-bit value at a minus the one at b.
int compareUChar(const void* a, const void* b);
