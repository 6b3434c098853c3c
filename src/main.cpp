// teldir: a telephone directory at the console, for the length of one run.
#include "console/console_io.h"
#include "console/menu.h"

int main() {
  console_open_standard();
  main_menu();
  const int error = console_close();
  if (error == 0) return 0;
  report_write_error(error);
  return 1;
}
