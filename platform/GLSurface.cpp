// GL format, rendering context and buffer swap on SDL's GL surface.
#include "platform/GLSurface.h"

#include <SDL.h>

#include <algorithm>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "platform/WindowManager.h"
#include "platform/internal/Labels.h"
#include "platform/internal/NativeWindow.h"
#include "platform/internal/Surface.h"

namespace {

constexpr int FormatNumber = 1;  // X11 offers one visual per window: the one it was made with
int SwapIntervalObtained = 0;

// A TGLContext is SDL's context; each one belongs to the form it was made for.
struct TContextOwner {
  SDL_GLContext Context;
  TForm* Form;
};
std::vector<TContextOwner> Contexts;

TForm* OwnerOf(TGLContext Context) {
  for (const TContextOwner& C : Contexts)
    if (C.Context == Context) return C.Form;
  return nullptr;
}

// The window with a GL visual: the asked depth first, then each lower of 32, 24, 16.
SDL_Window* MakeGLWindow(const TForm& Form, const TGLFormat& GLFormat, int& DepthBits) {
  const int Depths[] = {GLFormat.DepthBits, 32, 24, 16};
  int Colour = GLFormat.ColorBits ? GLFormat.ColorBits / 3 : 8;
  for (std::size_t I = 0; I < std::size(Depths); ++I) {
    int Depth = Depths[I];
    if (I > 0 && Depth >= GLFormat.DepthBits) continue;  // only lower ones as fallbacks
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
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, GLFormat.DoubleBuffer ? 1 : 0);
    // A legacy context: a core profile lacks the fixed-function calls.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_Window* Window = SDL_CreateWindow(
        Form.Caption().c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
        TFormWindow::RequestedWidth(Form), TFormWindow::RequestedHeight(Form),
        SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI);
    if (Window) {
      DepthBits = Depth;
      return Window;
    }
  }
  return nullptr;
}

// A context released on the thread that runs the message loop stays bound to it, released
// only in what the program is told: making it current again for the next operation then
// costs nothing, where a real release and bind cost a flush and two trips through the
// driver every frame. It is really released when another context is made current here, when
// it or its window goes, and when the loop ends. Every GL call of the program is made on that
// thread: another thread cannot take a context held there (MakeGLContextCurrent says false).
struct THeld {
  SDL_Window* Window = nullptr;
  SDL_GLContext Context = nullptr;
};
std::mutex HeldLock;  // other threads look at Held to be refused
THeld Held;           // under HeldLock
thread_local int LoopDepth = 0;       // message loops running on this thread, nested
thread_local bool HoldsHere = false;  // Held is this thread's: released for the program

// The real release of this thread's held context; HeldLock is held.
void ReleaseHeldHere() {
  SDL_GL_MakeCurrent(Held.Window, nullptr);
  Held = THeld{};
  HoldsHere = false;
}

// This thread's binding is another one now: it holds nothing any more.
void ForgetHoldHere() {
  if (!HoldsHere) return;
  std::lock_guard Lock(HeldLock);
  Held = THeld{};
  HoldsHere = false;
}

// Ends a hold of Context (or any hold on Window) made on this thread; false when another
// thread's loop holds it.
bool EndHold(SDL_GLContext Context, SDL_Window* Window = nullptr) {
  std::lock_guard Lock(HeldLock);
  const bool Holds = Held.Context && (Held.Context == Context || (Window && Held.Window == Window));
  if (!Holds) return true;
  if (!HoldsHere) return false;
  ReleaseHeldHere();
  return true;
}

}  // namespace

void EnterMessageLoop() { ++LoopDepth; }

void LeaveMessageLoop() {
  if (--LoopDepth > 0 || !HoldsHere) return;
  std::lock_guard Lock(HeldLock);
  ReleaseHeldHere();
}

TGLContext CurrentGLContext() { return HoldsHere ? nullptr : SDL_GL_GetCurrentContext(); }

int ChooseGLFormat(TForm* Surface, const TGLFormat* GLFormat) {
  if (!Surface || !GLFormat) return 0;
  // The GL format is the window's for its lifetime.
  if (const TNativeWindow* Native = TFormWindow::Of(*Surface)) return Native->OpenGL ? FormatNumber : 0;
  int DepthBits = 0;
  SDL_Window* Window = MakeGLWindow(*Surface, *GLFormat, DepthBits);
  if (!Window) return 0;
  TFormWindow::Adopt(*Surface, new TNativeWindow{Window, true, DepthBits, DesktopFontScale(Window)});
  return FormatNumber;
}

bool SetGLFormat(TForm* Surface, int Format, const TGLFormat* GLFormat) {
  (void)GLFormat;
  const TNativeWindow* Native = Surface ? TFormWindow::Of(*Surface) : nullptr;
  return Native && Native->OpenGL && Format == FormatNumber;
}

TGLContext CreateGLContext(TForm* Surface) {
  SDL_Window* Window = SDLWindowOf(Surface);
  if (!Window || !TFormWindow::Of(*Surface)->OpenGL) return nullptr;
  SDL_Window* PreviousWindow = SDL_GL_GetCurrentWindow();
  SDL_GLContext Previous = SDL_GL_GetCurrentContext();
  SDL_GLContext Context = SDL_GL_CreateContext(Window);
  if (!Context) return nullptr;
  // SDL makes the new context current: learn what the visual gave, then put back
  // whatever was current, so that only MakeGLContextCurrent makes it current.
  int Depth = 0;
  if (SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &Depth) == 0) TFormWindow::Of(*Surface)->DepthBits = Depth;
  SwapIntervalObtained = SDL_GL_SetSwapInterval(1) == 0 ? SDL_GL_GetSwapInterval() : 0;
  SDL_GL_MakeCurrent(PreviousWindow, Previous);
  Contexts.push_back({Context, Surface});
  // A label that goes deletes its texture at once in the context current as the program sees it.
  AskCurrentContextWith(CurrentGLContext);
  return Context;
}

bool MakeGLContextCurrent(TForm* Surface, TGLContext Context) {
  if (!Context) {
    if (!SDL_GL_GetCurrentContext()) return true;
    if (LoopDepth > 0) {
      std::lock_guard Lock(HeldLock);
      if (HoldsHere || !Held.Context) {
        Held = THeld{SDL_GL_GetCurrentWindow(), SDL_GL_GetCurrentContext()};
        HoldsHere = true;
        return true;
      }
    }
    ForgetHoldHere();
    return SDL_GL_MakeCurrent(SDL_GL_GetCurrentWindow(), nullptr) == 0;
  }
  SDL_Window* Window = SDLWindowOf(Surface);
  if (!Window || Surface != OwnerOf(Context)) return false;
  // Bound here already, held or current: nothing to do.
  if (SDL_GL_GetCurrentContext() == Context && SDL_GL_GetCurrentWindow() == Window) {
    ForgetHoldHere();
    return true;
  }
  if (!HoldsHere && !EndHold(Context)) return false;  // bound to the loop's thread
  ForgetHoldHere();
  return SDL_GL_MakeCurrent(Window, Context) == 0;
}

bool DeleteGLContext(TGLContext Context) {
  auto Owner = std::find_if(Contexts.begin(), Contexts.end(),
                            [&](const TContextOwner& C) { return C.Context == Context; });
  if (!Context || Owner == Contexts.end() || !EndHold(Context)) return false;
  if (SDL_GL_GetCurrentContext() == Context) SDL_GL_MakeCurrent(SDL_GL_GetCurrentWindow(), nullptr);
  // The label textures die with the context.
  if (Owner->Form) ForgetLabelTextures(*Owner->Form, Context);
  Contexts.erase(Owner);
  SDL_GL_DeleteContext(Context);
  return true;
}

void ForgetContextsOf(const TForm* Form) {
  if (SDL_Window* Window = SDLWindowOf(Form)) EndHold(nullptr, Window);
  for (TContextOwner& C : Contexts)
    if (C.Form == Form) C.Form = nullptr;
}

namespace {

// The form's context is current here, as the program was told.
bool DrawsInto(TForm* Surface, SDL_Window* Window) {
  return Window && TFormWindow::Of(*Surface)->OpenGL && SDL_GL_GetCurrentWindow() == Window &&
         CurrentGLContext();
}

}  // namespace

bool DrawFormLabels(TForm* Surface) {
  if (!DrawsInto(Surface, SDLWindowOf(Surface))) return false;
  DrawLabelsOf(*Surface, CurrentGLContext());
  TFormWindow::Of(*Surface)->LabelsDrawn = true;
  return true;
}

bool SwapBuffers(TForm* Surface) {
  SDL_Window* Window = SDLWindowOf(Surface);
  TNativeWindow* Native = Window ? TFormWindow::Of(*Surface) : nullptr;
  if (!Native || !Native->OpenGL) return false;
  const bool Current = DrawsInto(Surface, Window);
  if (!Native->LabelsDrawn && Current) DrawLabelsOf(*Surface, CurrentGLContext());
  Native->LabelsDrawn = false;
  // SDL swaps only a window whose context is current; one held after its release is not.
  if (Current) SDL_GL_SwapWindow(Window);
  return true;
}

int ObtainedDepthBits(TForm* Surface) {
  const TNativeWindow* Native = Surface ? TFormWindow::Of(*Surface) : nullptr;
  return Native ? Native->DepthBits : 0;
}

int ObtainedSwapInterval() { return SwapIntervalObtained; }

bool SetSwapInterval(int Interval) {
  if (!CurrentGLContext() || SDL_GL_SetSwapInterval(Interval) != 0) return false;
  SwapIntervalObtained = SDL_GL_GetSwapInterval();
  return true;
}
