// Loading picture files by their extension through the real decoders (libjpeg, SDL's
// bitmap reader), and every bad file the tests can make: no GL needed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "HostilePictures.h"
#include "ImageLoading.h"
#include "ImageWriting.h"
#include "JpegDecoder.h"
#include "TestPictures.h"

namespace {

constexpr int JpegTolerance = 8;

// A picture that no test loads, to see whether a load left the picture alone.
TPicture Untouched() { return PatternPicture(3, 2); }

TPicture Load(const std::string& Path) {
  TPicture Picture = Untouched();
  LoadPictureFile(Path, Picture);
  return Picture;
}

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

TEST(LoadPictureFile, BadFilesGiveAClearErrorAndLeaveThePictureAlone) {
  TScratchFolder Folder;
  const auto Jpeg = JpegOf(PatternPicture(64, 64));
  const auto Progressive = JpegOf(PatternPicture(64, 64), 90, true);
  const auto Pattern = PatternPicture(64, 64).Pixels;
  const auto Arithmetic = EncodeJpeg(64, 64, 3, Pattern.data(), 90, false, true);
  const auto ArithmeticRestarts = EncodeJpeg(64, 64, 3, Pattern.data(), 90, false, true, 1);
  const auto Bmp = BmpOf(PatternPicture(4, 4));
  using TMake = void (*)(const std::string& Path);
  auto Directory = [](const std::string& Path) { std::filesystem::create_directory(Path); };
  struct TCase {
    const char* Name;
    std::vector<std::uint8_t> Bytes;
    const char* What;
    TMake Special = nullptr;  // makes the entry in place of the bytes
  };
  const TCase Cases[] = {
      {"truncated.jpg", {Jpeg.begin(), Jpeg.begin() + Jpeg.size() / 2}, "Premature end of JPEG file"},
      {"cut.jpg", CutByEndMarker(Jpeg, 0.5), "Corrupt JPEG data: premature end of data segment"},
      {"header-only.jpg", {Jpeg.begin(), Jpeg.begin() + 200}, "Premature end of JPEG file"},
      // Every row is decoded, but from the first scans only: the picture would be blurred.
      {"scans-missing.jpg", CutBeforeScan(Progressive, 5), "Premature end of JPEG file"},
      {"last-scan-missing.jpg", CutBeforeScan(Progressive, 10), "Premature end of JPEG file"},
      // Arithmetic decoding runs on with zeros past the end without a word.
      {"arithmetic-truncated.jpg", {Arithmetic.begin(), Arithmetic.begin() + Arithmetic.size() * 9 / 10},
       "Premature end of JPEG file"},
      {"arithmetic-cut.jpg", CutByEndMarker(ArithmeticRestarts, 0.5), "found marker 0xd9 instead of RST"},
      {"scan-flood.jpg", ScanFlood(64, MaxJpegScans), "more than 300 scans"},
      {"garbage.jpg", {'G', 'a', 'r', 'b', 'a', 'g', 'e', '!', 0, 1, 2, 3}, "Not a JPEG file"},
      {"bitmap.jpg", Bmp, "Not a JPEG file"},
      {"empty.jpg", {}, "Empty input file"},
      {"huge.jpg", WithFrameSize(Jpeg, 65535, 65535), "Maximum supported image dimension is 65500 pixels"},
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
    const std::string Path = Folder.Path(Case.Name);
    if (Case.Special)
      Case.Special(Path);
    else
      Folder.Write(Case.Name, Case.Bytes);
    TPicture Picture = Untouched();
    try {
      LoadPictureFile(Path, Picture);
      ADD_FAILURE() << "no error";
    } catch (const EImageError& Error) {
      const std::string Message = Error.what();
      EXPECT_NE(Message.find(Path), std::string::npos) << Message;
      EXPECT_NE(Message.find(Case.What), std::string::npos) << Message;
    }
    EXPECT_TRUE(PicturesClose(Picture, Untouched(), 0));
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

// The peak resident size of a child process that runs Work, beside one that does nothing.
long PeakResidentGrowthKb(void (*Work)(const std::string& Path), const std::string& Path) {
  auto PeakOf = [&](bool Working) {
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
    return Usage.ru_maxrss;  // kB
  };
  const long Idle = PeakOf(false);
  return PeakOf(true) - Idle;
}

// Memory is taken for the rows really decoded: a few bytes that claim a huge picture fail
// without costing it.
TEST(LoadPictureFile, AHeaderThatLiesAboutTheSizeCostsLittleMemory) {
  TScratchFolder Folder;
  struct TCase {
    const char* Name;
    std::vector<std::uint8_t> Bytes;
  };
  const TCase Cases[] = {{"lying.jpg", LyingBaselineJpeg()},
                         {"lying-progressive.jpg", WithFrameSize(JpegOf(PatternPicture(64, 64), 90, true), 16384, 16384)},
                         {"lying.bmp", LyingBitmap()}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const long Growth = PeakResidentGrowthKb([](const std::string& Path) { Load(Path); }, Folder.Write(Case.Name, Case.Bytes));
    RecordProperty(std::string(Case.Name) + "-peak-growth-kB", std::to_string(Growth));
    EXPECT_LT(Growth, 100 * 1024) << "kB more than a process that reads nothing";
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
