// A test-only LD_PRELOAD library that moves the wall clock of the process it is loaded into (a
// FUSE driver, so that the drive stamps files by a clock of its own) by the whole seconds written in
// the file named by QV_CLOCK_SHIFT_FILE, read at every call so a test can move it while the process
// runs. "=S N" in the file holds the clock still at S seconds and N nanoseconds instead. With
// QV_CLOCK_SHIFT_ONLY set, only a program of that name is moved (not the ones it starts).
// Monotonic clocks are left alone.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

struct shift {
  int held;                 // the clock stands still at `at`
  long long seconds;        // else it runs this far ahead
  struct timespec at;
};

static struct shift read_shift(void) {
  struct shift shift = {0, 0, {0, 0}};
  const char* file = getenv("QV_CLOCK_SHIFT_FILE");
  const char* only = getenv("QV_CLOCK_SHIFT_ONLY");
  if (!file || (only && strcmp(only, program_invocation_short_name) != 0)) return shift;
  const int saved_errno = errno;
  const int fd = open(file, O_RDONLY | O_CLOEXEC);
  char text[64] = {0};
  const ssize_t got = fd < 0 ? -1 : read(fd, text, sizeof text - 1);
  if (fd >= 0) close(fd);
  errno = saved_errno;
  if (got <= 0) return shift;
  if (text[0] == '=') {
    char* rest = NULL;
    shift.held = 1;
    shift.at.tv_sec = (time_t)strtoll(text + 1, &rest, 10);
    shift.at.tv_nsec = strtol(rest, NULL, 10);
  } else {
    shift.seconds = strtoll(text, NULL, 10);
  }
  return shift;
}

static int real_clock_gettime(clockid_t clock, struct timespec* time) {
  static int (*real)(clockid_t, struct timespec*);
  if (!real) real = (int (*)(clockid_t, struct timespec*))dlsym(RTLD_NEXT, "clock_gettime");
  return real(clock, time);
}

int clock_gettime(clockid_t clock, struct timespec* time) {
  const int result = real_clock_gettime(clock, time);
  if (result != 0 || (clock != CLOCK_REALTIME && clock != CLOCK_REALTIME_COARSE)) return result;
  const struct shift shift = read_shift();
  if (shift.held) *time = shift.at;
  else time->tv_sec += shift.seconds;
  return result;
}

time_t time(time_t* out) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  if (out) *out = now.tv_sec;
  return now.tv_sec;
}

int gettimeofday(struct timeval* out, void* zone) {
  (void)zone;
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  out->tv_sec = now.tv_sec;  // declared never null
  out->tv_usec = now.tv_nsec / 1000;
  return 0;
}
