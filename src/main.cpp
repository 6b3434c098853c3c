// teldir: a telephone directory at the console, for the length of one run.
#include "console/console_io.h"
#include "console/menu.h"
#include "console/platform.h"

int main() {
  console_open_standard();
  // With one file for both, teldir would read its own output back, or write over input it has
  // yet to read.
  if (platform_same_file(STANDARD_INPUT, STANDARD_OUTPUT)) {
    report_problem("input file is output file");
    return 1;
  }
  main_menu();
  int write_error = console_close();
  const int read_error = console_read_error();
  // The offset of a file is left just past the last byte taken, so that whoever reads the same
  // file next finds there what follows the choice 6.
  const int seek_error = platform_give_back(STANDARD_INPUT, console_unread());
  // Some file systems (NFS, CIFS, FUSE) report a failed write only at close. After a write
  // error already named, the close has nothing new to tell.
  const int close_error = platform_close(STANDARD_OUTPUT);
  if (write_error == 0) write_error = close_error;
  if (write_error != 0) report_error("write error", write_error);
  if (read_error != 0) report_error("read error", read_error);
  if (seek_error != 0) report_error("seek error", seek_error);
  return write_error == 0 && read_error == 0 && seek_error == 0 ? 0 : 1;
}
