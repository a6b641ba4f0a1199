// The message boxes. SDL's X11 box sizes itself to its longest line and shows itself from a
// forked process; its text is wrapped here, that process is tied to the program's life, and
// the program's ends (a lost display, SIGINT, SIGTERM) still come while it is up.
#include "platform/MessageBox.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <iterator>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/ModeGuardian.h"
#include "platform/internal/XConnection.h"

namespace {

struct TCharacter {
  std::size_t Size;  // its bytes
  char32_t Code;
};

// The UTF-8 sequence at Text[At]; a byte that starts none counts alone.
TCharacter CharacterAt(std::string_view Text, std::size_t At) {
  const auto Lead = static_cast<unsigned char>(Text[At]);
  std::size_t Size = Lead < 0x80 ? 1 : Lead >= 0xC2 && Lead < 0xE0 ? 2 : Lead >= 0xE0 && Lead < 0xF0 ? 3
                                                   : Lead >= 0xF0 && Lead < 0xF5 ? 4 : 0;
  if (Size == 1) return {1, Lead};
  if (Size == 0 || At + Size > Text.size()) return {1, U'\uFFFD'};
  char32_t Code = Lead & (0x7F >> Size);
  for (std::size_t I = 1; I < Size; ++I) {
    const auto Next = static_cast<unsigned char>(Text[At + I]);
    if ((Next & 0xC0) != 0x80) return {1, U'\uFFFD'};
    Code = (Code << 6) | (Next & 0x3F);
  }
  return {Size, Code};
}

}  // namespace

std::string WrapToWidth(std::string_view Text, int MaxWidth, const std::function<int(char32_t)>& Advance) {
  std::string Out;
  int LineWidth = 0;
  auto Break = [&] {
    Out += '\n';
    LineWidth = 0;
  };
  for (std::size_t At = 0; At < Text.size();) {
    if (Text[At] == '\n') {
      Break();
      ++At;
      continue;
    }
    // A piece that a line may end after: up to a space or a '/', or to the line's end.
    std::vector<TCharacter> Piece;
    int PieceWidth = 0;
    std::size_t End = At;
    while (End < Text.size() && Text[End] != '\n') {
      const TCharacter C = CharacterAt(Text, End);
      Piece.push_back(C);
      PieceWidth += Advance(C.Code);
      End += C.Size;
      if (C.Code == U' ' || C.Code == U'/') break;
    }
    if (LineWidth > 0 && LineWidth + PieceWidth > MaxWidth) Break();
    for (const TCharacter& C : Piece) {
      const int Width = Advance(C.Code);
      // Only a piece wider than a whole line is broken inside.
      if (LineWidth > 0 && LineWidth + Width > MaxWidth) Break();
      Out.append(Text.substr(At, C.Size));
      At += C.Size;
      LineWidth += Width;
    }
  }
  return Out;
}

namespace {

// The fonts SDL's X11 box asks for: any medium upright face at 12 points. Which one the
// server gives depends on its font path and the locale, so each character counts with the
// widest advance it has in any of them.
constexpr const char* BoxFontPattern = "-*-*-medium-r-normal--*-120-*-*-*-*-*-*";

struct TBoxFontWidths {
  std::array<int, 256> Latin{};  // U+0000 to U+00FF
  int Widest = 0;                // any other character
  int operator()(char32_t Code) const { return Code < Latin.size() ? Latin[Code] : Widest; }
};

bool TextFont(std::string_view Name) {
  auto EndsWith = [&](std::string_view End) {
    return Name.size() >= End.size() &&
           std::equal(End.begin(), End.end(), Name.end() - static_cast<std::ptrdiff_t>(End.size()),
                      [](char A, char B) { return std::tolower(static_cast<unsigned char>(A)) == B; });
  };
  return EndsWith("-iso8859-1") || EndsWith("-iso10646-1");
}

int GlyphAdvance(const XFontStruct& Font, unsigned Code) {
  const int Widest = Font.max_bounds.width;
  if (!Font.per_char || Font.min_byte1 != 0 || Code < Font.min_char_or_byte2 || Code > Font.max_char_or_byte2)
    return Widest;
  const int Width = Font.per_char[Code - Font.min_char_or_byte2].width;
  // A glyph the font lacks is drawn as its default character: any width up to the widest.
  return Width > 0 ? Width : Widest;
}

std::optional<TBoxFontWidths> MeasureBoxFonts(Display* X) {
  int Count = 0;
  char** Names = XListFonts(X, BoxFontPattern, 200, &Count);
  if (!Names) return std::nullopt;
  TBoxFontWidths Widths;
  int Measured = 0;
  for (int I = 0; I < Count && Measured < 32; ++I) {
    if (!TextFont(Names[I])) continue;
    XFontStruct* Font = XLoadQueryFont(X, Names[I]);
    if (!Font) continue;
    ++Measured;
    Widths.Widest = std::max(Widths.Widest, static_cast<int>(Font->max_bounds.width));
    for (unsigned Code = 0; Code < Widths.Latin.size(); ++Code)
      Widths.Latin[Code] = std::max(Widths.Latin[Code], GlyphAdvance(*Font, Code));
    XFreeFont(X, Font);
  }
  XFreeFontNames(Names);
  if (Measured == 0) return std::nullopt;
  return Widths;
}

// The narrowest screen the box may be centred on: every monitor SDL knows, else the X screen.
int NarrowestScreenWidth(Display* X) {
  int Narrowest = 0;
  if (SDL_WasInit(SDL_INIT_VIDEO))
    for (int I = 0; I < SDL_GetNumVideoDisplays(); ++I)
      if (SDL_Rect Bounds; SDL_GetDisplayBounds(I, &Bounds) == 0 && Bounds.w > 0)
        Narrowest = Narrowest ? std::min(Narrowest, Bounds.w) : Bounds.w;
  if (!Narrowest && X) Narrowest = DisplayWidth(X, DefaultScreen(X));
  // With nothing to ask, the smallest screen the program knows.
  return Narrowest > 0 ? Narrowest : 640;
}

std::string FitToTheScreen(std::string_view Text) {
  Display* X = XOpenDisplay(nullptr);
  const int Screen = NarrowestScreenWidth(X);
  const std::optional<TBoxFontWidths> Widths = X ? MeasureBoxFonts(X) : std::nullopt;
  if (X) XCloseDisplay(X);
  // A quarter of the screen to spare, for the box's margins and a wider face than measured.
  const int MaxWidth = Screen * 3 / 4;
  if (Widths) return WrapToWidth(Text, MaxWidth, *Widths);
  // No font to measure: as wide as a 12-point face at 100 dpi is high.
  return WrapToWidth(Text, MaxWidth, [](char32_t) { return 18; });
}

// ---- the box's process ----

std::mutex OneBoxAtATime;
// Set on the thread that shows a box, so that only SDL's fork for it binds its child.
thread_local bool ShowingBox = false;
pid_t BoxOwner = 0;
int LostDisplayPipe[2] = {-1, -1};
XIOErrorHandler ProgramsLostDisplayHandler = nullptr;

// In the box's process: it dies with the program, even with one that died before this ran.
void BindChildToProgram() {
  if (!ShowingBox) return;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != BoxOwner) _exit(1);
}

// In the box's process, the display lost is said by the program, which then ends: were this
// process to end first, SDL would try another kind of box on a display that is gone.
int LostWhileTheBoxIsUp(Display* Lost) {
  if (getpid() == BoxOwner) return ProgramsLostDisplayHandler(Lost);
  const char* Name = DisplayString(Lost);
  if (write(LostDisplayPipe[1], Name, std::strlen(Name)) > 0) sleep(30);
  _exit(1);
}

// SIGINT and SIGTERM end the program at any time; SDL's handler only marks a quit for the
// message loop, which waits for the box. While a box is up they come down the same pipe, a
// tag before the signal's number (no display's name starts with it).
constexpr char SignalTag = '\x01';
constexpr int EndingSignals[] = {SIGINT, SIGTERM};
struct sigaction ProgramsSignalActions[std::size(EndingSignals)];
bool SignalTaken[std::size(EndingSignals)] = {};

void SignalWhileTheBoxIsUp(int Signal) {
  const int Saved = errno;
  const char Said[2] = {SignalTag, static_cast<char>(Signal)};
  const ssize_t Written = write(LostDisplayPipe[1], Said, sizeof Said);
  (void)Written;
  errno = Saved;
}

// Only where SDL's handler is in place: before it, a signal ends the process as by default,
// and the box's process goes with it.
void TakeEndingSignals() {
  for (std::size_t I = 0; I < std::size(EndingSignals); ++I) {
    struct sigaction Now{};
    sigaction(EndingSignals[I], nullptr, &Now);
    SignalTaken[I] = !(Now.sa_flags & SA_SIGINFO) && Now.sa_handler != SIG_DFL && Now.sa_handler != SIG_IGN;
    if (!SignalTaken[I]) continue;
    struct sigaction Ours{};
    Ours.sa_handler = SignalWhileTheBoxIsUp;
    sigemptyset(&Ours.sa_mask);
    Ours.sa_flags = SA_RESTART;
    sigaction(EndingSignals[I], &Ours, &ProgramsSignalActions[I]);
  }
}

void GiveBackEndingSignals() {
  for (std::size_t I = 0; I < std::size(EndingSignals); ++I)
    if (SignalTaken[I]) sigaction(EndingSignals[I], &ProgramsSignalActions[I], nullptr);
}

// The end SDL's quit gives at other times, from here since the main thread waits in the box:
// the screen's mode put back and exit code 0; the box's process dies with the program.
[[noreturn]] void EndOnSignal() {
  RestoreMonitorMode();
  _exit(0);
}

// In the program, while its box is up: the box's process telling that the display is gone,
// or a signal that ends the program.
void AwaitLostDisplayOrSignal(int ReadEnd) {
  char Name[256];
  ssize_t Read;
  while ((Read = read(ReadEnd, Name, sizeof Name - 1)) < 0 && errno == EINTR) {
  }
  if (Read <= 0) return;
  if (Name[0] == SignalTag) EndOnSignal();
  Name[Read] = '\0';
  EndOnLostDisplayNamed(Name);
}

}  // namespace

void ShowErrorBox(const std::string& Title, const std::string& Text, SDL_Window* Parent) {
  static std::once_flag Registered;
  std::call_once(Registered, [] { pthread_atfork(nullptr, nullptr, BindChildToProgram); });

  const std::string Message = FitToTheScreen(Text);
  SDL_MessageBoxButtonData Ok{};
  Ok.flags = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
  Ok.text = "OK";
  SDL_MessageBoxData Box{};
  Box.flags = SDL_MESSAGEBOX_ERROR;
  Box.window = Parent;
  Box.title = Title.c_str();
  Box.message = Message.c_str();
  Box.numbuttons = 1;
  Box.buttons = &Ok;

  std::lock_guard Hold(OneBoxAtATime);
  BoxOwner = getpid();
  std::thread Watch;
  if (pipe2(LostDisplayPipe, O_CLOEXEC) == 0) {
    ProgramsLostDisplayHandler = XSetIOErrorHandler(LostWhileTheBoxIsUp);
    Watch = std::thread(AwaitLostDisplayOrSignal, LostDisplayPipe[0]);
    TakeEndingSignals();
  }
  ShowingBox = true;
  int Pressed = 0;
  SDL_ShowMessageBox(&Box, &Pressed);
  ShowingBox = false;
  if (Watch.joinable()) {
    GiveBackEndingSignals();
    XSetIOErrorHandler(ProgramsLostDisplayHandler);
    // Every process that held the write end has ended with the box.
    close(LostDisplayPipe[1]);
    Watch.join();
    close(LostDisplayPipe[0]);
    LostDisplayPipe[0] = LostDisplayPipe[1] = -1;
  }
}
