/*
 * Sends text to the terminal and the standard streams, and handles waiting, time and terminal
 * width. The writers share WriteAll, but only StandardOutput hands a failure back, as a DosError.
 * Nothing is kept between calls: ConsoleLine opens and closes the terminal each time.
 */
#include "platform/posix/console.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>

#include "platform/errno_error.h"

namespace veskar::posix {
namespace {

// Writes all of `text`; returns the errno that stopped it, or 0.
int WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;  // nothing stored and no reason given
    // A short write drops only the bytes stored, so the loop goes on with the rest.
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace

void ConsoleLine(std::string_view text, ConsoleColour colour) {
  const int tty = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) {
    std::string line(text);
    line += "\r\n";
    WriteAll(STDERR_FILENO, line);
    return;
  }
  std::string line;
  if (colour == ConsoleColour::kLightRed) {
    line = "\x1b[91m";
    line += text;
    line += "\x1b[39m\r\n";
  } else {
    line = text;
    line += "\r\n";
  }
  WriteAll(tty, line);
  close(tty);
}

DosError StandardOutput(std::string_view text) {
  return DosErrorFromErrno(WriteAll(STDOUT_FILENO, text), FileOp::kWrite);
}

void StandardError(std::string_view text) {
  WriteAll(STDERR_FILENO, text);
}

void Wait(int milliseconds) {
  // 1500 ms becomes 1 s and 500000000 ns.
  struct timespec left {
    milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L
  };
  // nanosleep leaves the unslept time in `left`, so an interrupted wait resumes instead of
  // starting over.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

int ErrorTerminalColumns() {
  if (isatty(STDERR_FILENO) != 1) return 0;
  struct winsize size {};
  // 0 means no terminal; 80 stands in where the width is unknown.
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
  return size.ws_col;
}

std::int64_t Milliseconds() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace veskar::posix
