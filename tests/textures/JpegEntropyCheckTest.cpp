// The pass over the markers decodes each Huffman-coded scan's data: it must refuse nothing
// libjpeg's strict decode (djpeg -strict) accepts, and refuse data that ends early, restarts
// out of order and stray bytes as libjpeg does. Pictures in many forms from cjpeg and the
// project's writer, and broken copies of them, each tried both ways.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/textures/HostilePictures.h"
#include "tests/textures/TestPictures.h"
#include "textures/JpegEntropyCheck.h"
#include "textures/JpegStructure.h"
#include "tools/ImageWriting.h"

namespace {

constexpr int Width = 100, Height = 75;  // MCUs with padding blocks at the right and bottom

// A gradient with noisy tiles: short and long codes, big and small coefficients.
std::vector<std::uint8_t> Pixels() {
  const TPicture Pattern = PatternPicture(Width, Height);
  std::vector<std::uint8_t> Bytes(Pattern.Pixels.begin(), Pattern.Pixels.end());
  std::uint32_t Seed = 12345;
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width; ++X)
      if ((X / 12 + Y / 10) % 3 == 0)
        for (int C = 0; C < 3; ++C) {
          Seed = Seed * 1103515245 + 12345;
          Bytes[(static_cast<std::size_t>(Y) * Width + X) * 3 + C] = static_cast<std::uint8_t>(Seed >> 16);
        }
  return Bytes;
}

// What the pass says of the bytes; empty when it finds nothing wrong.
std::string PassProblem(const TBytes& Jpeg) {
  TJpegBytes Bytes{std::span<const std::uint8_t>(Jpeg)};
  const TJpegStructure Found = ReadJpegStructure(Bytes);
  return Found.HeaderProblem + Found.ScanProblem;
}

bool Found(const char* Program) {
  return std::system(("command -v " + std::string(Program) + " >/dev/null 2>&1").c_str()) == 0;
}

int Status(const std::string& Command) {
  const int Result = std::system(Command.c_str());
  return WIFEXITED(Result) ? WEXITSTATUS(Result) : -1;
}

TBytes ReadFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  return TBytes(std::istreambuf_iterator<char>(In), {});
}

struct TDataRange {
  std::size_t Begin, End;  // a scan's entropy-coded data
};
std::vector<TDataRange> ScanData(const TBytes& Jpeg) {
  std::vector<TDataRange> Ranges;
  for (const TJpegSegment& Segment : JpegSegments(Jpeg))
    if (Segment.Marker == 0xDA)
      Ranges.push_back({Segment.Begin + 2 + (Jpeg[Segment.Begin + 2] << 8 | Jpeg[Segment.Begin + 3]), Segment.End});
  return Ranges;
}

// The first restart marker in the range, or its end.
std::size_t FirstRestart(const TBytes& Jpeg, const TDataRange& Range) {
  for (std::size_t At = Range.Begin; At + 1 < Range.End; ++At)
    if (Jpeg[At] == 0xFF && Jpeg[At + 1] >= 0xD0 && Jpeg[At + 1] <= 0xD7) return At;
  return Range.End;
}

TBytes Erased(TBytes Jpeg, std::size_t Begin, std::size_t End) {
  Jpeg.erase(Jpeg.begin() + static_cast<std::ptrdiff_t>(Begin), Jpeg.begin() + static_cast<std::ptrdiff_t>(End));
  return Jpeg;
}

TBytes Inserted(TBytes Jpeg, std::size_t At, const TBytes& Bytes) {
  Jpeg.insert(Jpeg.begin() + static_cast<std::ptrdiff_t>(At), Bytes.begin(), Bytes.end());
  return Jpeg;
}

struct TVariant {
  std::string Name;
  TBytes Bytes;
  // Whether libjpeg's verdict on it is its own, whatever its read buffer: then the pass must
  // agree both ways. For the others, libjpeg's fast path may pass over a bad code unsaid, or
  // its bit buffer take in a few stray bytes (and report them later or never), so the pass
  // only must not refuse what libjpeg accepts.
  bool Exact;
};

// Broken copies: each scan's data cut short or followed by stray bytes, its first restart
// marker dropped, renumbered, doubled or after a stray byte, and bytes changed here and there.
std::vector<TVariant> BrokenCopies(const std::string& Name, const TBytes& Jpeg) {
  std::vector<TVariant> Variants;
  const std::vector<TDataRange> Scans = ScanData(Jpeg);
  for (std::size_t S = 0; S < Scans.size(); ++S) {
    const TDataRange Scan = Scans[S];
    const std::string Of = Name + ", scan " + std::to_string(S + 1) + ": ";
    if (Scan.End <= Scan.Begin) continue;
    Variants.push_back({Of + "a byte short", Erased(Jpeg, Scan.End - 1, Scan.End), true});
    Variants.push_back({Of + "half of it", Erased(Jpeg, (Scan.Begin + Scan.End) / 2, Scan.End), true});
    Variants.push_back({Of + "8 stray bytes after it", Inserted(Jpeg, Scan.End, TBytes(8, 0x00)), true});
    Variants.push_back({Of + "3 stray bytes after it", Inserted(Jpeg, Scan.End, TBytes(3, 0x00)), false});
    if (const std::size_t Restart = FirstRestart(Jpeg, Scan); Restart < Scan.End) {
      Variants.push_back({Of + "a restart dropped", Erased(Jpeg, Restart, Restart + 2), true});
      TBytes Misnumbered = Jpeg;
      Misnumbered[Restart + 1] = static_cast<std::uint8_t>(0xD0 + ((Jpeg[Restart + 1] - 0xD0 + 1) & 7));
      Variants.push_back({Of + "a restart misnumbered", Misnumbered, true});
      Variants.push_back({Of + "a restart doubled", Inserted(Jpeg, Restart, {0xFF, Jpeg[Restart + 1]}), true});
      Variants.push_back({Of + "8 stray bytes before a restart", Inserted(Jpeg, Restart, TBytes(8, 0x42)), true});
      Variants.push_back({Of + "a stray byte before a restart", Inserted(Jpeg, Restart, {0x42}), false});
    }
    for (int Piece = 1; Piece <= 5; ++Piece) {
      std::size_t At = Scan.Begin + (Scan.End - Scan.Begin) * Piece / 6;
      // Within the data and away from markers and stuffed bytes, and making none.
      if (At >= Scan.End || Jpeg[At] == 0xFF || (At > 0 && Jpeg[At - 1] == 0xFF) || (Jpeg[At] ^ 0x5A) == 0xFF) continue;
      TBytes Changed = Jpeg;
      Changed[At] ^= 0x5A;
      Variants.push_back({Of + "byte " + std::to_string(At) + " changed", Changed, false});
    }
  }
  return Variants;
}

TEST(JpegEntropyCheck, AgreesWithLibjpegsStrictDecode) {
  if (!Found("cjpeg") || !Found("djpeg")) GTEST_SKIP() << "cjpeg and djpeg (libjpeg-turbo-progs) are not installed";
  TScratchFolder Folder;
  const std::vector<std::uint8_t> Rgb = Pixels();
  {
    std::ofstream Ppm(Folder.Path("picture.ppm"), std::ios::binary);
    Ppm << "P6\n" << Width << " " << Height << "\n255\n";
    Ppm.write(reinterpret_cast<const char*>(Rgb.data()), static_cast<std::streamsize>(Rgb.size()));
  }
  // Successive approximation down from bit 4, bands split, DC alone and by component.
  const char* Successive =
      "0,1,2: 0-0, 0, 3; 0: 1-9, 0, 4; 2: 1-63, 0, 2; 1: 1-63, 0, 2; 0: 10-63, 0, 4;"
      "0,1,2: 0-0, 3, 2; 0: 1-63, 4, 3; 0: 1-63, 3, 2; 1: 1-63, 2, 1; 2: 1-63, 2, 1;"
      "0,1,2: 0-0, 2, 1; 0,1,2: 0-0, 1, 0; 0: 1-63, 2, 1; 0: 1-63, 1, 0; 1: 1-63, 1, 0; 2: 1-63, 1, 0;";
  const char* DcByComponent = "0: 0-0, 0, 1; 1: 0-0, 0, 0; 2: 0-0, 0, 0; 0: 1-63, 0, 0; 1: 1-63, 0, 0;"
                              "2: 1-63, 0, 0; 0: 0-0, 1, 0;";
  const char* ComponentScans = "0; 1; 2;";
  const char* ChromaTogether = "0; 1, 2;";
  struct TEncoding {
    const char* Name;
    std::string Options;
    const char* Script = nullptr;
  };
  const TEncoding Encodings[] = {
      {"baseline", "-quality 90"},
      {"optimized at quality 100", "-optimize -quality 100"},
      {"quality 100, the standard tables' codes of 13 to 16 bits", "-quality 100"},
      {"4:4:4", "-sample 1x1"},
      {"4:2:2", "-sample 2x1 -optimize"},
      {"4:4:0", "-sample 1x2"},
      {"4:1:1", "-sample 4x1"},
      {"gray", "-grayscale"},
      {"restarts each row", "-restart 1"},
      {"restarts each 5 MCUs", "-restart 5B -sample 1x1"},
      {"component scans", "", ComponentScans},
      {"chroma together", "-restart 3B", ChromaTogether},
      {"progressive", "-progressive"},
      {"progressive with restarts", "-progressive -restart 2B"},
      {"progressive gray", "-grayscale -progressive -optimize"},
      {"successive approximation", "-quality 98", Successive},
      {"successive approximation with restarts", "-restart 3B -sample 1x1", Successive},
      {"DC by component", "-sample 2x1", DcByComponent},
      {"arithmetic", "-arithmetic"},
      {"arithmetic progressive", "-arithmetic -progressive -restart 1"},
  };
  std::vector<TVariant> Variants;
  for (const TEncoding& Encoding : Encodings) {
    std::string Options = Encoding.Options;
    if (Encoding.Script) {
      std::ofstream(Folder.Path("script.txt")) << Encoding.Script;
      Options += " -scans " + Folder.Path("script.txt");
    }
    ASSERT_EQ(Status("cjpeg " + Options + " -outfile " + Folder.Path("made.jpg") + " " + Folder.Path("picture.ppm")), 0)
        << Encoding.Name;
    const TBytes Jpeg = ReadFile(Folder.Path("made.jpg"));
    Variants.push_back({Encoding.Name, Jpeg, true});
    // Arithmetic data runs on with zeros where it ends: the pass leaves it to libjpeg.
    if (Encoding.Options.find("-arithmetic") == std::string::npos)
      for (TVariant& Broken : BrokenCopies(Encoding.Name, Jpeg)) Variants.push_back(std::move(Broken));
  }
  // Four components, from the project's writer.
  std::vector<std::uint8_t> Cmyk;
  for (std::size_t I = 0; I < Rgb.size(); I += 3) Cmyk.insert(Cmyk.end(), {Rgb[I], Rgb[I + 1], Rgb[I + 2], 200});
  for (const bool Progressive : {false, true}) {
    const std::string Name = Progressive ? "CMYK progressive" : "CMYK";
    const TBytes Jpeg = EncodeJpeg(Width, Height, 4, Cmyk.data(), 90, Progressive, false, 1);
    Variants.push_back({Name, Jpeg, true});
    for (TVariant& Broken : BrokenCopies(Name, Jpeg)) Variants.push_back(std::move(Broken));
  }

  for (const TVariant& Variant : Variants) {
    SCOPED_TRACE(Variant.Name);
    WriteBytesFile(Folder.Path("variant.jpg"), Variant.Bytes);
    const bool Strict = Status("djpeg -strict -outfile /dev/null " + Folder.Path("variant.jpg") + " 2>/dev/null") == 0;
    const std::string Problem = PassProblem(Variant.Bytes);
    EXPECT_TRUE(Problem.empty() || !Strict) << "refused what libjpeg's strict decode accepts: " << Problem;
    EXPECT_TRUE(!Variant.Exact || Problem.empty() == Strict)
        << "the pass: " << (Problem.empty() ? "accepted" : Problem) << "; libjpeg: " << (Strict ? "accepted" : "refused");
  }
}

// The check by itself over bytes in memory: a gray 16 x 8 picture of two blocks, each a DC
// code 0 and an end of block 0 (tables of one code each), so the data 0000 then 1111 is whole.
TEST(JpegEntropyCheck, FindsWhatIsWrongWithAScansData) {
  const TBytes OneCodeEach = {0x00, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00,   // DC 0: "0" -> 0
                              0x10, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00};  // AC 0: "0" -> EOB
  TJpegScanHeader Header;
  Header.Number = 1;
  Header.Components = {{0, 0, 0}};
  struct TCase {
    const char* Name;
    TBytes Data;
    int Marker;
    const char* Problem;  // empty for none
    bool Progressive = false;  // then a DC first scan
  };
  const TCase Cases[] = {
      {"whole", {0x0F, 0xFF, 0xD9}, 0xD9, ""},
      {"whole, then fill bytes", {0x0F, 0xFF, 0xFF, 0xFF, 0xD9}, 0xD9, ""},
      {"whole, the file's end for its marker", {0x0F}, -1, ""},
      {"whole, a few bytes after it", {0x0F, 1, 2, 3, 0xFF, 0xD9}, 0xD9, ""},
      {"no data", {0xFF, 0xD9}, 0xD9,
       "it is damaged: its data stops before the picture is whole (scan 1: a marker 0xD9 ends it at MCU 1 of 2)"},
      {"no data, no marker", {}, -1, "it is cut short: the file ends before the picture is whole (in the data of scan 1, MCU 1 of 2)"},
      {"a code no table gives where the data ends", {0x8F, 0xFF, 0xD9}, 0xD9,
       "it is damaged: its data stops before the picture is whole (scan 1: a marker 0xD9 ends it at MCU 1 of 2)"},
      // libjpeg's fast path reads it as a zero after 17 bits, unsaid; the rest is whole.
      {"a code no table gives, then more data", {0x80, 0x00, 0x00, 0xFF, 0xD9}, 0xD9, ""},
      {"a code no table gives in a progression", {0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0xD9}, 0xD9,
       "it is damaged: its data holds a code its tables do not give (scan 1, MCU 1 of 2)", true},
      {"8 bytes after it", {0x0F, 1, 2, 3, 4, 5, 6, 7, 8, 0xFF, 0xD9}, -1,
       "it is damaged: its data holds bytes that belong to no block (scan 1: 8 or more after its last MCU)"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TJpegEntropyCheck Check;
    Check.Frame(16, 8, Case.Progressive, {{1, 1}});
    ASSERT_TRUE(Check.Tables(OneCodeEach));
    Header.Se = Case.Progressive ? 0 : 63;
    ASSERT_TRUE(Check.CanCheck(Header));
    const TJpegEntropyCheck::TResult Result = Check.Scan(Header, Case.Data);
    EXPECT_EQ(Result.Problem, Case.Problem);
    EXPECT_TRUE(!Result.Problem.empty() || Result.Marker == Case.Marker) << Result.Marker;
  }
  // Tables libjpeg refuses leave the scans to it.
  TJpegEntropyCheck Check;
  Check.Frame(16, 8, false, {{1, 1}});
  Header.Se = 63;
  ASSERT_TRUE(Check.Tables(OneCodeEach));
  EXPECT_TRUE(Check.CanCheck(Header));
  EXPECT_TRUE(Check.Tables({0x00, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));  // two codes of one bit
  EXPECT_FALSE(Check.CanCheck(Header));
  EXPECT_FALSE(Check.Tables({0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));  // no fifth table
}

}  // namespace
