#include "report/Report.h"

#include <errno.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>

const char* ReportName() {
  // A plain array, never destroyed; read once, by whichever thread says something first.
  static char Path[PATH_MAX];
  static const char* const Name = [] {
    const ssize_t Length = readlink("/proc/self/exe", Path, sizeof Path - 1);
    if (Length <= 0) return static_cast<const char*>(program_invocation_short_name);
    Path[Length] = '\0';
    return static_cast<const char*>(std::strrchr(Path, '/') + 1);
  }();
  return Name;
}

void ReportOnStderr(std::string_view Text) {
  std::fprintf(stderr, "%s: %.*s\n", ReportName(), static_cast<int>(Text.size()), Text.data());
}
