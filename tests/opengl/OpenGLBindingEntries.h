#pragma once
// The bound entry points as data, from the same table the module is made of,
// so a test can walk every variable by name.

#include <dlfcn.h>

#include <string>
#include <string_view>
#include <vector>

#include "opengl/OpenGL.h"

struct BoundEntry {
  std::string_view Group;  // Gl10, Gl11, Glx, Gl12 or Glu12
  std::string_view Name;
  bool InGLU;              // looked up in the GLU library, not the GL one
  void* (*Address)();      // what the variable holds now
  void (*Poke)();          // stores a stand-in address, so a later lookup shows
};

void PokedEntryPoint();

inline const std::vector<BoundEntry>& BoundEntries() {
  static const std::vector<BoundEntry> Entries = {
#define GL_ENTRY(group, result, name, parameters)                                \
  {#group, #name, false, [] { return reinterpret_cast<void*>(name); },           \
   [] { name = reinterpret_cast<result(*) parameters>(&PokedEntryPoint); }},
#define GLU_ENTRY(group, result, name, parameters)                               \
  {#group, #name, true, [] { return reinterpret_cast<void*>(name); },            \
   [] { name = reinterpret_cast<result(*) parameters>(&PokedEntryPoint); }},
#include "opengl/GLEntryPoints.inc"
  };
  return Entries;
}

// What the entry's own library exports under its name, as the binding is now.
inline void* ExportedAddress(const BoundEntry& Entry) {
  return dlsym(Entry.InGLU ? GLULibraryHandle : GLLibraryHandle, std::string(Entry.Name).c_str());
}
