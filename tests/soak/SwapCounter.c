/* Counts the frames a program presents, from outside it: preloaded (LD_PRELOAD), it stands in
 * for SDL_GL_SwapWindow, counts each call and forwards it to SDL's own. The count is written to
 * the file named by SWAP_COUNT_FILE on SIGUSR1 and when the process ends. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static atomic_ulong Swaps;
static void (*RealSwap)(void*);
static pid_t Program;  /* a child that the program forks and that exits writes nothing */
static const char* Path;

void SDL_GL_SwapWindow(void* Window) {
  if (!RealSwap) RealSwap = (void (*)(void*))dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
  atomic_fetch_add(&Swaps, 1);
  RealSwap(Window);
}

/* Only async-signal-safe calls: it also runs in the signal handler. */
static void WriteCount(void) {
  if (!Path || getpid() != Program) return;
  char Text[32];
  int At = sizeof Text;
  Text[--At] = '\n';
  unsigned long N = atomic_load(&Swaps);
  do Text[--At] = (char)('0' + N % 10); while ((N /= 10) != 0);
  int File = open(Path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (File < 0) return;
  ssize_t Ignored = write(File, Text + At, sizeof Text - (size_t)At);
  (void)Ignored;
  close(File);
}

static void OnSignal(int Signal) {
  (void)Signal;
  WriteCount();
}

__attribute__((constructor)) static void Start(void) {
  Program = getpid();
  Path = getenv("SWAP_COUNT_FILE");
  struct sigaction Action;
  memset(&Action, 0, sizeof Action);
  Action.sa_handler = OnSignal;
  Action.sa_flags = SA_RESTART;
  sigaction(SIGUSR1, &Action, NULL);
}

/* Programs started with this environment that never present a frame (valgrind's launcher, the
 * sanitizers' symbolizer) leave the file as the program wrote it. */
__attribute__((destructor)) static void End(void) {
  if (atomic_load(&Swaps) > 0) WriteCount();
}
