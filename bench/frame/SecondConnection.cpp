#include "bench/frame/SecondConnection.h"

#include <GL/glx.h>
#include <SDL.h>
#include <SDL_syswm.h>
#include <dirent.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Taken from the libraries SDL and the GL binding load, so that the content program links
// against neither and starts as before.
struct TCalls {
  decltype(&XOpenDisplay) OpenDisplay;
  decltype(&XCloseDisplay) CloseDisplay;
  decltype(&XFree) Free;
  decltype(&XGetWindowAttributes) GetWindowAttributes;
  decltype(&XVisualIDFromVisual) VisualIDFromVisual;
  decltype(&glXGetFBConfigs) GetFBConfigs;
  decltype(&glXGetFBConfigAttrib) GetFBConfigAttrib;
  decltype(&glXCreateNewContext) CreateNewContext;
  decltype(&glXMakeContextCurrent) MakeContextCurrent;
  decltype(&glXSwapBuffers) SwapBuffers;
  decltype(&glXDestroyContext) DestroyContext;
} X;

template <typename T>
bool Find(void* Library, const char* Name, T& Call) {
  Call = Library ? reinterpret_cast<T>(dlsym(Library, Name)) : nullptr;
  return Call != nullptr;
}

bool FindCalls(std::string& Error) {
  void* Xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  void* GL = dlopen("libGL.so.1", RTLD_NOW | RTLD_LOCAL);
  if (Find(Xlib, "XOpenDisplay", X.OpenDisplay) && Find(Xlib, "XCloseDisplay", X.CloseDisplay) &&
      Find(Xlib, "XFree", X.Free) && Find(Xlib, "XGetWindowAttributes", X.GetWindowAttributes) &&
      Find(Xlib, "XVisualIDFromVisual", X.VisualIDFromVisual) && Find(GL, "glXGetFBConfigs", X.GetFBConfigs) &&
      Find(GL, "glXGetFBConfigAttrib", X.GetFBConfigAttrib) && Find(GL, "glXCreateNewContext", X.CreateNewContext) &&
      Find(GL, "glXMakeContextCurrent", X.MakeContextCurrent) && Find(GL, "glXSwapBuffers", X.SwapBuffers) &&
      Find(GL, "glXDestroyContext", X.DestroyContext))
    return true;
  const char* Reason = dlerror();
  Error = std::string("Xlib's or GLX's calls cannot be found: ") + (Reason ? Reason : "a call is missing");
  return false;
}

Display* Connection = nullptr;
GLXContext Context = nullptr;
Window Target = 0;  // the SDL window's X window

}  // namespace

bool OpenSecondConnection(SDL_Window* Window, int Threads, std::string& Error) {
  SDL_SysWMinfo Info;
  SDL_VERSION(&Info.version);
  if (!SDL_GetWindowWMInfo(Window, &Info) || Info.subsystem != SDL_SYSWM_X11) {
    Error = "the window is not an X11 window";
    return false;
  }
  if (!FindCalls(Error)) return false;
  XWindowAttributes Attributes;
  if (!X.GetWindowAttributes(Info.info.x11.display, Info.info.x11.window, &Attributes)) {
    Error = "the window's attributes cannot be read";
    return false;
  }
  const VisualID Visual = X.VisualIDFromVisual(Attributes.visual);
  setenv("LP_NUM_THREADS", std::to_string(Threads).c_str(), 1);
  // SDL keeps its own note of what is current: release its context through SDL first.
  SDL_GL_MakeCurrent(Window, nullptr);
  Connection = X.OpenDisplay(nullptr);
  if (!Connection) {
    Error = "a second X connection cannot be opened";
    return false;
  }
  int Count = 0;
  GLXFBConfig* Configs = X.GetFBConfigs(Connection, DefaultScreen(Connection), &Count);
  GLXFBConfig Config = nullptr;
  for (int I = 0; I < Count && !Config; ++I) {
    int Id = 0;
    if (X.GetFBConfigAttrib(Connection, Configs[I], GLX_VISUAL_ID, &Id) == Success && VisualID(Id) == Visual)
      Config = Configs[I];
  }
  if (Config) Context = X.CreateNewContext(Connection, Config, GLX_RGBA_TYPE, nullptr, True);
  if (Configs) X.Free(Configs);
  Target = Info.info.x11.window;
  if (!Context || !X.MakeContextCurrent(Connection, Target, Target, Context)) {
    Error = Config ? "no GL context current on the second connection" : "no GL configuration for the window's visual";
    CloseSecondConnection();
    return false;
  }
  return true;
}

void SwapSecondConnection() { X.SwapBuffers(Connection, Target); }

void CloseSecondConnection() {
  if (!Connection) return;
  X.MakeContextCurrent(Connection, None, None, nullptr);
  if (Context) X.DestroyContext(Connection, Context);
  X.CloseDisplay(Connection);
  Connection = nullptr;
  Context = nullptr;
}

int LlvmpipeThreads() {
  int Count = 0;
  DIR* Tasks = opendir("/proc/self/task");
  if (!Tasks) return -1;
  while (dirent* Entry = readdir(Tasks)) {
    if (Entry->d_name[0] == '.') continue;
    char Name[32] = {};
    const std::string Path = std::string("/proc/self/task/") + Entry->d_name + "/comm";
    if (std::FILE* File = std::fopen(Path.c_str(), "r")) {
      if (!std::fgets(Name, sizeof Name, File)) Name[0] = '\0';
      std::fclose(File);
    }
    if (std::strncmp(Name, "llvmpipe-", 9) == 0) ++Count;
  }
  closedir(Tasks);
  return Count;
}
