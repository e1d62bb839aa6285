/* The yardstick for the time to the first prompt: a program that prints
   the prompt at once and waits for a line, started the same way. */
#include <stdio.h>

int main(void) {
  char line[64];
  fputs("    Anzahl der W\xc3\xbcrfe n = ", stdout);
  fflush(stdout);
  return fgets(line, sizeof line, stdin) == NULL;
}
