#include "bench/frame/SecondConnection.h"

#include <GL/glx.h>
#include <SDL.h>
#include <SDL_syswm.h>
#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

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
  XWindowAttributes Attributes;
  if (!XGetWindowAttributes(Info.info.x11.display, Info.info.x11.window, &Attributes)) {
    Error = "the window's attributes cannot be read";
    return false;
  }
  const VisualID Visual = XVisualIDFromVisual(Attributes.visual);
  setenv("LP_NUM_THREADS", std::to_string(Threads).c_str(), 1);
  // SDL keeps its own note of what is current: release its context through SDL first.
  SDL_GL_MakeCurrent(Window, nullptr);
  Connection = XOpenDisplay(nullptr);
  if (!Connection) {
    Error = "a second X connection cannot be opened";
    return false;
  }
  int Count = 0;
  GLXFBConfig* Configs = glXGetFBConfigs(Connection, DefaultScreen(Connection), &Count);
  GLXFBConfig Config = nullptr;
  for (int I = 0; I < Count && !Config; ++I) {
    int Id = 0;
    if (glXGetFBConfigAttrib(Connection, Configs[I], GLX_VISUAL_ID, &Id) == Success && VisualID(Id) == Visual)
      Config = Configs[I];
  }
  if (Config) Context = glXCreateNewContext(Connection, Config, GLX_RGBA_TYPE, nullptr, True);
  if (Configs) XFree(Configs);
  Target = Info.info.x11.window;
  if (!Context || !glXMakeContextCurrent(Connection, Target, Target, Context)) {
    Error = Config ? "no GL context current on the second connection" : "no GL configuration for the window's visual";
    CloseSecondConnection();
    return false;
  }
  return true;
}

void SwapSecondConnection() { glXSwapBuffers(Connection, Target); }

void CloseSecondConnection() {
  if (!Connection) return;
  glXMakeContextCurrent(Connection, None, None, nullptr);
  if (Context) glXDestroyContext(Connection, Context);
  XCloseDisplay(Connection);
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
