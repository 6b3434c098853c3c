// teldir: a telephone directory at the console, for the length of one run.
#include "console/console_io.h"
#include "console/menu.h"

int main() {
  console_open_standard();
  main_menu();
  const int write_error = console_close();
  const int read_error = console_read_error();
  if (write_error != 0) report_error("write error", write_error);
  if (read_error != 0) report_error("read error", read_error);
  return write_error == 0 && read_error == 0 ? 0 : 1;
}
