/* Preloaded into the program under LeakSanitizer: Mesa's driver (a *_dri.so) is unloaded when
 * the program releases libGL at its end, and what the driver still holds then looks leaked from
 * "<unknown module>", where no suppression can name it. Before any library is closed, the driver
 * is pinned (RTLD_NODELETE), so the leak check sees it mapped and names it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <link.h>
#include <string.h>

static int Pin(struct dl_phdr_info* Info, size_t Size, void* Data) {
  (void)Size;
  (void)Data;
  if (Info->dlpi_name && strstr(Info->dlpi_name, "/dri/"))
    dlopen(Info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
  return 0;
}

int dlclose(void* Handle) {
  static int (*RealClose)(void*);
  if (!RealClose) RealClose = (int (*)(void*))dlsym(RTLD_NEXT, "dlclose");
  dl_iterate_phdr(Pin, NULL);
  return RealClose(Handle);
}
