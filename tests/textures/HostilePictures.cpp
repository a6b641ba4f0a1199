#include "tests/textures/HostilePictures.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "tools/ImageWriting.h"

namespace {

// The length is big-endian and counts its own two bytes but not the marker: 00 11 means 17, so the
// segment ends at At + 2 + 17.
std::size_t SegmentLength(const TBytes& Jpeg, std::size_t At) {
  if (At + 3 >= Jpeg.size()) throw std::runtime_error("JPEG segment cut short");
  return static_cast<std::size_t>(Jpeg[At + 2] << 8 | Jpeg[At + 3]);
}

// The result refers into Segments, which must outlive it. Scans count from 1, so 0 throws just as
// a number past the last does.
const TJpegSegment& NthScan(const std::vector<TJpegSegment>& Segments, int Scan) {
  int Seen = 0;
  for (const TJpegSegment& Segment : Segments)
    if (Segment.Marker == 0xDA && ++Seen == Scan) return Segment;
  throw std::runtime_error("the JPEG has no scan " + std::to_string(Scan));
}

// Where the tables that lead up to a scan begin: the segments right before it.
std::size_t TablesBefore(const std::vector<TJpegSegment>& Segments, const TJpegSegment& Scan) {
  std::size_t Begin = Scan.Begin;
  for (auto It = Segments.rbegin(); It != Segments.rend(); ++It) {
    // Going backwards, the scan itself and what follows it are passed over; the first segment
    // before it that is no table ends the search. With no tables there, the result is the scan's
    // own start.
    if (It->Begin >= Scan.Begin) continue;
    if (It->Marker != 0xC4 && It->Marker != 0xDB && It->Marker != 0xDD) break;  // DHT, DQT, DRI
    Begin = It->Begin;
  }
  return Begin;
}

// Returned by value because callers pass a temporary vector, which is gone once the statement
// ends.
TJpegSegment First(const std::vector<TJpegSegment>& Segments, std::uint8_t Marker) {
  for (const TJpegSegment& Segment : Segments)
    if (Segment.Marker == Marker) return Segment;
  throw std::runtime_error("the JPEG has no marker " + std::to_string(Marker));
}

bool IsFrame(std::uint8_t Marker) {
  // 0xC4 (DHT), 0xC8 (reserved) and 0xCC (DAC) lie in the range of the frame markers but start no
  // frame.
  return Marker >= 0xC0 && Marker <= 0xCF && Marker != 0xC4 && Marker != 0xC8 && Marker != 0xCC;
}

std::size_t FrameAt(const TBytes& Jpeg) {
  for (const TJpegSegment& Segment : JpegSegments(Jpeg))
    if (IsFrame(Segment.Marker)) return Segment.Begin;
  throw std::runtime_error("the JPEG has no frame header");
}

}  // namespace

std::vector<TJpegSegment> JpegSegments(const TBytes& Jpeg) {
  std::vector<TJpegSegment> Segments;
  std::size_t At = 0;
  while (At + 1 < Jpeg.size()) {
    if (Jpeg[At] != 0xFF) throw std::runtime_error("no marker at byte " + std::to_string(At));
    const std::uint8_t Marker = Jpeg[At + 1];
    std::size_t End = At + 2;
    // SOI and EOI are bare markers with no length field.
    if (Marker != 0xD8 && Marker != 0xD9) End = At + 2 + SegmentLength(Jpeg, At);
    // A data byte 0xFF is stored as FF 00, so that pair does not end the scan. If no marker
    // follows, End stops at the file's last byte.
    if (Marker == 0xDA)  // the entropy-coded data runs to the next marker other than a restart
      while (End + 1 < Jpeg.size() &&
             !(Jpeg[End] == 0xFF && Jpeg[End + 1] != 0x00 && (Jpeg[End + 1] < 0xD0 || Jpeg[End + 1] > 0xD7)))
        ++End;
    Segments.push_back({Marker, At, End});
    At = End;
  }
  return Segments;
}

TBytes WithFrameSize(TBytes Jpeg, int Width, int Height) {
  // marker, length, precision, then height and width
  const std::size_t At = FrameAt(Jpeg);
  // Both sizes are 16-bit and big-endian, so 16384 is stored as 40 00; bits above the sixteenth
  // are lost.
  Jpeg[At + 5] = static_cast<std::uint8_t>(Height >> 8);
  Jpeg[At + 6] = static_cast<std::uint8_t>(Height);
  Jpeg[At + 7] = static_cast<std::uint8_t>(Width >> 8);
  Jpeg[At + 8] = static_cast<std::uint8_t>(Width);
  return Jpeg;
}

TBytes WithFrameMarker(TBytes Jpeg, std::uint8_t Marker) {
  Jpeg[FrameAt(Jpeg) + 1] = Marker;
  return Jpeg;
}

TBytes WithPrecision(TBytes Jpeg, int Bits) {
  Jpeg[FrameAt(Jpeg) + 4] = static_cast<std::uint8_t>(Bits);
  return Jpeg;
}

TBytes WithUnknownScanComponent(TBytes Jpeg) {
  Jpeg[First(JpegSegments(Jpeg), 0xDA).Begin + 5] = 0xEE;  // marker, length, count, then the first identifier
  return Jpeg;
}

TBytes WithBogusHuffmanTable(TBytes Jpeg) {
  // The last count, that of the 16-bit codes, becomes 255 while the segment keeps its length, so
  // the file still parses into the same segments.
  Jpeg[First(JpegSegments(Jpeg), 0xC4).Begin + 5 + 15] = 0xFF;  // marker, length, class and id, 16 counts
  return Jpeg;
}

TBytes WithGarbledData(TBytes Jpeg) {
  const TJpegSegment Scan = First(JpegSegments(Jpeg), 0xDA);
  // The middle is taken over header and data together, so the data must be longer than the scan
  // header for the marker to land in it.
  const std::size_t Middle = (Scan.Begin + Scan.End) / 2;
  Jpeg[Middle] = 0xFF;
  Jpeg[Middle + 1] = 0xD3;  // a restart marker where none is due
  return Jpeg;
}

TBytes WithScanData(const TBytes& Jpeg, int Scan, const TBytes& Data) {
  const auto Segments = JpegSegments(Jpeg);
  const TJpegSegment& Taken = NthScan(Segments, Scan);
  const std::size_t DataBegin = Taken.Begin + 2 + SegmentLength(Jpeg, Taken.Begin);
  TBytes Bytes(Jpeg.begin(), Jpeg.begin() + static_cast<std::ptrdiff_t>(DataBegin));
  Bytes.insert(Bytes.end(), Data.begin(), Data.end());
  Bytes.insert(Bytes.end(), Jpeg.begin() + static_cast<std::ptrdiff_t>(Taken.End), Jpeg.end());
  return Bytes;
}

TBytes NoiseData(std::size_t Count, unsigned Seed) {
  TBytes Noise(Count);
  std::uint32_t State = Seed * 2654435761u + 1;
  for (std::uint8_t& Byte : Noise) {
    State = State * 1664525u + 1013904223u;  // the same on every machine
    Byte = static_cast<std::uint8_t>((State >> 24) % 255);
  }
  return Noise;
}

TBytes WithBytesBeforeScan(const TBytes& Jpeg, int Scan, const TBytes& Inserted) {
  const auto Segments = JpegSegments(Jpeg);
  TBytes Bytes = Jpeg;
  Bytes.insert(Bytes.begin() + static_cast<std::ptrdiff_t>(TablesBefore(Segments, NthScan(Segments, Scan))),
               Inserted.begin(), Inserted.end());
  return Bytes;
}

void WriteWithZeroRun(const std::string& Path, const TBytes& Jpeg, std::size_t At, std::uint64_t Count) {
  WriteBytesFile(Path, TBytes(Jpeg.begin(), Jpeg.begin() + static_cast<std::ptrdiff_t>(At)));
  // Opened without O_TRUNC, which would drop the head just written. Writing past the end leaves a
  // hole that reads as zeros: with At 2 and Count 8 GB, the rest starts at byte 8589934594.
  const int File = open(Path.c_str(), O_WRONLY);
  const std::size_t Rest = Jpeg.size() - At;
  const bool Written = File >= 0 &&
                       pwrite(File, Jpeg.data() + At, Rest, static_cast<off_t>(At + Count)) == static_cast<ssize_t>(Rest);
  // Saved first, since close may change errno.
  const int Error = errno;
  if (File >= 0) close(File);
  if (!Written) throw std::runtime_error("cannot write " + Path + ": " + std::strerror(Error));
}

TBytes WithoutEndMarker(TBytes Jpeg) {
  if (Jpeg.size() < 2 || Jpeg[Jpeg.size() - 2] != 0xFF || Jpeg.back() != 0xD9)
    throw std::runtime_error("the JPEG does not end with an end-of-image marker");
  Jpeg.resize(Jpeg.size() - 2);
  return Jpeg;
}

TBytes CutByEndMarker(const TBytes& Jpeg, double Share) {
  // Share must lie between 0 and 1. The cut ignores segment borders and rounds down: half of 1001
  // bytes keeps 500.
  TBytes Bytes(Jpeg.begin(), Jpeg.begin() + static_cast<std::ptrdiff_t>(Jpeg.size() * Share));
  Bytes.insert(Bytes.end(), {0xFF, 0xD9});
  return Bytes;
}

TBytes CutBeforeScan(const TBytes& Jpeg, int Scan) {
  const auto Segments = JpegSegments(Jpeg);
  // No end marker is added here, so the file simply stops, unlike what WithScans returns.
  const std::size_t End = TablesBefore(Segments, NthScan(Segments, Scan));
  return TBytes(Jpeg.begin(), Jpeg.begin() + static_cast<std::ptrdiff_t>(End));
}

TBytes WithScanRepeated(const TBytes& Jpeg, int Scan, int Times) {
  const auto Segments = JpegSegments(Jpeg);
  const TJpegSegment& Repeated = NthScan(Segments, Scan);
  const auto Begin = Jpeg.begin() + static_cast<std::ptrdiff_t>(TablesBefore(Segments, Repeated));
  const auto End = Jpeg.begin() + static_cast<std::ptrdiff_t>(Repeated.End);
  TBytes Bytes(Jpeg.begin(), End);
  // The copies come from Jpeg, not from Bytes, whose iterators would become invalid as it grows.
  // Times 1 leaves the scan in the file twice.
  for (int I = 0; I < Times; ++I) Bytes.insert(Bytes.end(), Begin, End);
  Bytes.insert(Bytes.end(), End, Jpeg.end());
  return Bytes;
}

TBytes WithScans(const TBytes& Jpeg, const std::vector<int>& Scans) {
  const auto Segments = JpegSegments(Jpeg);
  TBytes Bytes(Jpeg.begin(), Jpeg.begin() + static_cast<std::ptrdiff_t>(TablesBefore(Segments, NthScan(Segments, 1))));
  // A decoder numbers the scans by their new places: {1, 6} makes the old scan 6 its scan 2.
  for (const int Scan : Scans) {
    const TJpegSegment& Taken = NthScan(Segments, Scan);
    Bytes.insert(Bytes.end(), Jpeg.begin() + static_cast<std::ptrdiff_t>(TablesBefore(Segments, Taken)),
                 Jpeg.begin() + static_cast<std::ptrdiff_t>(Taken.End));
  }
  Bytes.insert(Bytes.end(), {0xFF, 0xD9});
  return Bytes;
}

TBytes WithEmptyAcScans(const TBytes& Jpeg) {
  TBytes Bytes;
  for (const TJpegSegment& Segment : JpegSegments(Jpeg)) {
    std::size_t End = Segment.End;
    if (Segment.Marker == 0xDA) {
      const std::size_t Header = Segment.Begin + 2 + SegmentLength(Jpeg, Segment.Begin);
      if (Jpeg[Header - 3] > 0) End = Header;  // Ss, the band's first coefficient, after the components
    }
    Bytes.insert(Bytes.end(), Jpeg.begin() + static_cast<std::ptrdiff_t>(Segment.Begin),
                 Jpeg.begin() + static_cast<std::ptrdiff_t>(End));
  }
  return Bytes;
}

std::vector<std::uint8_t> FlatGrayPixels(int Width, int Height) {
  return std::vector<std::uint8_t>(static_cast<std::size_t>(Width) * Height * 3, 128);
}

TBytes FlatProgressive(int Side, int Components) {
  return EncodeJpeg(Side, Side, Components,
                    std::vector<std::uint8_t>(static_cast<std::size_t>(Side) * Side * Components, 128).data(), 75, true);
}

TBytes LyingBaselineJpeg() {
  std::vector<std::uint8_t> Pixels(64 * 64 * 3);
  for (std::size_t I = 0; I < Pixels.size(); ++I) Pixels[I] = static_cast<std::uint8_t>(I * 7 % 251);
  // A side of 16384 is still within the largest texture side, so the size alone does not get the
  // file refused; the lack of data must.
  return WithFrameSize(EncodeJpeg(64, 64, 3, Pixels.data(), 90), 16384, 16384);
}

TBytes LyingBitmap() {
  const std::uint8_t Pixels[2 * 2 * 3] = {};
  TBytes Bmp = EncodeBmp24(2, 2, Pixels);  // 54 bytes of headers and 16 of pixels
  for (int I = 0; I < 4; ++I) {
    // BMP fields are little-endian: 16384 becomes 00 40 00 00, for the width at 18 and the height
    // at 22.
    Bmp[18 + I] = static_cast<std::uint8_t>(16384 >> (8 * I));
    Bmp[22 + I] = static_cast<std::uint8_t>(16384 >> (8 * I));
  }
  // The header now promises 16384 * 16384 * 4 + 54 = 1073741878 bytes, against the 70 there are.
  Bmp[28] = 32;  // bits per pixel
  return Bmp;
}

TBytes ScanFlood(int Side, int Repeats) {
  return WithScanRepeated(EncodeJpeg(Side, Side, 3, FlatGrayPixels(Side, Side).data(), 75, true), 2, Repeats);
}

TBytes DeepProgression(int Side) {
  std::vector<TJpegScan> Scans = {{{0}, 0, 0, 0, 0}};
  // The DC coefficient has to come first, in a scan of its own; then scan after scan codes one AC
  // coefficient, K being both first and last.
  for (int K = 1; K < 64; ++K) Scans.push_back({{0}, K, K, 0, 0});
  return EncodeJpegScans(Side, Side, 1, std::vector<std::uint8_t>(static_cast<std::size_t>(Side) * Side, 128).data(), Scans);
}

namespace {

TBytes FlatColourScans(int Side, const std::vector<TJpegScan>& Scans) {
  return EncodeJpegScans(Side, Side, 3, FlatGrayPixels(Side, Side).data(), Scans, 92);
}

}  // namespace

TBytes OneLumaCoefficientPerScan(int Side) {
  std::vector<TJpegScan> Scans = {{{0, 1, 2}, 0, 0, 0, 0}};
  for (int K = 1; K < 64; ++K) Scans.push_back({{0}, K, K, 0, 0});
  Scans.push_back({{1}, 1, 63, 0, 0});
  Scans.push_back({{2}, 1, 63, 0, 0});
  return FlatColourScans(Side, Scans);
}

TBytes SuccessiveApproximation(int Side, int Bits) {
  std::vector<TJpegScan> Scans = {{{0, 1, 2}, 0, 0, 0, Bits - 1}};
  for (int C = 0; C < 3; ++C) Scans.push_back({{C}, 1, 63, 0, Bits - 1});
  for (int Bit = Bits - 2; Bit >= 0; --Bit) {
    Scans.push_back({{0, 1, 2}, 0, 0, Bit + 1, Bit});
    for (int C = 0; C < 3; ++C) Scans.push_back({{C}, 1, 63, Bit + 1, Bit});
  }
  return FlatColourScans(Side, Scans);
}

TBytes EveryBitItsOwnScan(int Side) {
  std::vector<TJpegScan> Scans;
  for (int C = 0; C < 3; ++C)
    for (int K = 0; K < 64; ++K) {
      Scans.push_back({{C}, K, K, 0, 10});
      for (int Bit = 9; Bit >= 0; --Bit) Scans.push_back({{C}, K, K, Bit + 1, Bit});
    }
  return FlatColourScans(Side, Scans);
}

void MakeFifo(const std::string& Path) {
  if (mkfifo(Path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + Path + ": " + std::strerror(errno));
}

void MakeSocket(const std::string& Path) {
  sockaddr_un Address{};
  Address.sun_family = AF_UNIX;
  // A path that just fills sun_path is refused too, as its closing zero would not fit.
  if (Path.size() >= sizeof Address.sun_path) throw std::runtime_error("socket path too long: " + Path);
  std::memcpy(Address.sun_path, Path.c_str(), Path.size() + 1);
  const int Socket = socket(AF_UNIX, SOCK_STREAM, 0);
  // bind makes the entry in the file system, and closing the socket does not remove it.
  const bool Bound = Socket >= 0 && bind(Socket, reinterpret_cast<const sockaddr*>(&Address), sizeof Address) == 0;
  const int Error = errno;
  if (Socket >= 0) close(Socket);
  if (!Bound) throw std::runtime_error("socket " + Path + ": " + std::strerror(Error));
}

// Target is not checked, so a link to nothing or to itself can be made.
void MakeSymlink(const std::string& Target, const std::string& Path) {
  if (symlink(Target.c_str(), Path.c_str()) != 0)
    throw std::runtime_error("symlink " + Path + ": " + std::strerror(errno));
}
