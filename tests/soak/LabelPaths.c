/* Tells how each frame of a program drew its labels, from outside it. Preloaded (LD_PRELOAD), it
 * answers the program's dlopen of "libGL.so.1" with itself, and it needs libGL: the program's
 * dlsym on that handle then finds glClear, glFlush and glPushAttrib here and everything else in
 * libGL. A frame begins with glClear and flushes once after its probe, the labels begin with
 * glPushAttrib: labels before the flush went with the walls, before the read; after it, at the
 * swap; a second clear before the flush is the frame drawn again. At the end the file named by
 * LABEL_PATH_FILE gets "before the read N, at the swap N, redrawn N". */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static const char* Path;
static pid_t Program; /* a child that the program forks writes nothing */

/* The frame under way (all on the program's one GL thread), and the frames so far. */
static int Clears, LabelsBeforeFlush, LabelsAfterFlush, Flushed;
static unsigned long BeforeRead, AtSwap, Redrawn;

static void EndFrame(void) {
  if (Clears >= 2)
    ++Redrawn;
  else if (Clears == 1 && LabelsBeforeFlush)
    ++BeforeRead;
  else if (Clears == 1 && LabelsAfterFlush)
    ++AtSwap;
  Clears = LabelsBeforeFlush = LabelsAfterFlush = Flushed = 0;
}

static void* Next(const char* Name) {
  void* Found = dlsym(RTLD_NEXT, Name);
  if (!Found) {
    fprintf(stderr, "label paths: no %s after this library\n", Name);
    abort();
  }
  return Found;
}

void glClear(unsigned Mask) {
  static void (*Real)(unsigned);
  if (!Real) Real = (void (*)(unsigned))Next("glClear");
  if (Flushed) EndFrame();
  ++Clears;
  Real(Mask);
}

void glFlush(void) {
  static void (*Real)(void);
  if (!Real) Real = (void (*)(void))Next("glFlush");
  Flushed = 1;
  Real();
}

void glPushAttrib(unsigned Mask) {
  static void (*Real)(unsigned);
  if (!Real) Real = (void (*)(unsigned))Next("glPushAttrib");
  if (Flushed)
    ++LabelsAfterFlush;
  else
    ++LabelsBeforeFlush;
  Real(Mask);
}

void* dlopen(const char* Name, int Flags) {
  static void* (*Real)(const char*, int);
  if (!Real) Real = (void* (*)(const char*, int))Next("dlopen");
  if (!Path || !Name || strcmp(Name, "libGL.so.1") != 0) return Real(Name, Flags);
  /* libGL is loaded already, as this library's own dependency. */
  Dl_info Self;
  if (!dladdr((void*)glClear, &Self)) return Real(Name, Flags);
  return Real(Self.dli_fname, RTLD_NOW | RTLD_NOLOAD);
}

__attribute__((constructor)) static void Start(void) {
  Program = getpid();
  Path = getenv("LABEL_PATH_FILE");
}

/* Programs started with this environment that draw nothing (the sanitizers' symbolizer) leave
 * the file as the program wrote it. */
__attribute__((destructor)) static void End(void) {
  if (!Path || getpid() != Program) return;
  if (Clears) EndFrame();
  if (BeforeRead + AtSwap + Redrawn == 0) return;
  FILE* File = fopen(Path, "w");
  if (!File) return;
  fprintf(File, "before the read %lu, at the swap %lu, redrawn %lu\n", BeforeRead, AtSwap, Redrawn);
  fclose(File);
}
