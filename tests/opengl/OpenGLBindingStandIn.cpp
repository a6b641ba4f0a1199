// A stand-in GL or GLU library: it exports the names of one group of the table,
// each as an empty function, and counts its loads and unloads in counters the
// test program exports. The GL one also has the GLX functions the platform needs,
// so that it lacks only the name its build leaves out (defined to another name).

#include <dlfcn.h>

#include <string>

#define STAND_IN_EXPORT(name) extern "C" __attribute__((visibility("default"))) void name() {}
#ifdef STAND_IN_GLU
#define GL_ENTRY(group, result, name, parameters)
#define GLU_ENTRY(group, result, name, parameters) STAND_IN_EXPORT(name)
#define STAND_IN_KIND "GLU"
#else
#define GL_ENTRY(group, result, name, parameters) STAND_IN_EXPORT(name)
#define GLU_ENTRY(group, result, name, parameters)
#define STAND_IN_KIND "GL"
#define CALLED_GL(name)
#define NEEDED_GLX(name) STAND_IN_EXPORT(name)
#include "opengl/GLCalledEntryPoints.inc"
#endif
#include "opengl/GLEntryPoints.inc"

namespace {

void Count(const char* What) {
  const std::string Name = std::string("OpenGLBinding") + STAND_IN_KIND + What;
  if (auto* Counter = static_cast<int*>(dlsym(RTLD_DEFAULT, Name.c_str()))) ++*Counter;
}

struct Counting {
  Counting() { Count("Loads"); }
  ~Counting() { Count("Unloads"); }
} Lifetime;

}  // namespace
