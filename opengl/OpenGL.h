#pragma once
// The module OpenGL: the GL and GLU libraries, loaded at run time and bound by
// name. Every GL and GLU call of the program goes through the variables below,
// which carry the standard names and signatures. No system GL header is used.

#include <cstddef>
#include <string>

using GLenum = unsigned int;
using GLboolean = unsigned char;
using GLbitfield = unsigned int;
using GLvoid = void;
using GLbyte = signed char;
using GLshort = short;
using GLint = int;
using GLsizei = int;
using GLubyte = unsigned char;
using GLushort = unsigned short;
using GLuint = unsigned int;
using GLfloat = float;
using GLclampf = float;
using GLdouble = double;
using GLclampd = double;
using GLintptr = std::ptrdiff_t;
using GLsizeiptr = std::ptrdiff_t;

// GLU's objects are opaque; only the library knows their insides.
struct GLUnurbs;
struct GLUquadric;
struct GLUtesselator;
using GLUnurbsObj = GLUnurbs;
using GLUquadricObj = GLUquadric;
using GLUtesselatorObj = GLUtesselator;
using GLUtriangulatorObj = GLUtesselator;
using _GLUfuncptr = void (*)();

// What glXGetProcAddressARB returns: any GL function, cast to its own type.
using GLXextFuncPtr = void (*)();

inline constexpr GLdouble GLU_TESS_MAX_COORD = 1.0e150;

#include "opengl/GLEnumerants.inc"

// Hidden and with C++ linkage: the executable must never export a data symbol
// named like a libGL function, or libGLU's calls into libGL could bind to it.
#define GL_ENTRY(group, result, name, parameters) \
  extern __attribute__((visibility("hidden"))) result(*name) parameters;
#define GLU_ENTRY GL_ENTRY
#include "opengl/GLEntryPoints.inc"

// The loaded libraries; null while not loaded.
extern void* GLLibraryHandle;
extern void* GLULibraryHandle;

inline constexpr const char* DefaultGLName = "libGL.so.1";
inline constexpr const char* DefaultGLUName = "libGLU.so.1";

// True when both libraries are loaded and bound; binds the default libraries
// unless both are loaded already.
bool InitGLBinding();

// Releases whatever is loaded, then loads both libraries (names or paths) and
// binds every entry point. On any failure nothing stays loaded or bound.
bool LoadGLBinding(const char* GLName, const char* GLUName);

// Releases both libraries and unsets every entry point.
void CloseGLBinding();

// Why the last InitGLBinding or LoadGLBinding failed: which library, and the
// loader's own message; empty after a success.
const std::string& GLBindingError();

// What the bound libraries lack of the entry points the program calls (the list in
// GLCalledEntryPoints.inc), naming each library and its missing functions; empty when
// nothing is missing. A partial library binds all the same: this is the program's own
// check, made before its window opens.
std::string MissingCalledEntryPoints();
