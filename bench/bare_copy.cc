// The least a process can do to write a file, as the benchmark's floor: with no arguments it
// only starts and ends; with SOURCE and OUTPUT it copies SOURCE into a new OUTPUT by
// copy_file_range, in the kernel. Linked statically, it loads nothing.
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 3) return 0;
  const int in = open(argv[1], O_RDONLY | O_CLOEXEC);
  const int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (in < 0 || out < 0) return 1;
  while (true) {
    const ssize_t n = copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
    if (n < 0) return 1;
    if (n == 0) break;
  }
  return close(out) == 0 && close(in) == 0 ? 0 : 1;
}
