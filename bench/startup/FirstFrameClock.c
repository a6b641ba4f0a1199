/* Times a program's first presented frame from outside it: preloaded (LD_PRELOAD), it stands in
 * for SDL_GL_SwapWindow and, on the first call, writes to the file named by FIRST_FRAME_FILE
 *   <microseconds since exec> <microseconds since this library was loaded> <process CPU microseconds>
 * then forwards every call to SDL's own. The exec time is FIRST_FRAME_EXEC_TIME, the realtime
 * clock in seconds with a fraction that the launcher read just before execve (bash's
 * $EPOCHREALTIME, microseconds). This library's constructor runs once the dynamic loader has
 * mapped and relocated every library, so the first figure is the whole start-up and the second
 * leaves the loading out. Without
 * FIRST_FRAME_EXEC_TIME the first figure is -1.
 * With FIRST_BOX_FILE set, the first message box is timed the same way into that file and
 * answered at once as if OK were pressed, so that a run over bad pictures needs nobody.
 * With FIRST_FRAME_EXIT set, the process ends right after its first frame, so that a profile or
 * a CPU count of it covers the start-up alone. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static void (*RealSwap)(void*);
static atomic_flag Written = ATOMIC_FLAG_INIT, BoxWritten = ATOMIC_FLAG_INIT;
static struct timespec LoadedAt;
static long long ExecUs = -1;
static pid_t Program;

static long long Microseconds(const struct timespec* T) {
  return (long long)T->tv_sec * 1000000 + T->tv_nsec / 1000;
}

/* Parses "<seconds>.<fraction>" (either separator, as the locale gave it to bash). */
static long long ParseEpochMicroseconds(const char* Text) {
  char* End;
  long long Seconds = strtoll(Text, &End, 10);
  if (End == Text || (*End != '.' && *End != ',')) return -1;
  long long Fraction = 0;
  int Digits = 0;
  for (const char* C = End + 1; *C >= '0' && *C <= '9'; ++C)
    if (Digits < 6) Fraction = Fraction * 10 + (*C - '0'), ++Digits;
  while (Digits++ < 6) Fraction *= 10;
  return Seconds * 1000000 + Fraction;
}

static void WriteTimes(const char* Variable) {
  struct timespec Now, NowReal, Cpu;
  clock_gettime(CLOCK_MONOTONIC, &Now);
  clock_gettime(CLOCK_REALTIME, &NowReal);
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &Cpu);
  const char* Path = getenv(Variable);
  if (!Path || getpid() != Program) return;
  long long SinceExec = ExecUs < 0 ? -1 : Microseconds(&NowReal) - ExecUs;
  long long SinceLoad = Microseconds(&Now) - Microseconds(&LoadedAt);
  char Text[96];
  int Length = snprintf(Text, sizeof Text, "%lld %lld %lld\n", SinceExec, SinceLoad, Microseconds(&Cpu));
  /* Written whole under another name and renamed, so a reader never sees half a line. */
  char Temporary[4096];
  if (snprintf(Temporary, sizeof Temporary, "%s.part", Path) >= (int)sizeof Temporary) return;
  int File = open(Temporary, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (File < 0) return;
  ssize_t Done = write(File, Text, (size_t)Length);
  close(File);
  if (Done == Length) rename(Temporary, Path);
}

void SDL_GL_SwapWindow(void* Window) {
  if (!RealSwap) RealSwap = (void (*)(void*))dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
  RealSwap(Window);
  /* After the real swap: the frame has then been handed to the X server. */
  if (!atomic_flag_test_and_set(&Written)) {
    WriteTimes("FIRST_FRAME_FILE");
    if (getenv("FIRST_FRAME_EXIT")) _exit(0);
  }
}

typedef int (*TSimpleBox)(unsigned, const char*, const char*, void*);
typedef int (*TBox)(const void*, int*);

/* Answered here only when timed; otherwise SDL shows it. */
int SDL_ShowSimpleMessageBox(unsigned Flags, const char* Title, const char* Message, void* Window) {
  if (!getenv("FIRST_BOX_FILE")) return ((TSimpleBox)dlsym(RTLD_NEXT, "SDL_ShowSimpleMessageBox"))(Flags, Title, Message, Window);
  if (!atomic_flag_test_and_set(&BoxWritten)) WriteTimes("FIRST_BOX_FILE");
  return 0;
}

int SDL_ShowMessageBox(const void* Data, int* Button) {
  if (!getenv("FIRST_BOX_FILE")) return ((TBox)dlsym(RTLD_NEXT, "SDL_ShowMessageBox"))(Data, Button);
  if (!atomic_flag_test_and_set(&BoxWritten)) WriteTimes("FIRST_BOX_FILE");
  if (Button) *Button = -1;
  return 0;
}

__attribute__((constructor)) static void Start(void) {
  clock_gettime(CLOCK_MONOTONIC, &LoadedAt);
  Program = getpid();
  const char* Exec = getenv("FIRST_FRAME_EXEC_TIME");
  if (Exec) ExecUs = ParseEpochMicroseconds(Exec);
}
