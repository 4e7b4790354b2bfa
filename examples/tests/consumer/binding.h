/* A routine as an importer binds it: the DLL, the export name or (name null) the ordinal, and
 * the address the importer's code calls. */
#ifndef BINDING_H
#define BINDING_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct Binding {
  const char *lpszDll;
  const char *lpszName;
  unsigned short wOrdinal;
  const void *lpBound;
} Binding;

/* older_bindings.c: the older Basekit build's routines. */
const Binding *OlderBindings(size_t *lpcBindings);

/* twinery1_first.c: Twinery1's routines from a file whose first include is twinery1.h; the
 * number of failed checks. */
int TwineryFirst(void);

#ifdef __cplusplus
}
#endif

#endif /* BINDING_H */
