// Runs the built program on an X server of the test's own and drives it as a person would:
// xdotool for the mouse and the keyboard, ImageMagick's import for screenshots, xwininfo and
// xdpyinfo for what is on the screen. Failures of the plumbing throw std::runtime_error with
// the reason, so a test that cannot set up fails loudly instead of passing.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/TempFolder.h"

namespace Drive {

// "NAME=value" sets a variable for the child; a bare "NAME" removes it.
using TEnvironment = std::vector<std::string>;

struct TCommandResult {
  int ExitCode = -1;  // -1 when the command was killed
  bool TimedOut = false;
  std::string Out;
  std::string Err;
};

// Runs a command to its end (killed after TimeoutSeconds), its output captured.
TCommandResult RunCommand(const std::vector<std::string>& Args, const TEnvironment& Env = {},
                          double TimeoutSeconds = 10);

// A started process with its own process group; stdout and stderr go to files. Its
// standard input is /dev/null, or with Input a pipe that Write feeds and CloseInput ends.
class TProcess {
 public:
  TProcess(const std::vector<std::string>& Args, const TEnvironment& Env, bool Input = false);
  ~TProcess();  // kills the whole group if it still runs
  TProcess(const TProcess&) = delete;
  TProcess& operator=(const TProcess&) = delete;

  void Write(const std::string& Text);  // a reader that has gone is no error here
  void CloseInput();

  bool Running();
  // The exit code once the process ended by itself; nullopt when it did not within the time
  // (it is then killed) or when a signal ended it (see Ending()).
  std::optional<int> WaitExit(double TimeoutSeconds);
  void Kill();
  // Sends the signal to the whole group and returns at once.
  void Signal(int Number);
  std::string Stdout() const;
  std::string Stderr() const;
  // How the process ended, for messages: "exit code 0", "signal 11", "still running".
  std::string Ending() const;
  pid_t Pid() const { return Pid_; }
  // Its peak resident size in kB, once it has ended (0 before).
  long PeakResidentKb() const { return PeakResidentKb_; }

 private:
  void Reap(int State, long PeakResidentKb);
  pid_t Pid_ = -1;
  int Input_ = -1;
  bool Ended_ = false;
  int State_ = 0;
  long PeakResidentKb_ = 0;
  TTempFolder Dir_;
};

// A private temporary folder, removed with everything in it.
using TTempDir = TTempFolder;

// An X server of the test's own, stopped when this goes away.
class TXServer {
 public:
  ~TXServer();
  TXServer(const TXServer&) = delete;
  TXServer& operator=(const TXServer&) = delete;
  const std::string& Display() const { return Display_; }  // ":153"
  std::string LogTail() const;
  // Kills the server outright, as a crash or a dropped connection ends it for its clients.
  void Kill();
  // Ends it with the signal and waits for its end: SIGTERM as a shutdown ends it (the server
  // closes its clients' connections itself), SIGKILL as Kill.
  void End(int Signal);

  friend std::unique_ptr<TXServer> StartXvfb(int Width, int Height, int Depth);
  friend std::unique_ptr<TXServer> StartXorgDummy();

 private:
  TXServer() = default;
  std::unique_ptr<TProcess> Server_;
  std::string Display_;
  pid_t ServerPid_ = 0;  // the server's own (Server_ is the script that started it)
  std::string LogFile_;
  std::unique_ptr<TTempDir> Dir_;
};

// Xvfb on a free display.
std::unique_ptr<TXServer> StartXvfb(int Width = 1024, int Height = 768, int Depth = 24);
// Xorg with the dummy video driver at depth 16, modes 1024x768 (current), 800x600 and 640x480,
// on a free display.
std::unique_ptr<TXServer> StartXorgDummy();

enum class TWindowManagerKind {
  OpenboxUndecorated,  // every window without a frame: the client area is the whole window
  OpenboxDecorated,    // openbox's own frame, title bar and borders
  Fluxbox,             // fluxbox's defaults, with its frame and toolbar
  Twm,                 // twm: a title bar and borders, and no EWMH at all
};

// A window manager on the server, with a configuration of its own; stopped when this goes away.
class TWindowManager {
 public:
  explicit TWindowManager(const TXServer& Server,
                          TWindowManagerKind Kind = TWindowManagerKind::OpenboxUndecorated);
  ~TWindowManager();
  TWindowManager(const TWindowManager&) = delete;
  TWindowManager& operator=(const TWindowManager&) = delete;
  // Kills it outright: what it announced on the root window stays, naming a window that is gone.
  void Kill() { Manager_->Kill(); }

 private:
  TTempDir Dir_;
  std::unique_ptr<TProcess> Manager_;
};

using TWindow = unsigned long;

struct TRect {
  int X = 0, Y = 0, Width = 0, Height = 0;
};

struct TRgb {
  int R = 0, G = 0, B = 0;
  bool operator==(const TRgb& Other) const = default;
};

struct TImage {
  int Width = 0, Height = 0;
  std::vector<std::uint8_t> Rgb;  // rows top down, R, G, B per pixel
  TRgb At(int X, int Y) const;
  TImage Crop(const TRect& Area) const;  // Area in this image's pixels, clipped to it
  bool operator==(const TImage& Other) const = default;
};
// For GoogleTest's messages: the size, not the bytes.
inline void PrintTo(const TImage& Image, std::ostream* Out) {
  *Out << Image.Width << "x" << Image.Height << " picture";
}

// The built program, and the glass.jpg and the guardian the build put beside it.
std::string TarvexBinary();
std::string BuiltGlassJpg();
std::string GuardianBinary();
// A fontconfig configuration (for FONTCONFIG_FILE) whose only fonts are Terminus's fixed sizes.
std::string BitmapFontsConfiguration();
inline constexpr const char* MainCaption = "Tarvex (glReadPixels)";

// The environment that runs a program on Server (no Wayland, so SDL takes X11).
TEnvironment OnServer(const TXServer& Server);
std::unique_ptr<TProcess> StartTarvex(const TXServer& Server, const TEnvironment& Extra = {},
                                      const std::string& Binary = TarvexBinary());
// Any command line on Server; a bare name is found on the PATH that Extra gives.
std::unique_ptr<TProcess> StartOnServer(const TXServer& Server, const std::vector<std::string>& Command,
                                        const TEnvironment& Extra = {});

// A mapped window with exactly this caption (WM_NAME), waited for; nullopt on time-out or when
// Program ends first. The innermost one: a frame that a window manager's helper client draws
// (mutter's since GNOME 44) carries the caption too.
std::optional<TWindow> WaitForWindow(const TXServer& Server, const std::string& Caption,
                                     double TimeoutSeconds, TProcess* Program = nullptr);
bool WindowVisible(const TXServer& Server, const std::string& Caption);
// Of the windows xdotool found (its lines), the first that holds none of the others: Tree runs
// a command on the X server and gives its output.
std::optional<TWindow> InnermostOf(const std::string& Found,
                                   const std::function<std::string(const std::vector<std::string>&)>& Tree);

// weston nested in an X server: its x11 backend shows one output in a window of that server,
// with a seat that takes the pointer and the keys (xdotool's) that reach the window. It has a
// Wayland socket and an XDG_RUNTIME_DIR of its own; its shell draws a plain Background and no
// panel. Stopped when this goes away; a weston that cannot start throws with its log.
class TWeston {
 public:
  // The output is Width x Height in window units, Scale times that in the X server's pixels.
  TWeston(const TXServer& Server, int Scale, int Width, int Height);
  ~TWeston();
  TWeston(const TWeston&) = delete;
  TWeston& operator=(const TWeston&) = delete;

  // What a program needs to run on this compositor through SDL's Wayland driver, with no
  // X display to fall back to.
  TEnvironment Clients() const;
  std::string Socket() const;               // the path of its Wayland socket
  TRect Output() const { return Output_; }  // the output's window, on the X server
  std::string LogTail() const;
  static constexpr TRgb Background{0x33, 0x66, 0x99};

 private:
  TTempDir Dir_;  // the runtime folder (mkdtemp makes it 0700, as Wayland asks)
  std::unique_ptr<TProcess> Weston_;
  TRect Output_;
};

// The windows by their UTF-8 name (_NET_WM_NAME) as well, from xwininfo -root -tree.
struct TTreeWindow {
  TWindow Id = 0;
  std::string Name;
  TRect Area;  // absolute
};
std::vector<TTreeWindow> WindowTree(const TXServer& Server);
std::optional<TTreeWindow> WaitForTreeWindow(const TXServer& Server, const std::string& Name,
                                             double TimeoutSeconds, TProcess* Program = nullptr);

// A message box of the program: a mapped top-level window other than the main one (there is
// no window manager, so the box is a child of the root). Its name is empty when it has none.
std::optional<TTreeWindow> WaitForBox(const TXServer& Server, double TimeoutSeconds, TProcess* Program);

TRect WindowArea(const TXServer& Server, TWindow Window);  // absolute client area
// The window with the frame a window manager put around it (its top-level ancestor, less the
// invisible margin of a GTK-drawn frame), borders included; the client area itself when it has
// no frame.
TRect FrameArea(const TXServer& Server, TWindow Window);
TRect ScreenArea(const TXServer& Server);                  // from xdpyinfo's dimensions
int ScreenDepth(const TXServer& Server);

void MoveMouse(const TXServer& Server, TWindow Window, int X, int Y);  // client coordinates
void MoveMouseOnScreen(const TXServer& Server, int X, int Y);         // screen coordinates
void PressKey(const TXServer& Server, const std::string& Key);         // xdotool key names
void KeyDown(const TXServer& Server, const std::string& Key);
void KeyUp(const TXServer& Server, const std::string& Key);
void ResizeWindow(const TXServer& Server, TWindow Window, int Width, int Height);
// Gives the window the keyboard, as a window manager would on a click.
void FocusWindow(const TXServer& Server, TWindow Window);
// What a window manager's close button does: a WM_DELETE_WINDOW client message.
void CloseWindow(const TXServer& Server, TWindow Window);
// Points at the box and presses Return, as a person answers a message box.
void DismissBox(const TXServer& Server, const TTreeWindow& Box);

TImage Screenshot(const TXServer& Server);  // the whole screen
TImage ImageOfPpm(const std::string& Data);  // import's "ppm:-" output
// The same picture of Area of the screen twice in a row: the frames have caught up.
TImage SettledScreenshot(const TXServer& Server, const TRect& Area);
TImage ScreenshotOf(const TXServer& Server, TWindow Window);  // its client area, cut from the screen

void Pause(double Seconds);

// Waits until the screen has this size, as another client sees it now (the root window's size,
// asked every few milliseconds).
bool WaitForScreen(const TXServer& Server, int Width, int Height, double TimeoutSeconds);

// The processes whose parent is Parent and whose name (at most 15 characters, as ps shows it)
// is Name, zombies too.
std::vector<pid_t> ChildProcesses(pid_t Parent, const std::string& Name);

// A copy of the built program in Folder (a symbolic link would lead back to the build folder).
std::string CopyOfTheProgram(const std::string& Folder);

// How the program ended and its stderr, for failure messages.
std::string Why(const TProcess& Program);

// ---- what a person sees of this program ----

// The three labels' corner: lefts 9, tops 6, 22 and 38, 13 pixels high, texts like "X: -12.34".
inline constexpr TRect LabelArea{9, 6, 110, 45};
inline bool IsBlack(TRgb C) { return C.R + C.G + C.B < 24; }
inline bool IsYellow(TRgb C) { return C.R > 150 && C.G > 150 && C.B < 110 && C.R - C.B > 90; }
int CountPixels(const TImage& Image, bool (*Test)(TRgb));
// The mean colour of what is not black outside the labels: the walls as they are lit.
TRgb MeanOfTheWalls(const TImage& Client);
// What the walls look like wearing the built glass.jpg: blue-green.
inline bool IsGlassTint(TRgb C) { return C.B > C.R + 10 && C.G > C.R; }
// The picture with the labels' corner blacked out, so that it shows the scene alone.
TImage SceneOnly(const TImage& Client);

// Two points over the walls, a good way apart along the middle row of what is not black.
struct TPoint {
  int X, Y;
};
std::pair<TPoint, TPoint> PointsOnTheWalls(const TImage& Client);

// The program on a server of its own, up and rendering: the window found and a frame on it.
struct TRunningTarvex {
  std::unique_ptr<TXServer> Server;
  std::unique_ptr<TWindowManager> WindowManager;
  std::unique_ptr<TProcess> Program;
  TWindow Window = 0;
  TImage Look() const { return ScreenshotOf(*Server, Window); }
  std::string Why() const;  // how the program ended and its stderr, for failure messages
};
struct TRunOptions {
  int ScreenWidth = 1024, ScreenHeight = 768;
  bool XorgDummy = false;  // else Xvfb at depth 24
  bool WindowManager = false;
  TWindowManagerKind Manager = TWindowManagerKind::OpenboxUndecorated;  // when WindowManager
  TEnvironment Env = {};
  std::string Binary = TarvexBinary();
  std::vector<std::string> Command = {};  // started in place of Binary when given
};
TRunningTarvex RunTarvex(const TRunOptions& Options = {});
// Waits until the window shows the scene (something not black outside the labels).
TImage WaitForScene(const TRunningTarvex& Run, double TimeoutSeconds = 30);
// The window's picture once the frames have caught up with what happened before.
TImage SettledLook(const TRunningTarvex& Run);
// Moves the mouse there and returns the window's picture once the frames have caught up.
TImage LookWithMouseAt(const TRunningTarvex& Run, int X, int Y);

}  // namespace Drive
