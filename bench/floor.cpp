// The floor for a survey: one readdir pass over a directory and one stat per ordinary file
// (a regular file, or a link to one, whose name does not begin with '.'), nothing else. It prints
// the count and the sum of the modification times, so that the work cannot be skipped.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: veskar-floor DIR\n");
    return 2;
  }
  DIR* dir = opendir(argv[1]);
  if (dir == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  const int fd = dirfd(dir);
  long long count = 0;
  long long sum = 0;
  while (const struct dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    int flags = 0;
    if (entry->d_type == DT_REG) {
      flags = AT_SYMLINK_NOFOLLOW;
    } else if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) {
      continue;
    }
    struct stat st;
    if (fstatat(fd, entry->d_name, &st, flags) != 0 || !S_ISREG(st.st_mode)) continue;
    ++count;
    sum += st.st_mtim.tv_sec;
  }
  closedir(dir);
  std::printf("%lld %lld\n", count, sum);
  return 0;
}
