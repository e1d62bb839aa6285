/* The yardstick for the time to the first prompt: a trivial curses program
   that opens the terminal as the program does (the controlling terminal
   through newterm, raw keys, light grey on black), prints the same prompt
   and waits for a key. */
#include <curses.h>
#include <locale.h>
#include <stdio.h>

int main(void) {
  setlocale(LC_CTYPE, "");
  FILE* tty = fopen("/dev/tty", "r+");
  if (tty == NULL) return 1;
  SCREEN* screen = newterm(NULL, tty, tty);
  if (screen == NULL) return 1;
  raw();
  noecho();
  nonl();
  if (has_colors()) {
    start_color();
    init_pair(1, COLOR_WHITE, COLOR_BLACK);
    bkgdset(COLOR_PAIR(1));
  }
  erase();
  mvaddstr(0, 0, "    Anzahl der W\xc3\xbcrfe n = ");
  refresh();
  getch();
  endwin();
  delscreen(screen);
  return 0;
}
