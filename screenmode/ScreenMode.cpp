#include "screenmode/ScreenMode.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>

#include "screenmode/RestoredLayout.h"
#include "screenmode/XErrorTrap.h"

namespace {

struct TFreeResources {
  void operator()(XRRScreenResources* R) const { XRRFreeScreenResources(R); }
};
using TResources = std::unique_ptr<XRRScreenResources, TFreeResources>;

bool HasRandR12(Display* X) {
  int EventBase = 0, ErrorBase = 0, Major = 0, Minor = 0;
  return XRRQueryExtension(X, &EventBase, &ErrorBase) && XRRQueryVersion(X, &Major, &Minor) &&
         (Major > 1 || (Major == 1 && Minor >= 2));
}

std::optional<TCrtcMode> CrtcModeOf(Display* X, XRRScreenResources* Resources, RRCrtc Crtc,
                                    std::string& Why) {
  TErrorTrap Trap(X);
  XRRCrtcInfo* Info = XRRGetCrtcInfo(X, Resources, Crtc);
  std::string Error = Trap.Error();
  if (!Info) {
    Why = "no CRTC " + std::to_string(Crtc) + (Error.empty() ? "" : ": " + Error);
    return std::nullopt;
  }
  TCrtcMode Mode{Crtc,
                 Info->mode,
                 Info->x,
                 Info->y,
                 static_cast<int>(Info->width),
                 static_cast<int>(Info->height),
                 Info->rotation,
                 std::vector<RROutput>(Info->outputs, Info->outputs + Info->noutput)};
  XRRFreeCrtcInfo(Info);
  return Mode;
}

}  // namespace

std::optional<TScreenMode> TScreenLayout::ModeOf(RRCrtc Crtc) const {
  for (const TCrtcMode& Each : Crtcs)
    if (Each.Crtc == Crtc) return TScreenMode{Each, ScreenWidth, ScreenHeight, ScreenWidthMM, ScreenHeightMM};
  return std::nullopt;
}

TXDisplay OpenXDisplay(const std::string& Name) { return TXDisplay(XOpenDisplay(Name.c_str()), XCloseDisplay); }

namespace {

std::optional<TResources> ResourcesOf(Display* X, std::string& Why) {
  if (!HasRandR12(X)) {
    Why = "the X server has no RandR 1.2";
    return std::nullopt;
  }
  TResources Resources(XRRGetScreenResourcesCurrent(X, DefaultRootWindow(X)));
  if (!Resources) {
    Why = "the X server gives no screen resources";
    return std::nullopt;
  }
  return Resources;
}

// The root window's size as the server has it now (a connection's DisplayWidth is its start's).
bool ScreenSize(Display* X, int& Width, int& Height) {
  Window Ignored = 0;
  int Left = 0, Top = 0;
  unsigned W = 0, H = 0, Border = 0, Depth = 0;
  if (!XGetGeometry(X, DefaultRootWindow(X), &Ignored, &Left, &Top, &W, &H, &Border, &Depth)) return false;
  Width = static_cast<int>(W);
  Height = static_cast<int>(H);
  return true;
}

// The smallest screen that holds every CRTC that is on.
void Bounds(const std::vector<TCrtcMode>& Crtcs, int& Width, int& Height) {
  Width = Height = 0;
  for (const TCrtcMode& C : Crtcs)
    if (C.Mode != None) {
      Width = std::max(Width, C.X + C.Width);
      Height = std::max(Height, C.Y + C.Height);
    }
}

// The screen's mode of that id, or null.
const XRRModeInfo* ModeInfoOf(const XRRScreenResources& Resources, RRMode Mode) {
  for (int I = 0; I < Resources.nmode; ++I)
    if (Resources.modes[I].id == Mode) return &Resources.modes[I];
  return nullptr;
}

// A picture of Mode's size on the screen, turned as Rotate says.
void PictureSize(Display* X, RRMode Mode, Rotation Rotate, int& Width, int& Height) {
  Width = Height = 0;
  std::string Why;
  auto Resources = ResourcesOf(X, Why);
  if (!Resources) return;
  if (const XRRModeInfo* Info = ModeInfoOf(**Resources, Mode)) {
    Width = static_cast<int>(Info->width);
    Height = static_cast<int>(Info->height);
  }
  if (Rotate & (RR_Rotate_90 | RR_Rotate_270)) std::swap(Width, Height);
}

// Sets the screen's size, the millimetres in proportion to the recorded ones.
void SetScreenSize(Display* X, int Width, int Height, const TScreenLayout& Recorded) {
  const auto Scaled = [](int Millimetres, int Pixels, int RecordedPixels) {
    return RecordedPixels > 0 ? static_cast<int>(static_cast<long>(Millimetres) * Pixels / RecordedPixels) : 0;
  };
  XRRSetScreenSize(X, DefaultRootWindow(X), Width, Height,
                   Scaled(Recorded.ScreenWidthMM, Width, Recorded.ScreenWidth),
                   Scaled(Recorded.ScreenHeightMM, Height, Recorded.ScreenHeight));
}

// False, with why, when the server refused a size asked since the trap was set.
bool ScreenSizeTaken(TErrorTrap& Trap, int Width, int Height, std::string& Why) {
  const std::string Error = Trap.Error();
  if (Error.empty()) return true;
  Why = "the screen cannot be made " + std::to_string(Width) + "x" + std::to_string(Height) + ": " + Error;
  return false;
}

bool SetCrtc(Display* X, const TCrtcMode& Crtc, RRMode Mode, TErrorTrap& Trap, std::string& Why) {
  std::string Error;
  auto Resources = ResourcesOf(X, Why);
  if (!Resources) return false;
  std::vector<RROutput> Outputs = Crtc.Outputs;
  const Status Set = XRRSetCrtcConfig(X, Resources->get(), Crtc.Crtc, CurrentTime, Crtc.X, Crtc.Y, Mode,
                                      Crtc.Rotate, Outputs.data(), static_cast<int>(Outputs.size()));
  Error = Trap.Error();
  if (Set == RRSetConfigSuccess && Error.empty()) return true;
  Why = "the CRTC refuses the mode" + (Error.empty() ? " (status " + std::to_string(Set) + ")" : ": " + Error);
  return false;
}

}  // namespace

std::optional<TScreenLayout> ReadScreenLayout(Display* X, std::string& Why) {
  auto Resources = ResourcesOf(X, Why);
  if (!Resources) return std::nullopt;
  TScreenLayout Layout;
  for (int I = 0; I < (*Resources)->ncrtc; ++I) {
    auto Crtc = CrtcModeOf(X, Resources->get(), (*Resources)->crtcs[I], Why);
    if (!Crtc) return std::nullopt;
    Layout.Crtcs.push_back(*Crtc);
  }
  if (!ScreenSize(X, Layout.ScreenWidth, Layout.ScreenHeight)) {
    Why = "the screen's size cannot be read";
    return std::nullopt;
  }
  // A connection is told the millimetres when it opens: they are the server's if it opened just now.
  Layout.ScreenWidthMM = DisplayWidthMM(X, DefaultScreen(X));
  Layout.ScreenHeightMM = DisplayHeightMM(X, DefaultScreen(X));
  return Layout;
}

std::optional<TScreenLayout> ReadScreenLayout(const std::string& DisplayName, std::string& Why) {
  TXDisplay X = OpenXDisplay(DisplayName);
  if (X) return ReadScreenLayout(X.get(), Why);
  Why = "cannot open the X display \"" + DisplayName + "\"";
  return std::nullopt;
}

std::optional<TCrtcMode> ReadCrtcMode(Display* X, RRCrtc Crtc, std::string& Why) {
  auto Resources = ResourcesOf(X, Why);
  if (!Resources) return std::nullopt;
  return CrtcModeOf(X, Resources->get(), Crtc, Why);
}

std::optional<TCrtcMode> CrtcUnder(const TScreenLayout& Layout, int Left, int Top, int Width, int Height) {
  std::optional<TCrtcMode> Most;
  long MostArea = 0;
  for (const TCrtcMode& C : Layout.Crtcs) {
    if (C.Mode == None) continue;
    const long Across = std::min(Left + Width, C.X + C.Width) - std::max(Left, C.X);
    const long Down = std::min(Top + Height, C.Y + C.Height) - std::max(Top, C.Y);
    if (Across > 0 && Down > 0 && Across * Down > MostArea) {
      MostArea = Across * Down;
      Most = C;
    }
  }
  return Most;
}

RRMode ModeOfSize(Display* X, const TCrtcMode& Crtc, int Width, int Height) {
  std::string Why;
  auto Resources = ResourcesOf(X, Why);
  if (!Resources || Crtc.Outputs.empty()) return None;
  std::vector<std::vector<RRMode>> Offered;
  for (RROutput Output : Crtc.Outputs) {
    TErrorTrap Trap(X);
    XRROutputInfo* Info = XRRGetOutputInfo(X, Resources->get(), Output);
    if (!Info) return None;
    Offered.emplace_back(Info->modes, Info->modes + Info->nmode);
    XRRFreeOutputInfo(Info);
  }
  for (RRMode Mode : Offered.front()) {
    const XRRModeInfo* Info = ModeInfoOf(**Resources, Mode);
    if (!Info || static_cast<int>(Info->width) != Width || static_cast<int>(Info->height) != Height ||
        (Info->modeFlags & (RR_Interlace | RR_DoubleScan)))
      continue;
    if (std::all_of(Offered.begin(), Offered.end(), [&](const std::vector<RRMode>& Modes) {
          return std::find(Modes.begin(), Modes.end(), Mode) != Modes.end();
        }))
      return Mode;
  }
  return None;
}

bool SwitchCrtc(Display* X, const TScreenLayout& Layout, RRCrtc Crtc, RRMode Mode, std::string& Why) {
  TErrorTrap Trap(X);
  std::vector<TCrtcMode> After = Layout.Crtcs;
  auto Switched = std::find_if(After.begin(), After.end(), [&](const TCrtcMode& C) { return C.Crtc == Crtc; });
  if (Switched == After.end()) {
    Why = "no CRTC " + std::to_string(Crtc);
    return false;
  }
  PictureSize(X, Mode, Switched->Rotate, Switched->Width, Switched->Height);
  Switched->Mode = Mode;
  int Width = 0, Height = 0;
  Bounds(After, Width, Height);
  // A CRTC's picture must lie inside the screen at every step: grow the screen first, shrink it last.
  if (Width > Layout.ScreenWidth || Height > Layout.ScreenHeight)
    SetScreenSize(X, std::max(Width, Layout.ScreenWidth), std::max(Height, Layout.ScreenHeight), Layout);
  if (!SetCrtc(X, *Switched, Mode, Trap, Why)) return false;
  if (Width != Layout.ScreenWidth || Height != Layout.ScreenHeight) SetScreenSize(X, Width, Height, Layout);
  return ScreenSizeTaken(Trap, Width, Height, Why);
}

bool IsXwayland(Display* X) {
  int Opcode = 0, Event = 0, Error = 0;
  if (XQueryExtension(X, "XWAYLAND", &Opcode, &Event, &Error)) return true;
  std::string Why;
  auto Resources = ResourcesOf(X, Why);
  if (!Resources) return false;
  for (int I = 0; I < (*Resources)->noutput; ++I) {
    TErrorTrap Trap(X);
    XRROutputInfo* Info = XRRGetOutputInfo(X, Resources->get(), (*Resources)->outputs[I]);
    if (!Info) continue;
    const bool Named = std::string(Info->name, static_cast<std::size_t>(Info->nameLen)).rfind("XWAYLAND", 0) == 0;
    XRRFreeOutputInfo(Info);
    if (Named) return true;
  }
  return false;
}

bool SwitchCrtcAlone(Display* X, const TCrtcMode& Crtc, RRMode Mode, std::string& Why) {
  TErrorTrap Trap(X);
  return SetCrtc(X, Crtc, Mode, Trap, Why);
}

bool PutBackScreenMode(Display* X, const TScreenMode& Recorded, std::string& Why) {
  TErrorTrap Trap(X);
  auto Now = ReadScreenLayout(X, Why);
  if (!Now) return false;
  if (!Now->ModeOf(Recorded.Crtc.Crtc)) {
    Why = "no CRTC " + std::to_string(Recorded.Crtc.Crtc);
    return false;
  }
  const TScreenLayout After = RestoredLayout(Recorded, *Now);
  // Every picture, as it is and as it will be, lies inside the screen at every step.
  int Width = 0, Height = 0;
  Bounds(Now->Crtcs, Width, Height);
  Width = std::max({Width, After.ScreenWidth, Now->ScreenWidth});
  Height = std::max({Height, After.ScreenHeight, Now->ScreenHeight});
  if (Width > Now->ScreenWidth || Height > Now->ScreenHeight) SetScreenSize(X, Width, Height, *Now);
  if (!ScreenSizeTaken(Trap, Width, Height, Why)) return false;
  for (std::size_t I = 0; I < After.Crtcs.size(); ++I)
    if (After.Crtcs[I] != Now->Crtcs[I] && !SetCrtc(X, After.Crtcs[I], After.Crtcs[I].Mode, Trap, Why)) return false;
  // Always: the millimetres are the recorded ones again too.
  XRRSetScreenSize(X, DefaultRootWindow(X), After.ScreenWidth, After.ScreenHeight, After.ScreenWidthMM,
                   After.ScreenHeightMM);
  return ScreenSizeTaken(Trap, After.ScreenWidth, After.ScreenHeight, Why);
}

// ---- the guardian's command line ----

namespace {

std::string Hex(unsigned long Id) {
  char Text[24];
  std::snprintf(Text, sizeof Text, "0x%lx", Id);
  return Text;
}

std::string Size(int Width, int Height) { return std::to_string(Width) + "x" + std::to_string(Height); }

// A whole number, all of Text, in [Least, Most]; hexadecimal after "0x", else decimal.
bool ParseNumber(const std::string& Text, long long Least, long long Most, long long& Value) {
  if (Text.empty() || Text.front() == ' ' || Text.front() == '+') return false;
  const bool Hexadecimal = Text.rfind("0x", 0) == 0;
  errno = 0;
  char* End = nullptr;
  Value = std::strtoll(Text.c_str(), &End, Hexadecimal ? 16 : 10);
  return errno == 0 && *End == '\0' && Value >= Least && Value <= Most;
}

bool ParseId(const std::string& Text, unsigned long& Id) {
  long long Value = 0;
  if (!ParseNumber(Text, 1, 0x1FFFFFFF, Value)) return false;  // X ids have 29 bits
  Id = static_cast<unsigned long>(Value);
  return true;
}

// "WIDTHxHEIGHT", each at least Least.
bool ParseSize(const std::string& Text, int Least, int& Width, int& Height) {
  const auto By = Text.find('x');
  long long W = 0, H = 0;
  if (By == std::string::npos || !ParseNumber(Text.substr(0, By), Least, 32767, W) ||
      !ParseNumber(Text.substr(By + 1), Least, 32767, H))
    return false;
  Width = static_cast<int>(W);
  Height = static_cast<int>(H);
  return true;
}

// "WIDTHxHEIGHT+X+Y", as X writes a geometry.
bool ParseArea(const std::string& Text, TCrtcMode& Crtc) {
  const auto First = Text.find('+');
  const auto Second = First == std::string::npos ? First : Text.find('+', First + 1);
  long long X = 0, Y = 0;
  if (Second == std::string::npos || !ParseSize(Text.substr(0, First), 1, Crtc.Width, Crtc.Height) ||
      !ParseNumber(Text.substr(First + 1, Second - First - 1), -32768, 32767, X) ||
      !ParseNumber(Text.substr(Second + 1), -32768, 32767, Y))
    return false;
  Crtc.X = static_cast<int>(X);
  Crtc.Y = static_cast<int>(Y);
  return true;
}

// One of the four rotations, with or without the reflections.
bool ParseRotation(const std::string& Text, Rotation& Rotate) {
  long long Value = 0;
  if (!ParseNumber(Text, 1, RR_Rotate_270 | RR_Reflect_X | RR_Reflect_Y, Value)) return false;
  const long long Turn = Value & 0xF;
  if (Turn != RR_Rotate_0 && Turn != RR_Rotate_90 && Turn != RR_Rotate_180 && Turn != RR_Rotate_270)
    return false;
  Rotate = static_cast<Rotation>(Value);
  return true;
}

bool ParseOutputs(const std::string& Text, std::vector<RROutput>& Outputs) {
  Outputs.clear();
  for (std::size_t Start = 0;;) {
    const auto Comma = Text.find(',', Start);
    unsigned long Id = 0;
    if (!ParseId(Text.substr(Start, Comma == std::string::npos ? std::string::npos : Comma - Start), Id))
      return false;
    Outputs.push_back(Id);
    if (Comma == std::string::npos) return true;
    Start = Comma + 1;
  }
}

struct TField {
  const char* Name;
  const char* Expected;  // for the message about a bad value
  std::function<bool(TGuardedMode&, const std::string&)> Parse;
  std::function<std::string(const TGuardedMode&)> Format;
};

const std::vector<TField>& Fields() {
  static const std::vector<TField> Table = {
      {"display", "the name of an X display",
       [](TGuardedMode& G, const std::string& V) {
         G.Display = V;
         return !V.empty();
       },
       [](const TGuardedMode& G) { return G.Display; }},
      {"crtc", "an X id such as 0x3f",
       [](TGuardedMode& G, const std::string& V) { return ParseId(V, G.Desktop.Crtc.Crtc); },
       [](const TGuardedMode& G) { return Hex(G.Desktop.Crtc.Crtc); }},
      {"mode", "an X id such as 0x5e",
       [](TGuardedMode& G, const std::string& V) { return ParseId(V, G.Desktop.Crtc.Mode); },
       [](const TGuardedMode& G) { return Hex(G.Desktop.Crtc.Mode); }},
      {"area", "WIDTHxHEIGHT+X+Y",
       [](TGuardedMode& G, const std::string& V) { return ParseArea(V, G.Desktop.Crtc); },
       [](const TGuardedMode& G) {
         const TCrtcMode& C = G.Desktop.Crtc;
         return Size(C.Width, C.Height) + "+" + std::to_string(C.X) + "+" + std::to_string(C.Y);
       }},
      {"rotation", "1, 2, 4 or 8, with 16 and 32 added for reflections",
       [](TGuardedMode& G, const std::string& V) { return ParseRotation(V, G.Desktop.Crtc.Rotate); },
       [](const TGuardedMode& G) { return std::to_string(G.Desktop.Crtc.Rotate); }},
      {"outputs", "X ids separated by commas",
       [](TGuardedMode& G, const std::string& V) { return ParseOutputs(V, G.Desktop.Crtc.Outputs); },
       [](const TGuardedMode& G) {
         std::string Text;
         for (RROutput Output : G.Desktop.Crtc.Outputs) Text += (Text.empty() ? "" : ",") + Hex(Output);
         return Text;
       }},
      {"screen", "WIDTHxHEIGHT in pixels",
       [](TGuardedMode& G, const std::string& V) {
         return ParseSize(V, 1, G.Desktop.ScreenWidth, G.Desktop.ScreenHeight);
       },
       [](const TGuardedMode& G) { return Size(G.Desktop.ScreenWidth, G.Desktop.ScreenHeight); }},
      {"screen-mm", "WIDTHxHEIGHT in millimetres",
       [](TGuardedMode& G, const std::string& V) {
         return ParseSize(V, 0, G.Desktop.ScreenWidthMM, G.Desktop.ScreenHeightMM);
       },
       [](const TGuardedMode& G) { return Size(G.Desktop.ScreenWidthMM, G.Desktop.ScreenHeightMM); }},
      {"program-mode", "an X id such as 0x64",
       [](TGuardedMode& G, const std::string& V) { return ParseId(V, G.ProgramMode); },
       [](const TGuardedMode& G) { return Hex(G.ProgramMode); }},
      {"holder", "an X id such as 0x1a00005",
       [](TGuardedMode& G, const std::string& V) { return ParseId(V, G.Holder); },
       [](const TGuardedMode& G) { return Hex(G.Holder); }},
  };
  return Table;
}

}  // namespace

std::vector<std::string> GuardianArguments(const TGuardedMode& Guarded) {
  std::vector<std::string> Words;
  for (const TField& Field : Fields()) Words.push_back(std::string(Field.Name) + "=" + Field.Format(Guarded));
  return Words;
}

TGuardedMode ParseGuardianArguments(const std::vector<std::string>& Words) {
  TGuardedMode Guarded;
  std::set<std::string> Seen;
  for (const std::string& Word : Words) {
    const auto Equals = Word.find('=');
    const std::string Name = Word.substr(0, Equals);
    auto Field =
        std::find_if(Fields().begin(), Fields().end(), [&](const TField& F) { return Name == F.Name; });
    if (Equals == std::string::npos || Field == Fields().end())
      throw std::invalid_argument("unknown argument \"" + Word + "\"");
    if (!Seen.insert(Name).second) throw std::invalid_argument("\"" + Name + "=\" is given twice");
    if (!Field->Parse(Guarded, Word.substr(Equals + 1)))
      throw std::invalid_argument("bad argument \"" + Word + "\": " + Name + " must be " + Field->Expected);
  }
  for (const TField& Field : Fields())
    if (!Seen.count(Field.Name))
      throw std::invalid_argument("no \"" + std::string(Field.Name) + "=\" argument");
  return Guarded;
}
