// Pixel format, rendering context and buffer swap on SDL's GL surface.
#include "GLSurface.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "Native.h"

namespace {

constexpr int FormatNumber = 1;  // X11 offers one visual per window: the one it was made with
int SwapIntervalObtained = 0;

// An HGLRC is SDL's context; each one belongs to the form it was made for.
struct TContextOwner {
  SDL_GLContext Context;
  TForm* Form;
};
std::vector<TContextOwner> Contexts;

TForm* OwnerOf(HGLRC Context) {
  for (const TContextOwner& C : Contexts)
    if (C.Context == Context) return C.Form;
  return nullptr;
}

// The window with a GL visual: the asked depth first, then each lower of 32, 24, 16.
SDL_Window* MakeGLWindow(const TForm& Form, const PIXELFORMATDESCRIPTOR& Pfd, int& DepthBits) {
  const int Depths[] = {Pfd.cDepthBits, 32, 24, 16};
  int Colour = Pfd.cColorBits ? Pfd.cColorBits / 3 : 8;
  for (std::size_t I = 0; I < std::size(Depths); ++I) {
    int Depth = Depths[I];
    if (I > 0 && Depth >= Pfd.cDepthBits) continue;  // only lower ones as fallbacks
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, Colour);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, Colour);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, Colour);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, Depth);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, (Pfd.dwFlags & PFD_DOUBLEBUFFER) ? 1 : 0);
    // A legacy context: a core profile lacks the fixed-function calls.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_Window* Window = SDL_CreateWindow(
        Form.Caption().c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
        Form.FRequestedWidth, Form.FRequestedHeight,
        SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI);
    if (Window) {
      DepthBits = Depth;
      return Window;
    }
  }
  return nullptr;
}

}  // namespace

int ChoosePixelFormat(HDC Dc, const PIXELFORMATDESCRIPTOR* Pfd) {
  if (!Dc || !Pfd) return 0;
  // The pixel format is the window's for its lifetime.
  if (Dc->FWindow) return Dc->FWindow->OpenGL ? FormatNumber : 0;
  int DepthBits = 0;
  SDL_Window* Window = MakeGLWindow(*Dc, *Pfd, DepthBits);
  if (!Window) return 0;
  Dc->FWindow = new TNativeWindow{Window, true, DepthBits};
  return FormatNumber;
}

bool SetPixelFormat(HDC Dc, int Format, const PIXELFORMATDESCRIPTOR* Pfd) {
  (void)Pfd;
  return Dc && Dc->FWindow && Dc->FWindow->OpenGL && Format == FormatNumber;
}

HGLRC wglCreateContext(HDC Dc) {
  SDL_Window* Window = SDLWindowOf(Dc);
  if (!Window || !Dc->FWindow->OpenGL) return nullptr;
  SDL_Window* PreviousWindow = SDL_GL_GetCurrentWindow();
  SDL_GLContext Previous = SDL_GL_GetCurrentContext();
  SDL_GLContext Context = SDL_GL_CreateContext(Window);
  if (!Context) return nullptr;
  // SDL makes the new context current: learn what the visual gave, then put back
  // whatever was current, so that only wglMakeCurrent makes it current.
  int Depth = 0;
  if (SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &Depth) == 0) Dc->FWindow->DepthBits = Depth;
  SwapIntervalObtained = SDL_GL_SetSwapInterval(1) == 0 ? SDL_GL_GetSwapInterval() : 0;
  SDL_GL_MakeCurrent(PreviousWindow, Previous);
  Contexts.push_back({Context, Dc});
  return Context;
}

bool wglMakeCurrent(HDC Dc, HGLRC Context) {
  if (!Context) return SDL_GL_MakeCurrent(SDL_GL_GetCurrentWindow(), nullptr) == 0;
  SDL_Window* Window = SDLWindowOf(Dc);
  if (!Window || Dc != OwnerOf(Context)) return false;
  return SDL_GL_MakeCurrent(Window, Context) == 0;
}

bool wglDeleteContext(HGLRC Context) {
  auto Owner = std::find_if(Contexts.begin(), Contexts.end(),
                            [&](const TContextOwner& C) { return C.Context == Context; });
  if (!Context || Owner == Contexts.end()) return false;
  if (SDL_GL_GetCurrentContext() == Context) SDL_GL_MakeCurrent(SDL_GL_GetCurrentWindow(), nullptr);
  // The label textures die with the context.
  if (Owner->Form) ForgetLabelTextures(*Owner->Form, Context);
  Contexts.erase(Owner);
  SDL_GL_DeleteContext(Context);
  return true;
}

void ForgetContextsOf(const TForm* Form) {
  for (TContextOwner& C : Contexts)
    if (C.Form == Form) C.Form = nullptr;
}

namespace {

bool DrawsInto(HDC Dc, SDL_Window* Window) {
  return Window && Dc->FWindow->OpenGL && SDL_GL_GetCurrentWindow() == Window &&
         SDL_GL_GetCurrentContext();
}

}  // namespace

bool DrawFormLabels(HDC Dc) {
  if (!DrawsInto(Dc, SDLWindowOf(Dc))) return false;
  Dc->DrawLabels();
  Dc->FLabelsDrawn = true;
  return true;
}

bool SwapBuffers(HDC Dc) {
  SDL_Window* Window = SDLWindowOf(Dc);
  if (!Window || !Dc->FWindow->OpenGL) return false;
  if (!Dc->FLabelsDrawn && DrawsInto(Dc, Window)) Dc->DrawLabels();
  Dc->FLabelsDrawn = false;
  SDL_GL_SwapWindow(Window);
  return true;
}

int ObtainedDepthBits(HDC Dc) { return Dc && Dc->FWindow ? Dc->FWindow->DepthBits : 0; }

int ObtainedSwapInterval() { return SwapIntervalObtained; }

bool SetSwapInterval(int Interval) {
  if (!SDL_GL_GetCurrentContext() || SDL_GL_SetSwapInterval(Interval) != 0) return false;
  SwapIntervalObtained = SDL_GL_GetSwapInterval();
  return true;
}
