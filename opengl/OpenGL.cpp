#include "opengl/OpenGL.h"

#include <cfenv>
#include <cstdint>
#include <dlfcn.h>
#include <fenv.h>
#include <link.h>

#define GL_ENTRY(group, result, name, parameters) result(*name) parameters = nullptr;
#define GLU_ENTRY GL_ENTRY
#include "opengl/GLEntryPoints.inc"

void* GLLibraryHandle = nullptr;
void* GLULibraryHandle = nullptr;

namespace {

std::string BindingError;
std::string GLLibraryName, GLULibraryName;  // as asked for

// Loads one library, noting the loader's reason when it cannot.
void* OpenLibrary(const char* Kind, const char* Name) {
  // dlopen(nullptr) would hand back the program itself, not a library.
  if (Name == nullptr || *Name == '\0') {
    BindingError += std::string(BindingError.empty() ? "" : "; ") + "no " + Kind + " library name given";
    return nullptr;
  }
  void* Handle = dlopen(Name, RTLD_NOW | RTLD_LOCAL);
  if (Handle == nullptr) {
    const char* Reason = dlerror();
    BindingError += std::string(BindingError.empty() ? "" : "; ") + "cannot load the " + Kind +
                    " library " + Name + ": " + (Reason ? Reason : "unknown reason");
  }
  return Handle;
}

// A null handle to dlsym would mean the global scope, so an unloaded group stays unset.
void* LookUp(void* Handle, const char* Name) {
  return Handle ? dlsym(Handle, Name) : nullptr;
}

void ResolveGLEntryPoints() {
#define GL_ENTRY(group, result, name, parameters) \
  name = reinterpret_cast<result(*) parameters>(LookUp(GLLibraryHandle, #name));
#define GLU_ENTRY(group, result, name, parameters) \
  name = reinterpret_cast<result(*) parameters>(LookUp(GLULibraryHandle, #name));
#include "opengl/GLEntryPoints.inc"
}

void ClearGLEntryPoints() {
#define GL_ENTRY(group, result, name, parameters) name = nullptr;
#define GLU_ENTRY GL_ENTRY
#include "opengl/GLEntryPoints.inc"
}

// The library as asked for, and the file the loader took for it when that differs.
std::string LibraryFile(void* Handle, const std::string& Name) {
  link_map* Map = nullptr;
  if (dlinfo(Handle, RTLD_DI_LINKMAP, &Map) != 0 || Map == nullptr || Map->l_name == nullptr ||
      Name == Map->l_name)
    return Name;
  return Name + " (" + Map->l_name + ")";
}

void NoteLacking(std::string& Message, const char* Kind, void* Handle, const std::string& Name,
                 const std::string& Lacking) {
  if (Lacking.empty()) return;
  Message += std::string(Message.empty() ? "" : "; ") + "the " + Kind + " library " +
             LibraryFile(Handle, Name) + " lacks what the program calls: " + Lacking;
}

#if defined(__i386__) || defined(__x86_64__)
// Every exception masked, 64-bit significand, round to nearest, infinity bit set.
constexpr unsigned short X87ControlWord = 0x133F;
// Every SSE exception masked, round to nearest, no flush to zero.
constexpr unsigned int SSEControlStatus = 0x1F80;
#endif

// No floating-point operation traps (a division by zero gives an infinity), rounding is to
// nearest and subnormals are kept; on x86 long double keeps its 64-bit significand. Threads
// started later inherit it from their starter.
void SetFloatingPointControl() {
#if defined(__i386__) || defined(__x86_64__)
  asm volatile("fldcw %0" : : "m"(X87ControlWord));
  asm volatile("ldmxcsr %0" : : "m"(SSEControlStatus));
#else
  // The C library's default: round to nearest, nothing trapping.
  std::fesetenv(FE_DFL_ENV);
  fedisableexcept(FE_ALL_EXCEPT);
  std::fesetround(FE_TONEAREST);
#if defined(__aarch64__)
  // And in so many words: no flush to zero (FZ, FZ16), no alternate handling (AH, FIZ),
  // no trap enables, round to nearest.
  std::uint64_t Control;
  asm volatile("mrs %0, fpcr" : "=r"(Control));
  Control &= ~std::uint64_t{(1u << 24) | (1u << 19) | (3u << 22) | 0x9F00u | 0x3u};
  asm volatile("msr fpcr, %0" : : "r"(Control));
#elif defined(__arm__) && defined(__ARM_PCS_VFP)
  // The VFP's: no flush to zero, no trap enables, round to nearest.
  std::uint32_t Control;
  asm volatile("vmrs %0, fpscr" : "=r"(Control));
  Control &= ~std::uint32_t{(1u << 24) | (3u << 22) | 0x9F00u};
  asm volatile("vmsr fpscr, %0" : : "r"(Control));
#endif
#endif
}

// The binding module's initialisation, before main and before any thread, and its
// finalisation after main.
struct ModuleLifetime {
  ModuleLifetime() { SetFloatingPointControl(); }
  ~ModuleLifetime() { CloseGLBinding(); }
} Module;

}  // namespace

bool InitGLBinding() {
  if (GLLibraryHandle != nullptr && GLULibraryHandle != nullptr) return true;
  return LoadGLBinding(DefaultGLName, DefaultGLUName);
}

bool LoadGLBinding(const char* GLName, const char* GLUName) {
  CloseGLBinding();
  BindingError.clear();
  GLLibraryHandle = OpenLibrary("GL", GLName);
  // Tried even when GL failed, so the error names every library missing.
  GLULibraryHandle = OpenLibrary("GLU", GLUName);
  GLLibraryName = GLName ? GLName : "";
  GLULibraryName = GLUName ? GLUName : "";
  if (GLLibraryHandle != nullptr && GLULibraryHandle != nullptr) {
    ResolveGLEntryPoints();
    return true;
  }
  CloseGLBinding();
  return false;
}

void CloseGLBinding() {
  if (GLLibraryHandle != nullptr) {
    dlclose(GLLibraryHandle);
    GLLibraryHandle = nullptr;
  }
  if (GLULibraryHandle != nullptr) {
    dlclose(GLULibraryHandle);
    GLULibraryHandle = nullptr;
  }
  ClearGLEntryPoints();
}

const std::string& GLBindingError() { return BindingError; }

std::string MissingCalledEntryPoints() {
  if (GLLibraryHandle == nullptr || GLULibraryHandle == nullptr)
    return "the GL and GLU libraries are not loaded";
  std::string LackedByGL, LackedByGLU;
  auto Note = [](std::string& List, const char* Name) {
    List += std::string(List.empty() ? "" : ", ") + Name;
  };
#define CALLED_GL(name) \
  if (name == nullptr) Note(LackedByGL, #name);
#define CALLED_GLU(name) \
  if (name == nullptr) Note(LackedByGLU, #name);
#define NEEDED_GLX(name) \
  if (dlsym(GLLibraryHandle, #name) == nullptr) Note(LackedByGL, #name);
#include "opengl/GLCalledEntryPoints.inc"
  std::string Message;
  NoteLacking(Message, "GL", GLLibraryHandle, GLLibraryName, LackedByGL);
  NoteLacking(Message, "GLU", GLULibraryHandle, GLULibraryName, LackedByGLU);
  return Message;
}
