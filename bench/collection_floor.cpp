// The floor for a run over a collection: every directory below the top and the top itself, one
// readdir pass over each and one stat per entry, and in each directory with a FILE_ID.DIZ one
// O_APPEND write of a text as long as the sample template's and one futimens putting its time
// back; nothing else. It prints the number of areas and of files, so that the work cannot be
// skipped.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// As long as the sample template's text on the benchmark's areas.
constexpr char kText[] =
    "Added 99-08-15, info file 99-08-14\r\n10 files from 98-01-03 to 99-08-15\r\n";

long long areas = 0;
long long files = 0;

void Walk(int fd) {
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) return;
  struct timespec descTime[2] = {{0, UTIME_OMIT}, {0, 0}};
  bool hasDesc = false;
  // The subdirectories are gone into once the pass is over, as a survey needs the whole pass.
  char(*subdirs)[256] = nullptr;
  std::size_t count = 0;
  std::size_t room = 0;
  while (const struct dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    struct stat st;
    if (fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (count == room) {
        room = room == 0 ? 16 : room * 2;
        subdirs = static_cast<char(*)[256]>(std::realloc(subdirs, room * 256));
      }
      std::strcpy(subdirs[count++], entry->d_name);
    } else if (S_ISREG(st.st_mode)) {
      ++files;
      if (std::strcmp(entry->d_name, "FILE_ID.DIZ") == 0) {
        hasDesc = true;
        descTime[1] = st.st_mtim;
      }
    }
  }
  if (hasDesc) {
    ++areas;
    const int desc = openat(fd, "FILE_ID.DIZ", O_WRONLY | O_APPEND | O_CLOEXEC);
    if (desc >= 0) {
      if (write(desc, kText, sizeof kText - 1) < 0) std::perror("write");
      futimens(desc, descTime);
      close(desc);
    }
  }
  for (std::size_t i = 0; i < count; ++i) {
    const int sub = openat(fd, subdirs[i], O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub >= 0) Walk(sub);
  }
  std::free(subdirs);
  closedir(dir);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: veskar-collection-floor DIR\n");
    return 2;
  }
  const int fd = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  Walk(fd);
  std::printf("%lld %lld\n", areas, files);
  return 0;
}
