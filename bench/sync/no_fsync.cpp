// Preloaded into one of the benchmark's runs of the app to measure what making views durable
// costs: the calls that wait for the disk return at once, as if the data were already there.

#include <fcntl.h>
#include <sys/types.h>

extern "C" {
int fsync(int) { return 0; }
int fdatasync(int) { return 0; }
int syncfs(int) { return 0; }
void sync() {}
int sync_file_range(int, off64_t, off64_t, unsigned int) { return 0; }
}
