// What the platform's modules share about a form's native window. Private to platform/.
#pragma once

#include <SDL.h>

#include "platform/Forms.h"

struct TNativeWindow {
  SDL_Window* Window = nullptr;
  bool OpenGL = false;  // made with a GL visual by ChooseGLFormat
  int DepthBits = 0;    // asked when made; what the GL reports once a context exists
  // The place and size before fullscreen, to go back to.
  int WindowedLeft = 0, WindowedTop = 0, WindowedWidth = 0, WindowedHeight = 0;
};

// The native window's SDL window, or null.
inline SDL_Window* SDLWindowOf(const TForm* Form) {
  return Form && Form->FWindow ? Form->FWindow->Window : nullptr;
}

// The labels forget textures of a context that is being deleted.
void ForgetLabelTextures(TForm& Form, SDL_GLContext Context);
// A form that goes leaves its contexts without an owner (they can still be deleted).
void ForgetContextsOf(const TForm* Form);
// Wakes the message loop's wait from any thread; the loop then looks at its queue again.
void WakeMessageLoop();
// A message loop runs on this thread between the two (they nest): a context released here
// meanwhile stays bound until another thread or context needs it, or the loop ends.
void EnterMessageLoop();
void LeaveMessageLoop();
// Called by the loop between events: a context held here goes to the thread that asks for it.
void ServeContextHandOver();
// Closes the labels' font before SDL_ttf shuts down.
void CloseLabelFont();
// From now on a lost X connection ends the program with one line on stderr and exit code 1.
void EndWhenTheDisplayIsLost(const std::string& Title);
// That end, for a display lost where another process noticed it; said once, from any thread.
[[noreturn]] void EndOnLostDisplayNamed(const char* Name);
// From now on a write to a socket or pipe whose reader has gone fails with EPIPE instead of
// ending the process by SIGPIPE, in every thread.
void IgnoreBrokenPipes();
