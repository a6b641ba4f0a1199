// Loading picture files by their extension through the real decoders (libjpeg, SDL's
// bitmap reader), and every bad file the tests can make: no GL needed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/textures/HostilePictures.h"
#include "tests/textures/TestPictures.h"
#include "textures/ImageLoading.h"
#include "textures/JpegDecoder.h"
#include "tools/ImageWriting.h"

namespace {

constexpr int JpegTolerance = 8;

// A picture that no test loads: what a caller keeps when the load gives none.
TPicture Untouched() { return PatternPicture(3, 2); }

TPicture Load(const std::string& Path) { return LoadPictureFile(Path).value_or(Untouched()); }

std::vector<std::uint8_t> WithBmpSize(std::vector<std::uint8_t> Bmp, std::int32_t Width, std::int32_t Height) {
  for (int I = 0; I < 4; ++I) {
    Bmp[18 + I] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(Width) >> (8 * I));
    Bmp[22 + I] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(Height) >> (8 * I));
  }
  return Bmp;
}

TEST(LoadPictureFile, JpegAndBitmapKeepTheImagesOrientation) {
  TScratchFolder Folder;
  const TPicture Quadrants = QuadrantPicture(32);
  EXPECT_TRUE(QuadrantsInPlace(Load(Folder.Write("q.jpg", JpegOf(Quadrants))), JpegTolerance));
  EXPECT_TRUE(QuadrantsInPlace(Load(Folder.Write("q-progressive.jpg", JpegOf(Quadrants, 95, true))),
                               JpegTolerance));
  // The bitmap is lossless and stored bottom row first: it must come back exactly.
  const TPicture Pattern = PatternPicture(8, 4);
  EXPECT_TRUE(PicturesClose(Load(Folder.Write("p.bmp", BmpOf(Pattern))), Pattern, 0));
}

// A width of 5 leaves a gap after each bitmap row and an odd row length: both readers
// must hand back packed rows.
TEST(LoadPictureFile, AWidthOfFiveWorks) {
  TScratchFolder Folder;
  const TPicture Pattern = PatternPicture(5, 3);
  EXPECT_TRUE(PicturesClose(Load(Folder.Write("five.bmp", BmpOf(Pattern))), Pattern, 0));
  TPicture Flat = QuadrantPicture(4);
  Flat.Width = 5, Flat.Height = 3;
  Flat.Pixels.assign(5 * 3 * 3, 200);
  EXPECT_TRUE(PicturesClose(Load(Folder.Write("five.jpg", JpegOf(Flat))), Flat, 2));
}

TEST(LoadPictureFile, GrayscaleGivesEqualRedGreenAndBlue) {
  TScratchFolder Folder;
  std::vector<std::uint8_t> Gray(16 * 8);
  for (std::size_t I = 0; I < Gray.size(); ++I) Gray[I] = static_cast<std::uint8_t>(I * 2);
  const TPicture Picture = Load(Folder.Write("gray.jpg", EncodeJpeg(16, 8, 1, Gray.data(), 100)));
  ASSERT_EQ(Picture.Width, 16);
  ASSERT_EQ(Picture.Height, 8);
  for (std::size_t I = 0; I < Gray.size(); ++I) {
    const std::uint8_t* Pixel = &Picture.Pixels[I * 3];
    ASSERT_EQ(Pixel[0], Pixel[1]) << "pixel " << I;
    ASSERT_EQ(Pixel[0], Pixel[2]) << "pixel " << I;
    ASSERT_NEAR(Pixel[0], Gray[I], 3) << "pixel " << I;
  }
}

// Adobe-style CMYK (stored inverted, as libjpeg writes it from CMYK input) becomes RGB.
TEST(LoadPictureFile, CmykJpegsAreConvertedToRgb) {
  TScratchFolder Folder;
  const TPicture Quadrants = QuadrantPicture(32);
  std::vector<std::uint8_t> Cmyk, HalfInk;
  for (std::size_t I = 0; I < Quadrants.Pixels.size(); I += 3) {
    Cmyk.insert(Cmyk.end(), {Quadrants.Pixels[I], Quadrants.Pixels[I + 1], Quadrants.Pixels[I + 2], 255});
    HalfInk.insert(HalfInk.end(), {255, 255, 255, 128});
  }
  EXPECT_TRUE(QuadrantsInPlace(Load(Folder.Write("cmyk.jpg", EncodeJpeg(32, 32, 4, Cmyk.data(), 95))),
                               JpegTolerance));
  const TPicture Gray = Load(Folder.Write("k.jpg", EncodeJpeg(32, 32, 4, HalfInk.data(), 95)));
  ASSERT_EQ(Gray.Pixels.size(), 32u * 32 * 3);
  for (const std::uint8_t Value : Gray.Pixels) ASSERT_NEAR(Value, 128, 3);
}

// The extension decides, in any letter case; the path itself is opened as written,
// so on this case-sensitive file system each of these names is its own file.
TEST(LoadPictureFile, TheExtensionDecidesInAnyLetterCase) {
  TScratchFolder Folder;
  std::filesystem::create_directory(Folder.Path("dir.jpg"));
  const auto Jpeg = JpegOf(PatternPicture(4, 4));
  struct TCase {
    const char* Name;
    std::vector<std::uint8_t> Bytes;
    int Width, Height;  // 3 x 2: the picture was left as it was
  };
  const TCase Cases[] = {
      {"glass.JPG", JpegOf(PatternPicture(4, 4)), 4, 4},
      {"glass.jpg", JpegOf(PatternPicture(8, 4)), 8, 4},
      {"GLASS.Jpg", JpegOf(PatternPicture(4, 8)), 4, 8},
      {"glass.Bmp", BmpOf(PatternPicture(16, 4)), 16, 4},
      {"glass.BMP", BmpOf(PatternPicture(4, 16)), 4, 16},
      {"glass.jpeg", Jpeg, 3, 2},
      {"glass.png", Jpeg, 3, 2},
      {"glass.gif", Jpeg, 3, 2},
      {"glass", Jpeg, 3, 2},
      {"glass.jpg.txt", Jpeg, 3, 2},
      {"dir.jpg/glass", Jpeg, 3, 2},  // the extension is the file name's, not the folder's
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const TPicture Picture = Load(Folder.Write(Case.Name, Case.Bytes));
    EXPECT_EQ(Picture.Width, Case.Width);
    EXPECT_EQ(Picture.Height, Case.Height);
    EXPECT_EQ(Picture.Pixels.size(), static_cast<std::size_t>(Case.Width) * Case.Height * 3);
  }
}

// Makes what stands in the folder under Name: the bytes, or the special entry Special makes.
using TMake = void (*)(const std::string& Path);
std::string MakeFile(const TScratchFolder& Folder, const std::string& Name, const TBytes& Bytes, TMake Special) {
  if (!Special) return Folder.Write(Name, Bytes);
  Special(Folder.Path(Name));
  return Folder.Path(Name);
}

// A scan codes four components at most: ten take a scan each.
TBytes TenComponents() {
  std::vector<TJpegScan> Scans;
  for (int C = 0; C < 10; ++C) Scans.push_back({{C}, 0, 63, 0, 0});
  return EncodeJpegScans(16, 16, 10, std::vector<std::uint8_t>(16 * 16 * 10, 9).data(), Scans);
}

TEST(LoadPictureFile, BadFilesGiveAClearErrorThatNamesTheFile) {
  TScratchFolder Folder;
  const auto Jpeg = JpegOf(PatternPicture(64, 64));
  const auto Progressive = JpegOf(PatternPicture(64, 64), 90, true);
  const auto Pattern = PatternPicture(64, 64).Pixels;
  const auto Arithmetic = EncodeJpeg(64, 64, 3, Pattern.data(), 90, false, true);
  const auto ArithmeticRestarts = EncodeJpeg(64, 64, 3, Pattern.data(), 90, false, true, 1);
  const auto Bmp = BmpOf(PatternPicture(4, 4));
  const auto Flat = EncodeJpeg(256, 256, 3, FlatGrayPixels(256, 256).data(), 90);
  auto Directory = [](const std::string& Path) { std::filesystem::create_directory(Path); };
  struct TCase {
    const char* Name;
    std::vector<std::uint8_t> Bytes;
    const char* What;
    TMake Special = nullptr;  // makes the entry in place of the bytes
  };
  // What a user reads after "Cannot load the picture <path>: ".
  const TCase Cases[] = {
      {"truncated.jpg", {Jpeg.begin(), Jpeg.begin() + Jpeg.size() / 2},
       "it is cut short: the file ends before the picture is whole (in the data of scan 1, MCU 6 of 16)"},
      {"cut-in-its-scan.jpg", {Flat.begin(), Flat.begin() + Flat.size() / 2},
       "it is cut short: the file ends before the picture is whole (in the data of scan 1, MCU 51 of 256)"},
      {"cut.jpg", CutByEndMarker(Jpeg, 0.5), "it is damaged: its data stops before the picture is whole (scan 1: a marker 0xD9 ends it at MCU 6 of 16)"},
      {"garbled.jpg", WithGarbledData(Jpeg), "it is damaged: its data stops before the picture is whole (scan 1: a marker 0xD3 ends it at MCU 8 of 16)"},
      {"header-only.jpg", {Jpeg.begin(), Jpeg.begin() + 200}, "it is cut short: the file ends before the picture is whole (Premature end of JPEG file)"},
      // Every row would be decoded, but from the first scans only: the picture would be blurred.
      {"scans-missing.jpg", CutBeforeScan(Progressive, 5),
       "it is cut short: the file ends before the picture is whole (colour component 1, from coefficient 0 on, never gets all its data)"},
      {"last-scan-missing.jpg", CutBeforeScan(Progressive, 10), "it is cut short: the file ends before the picture is whole (colour component 1, from coefficient 1 on,"},
      {"scans-ended.jpg", WithScans(Progressive, {1, 2, 3, 4, 5}), "it is damaged: its scans end before the picture is whole (colour component 1"},
      // Arithmetic decoding runs on with zeros past the end without a word.
      {"arithmetic-truncated.jpg", {Arithmetic.begin(), Arithmetic.begin() + Arithmetic.size() * 9 / 10},
       "it is cut short: the file ends before the picture is whole (Premature end of JPEG file)"},
      {"arithmetic-cut.jpg", CutByEndMarker(ArithmeticRestarts, 0.5), "it is damaged (Corrupt JPEG data: found marker 0xd9 instead of RST"},
      // Data libjpeg cannot decode whole: it would make the rest up and warn, and the pass,
      // decoding each scan's data before libjpeg, refuses it first.
      // A flat picture's DC table has one code, "0": noise soon gives a code it lacks. Other
      // tables take noise for codes and run out of data, or leave bytes over at the scan's end.
      {"noise-dc-data.jpg", WithScanData(FlatProgressive(1024, 1), 1, NoiseData(4000, 1)), "it is damaged: its data holds a code its tables do not give (scan 1, MCU 2 of 16384)"},
      {"noise-ac-data.jpg", WithScanData(FlatProgressive(1024, 3), 2, NoiseData(4000, 1)), "it is damaged: its data holds bytes that belong to no block (scan 2: 8 or more after its last MCU)"},
      {"noise-data.jpg", WithScanData(Flat, 1, NoiseData(4000, 2)), "it is damaged: its data stops before the picture is whole (scan 1: a marker 0xD9 ends it at MCU 86 of 256)"},
      {"noise-left-over.jpg", WithScanData(Jpeg, 1, NoiseData(4000, 2)), "it is damaged: its data holds bytes that belong to no block (scan 1: 8 or more after its last MCU)"},
      {"noise-arithmetic-data.jpg", WithScanData(Arithmetic, 1, NoiseData(4000, 3)), "it is damaged (Corrupt JPEG data: 3886 extraneous bytes before marker 0xd9)"},
      {"bytes-between-scans.jpg", WithBytesBeforeScan(Progressive, 3, TBytes(100, 0x11)), "it is damaged: its data holds bytes that belong to no block (scan 2: 8 or more after its last MCU)"},
      // Progressions that repeat or skip: the first scan that does is named.
      {"scan-flood.jpg", ScanFlood(64, MaxJpegScans), "it is damaged: its scans give a part of the picture twice (scan 3 codes coefficients 1 to 5 of colour component 1 a second time)"},
      {"dc-twice.jpg", WithScanRepeated(Progressive, 1, 1), "it is damaged: its scans give a part of the picture twice (scan 2 codes coefficients 0 to 0 of colour component 1 a second time)"},
      {"ac-before-dc.jpg", WithScans(Progressive, {2}), "it is damaged: its scans come in an order no picture has (scan 1 codes coefficients 1 to 5 of colour component 1 before the component's DC scan)"},
      {"refined-first.jpg", WithScans(Progressive, {1, 6}), "it is damaged: its scans come in an order no picture has (scan 2 refines coefficients 1 to 63 of colour component 1 before their first scan)"},
      {"refined-twice.jpg", WithScanRepeated(Progressive, 6, 1), "it is damaged: its scans give a part of the picture twice (scan 7 refines bit 1 of coefficients 1 to 63 of colour component 1, which is not their next bit)"},
      {"bit-skipped.jpg", WithScans(Progressive, {1, 2, 3, 4, 5, 10}), "it is damaged: its scans come in an order no picture has (scan 6 refines bit 0 of coefficients 1 to 63 of colour component 1, which is not their next bit)"},
      // libjpeg's own check lets a band coded to its last bit come again: not we.
      {"done-band-again.jpg", WithScanRepeated(DeepProgression(64), 2, 1), "it is damaged: its scans give a part of the picture twice (scan 3 codes coefficients 1 to 1 of colour component 1 a second time)"},
      {"sequential-twice.jpg", WithScanRepeated(Jpeg, 1, 1), "it is damaged: its scans give a part of the picture twice (scan 2 codes colour component 1 a second time)"},
      // Huffman data too short for the blocks the header declares.
      {"lying-baseline.jpg", LyingBaselineJpeg(), "it is damaged: its data stops before the picture is whole (scan 1: a marker 0xD9 ends it at MCU 17 of 1048576)"},
      {"lying-progressive.jpg", WithFrameSize(Progressive, 16384, 16384), "(scan 1: a marker 0xC4 ends it at MCU 17 of 1048576)"},
      // Arithmetic data has no least length: here libjpeg finds the lie, once it decoded the rows.
      {"lying-arithmetic.jpg", WithFrameSize(EncodeJpeg(64, 64, 3, Pattern.data(), 90, true, true), 16384, 16384),
       "it is damaged (Corrupt JPEG data: bad arithmetic code)"},
      {"lying-cmyk.jpg", WithFrameSize(EncodeJpeg(64, 64, 4, std::vector<std::uint8_t>(64 * 64 * 4, 99).data(), 90, true), 16384, 16384),
       "(scan 1: a marker 0xC4 ends it at MCU 65 of 4194304)"},
      // Sound markers over data that is not there or ends early: refused before the decoder starts.
      {"empty-ac-444.jpg", WithEmptyAcScans(EncodeJpeg(256, 256, 3, FlatGrayPixels(256, 256).data(), 75, true, false, 0, true)),
       "it is damaged: its data stops before the picture is whole (scan 2: a marker 0xC4 ends it at MCU 1 of 1024)"},
      {"empty-ac-cmyk.jpg", WithEmptyAcScans(EncodeJpeg(256, 256, 4, std::vector<std::uint8_t>(256 * 256 * 4, 99).data(), 75, true)),
       "it is damaged: its data stops before the picture is whole (scan 2: a marker 0xC4 ends it at MCU 1 of 1024)"},
      {"empty-ac-420.jpg", WithEmptyAcScans(FlatProgressive(256, 3)),
       "it is damaged: its data stops before the picture is whole (scan 2: a marker 0xC4 ends it at MCU 1 of 1024)"},
      {"baseline-cut-near-the-bottom.jpg", CutByEndMarker(Flat, 0.97),
       "it is damaged: its data stops before the picture is whole (scan 1: a marker 0xD9 ends it at MCU 245 of 256)"},
      {"restart-misnumbered.jpg", [] {
         TBytes Restarts = EncodeJpeg(64, 64, 3, PatternPicture(64, 64).Pixels.data(), 90, false, false, 1);
         for (std::size_t At = 0; At + 1 < Restarts.size(); ++At)
           if (Restarts[At] == 0xFF && Restarts[At + 1] == 0xD0) {
             Restarts[At + 1] = 0xD1;
             break;
           }
         return Restarts;
       }(),
       "it is damaged: a restart marker in its data is missing or out of order (scan 1, MCU 5 of 16: 0xD0 due, 0xD1 found)"},
      {"long-data.jpg", {}, "it is damaged: its data runs on far longer than a picture of its size can have (the data of scan 1 runs on past 114688 bytes, more than its 96 blocks can take)",
       [](const std::string& P) { WriteWithZeroRun(P, JpegOf(PatternPicture(64, 64)), JpegOf(PatternPicture(64, 64)).size() - 2, 64 << 20); }},
      {"long-arithmetic-data.jpg", {}, "(the data of scan 1 runs on past 1638400 bytes, more than its 96 blocks can take)",
       [](const std::string& P) {
         const TBytes Jpeg = EncodeJpeg(64, 64, 3, PatternPicture(64, 64).Pixels.data(), 90, false, true);
         WriteWithZeroRun(P, Jpeg, Jpeg.size() - 2, 64 << 20);
       }},
      {"junk.jpg", {}, "it is damaged: it holds a long run of bytes that belong to no part of a picture (more than 1 MB of stray bytes between two markers)",
       [](const std::string& P) { WriteWithZeroRun(P, JpegOf(PatternPicture(64, 64)), 2, std::uint64_t(8) << 30); }},
      // What libjpeg refuses, in plain words, its own after them.
      {"lossless.jpg", WithFrameMarker(Jpeg, 0xC3), "it is a lossless JPEG, which this program cannot show (Unsupported JPEG process: SOF type 0xc3)"},
      {"hierarchical.jpg", WithFrameMarker(Jpeg, 0xC5), "it is a hierarchical JPEG, which this program cannot show (Unsupported JPEG process: SOF type 0xc5)"},
      {"12-bit.jpg", WithPrecision(Jpeg, 12), "it has 12-bit samples, and this program shows only 8-bit JPEG pictures (Unsupported JPEG data precision 12)"},
      {"fractional-sampling.jpg", EncodeFlatJpegSampled(64, 64, {{4, 4}, {3, 3}, {1, 1}}),
       "its colour components are sampled in a way this program cannot show (Fractional sampling not implemented yet)"},
      {"zero-width.jpg", WithFrameSize(Jpeg, 0, 64), "it is damaged: its header gives it a width of 0 pixels (Empty JPEG image (DNL not supported))"},
      {"dnl.jpg", WithFrameSize(Jpeg, 64, 0), "it gives its height only after its data, which this program cannot read (Empty JPEG image (DNL not supported))"},
      {"two-components.jpg", EncodeJpeg(16, 16, 2, std::vector<std::uint8_t>(16 * 16 * 2, 9).data()),
       "it has 2 colour components, and this program shows only pictures of 1 (gray), 3 (colour) or 4 (CMYK) (Unsupported color conversion request)"},
      {"ten-components.jpg", TenComponents(), "it has 10 colour components"},
      {"bogus-table.jpg", WithBogusHuffmanTable(Jpeg), "it is damaged (Bogus Huffman table definition)"},
      {"unknown-component.jpg", WithUnknownScanComponent(Jpeg), "it is damaged (Invalid component ID 238 in SOS)"},
      {"garbage.jpg", {'G', 'a', 'r', 'b', 'a', 'g', 'e', '!', 0, 1, 2, 3}, "it is not a JPEG picture (Not a JPEG file: starts with 0x47 0x61)"},
      {"bitmap.jpg", Bmp, "it is a BMP picture, not a JPEG (Not a JPEG file: starts with 0x42 0x4d)"},
      {"empty.jpg", {}, "it is empty (Empty input file)"},
      {"memory.jpg", {}, ": Input/output error", [](const std::string& P) { MakeSymlink("/proc/self/mem", P); }},
      {"huge.jpg", WithFrameSize(Jpeg, 65535, 65535), "it is larger than any JPEG picture this program can show (Maximum supported image dimension is 65500 pixels)"},
      {"large.jpg", WithFrameSize(Jpeg, 20000, 20000), "is 20000 x 20000 pixels, larger than the largest texture side of 16384"},
      {"wide.jpg", WithFrameSize(Jpeg, 16385, 64), "is 16385 x 64 pixels"},
      {"lying.bmp", WithBmpSize(Bmp, 100000, 100000), "is 100000 x 100000 pixels, larger than the largest texture side"},
      {"lying-top-down.bmp", WithBmpSize(Bmp, 4, -100000), "is 4 x 100000 pixels"},
      {"lying-32.bmp", LyingBitmap(), "its header declares 16384 x 16384 pixels of 32 bits, 1073741878 bytes with the headers, but the file has 70"},
      {"no-pixels.bmp", WithBmpSize(Bmp, 0, 4), "its header gives no pixels (0 x 4)"},
      {"short.bmp", WithBmpSize(Bmp, 1000, 1000), "its header declares 1000 x 1000 pixels of 24 bits"},
      {"garbage.bmp", std::vector<std::uint8_t>(64, 'G'), "File is not a Windows BMP file"},
      {"tiny.bmp", {'B', 'M', 0, 0, 0}, "too short to be a Windows bitmap (5 bytes)"},
      {"empty.bmp", {}, "too short to be a Windows bitmap (0 bytes)"},
      {"glass.jpg", {}, "it is a directory, not a file", Directory},
      {"glass.bmp", {}, "it is a directory, not a file", Directory},
      // Refused without blocking: nobody ever writes into this FIFO.
      {"fifo.jpg", {}, "it is a FIFO (named pipe), not a file", MakeFifo},
      {"fifo.bmp", {}, "it is a FIFO (named pipe), not a file", MakeFifo},
      {"socket.jpg", {}, "it is a socket, not a file", MakeSocket},
      {"zero.jpg", {}, "it is a character device, not a file", [](const std::string& P) { MakeSymlink("/dev/zero", P); }},
      {"dangling.jpg", {}, "it is a symbolic link to nowhere.jpg, which does not exist",
       [](const std::string& P) { MakeSymlink("nowhere.jpg", P); }},
      {"loop.jpg", {}, "Too many levels of symbolic links", [](const std::string& P) { MakeSymlink(P, P); }},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::string Path = MakeFile(Folder, Case.Name, Case.Bytes, Case.Special);
    try {
      (void)LoadPictureFile(Path);
      ADD_FAILURE() << "no error";
    } catch (const EImageError& Error) {
      const std::string Message = Error.what();
      EXPECT_NE(Message.find(Path), std::string::npos) << Message;
      EXPECT_NE(Message.find(Case.What), std::string::npos) << Message;
    }
  }
}

// libjpeg decodes every row of a file that lacks only its end marker: so do we, whatever
// the coding, except arithmetic coding, which cannot tell an early end (above).
TEST(LoadPictureFile, AFileLackingOnlyItsEndMarkerIsDecodedWhole) {
  TScratchFolder Folder;
  const auto Pixels = PatternPicture(64, 48).Pixels;
  struct TCase {
    const char* Name;
    std::vector<std::uint8_t> Jpeg;
  };
  const TCase Cases[] = {
      {"baseline.jpg", EncodeJpeg(64, 48, 3, Pixels.data(), 90)},
      {"progressive.jpg", EncodeJpeg(64, 48, 3, Pixels.data(), 90, true)},
      {"restarts.jpg", EncodeJpeg(64, 48, 3, Pixels.data(), 90, false, false, 1)},
      {"progressive-restarts.jpg", EncodeJpeg(64, 48, 3, Pixels.data(), 90, true, false, 1)},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const TPicture Whole = Load(Folder.Write(Case.Name, Case.Jpeg));
    ASSERT_EQ(Whole.Width, 64);
    EXPECT_TRUE(PicturesClose(Load(Folder.Write(Case.Name, WithoutEndMarker(Case.Jpeg))), Whole, 0));
  }
}

struct TCost {
  long PeakGrowthKb;  // beside a process that does nothing
  double Seconds;
};

// What a child process that runs Work costs: its peak resident size, and its time.
TCost CostOf(void (*Work)(const std::string& Path), const std::string& Path) {
  auto Run = [&](bool Working) {
    const auto Start = std::chrono::steady_clock::now();
    const pid_t Child = fork();
    if (Child == 0) {
      if (Working) {
        try {
          Work(Path);
        } catch (const std::exception&) {
        }
      }
      _exit(0);
    }
    int State = 0;
    rusage Usage{};
    wait4(Child, &State, 0, &Usage);
    return TCost{Usage.ru_maxrss, std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count()};
  };
  const TCost Idle = Run(false), Working = Run(true);
  return {Working.PeakGrowthKb - Idle.PeakGrowthKb, Working.Seconds};
}

// Memory is taken for the rows really decoded, and only once the file's structure holds:
// a few bytes that claim a huge picture, a progression that repeats or goes on and on, junk
// by the gigabyte, all fail without costing much memory or time.
TEST(LoadPictureFile, HostileFilesCostLittleMemoryAndTime) {
  TScratchFolder Folder;
  struct TCase {
    const char* Name;
    std::vector<std::uint8_t> Bytes;
    TMake Special = nullptr;  // writes the file in place of the bytes
  };
  const TCase Cases[] = {
      {"lying.jpg", LyingBaselineJpeg()},
      {"lying-progressive.jpg", WithFrameSize(JpegOf(PatternPicture(64, 64), 90, true), 16384, 16384)},
      {"lying-cmyk.jpg", WithFrameSize(FlatProgressive(64, 4), 16384, 16384)},
      {"ac-before-dc.jpg", WithFrameSize(WithScans(FlatProgressive(64, 1), {2}), 16384, 16384)},
      {"refinement-flood.jpg", WithScanRepeated(FlatProgressive(2048, 3), 6, 5000)},
      {"ac-flood.jpg", ScanFlood(2048, 290)},
      {"dc-flood.jpg", WithScanRepeated(FlatProgressive(2048, 3), 1, 5000)},
      {"done-band-flood.jpg", WithScanRepeated(DeepProgression(2048), 2, 5000)},
      {"junk.jpg", {}, [](const std::string& P) { WriteWithZeroRun(P, JpegOf(PatternPicture(64, 64)), 2, std::uint64_t(8) << 30); }},
      {"long-data.jpg", {}, [](const std::string& P) {
         const TBytes Jpeg = JpegOf(PatternPicture(64, 64));
         WriteWithZeroRun(P, Jpeg, Jpeg.size() - 2, std::uint64_t(2) << 30);
       }},
      {"long-arithmetic-data.jpg", {}, [](const std::string& P) {
         const TBytes Jpeg = EncodeJpeg(64, 64, 3, PatternPicture(64, 64).Pixels.data(), 90, false, true);
         WriteWithZeroRun(P, Jpeg, Jpeg.size() - 2, std::uint64_t(2) << 30);
       }},
      {"lying.bmp", LyingBitmap()}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::string Path = MakeFile(Folder, Case.Name, Case.Bytes, Case.Special);
    EXPECT_THROW(Load(Path), EImageError);
    const TCost Cost = CostOf([](const std::string& P) { Load(P); }, Path);
    RecordProperty(std::string(Case.Name) + "-peak-growth-kB", std::to_string(Cost.PeakGrowthKb));
    RecordProperty(std::string(Case.Name) + "-seconds", std::to_string(Cost.Seconds));
    EXPECT_LT(Cost.PeakGrowthKb, 100 * 1024) << "kB more than a process that reads nothing";
    EXPECT_LT(Cost.Seconds, 10) << "seconds to refuse it";
  }
}

// Files that are whole and well-formed, however unusual their scans, still decode.
TEST(LoadPictureFile, WellFormedScansOfEveryKindDecode) {
  TScratchFolder Folder;
  const TPicture Quadrants = QuadrantPicture(64);
  const std::uint8_t* Pixels = Quadrants.Pixels.data();
  TBytes Junk = JpegOf(Quadrants);
  Junk.insert(Junk.begin() + 2, 64 * 1024, 0);  // stray bytes after the start marker, below the bound
  struct TCase {
    const char* Name;
    std::vector<std::uint8_t> Jpeg;
    bool Colour = true;  // the quadrants in colour; else another picture
  };
  const TCase Cases[] = {
      {"component-scans.jpg", EncodeJpegScans(64, 64, 3, Pixels, {{{0}, 0, 63, 0, 0}, {{1}, 0, 63, 0, 0}, {{2}, 0, 63, 0, 0}})},
      {"spectral-only.jpg", EncodeJpegScans(64, 64, 3, Pixels, {{{0, 1, 2}, 0, 0, 0, 0}, {{0}, 1, 63, 0, 0}, {{1}, 1, 63, 0, 0}, {{2}, 1, 63, 0, 0}})},
      {"deep-bits.jpg", EncodeJpegScans(64, 64, 1, Pixels, {{{0}, 0, 0, 0, 3}, {{0}, 1, 63, 0, 3}, {{0}, 0, 0, 3, 2}, {{0}, 1, 63, 3, 2},
                                                            {{0}, 0, 0, 2, 1}, {{0}, 1, 63, 2, 1}, {{0}, 0, 0, 1, 0}, {{0}, 1, 63, 1, 0}}),
       false},
      {"progressive-arithmetic.jpg", EncodeJpeg(64, 64, 3, Pixels, 95, true, true)},
      {"flat-arithmetic.jpg", EncodeJpeg(64, 64, 3, FlatGrayPixels(64, 64).data(), 75, false, true), false},
      {"flat-progressive-arithmetic.jpg", EncodeJpeg(64, 64, 3, FlatGrayPixels(64, 64).data(), 75, true, true), false},
      {"progressive-restarts.jpg", EncodeJpeg(64, 64, 3, Pixels, 95, true, false, 1)},
      {"junk-below-the-bound.jpg", Junk},
      // Scan scripts that walk the blocks far more often than libjpeg's own, yet code each bit
      // of each coefficient once.
      {"deep-progression.jpg", DeepProgression(64), false},
      {"one-luma-coefficient-per-scan.jpg", OneLumaCoefficientPerScan(64), false},
      {"successive-approximation.jpg", SuccessiveApproximation(64, 11), false},
      {"every-bit-its-own-scan.jpg", EveryBitItsOwnScan(64), false},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const TPicture Picture = Load(Folder.Write(Case.Name, Case.Jpeg));
    EXPECT_EQ(Picture.Width, 64);
    if (Case.Colour) {
      EXPECT_TRUE(QuadrantsInPlace(Picture, JpegTolerance));
    }
  }
}

// Above its budget a decoding is refused before it takes the memory, with what it needs.
TEST(JpegDecoder, APictureNeedingMoreThanTheBudgetIsRefused) {
  const auto Baseline = EncodeJpeg(1024, 1024, 3, FlatGrayPixels(1024, 1024).data(), 75);
  const auto Progressive = EncodeJpeg(1024, 1024, 3, FlatGrayPixels(1024, 1024).data(), 75, true);
  constexpr std::uint64_t MB = 1 << 20;
  struct TCase {
    const char* Name;
    const TBytes& Jpeg;
    std::uint64_t Budget;
    const char* Said;  // empty: decoded
  };
  const TCase Cases[] = {
      {"baseline", Baseline, 3 * MB, ""},
      {"baseline", Baseline, 3 * MB - 1, "Cannot load the picture baseline: it needs 3 MB of memory to decode, more than half of the 6 MB this machine has available"},
      // its pixels, and the coefficients of its 24576 blocks until the last scan
      {"progressive", Progressive, 6 * MB, ""},
      {"progressive", Progressive, 6 * MB - 1, "it needs 6 MB of memory to decode"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(std::string(Case.Name) + " in " + std::to_string(Case.Budget));
    try {
      EXPECT_EQ(DecodeJpegMemory(Case.Jpeg.data(), Case.Jpeg.size(), Case.Name, 16384, Case.Budget).Width, 1024);
      EXPECT_STREQ(Case.Said, "");
    } catch (const EImageError& Error) {
      EXPECT_NE(std::string(Case.Said), "") << Error.what();
      EXPECT_NE(std::string(Error.what()).find(Case.Said), std::string::npos) << Error.what();
    }
  }
  std::ifstream MemoryInfo("/proc/meminfo");
  std::string Key;
  std::uint64_t TotalKb = 0;
  MemoryInfo >> Key >> TotalKb;
  ASSERT_EQ(Key, "MemTotal:");
  EXPECT_GT(JpegMemoryBudget(), 0u);
  EXPECT_LE(JpegMemoryBudget(), TotalKb * 1024 / 2);
}

// The file is held in memory while it is decoded: a file larger than the budget is refused
// once that much was read, with what it took.
TEST(JpegDecoder, AFileLargerThanTheBudgetIsRefused) {
  TScratchFolder Folder;
  TBytes Jpeg = JpegOf(QuadrantPicture(64));
  const TBytes Comment = [] {
    TBytes Segment = {0xFF, 0xFE, 0xFF, 0xFF};  // a comment of 65533 bytes
    Segment.resize(0xFFFF + 2, 'c');
    return Segment;
  }();
  for (int I = 0; I < 40; ++I) Jpeg.insert(Jpeg.begin() + 2, Comment.begin(), Comment.end());  // 2.6 MB
  const std::string Path = Folder.Write("comments.jpg", Jpeg);
  constexpr std::uint64_t MB = 1 << 20;
  EXPECT_TRUE(QuadrantsInPlace(DecodeJpegFile(Path, 16384, 3 * MB), JpegTolerance));
  try {
    (void)DecodeJpegFile(Path, 16384, 2 * MB);
    ADD_FAILURE() << "no error";
  } catch (const EImageError& Error) {
    EXPECT_STREQ(Error.what(), ("Cannot load the picture " + Path +
                                ": its file is larger than the memory one picture may take (more than 2 MB read, half of "
                                "the 4 MB this machine has available)")
                                   .c_str());
  }
}

// libjpeg recovers from stray bytes between markers with the picture whole: so do we.
TEST(LoadPictureFile, StrayBytesBeforeAMarkerAreTolerated) {
  TScratchFolder Folder;
  std::vector<std::uint8_t> Jpeg = JpegOf(QuadrantPicture(32));
  Jpeg.insert(Jpeg.begin() + 2, {0x12, 0x34});  // after the start-of-image marker
  EXPECT_TRUE(QuadrantsInPlace(Load(Folder.Write("stray.jpg", Jpeg)), JpegTolerance));
}

TEST(JpegDecoder, MemoryAndFileDecodeAlike) {
  TScratchFolder Folder;
  const auto Jpeg = JpegOf(QuadrantPicture(32));
  const TRgbImage FromFile = DecodeJpegFile(Folder.Write("q.jpg", Jpeg), 16384);
  const TRgbImage FromMemory = DecodeJpegMemory(Jpeg.data(), Jpeg.size(), "q", 16384);
  EXPECT_TRUE(PicturesClose(FromFile, FromMemory, 0));
  EXPECT_TRUE(QuadrantsInPlace(FromFile, JpegTolerance));
}

// The pass and libjpeg see the same bytes: each byte of the file is asked for once, in
// order, never again after a rewind, and the picture comes from what was read.
TEST(JpegDecoder, TheFileIsReadOnceAndDecodedFromThoseBytes) {
  const TBytes Jpegs[] = {JpegOf(QuadrantPicture(64)), JpegOf(QuadrantPicture(64), 90, true),
                          WithFrameMarker(JpegOf(QuadrantPicture(64)), 0xC3)};
  for (const TBytes& Jpeg : Jpegs) {
    std::size_t Delivered = 0;
    int Calls = 0;
    TJpegBytes Bytes(
        [&](std::uint8_t* Buffer, std::size_t Size) {
          ++Calls;
          const std::size_t Count = std::min(Size, Jpeg.size() - Delivered);
          std::copy_n(Jpeg.data() + Delivered, Count, Buffer);
          Delivered += Count;
          return Count;
        },
        Jpeg.size());
    try {
      const TRgbImage Picture = DecodeJpegBytes(Bytes, "once", 16384);
      EXPECT_TRUE(PicturesClose(Picture, DecodeJpegMemory(Jpeg.data(), Jpeg.size(), "memory", 16384), 0));
    } catch (const EImageError& Error) {
      EXPECT_NE(std::string(Error.what()).find("lossless"), std::string::npos) << Error.what();
    }
    EXPECT_EQ(Delivered, Jpeg.size());
    EXPECT_TRUE(std::equal(Bytes.Bytes().begin(), Bytes.Bytes().end(), Jpeg.begin(), Jpeg.end()));
    EXPECT_LE(Calls, 2) << "one read, then the one that finds the end";
  }
}

TEST(PictureSize, TheLargestSideIsAcceptedOneMoreIsNot) {
  const auto Jpeg = JpegOf(PatternPicture(64, 32));
  const auto Bmp = BmpOf(PatternPicture(64, 32));
  EXPECT_EQ(DecodeJpegMemory(Jpeg.data(), Jpeg.size(), "j", 64).Width, 64);
  EXPECT_EQ(ReadBitmapMemory(Bmp.data(), Bmp.size(), 64).Width, 64);
  EXPECT_THROW(DecodeJpegMemory(Jpeg.data(), Jpeg.size(), "j", 63), EPictureTooLarge);
  EXPECT_THROW(ReadBitmapMemory(Bmp.data(), Bmp.size(), 63), EPictureTooLarge);
  EXPECT_EQ(LargestTextureSide(), 16384);  // no GL context here
}

}  // namespace
