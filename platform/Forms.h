// The form toolkit: the application object, forms with their events and their labels
// (platform/Labels.h), and the message box. Built on SDL2; nothing outside platform/ sees SDL.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Labels.h"
#include "report/Report.h"  // ReportOnStderr: failures the program goes on after without a box
#include "scene/KeyCodes.h"


// Modifier and button state handed to the mouse and key events.
using TShiftState = std::uint8_t;
inline constexpr TShiftState ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16,
                             ssMiddle = 32;

enum class TWindowState { wsNormal, wsMinimized, wsMaximized };

// Raised by the platform's assertion check; message "<text> (<file>, line <n>)".
class EAssertionFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Thrown to end the program at once in an orderly way (the window is still
// destroyed and the modules finalised); caught by the program entry.
struct EProgramHalt {
  int ExitCode;
};
[[noreturn]] void HaltProgram(int ExitCode);

struct TNativeWindow;  // the platform's window, owned by its form

// A top-level window with the toolkit's events. The native window is made when a
// GL format is chosen for it (ChooseGLFormat) or, failing that, when it is shown.
class TForm {
 public:
  TForm(std::string_view Caption, int ClientWidth, int ClientHeight);
  virtual ~TForm();
  TForm(const TForm&) = delete;
  TForm& operator=(const TForm&) = delete;

  // Events, served on the user-interface thread one at a time.
  virtual void FormCreate() {}
  virtual void FormDestroy() {}
  virtual void FormPaint() {}
  virtual void FormResize() {}
  virtual void FormMouseMove(TShiftState Shift, int X, int Y) { (void)Shift, (void)X, (void)Y; }
  virtual void FormKeyDown(TKeyCode& Key, TShiftState Shift) { (void)Key, (void)Shift; }
  virtual void FormKeyUp(TKeyCode& Key, TShiftState Shift) { (void)Key, (void)Shift; }
  // The window manager asks to close the window; by default a terminate request.
  virtual void FormClose();
  // The erase-background message before every paint; true answers it as done.
  virtual bool ClearFace() { return false; }

  const std::string& Caption() const { return FCaption; }
  int ClientWidth() const;   // drawable pixels, as the platform reports them now
  int ClientHeight() const;
  // Drawable pixels per window unit: 2 on a display scaled by two (Wayland); on X11 the scale
  // the desktop states for its fonts (Xft.dpi 192: 2); else 1.
  // On X11 the desktop's scale is read once, when the window is made; elsewhere the sizes are
  // asked of SDL at each call, so the scale follows the window to another output.
  double PixelScale() const;
  bool HandleAllocated() const { return FWindow != nullptr; }
  // Its labels, in the order they were made (the order they are drawn in).
  const std::vector<TLabel*>& Labels() const { return FLabels; }

  // The form's repaint, callable from any thread: asks for a paint and blocks until
  // the user-interface thread has served it. While the window is hidden or minimised
  // it waits; once the message loop has ended it returns false at once.
  bool Repaint();
  // Ends every Repaint waiting now or asked later: each returns false.
  void EndRepaints();

  // Shows the window (made plain if no GL format was chosen), centred the first
  // time; the resize handler runs for the size it is shown with.
  void Show();

  TWindowState WindowState() const;
  void SetWindowState(TWindowState State);

 private:
  friend struct TFormLoop;        // the message loop's side of a form (platform/Forms.cpp)
  friend struct TFormWindow;      // its native window (platform/internal/NativeWindow.h)
  friend struct TFormTestAccess;  // platform/internal/TestAccess.h
  friend class TLabel;            // a label puts itself on its form's list and takes itself off
  struct TRepaintState;
  TNativeWindow* FWindow = nullptr;
  std::vector<TLabel*> FLabels;
  std::unique_ptr<TRepaintState> FRepaint;
  int FRequestedWidth, FRequestedHeight;
  bool FShown = false;
  std::string FCaption;
};

class TApplication {
 public:
  TApplication();
  // Starts the video subsystem. Throws std::runtime_error naming what is missing
  // when there is no display to open (no X server, no Wayland compositor).
  void Initialize();

  // Creates the main window: Reference is set before the creation handler runs, and
  // set to null again when DestroyMainForm deletes the window.
  // A failure inside FormCreate is reported with ShowException; creation goes on.
  template <class TFormClass>
  void CreateForm(TFormClass*& Reference) {
    Reference = new TFormClass;
    FForgetMainForm = [&Reference] { Reference = nullptr; };
    AdoptMainForm(Reference);
  }

  // Shows the main form centred, then dispatches events until a terminate request
  // is reached. Returns when the loop has ended.
  void Run();
  // Serves the events pending now, without waiting; false when it reached the
  // terminate request (the loop has then ended, as after Run).
  bool ProcessMessages();
  // Posts the terminate request; the loop reaches it after the pending events.
  void Terminate();
  bool Terminated() const { return FTerminated; }

  // Destroys the main form (FormDestroy runs) and shuts the video subsystem down.
  void DestroyMainForm();

  // A modal error box: the message with a full stop appended when its last
  // character sorts after ".", captioned with the program file's name.
  void ShowException(const std::exception& E);

  TForm* MainForm = nullptr;
  std::string Title;  // the program file's name

 private:
  void AdoptMainForm(TForm* Form);
  std::function<void()> FForgetMainForm;  // nulls the reference CreateForm was given
  std::atomic<bool> FTerminated{false};
  bool FInitialized = false;
};

extern TApplication* Application;

// The full-stop rule of the error box.
std::string ExceptionBoxText(std::string_view Message);

// A modal box captioned "Error" with the error icon and one OK button.
void ShowErrorDialog(std::string_view Text);

