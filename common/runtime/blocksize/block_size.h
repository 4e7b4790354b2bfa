/* The one place where the byte size of a block is made from lengths that a caller, a resource
 * or the platform gave. Every allocation, copy bound or buffer size computed from such lengths
 * goes through BlockBytes, so that no size can wrap: a size that does not fit is refused, and
 * the caller answers it with its documented error (ERROR_NOT_ENOUGH_MEMORY,
 * ERROR_ARITHMETIC_OVERFLOW, ...). C and C++. */
#ifndef BLOCK_SIZE_H
#define BLOCK_SIZE_H

#include <windef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* *pcb = cUnits * cbUnit + cbExtra, when that fits in a SIZE_T: TRUE. Otherwise FALSE, and *pcb
 * is left as it was. cUnits is 64 bits wide so that a count made in 64 bits (occurrences times
 * a length, say) is checked whole rather than cut first. */
static __inline BOOL BlockBytes(ULONGLONG cUnits, SIZE_T cbUnit, SIZE_T cbExtra, SIZE_T *pcb) {
  SIZE_T cbUnits, cb;
  if (__builtin_mul_overflow(cUnits, cbUnit, &cbUnits)) return FALSE;
  if (__builtin_add_overflow(cbUnits, cbExtra, &cb)) return FALSE;
  *pcb = cb;
  return TRUE;
}

#ifdef __cplusplus
}
#endif

#endif /* BLOCK_SIZE_H */
