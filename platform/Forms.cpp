// The form toolkit on SDL2: the application object, the message loop, forms and
// their events, the cross-thread repaint and the message boxes.
#include "platform/Forms.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/Files.h"
#include "platform/KeyMap.h"
#include "platform/MessageBox.h"
#include "platform/WaylandSeat.h"
#include "platform/WindowManager.h"
#include "platform/internal/Labels.h"
#include "platform/internal/NativeWindow.h"
#include "platform/internal/Surface.h"
#include "platform/internal/XConnection.h"

// What the threads that ask for repaints and the message loop share of a form: every field is
// guarded by Lock.
struct TForm::TRepaintRequests {
  std::mutex Lock;
  std::condition_variable Changed;
  std::uint64_t Requested = 0;  // serial of the last paint request posted
  std::uint64_t Served = 0;     // serial of the last one served
  std::uint64_t Deferred = 0;   // arrived while the window could not paint
  std::uint64_t AskAfter = 0;   // once this one is served, the loop posts the next request itself
  std::uint64_t Ahead = 0;      // that request, posted and not yet taken by the next call
  std::uint64_t Withdrawn = 0;  // an ahead request whose asker went: dropped when it comes
  bool Visible = false;         // shown and not minimised
  bool Ended = false;           // the message loop has ended
  int Askers = 0;  // Repaint calls under way off the loop's thread, and TRepaints alive there
};

// What only the message loop's thread touches of a form.
struct TForm::TLoopState {
  int ResizedWidth = -1, ResizedHeight = -1;  // the size the resize handler last saw
  // The window changed since the pointer was last known to be where the server says.
  bool PointerUnsure = false;
};

// The message loop's side of a form: its repaint requests, its own state and whether it has
// been shown.
struct TFormLoop {
  static TForm::TRepaintRequests& Requests(TForm& Form) { return *Form.FRepaint; }
  static TForm::TLoopState& Loop(TForm& Form) { return *Form.FLoop; }
  static bool Shown(const TForm& Form) { return Form.FShown; }
  // Nobody will take the request posted ahead, nor ask for another: a loop drops it when it
  // comes to it. Under the requests' lock.
  static void WithdrawAhead(TForm::TRepaintRequests& R) {
    R.AskAfter = 0;
    if (R.Ahead) R.Withdrawn = std::exchange(R.Ahead, 0);
  }
};

namespace {

TApplication TheApplication;

// Registered user events: a paint request (data1 the form, data2 its serial) and
// the terminate request.
Uint32 PaintEventType = 0;
Uint32 TerminateEventType = 0;
std::thread::id UIThread;

// Wakes the message loop's wait when another thread posts to it. SDL's own wake-up is a
// message through the X server and back; this one stays in the process. Made by the first
// Initialize, kept for the life of the process, since a post can come at any time after.
int LoopWake = -1;

// Every form alive, so that an event for a form already gone is dropped.
std::vector<TForm*> LiveForms;

TForm* FormOfWindowId(Uint32 WindowId) {
  for (TForm* Form : LiveForms)
    if (SDL_Window* Window = SDLWindowOf(Form); Window && SDL_GetWindowID(Window) == WindowId)
      return Form;
  return nullptr;
}

bool IsLive(const TForm* Form) {
  return std::find(LiveForms.begin(), LiveForms.end(), Form) != LiveForms.end();
}

std::string ProgramFileName() {
  const std::string Path = ProgramFilePath();
  return Path.empty() ? std::string("Tarvex") : Path.substr(Path.rfind('/') + 1);
}

std::string NoDisplayMessage() {
  const char* Display = std::getenv("DISPLAY");
  std::string Said = Display ? "DISPLAY is \"" + std::string(Display) + "\"" : "DISPLAY is not set";
  return "cannot open a display: no X server or Wayland compositor (" + Said + ")";
}

// Which of SDL's video drivers may try. Without a compositor SDL's Wayland driver has libwayland
// write its own error line (with XDG_RUNTIME_DIR unset), so only X is tried, and with no X
// display named either the start fails before SDL looks. On a compositor that offers no input
// seat the Wayland driver ends the process: an X display beside it is taken instead, and without
// one the start fails with the cause named. A socket the compositor handed over is SDL's.
void ChooseVideoDriver() {
  const char* Driver = std::getenv("SDL_VIDEODRIVER");
  if (Driver && !std::strstr(Driver, "wayland")) return;
  const TWaylandSeat Seat = WaylandSeat();
  if (Seat == TWaylandSeat::Seat || Seat == TWaylandSeat::HandedOver) return;
  const char* Display = std::getenv("DISPLAY");
  const bool XNamed = Display && *Display;
  if (Seat == TWaylandSeat::NoCompositor) {
    if (Driver) return;  // asked for by name: SDL says what it finds
    if (!XNamed) throw std::runtime_error(NoDisplayMessage());
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    return;
  }
  if (XNamed) {
    setenv("SDL_VIDEODRIVER", "x11", 1);
    return;
  }
  const char* Name = std::getenv("WAYLAND_DISPLAY");
  throw std::runtime_error("cannot use the Wayland compositor \"" + std::string(Name ? Name : "wayland-0") +
                           "\": it offers no input seat (no keyboard or pointer), and DISPLAY is not set for an X server");
}

// A box belongs to the main window only once that window is on the screen.
SDL_Window* BoxParent() {
  TForm* Form = Application->MainForm;
  return Form && TFormLoop::Shown(*Form) ? SDLWindowOf(Form) : nullptr;
}

}  // namespace

TApplication* Application = &TheApplication;

// The title is there before anything else, for the error box of a failed start. The end on a
// lost display and the ignored broken pipes come with Initialize, before SDL connects.
TApplication::TApplication() : Title(ProgramFileName()) {}

namespace {

void PointerMayHaveMoved(TForm& Form);

// The resize handler runs whenever the client area takes a new size.
void NotifyResize(TForm& Form) {
  auto& R = TFormLoop::Loop(Form);
  int Width = Form.ClientWidth(), Height = Form.ClientHeight();
  if (Width == R.ResizedWidth && Height == R.ResizedHeight) return;
  R.ResizedWidth = Width;
  R.ResizedHeight = Height;
  // The frame drawn by the handler probes where the pointer is in the new client area.
  PointerMayHaveMoved(Form);
  Form.FormResize();
}

// Erase then paint, as one paint of the window. SDL takes a new size as soon as it reads
// it from the server, while its size-changed event waits in the queue behind the paint
// requests already there: the resize handler sees the new size before any paint does.
void PaintForm(TForm& Form) {
  NotifyResize(Form);
  Form.ClearFace();
  Form.FormPaint();
}

// A request posted for the loop from any thread, as one of its events.
bool PostPaintRequest(TForm& Form, std::uint64_t Serial);
[[noreturn]] void EndForARefusedRequest();

// The paint asked for is done. When its asker asked for the next one too (TRepaints), that
// request is posted now, behind the events that came during this paint: the loop goes on to
// it without waiting for the asker's thread to wake and ask, and the asker, woken meanwhile,
// finds it posted. One request ahead at most, so the queue never holds two of one form.
void MarkServed(TForm& Form, std::uint64_t Serial) {
  auto& R = TFormLoop::Requests(Form);
  {
    std::lock_guard Hold(R.Lock);
    R.Served = std::max(R.Served, Serial);
    if (R.AskAfter && R.Served >= R.AskAfter && R.Requested == R.Served && !R.Ended) {
      R.AskAfter = 0;
      R.Ahead = ++R.Requested;
      if (!PostPaintRequest(Form, R.Ahead)) EndForARefusedRequest();
    }
  }
  R.Changed.notify_all();
}

// A paint request: served now, or when the window can paint again; each one once.
void ServePaintRequest(TForm& Form, std::uint64_t Serial) {
  auto& R = TFormLoop::Requests(Form);
  {
    std::lock_guard Hold(R.Lock);
    if (Serial <= R.Served || Serial == R.Withdrawn) return;
    if (!R.Visible) {
      R.Deferred = std::max(R.Deferred, Serial);
      return;
    }
  }
  try {
    PaintForm(Form);
  } catch (...) {
    MarkServed(Form, Serial);
    throw;
  }
  MarkServed(Form, Serial);
}

bool CanPaint(TForm& Form) {
  auto& R = TFormLoop::Requests(Form);
  std::lock_guard Hold(R.Lock);
  return R.Visible && !R.Ended;
}

// Shown, hidden, minimised and restored all come here; a paint deferred while the
// window could not paint is served once it can.
void UpdateVisibility(TForm& Form) {
  SDL_Window* Window = SDLWindowOf(&Form);
  Uint32 Flags = Window ? SDL_GetWindowFlags(Window) : 0;
  bool Visible = TFormLoop::Shown(Form) && Window && !(Flags & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED));
  auto& R = TFormLoop::Requests(Form);
  std::uint64_t Deferred = 0;
  {
    std::lock_guard Hold(R.Lock);
    R.Visible = Visible;
    if (Visible && R.Deferred > R.Served) Deferred = R.Deferred;
  }
  R.Changed.notify_all();
  if (Deferred) ServePaintRequest(Form, Deferred);
}

// X and Y in drawable pixels, where the labels are drawn.
bool OverLabel(const TForm& Form, int X, int Y) {
  double Scale = Form.PixelScale();
  for (const TLabel* Label : Form.Labels())
    if (Label->BoundsAt(Scale).Contains(X, Y)) return true;
  return false;
}

// Window coordinates to drawable pixels (they differ on a HiDPI screen).
void ToDrawable(const TForm& Form, int& X, int& Y) {
  SDL_Window* Window = SDLWindowOf(&Form);
  int W = 0, H = 0;
  SDL_GetWindowSize(Window, &W, &H);
  int DrawW = Form.ClientWidth(), DrawH = Form.ClientHeight();
  if (W > 0 && DrawW != W) X = static_cast<int>(static_cast<long long>(X) * DrawW / W);
  if (H > 0 && DrawH != H) Y = static_cast<int>(static_cast<long long>(Y) * DrawH / H);
}

// A mouse move in window coordinates, unless a label takes it.
void DeliverMouseMove(TForm& Form, TShiftState Shift, int X, int Y) {
  ToDrawable(Form, X, Y);
  if (!OverLabel(Form, X, Y)) Form.FormMouseMove(Shift, X, Y);
}

// Asks the X server where the pointer is now, as seen from the client area, and gives that to
// the form as a move (a place outside the client area when the pointer is not over it). False
// on another video driver; Where, when given, gets the place in window coordinates.
bool FollowPointer(TForm& Form, SDL_Point* Where = nullptr) {
  const auto W = XWindowOf(SDLWindowOf(&Form));
  if (!W) return false;
  Window Root = None, Child = None;
  int RootX = 0, RootY = 0, X = -1, Y = -1;
  unsigned Mask = 0;
  // False: the pointer is on another screen of the server.
  if (!XQueryPointer(W->X, W->Id, &Root, &Child, &RootX, &RootY, &X, &Y, &Mask)) X = Y = -1;
  if (Where) *Where = {X, Y};
  DeliverMouseMove(Form, ShiftStateOf(SDL_GetModState(), SDL_GetMouseState(nullptr, nullptr)), X, Y);
  return true;
}

// A window that moves, changes size or state under a still pointer hears no motion, and a
// motion the server made before the change (a pointer it kept on a smaller screen) comes
// reckoned from where the window was. So the pointer is asked for now, and again in place of
// each motion until one tells the same place.
// Wayland tells a client where the pointer is only in the events it sends: a compositor that
// sends no motion after the change (kwin) leaves the point unknown, and the labels show the
// pointer over nothing until it moves, not the old point in the new frame.
void PointerMayHaveMoved(TForm& Form) {
  if (FollowPointer(Form)) {
    TFormLoop::Loop(Form).PointerUnsure = true;
    return;
  }
  DeliverMouseMove(Form, ShiftStateOf(SDL_GetModState(), SDL_GetMouseState(nullptr, nullptr)), -1, -1);
}

void DispatchMouseMotion(TForm& Form, const SDL_MouseMotionEvent& E) {
  SDL_Point Where{};
  auto& R = TFormLoop::Loop(Form);
  if (R.PointerUnsure && FollowPointer(Form, &Where)) {
    if (Where.x == E.x && Where.y == E.y) R.PointerUnsure = false;
    return;
  }
  DeliverMouseMove(Form, ShiftStateOf(SDL_GetModState(), E.state), E.x, E.y);
}

void DispatchWindowEvent(TForm& Form, const SDL_WindowEvent& E) {
  switch (E.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      NotifyResize(Form);
      break;
    case SDL_WINDOWEVENT_MOVED:
      PointerMayHaveMoved(Form);
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      {
        auto& R = TFormLoop::Requests(Form);
        std::unique_lock Hold(R.Lock);
        const bool Visible = R.Visible;
        Hold.unlock();
        if (Visible) PaintForm(Form);
      }
      break;
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED:
      PointerMayHaveMoved(Form);
      UpdateVisibility(Form);
      break;
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_HIDDEN:
    case SDL_WINDOWEVENT_MINIMIZED:
      UpdateVisibility(Form);
      break;
    case SDL_WINDOWEVENT_CLOSE:
      Form.FormClose();
      break;
    default:
      break;
  }
}

// One event to its form. Returns false for the terminate request.
bool Dispatch(const SDL_Event& E) {
  if (E.type == TerminateEventType) return false;
  if (E.type == PaintEventType) {
    auto* Form = static_cast<TForm*>(E.user.data1);
    if (IsLive(Form))
      ServePaintRequest(*Form, static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(E.user.data2)));
    return true;
  }
  switch (E.type) {
    case SDL_WINDOWEVENT:
      if (TForm* Form = FormOfWindowId(E.window.windowID)) DispatchWindowEvent(*Form, E.window);
      break;
    case SDL_MOUSEMOTION:
      if (TForm* Form = FormOfWindowId(E.motion.windowID)) DispatchMouseMotion(*Form, E.motion);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (TForm* Form = FormOfWindowId(E.key.windowID)) {
        TKeyCode Key = KeyCodeOf(E.key.keysym.sym, E.key.keysym.mod);
        if (Key == 0) break;
        TShiftState Shift = ShiftStateOf(E.key.keysym.mod, SDL_GetMouseState(nullptr, nullptr));
        if (E.type == SDL_KEYDOWN)
          Form->FormKeyDown(Key, Shift);
        else
          Form->FormKeyUp(Key, Shift);
      }
      break;
    case SDL_QUIT:  // SIGINT or SIGTERM: ends the program like a close
      Application->Terminate();
      break;
    default:
      break;
  }
  return true;
}

// A handler's failure is reported in the error box and the loop goes on.
bool HandleEvent(const SDL_Event& E) {
  try {
    return Dispatch(E);
  } catch (const std::exception& Error) {
    Application->ShowException(Error);
    return true;
  }
}

// Wakes the message loop's wait from any thread; the loop then looks at its queue again.
void WakeMessageLoop() {
  if (LoopWake < 0) return;
  // It fails only with 2^64 - 1 posts unread, when the loop has been woken anyway.
  const std::uint64_t One = 1;
  const ssize_t Written = write(LoopWake, &One, sizeof One);
  (void)Written;
}

// An event for the loop from any thread, and the loop woken for it (unless it posts it itself).
bool PostToLoop(SDL_Event& E) {
  if (SDL_PushEvent(&E) != 1) return false;
  if (std::this_thread::get_id() != UIThread) WakeMessageLoop();
  return true;
}

bool PostPaintRequest(TForm& Form, std::uint64_t Serial) {
  SDL_Event E{};
  E.type = PaintEventType;
  E.user.data1 = &Form;
  E.user.data2 = reinterpret_cast<void*>(static_cast<std::uintptr_t>(Serial));
  return PostToLoop(E);
}

// Without its requests the loop draws no frame again, and whoever asks would wait for ever: the
// program ends, as it does when the display is lost.
void EndForARefusedRequest() {
  const std::string Line = std::string("cannot ask the message loop for a repaint, so no frame can be drawn any more (SDL: ") +
                           SDL_GetError() + ")";
  EndAtOnceSaying(Line.c_str());
}

// SDL's connection to the X server, or null on another video driver.
Display* XConnection() {
  for (TForm* Form : LiveForms)
    if (SDL_Window* Window = SDLWindowOf(Form)) {
      const auto X = XWindowOf(Window);
      return X ? X->X : nullptr;
    }
  return nullptr;
}

// Blocks until there may be an event, once SDL's queue has been found empty: on X, the X
// connection and the wake-up are polled together. Elsewhere (Wayland, whose wait also keeps
// the keyboard's repeat) SDL waits, woken by SDL_PushEvent.
void WaitForEvents() {
  // SDL_PollEvent stops at the events posted while it was being served (a request the loop
  // posted ahead itself, with no wake-up): they are there already.
  if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return;
  Display* X = XConnection();
  if (!X || LoopWake < 0) {
    if (!SDL_WaitEvent(nullptr)) throw std::runtime_error(std::string("SDL_WaitEvent: ") + SDL_GetError());
    return;
  }
  // Xlib may hold events read from the socket since SDL looked (during a GL round trip).
  if (XEventsQueued(X, QueuedAfterFlush) > 0) return;
  pollfd Fds[2] = {{ConnectionNumber(X), POLLIN, 0}, {LoopWake, POLLIN, 0}};
  // A signal ends the wait too: SDL turns SIGINT and SIGTERM into SDL_QUIT when it pumps.
  if (poll(Fds, 2, -1) > 0 && (Fds[1].revents & POLLIN)) {
    std::uint64_t Posts = 0;
    if (read(LoopWake, &Posts, sizeof Posts) < 0) Posts = 0;
  }
}

// A form's requests still in the queue: nobody waits for them any more.
int IsPaintRequestOf(void* Form, SDL_Event* E) {
  return !(E->type == PaintEventType && (Form == nullptr || E->user.data1 == Form));
}

// Once the loop has ended no paint is served: every waiting Repaint returns false, and the
// requests left in the queue go with it (a later loop serves only what is asked then).
void EndLoop() {
  for (TForm* Form : LiveForms) Form->EndRepaints();
  if (PaintEventType) SDL_FilterEvents(IsPaintRequestOf, nullptr);
}

}  // namespace

void HaltProgram(int ExitCode) { throw EProgramHalt{ExitCode}; }

std::string ExceptionBoxText(std::string_view Message) {
  std::string Text(Message);
  if (!Text.empty() && static_cast<unsigned char>(Text.back()) > static_cast<unsigned char>('.'))
    Text += '.';
  return Text;
}

void ShowErrorDialog(std::string_view Text) {
  std::string Message(Text);
  ReportOnStderr(Message);
  ShowErrorBox("Error", Message, BoxParent());
}

// ---- TForm ----

TForm::TForm(std::string_view Caption, int ClientWidth, int ClientHeight)
    : FRepaint(std::make_unique<TRepaintRequests>()),
      FLoop(std::make_unique<TLoopState>()),
      FRequestedWidth(ClientWidth),
      FRequestedHeight(ClientHeight),
      FCaption(Caption) {
  LiveForms.push_back(this);
}

TForm::~TForm() {
  // Waiting repaints end, and the threads that asked have let go of the form, before it goes.
  EndRepaints();
  {
    std::unique_lock Hold(FRepaint->Lock);
    FRepaint->Changed.wait(Hold, [this] { return FRepaint->Askers == 0; });
  }
  if (PaintEventType) SDL_FilterEvents(IsPaintRequestOf, this);
  std::erase(LiveForms, this);
  ForgetContextsOf(this);
  if (Application->MainForm == this) Application->MainForm = nullptr;
  if (FWindow) {
    SDL_DestroyWindow(FWindow->Window);
    delete FWindow;
    FWindow = nullptr;
  }
}

void TForm::FormClose() { Application->Terminate(); }

namespace {

// The client area in drawable pixels; the asked size until the window exists.
void ClientSize(const TForm& Form, int& Width, int& Height) {
  SDL_Window* Window = SDLWindowOf(&Form);
  Width = TFormWindow::RequestedWidth(Form);
  Height = TFormWindow::RequestedHeight(Form);
  if (!Window) return;
  if (TFormWindow::Of(Form)->OpenGL)
    SDL_GL_GetDrawableSize(Window, &Width, &Height);
  else
    SDL_GetWindowSizeInPixels(Window, &Width, &Height);
}

}  // namespace

int TForm::ClientWidth() const {
  int Width, Height;
  ClientSize(*this, Width, Height);
  return Width;
}

int TForm::ClientHeight() const {
  int Width, Height;
  ClientSize(*this, Width, Height);
  return Height;
}

double TForm::PixelScale() const {
  SDL_Window* Window = SDLWindowOf(this);
  if (!Window) return 1;
  // On X11 a window unit is a pixel; the desktop tells its scale in the dpi of its fonts.
  if (const double Desktop = FWindow->DesktopScale; Desktop > 0) return Desktop;
  int Width = 0, Height = 0, DrawWidth = 0, DrawHeight = 0;
  SDL_GetWindowSize(Window, &Width, &Height);
  ClientSize(*this, DrawWidth, DrawHeight);
  double Scale = Width > 0 ? double(DrawWidth) / Width : Height > 0 ? double(DrawHeight) / Height : 1;
  // In hundredths: at a fractional scale a resize to an odd size keeps the scale it had.
  Scale = std::round(Scale * 100) / 100;
  return Scale > 0 ? Scale : 1;
}

void TForm::Show() {
  if (!FWindow) {
    // No GL format was chosen: a plain window without GL.
    SDL_Window* Window =
        SDL_CreateWindow(FCaption.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                         FRequestedWidth, FRequestedHeight,
                         SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!Window) throw std::runtime_error(std::string("cannot create the window: ") + SDL_GetError());
    FWindow = new TNativeWindow{Window, false, 0, DesktopFontScale(Window)};
  }
  if (FShown) return;
  // Centred the first time, with the frame that the window manager puts around it; one
  // that tells the frame only once the window is mapped has it centred then.
  SDL_Window* Window = FWindow->Window;
  bool Centred = CentreBeforeMapping(Window);
  FShown = true;
  SDL_ShowWindow(Window);
  if (!Centred) CentreOnceMapped(Window);
  else CentreAgainIfFramedOtherwise(Window);
  UpdateVisibility(*this);
  // SDL reports no size change for the size the window was made with.
  NotifyResize(*this);
}

bool TForm::Repaint() { return AskForRepaint(false); }

bool TForm::AskForRepaint(bool AskAhead) {
  if (!PaintEventType) return false;
  TRepaintRequests& R = *FRepaint;
  if (std::this_thread::get_id() == UIThread) {
    // On the user-interface thread itself the paint is served at once.
    if (!CanPaint(*this)) return false;
    PaintForm(*this);
    return true;
  }
  std::unique_lock Hold(R.Lock);
  // The form waits in its destructor for the count to drop.
  ++R.Askers;
  struct TDone {
    TRepaintRequests& R;
    ~TDone() {
      --R.Askers;
      R.Changed.notify_all();
    }
  } Done{R};
  R.Changed.wait(Hold, [&] { return R.Visible || R.Ended; });
  if (R.Ended) return false;
  // A request the loop posted ahead for this call is this call's.
  std::uint64_t Serial = std::exchange(R.Ahead, 0);
  if (!Serial) {
    Serial = ++R.Requested;
    if (!PostPaintRequest(*this, Serial)) EndForARefusedRequest();
  }
  if (AskAhead) R.AskAfter = Serial;
  R.Changed.wait(Hold, [&] { return R.Served >= Serial || R.Ended; });
  return R.Served >= Serial;
}

void TForm::EndRepaints() {
  TRepaintRequests& R = *FRepaint;
  {
    std::lock_guard Hold(R.Lock);
    R.Ended = true;
    TFormLoop::WithdrawAhead(R);
  }
  R.Changed.notify_all();
}

// ---- TRepaints ----

TRepaints::TRepaints(TForm& Form) : FForm(Form), FOffLoop(std::this_thread::get_id() != UIThread) {
  if (!FOffLoop) return;
  auto& R = TFormLoop::Requests(FForm);
  std::lock_guard Hold(R.Lock);
  ++R.Askers;
}

TRepaints::~TRepaints() {
  if (!FOffLoop) return;
  auto& R = TFormLoop::Requests(FForm);
  std::lock_guard Hold(R.Lock);
  TFormLoop::WithdrawAhead(R);
  --R.Askers;
  // Under the lock: once it is let go, a destructor that sees no askers left frees R.
  R.Changed.notify_all();
}

bool TRepaints::Next() { return FForm.AskForRepaint(true); }

TWindowState TForm::WindowState() const {
  SDL_Window* Window = SDLWindowOf(this);
  Uint32 Flags = Window ? SDL_GetWindowFlags(Window) : 0;
  if (Flags & SDL_WINDOW_MINIMIZED) return TWindowState::wsMinimized;
  if (Flags & SDL_WINDOW_MAXIMIZED) return TWindowState::wsMaximized;
  return TWindowState::wsNormal;
}

void TForm::SetWindowState(TWindowState State) {
  SDL_Window* Window = SDLWindowOf(this);
  if (!Window || State == WindowState()) return;
  // A window in exclusive fullscreen fills the screen already.
  if (SDL_GetWindowFlags(Window) & SDL_WINDOW_FULLSCREEN) return;
  switch (State) {
    case TWindowState::wsMaximized:
      // Without a window manager nobody would serve SDL's request.
      if (WindowManagerRuns(Window))
        SDL_MaximizeWindow(Window);
      else
        CoverUsableArea(Window);
      break;
    case TWindowState::wsMinimized:
      SDL_MinimizeWindow(Window);
      break;
    case TWindowState::wsNormal:
      SDL_RestoreWindow(Window);
      break;
  }
}

// ---- TApplication ----

void TApplication::Initialize() {
  if (FInitialized) return;
  // Before any thread: a write to a server that has gone fails instead of killing the process.
  IgnoreBrokenPipes();
  // Before SDL or the guardian opens an X connection: a lost display ends the program in a line.
  EndWhenTheDisplayIsLost();
  // The wake-up of the message loop's wait, for the threads that post to it.
  if (LoopWake < 0) LoopWake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  // Moves outside the window while a button is held still come: the held button keeps the mouse.
  SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "1");
  // Closing the window is the form's close handler's business.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  ChooseVideoDriver();
  if (SDL_Init(SDL_INIT_VIDEO) != 0)
    throw std::runtime_error(NoDisplayMessage() + "; SDL: " + SDL_GetError());
  // SDL falls back to a video driver without a screen when it can open none.
  std::string Driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if (Driver != "x11" && Driver != "wayland") {
    SDL_Quit();
    throw std::runtime_error(NoDisplayMessage());
  }
  if (TTF_Init() != 0) {
    std::string Error = TTF_GetError();
    SDL_Quit();
    throw std::runtime_error("cannot start SDL_ttf: " + Error);
  }
  if (!PaintEventType) {
    Uint32 First = SDL_RegisterEvents(2);
    PaintEventType = First;
    TerminateEventType = First + 1;
  }
  UIThread = std::this_thread::get_id();
  FInitialized = true;
}

void TApplication::AdoptMainForm(TForm* Form) {
  if (!MainForm) MainForm = Form;
  // EProgramHalt is no std::exception: it passes on and ends the program.
  try {
    Form->FormCreate();
  } catch (const std::exception& E) {
    ShowException(E);
  }
}

namespace {

// While a loop runs on this thread, the GL surface keeps released contexts bound here.
struct TInLoop {
  TInLoop() { EnterMessageLoop(); }
  ~TInLoop() { LeaveMessageLoop(); }
};

}  // namespace

void TApplication::Run() {
  // The loop's end, however it comes, releases every waiting Repaint.
  struct TEndLoop {
    ~TEndLoop() { EndLoop(); }
  } EndAtExit;
  TInLoop InLoop;
  if (!FInitialized || !MainForm) return;
  {
    auto& R = TFormLoop::Requests(*MainForm);
    std::lock_guard Hold(R.Lock);
    R.Ended = false;
  }
  MainForm->Show();
  for (bool Going = true; Going;) {
    SDL_Event E;
    while (Going && SDL_PollEvent(&E)) Going = HandleEvent(E);
    if (Going) WaitForEvents();
  }
}

bool TApplication::ProcessMessages() {
  if (!FInitialized) return false;
  TInLoop InLoop;
  SDL_Event E;
  bool Going = true;
  while (Going && SDL_PollEvent(&E)) Going = HandleEvent(E);
  if (!Going) EndLoop();
  return Going;
}

void TApplication::Terminate() {
  FTerminated = true;
  if (!TerminateEventType) return;
  SDL_Event E{};
  E.type = TerminateEventType;
  PostToLoop(E);
}

void TApplication::DestroyMainForm() {
  EndLoop();
  if (MainForm) {
    TForm* Form = MainForm;
    Form->FormDestroy();
    delete Form;
    MainForm = nullptr;
    if (FForgetMainForm) FForgetMainForm();
    FForgetMainForm = nullptr;
  }
  if (!FInitialized) return;
  CloseLabelFont();
  TTF_Quit();
  SDL_Quit();
  FInitialized = false;
}

void TApplication::ShowException(const std::exception& E) {
  std::string Text = ExceptionBoxText(E.what());
  ReportOnStderr(Text);
  ShowErrorBox(Title, Text, BoxParent());
}
