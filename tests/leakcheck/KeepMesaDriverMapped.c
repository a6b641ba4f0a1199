/* Preloaded into the program under LeakSanitizer: Mesa's libraries are unloaded when the program
 * releases libGL at its end, and what they still hold then looks leaked from "<unknown module>",
 * where no suppression can name it. Before any library is closed, Mesa's are pinned
 * (RTLD_NODELETE), so the leak check sees them mapped and names them: its GLX library
 * (libGLX_mesa) and its driver, a *_dri.so of its own in older releases, libgallium in newer. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <link.h>
#include <string.h>

static int IsMesas(const char* Name) {
  return strstr(Name, "/dri/") || strstr(Name, "/libGLX_mesa.so") || strstr(Name, "/libgallium");
}

static int Pin(struct dl_phdr_info* Info, size_t Size, void* Data) {
  (void)Size;
  (void)Data;
  if (Info->dlpi_name && IsMesas(Info->dlpi_name))
    dlopen(Info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
  return 0;
}

int dlclose(void* Handle) {
  static int (*RealClose)(void*);
  if (!RealClose) RealClose = (int (*)(void*))dlsym(RTLD_NEXT, "dlclose");
  dl_iterate_phdr(Pin, NULL);
  return RealClose(Handle);
}
