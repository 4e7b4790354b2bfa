/* twinery1.h as the first include of a file that never includes windows.h: it must bring the
 * types its declarations use, and nothing that clashes with them (commdlg.h). */
#include "twinery1.h"

#include <stdio.h>
#include <string.h>

#include "binding.h"

int TwineryFirst(void)
{
  LPSTR lpszReplaced = ReplaceTextA("a-b-c", "-", "+");
  int ok = lpszReplaced != NULL && strcmp(lpszReplaced, "a+b+c") == 0 &&
           FindTextA(lpszReplaced, "b+c") && !FindTextA(lpszReplaced, "-");
  if (lpszReplaced != NULL) {
    HeapFree(GetProcessHeap(), 0, lpszReplaced);
  }
  printf("%s twinery1.h first: replaced \"a-b-c\", found \"b+c\"\n", ok ? "ok  " : "FAIL");
  return ok ? 0 : 1;
}
