#include "HostilePictures.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "ImageWriting.h"

namespace {

std::size_t SegmentLength(const TBytes& Jpeg, std::size_t At) {
  if (At + 3 >= Jpeg.size()) throw std::runtime_error("JPEG segment cut short");
  return static_cast<std::size_t>(Jpeg[At + 2] << 8 | Jpeg[At + 3]);
}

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
    if (It->Begin >= Scan.Begin) continue;
    if (It->Marker != 0xC4 && It->Marker != 0xDB && It->Marker != 0xDD) break;  // DHT, DQT, DRI
    Begin = It->Begin;
  }
  return Begin;
}

}  // namespace

std::vector<TJpegSegment> JpegSegments(const TBytes& Jpeg) {
  std::vector<TJpegSegment> Segments;
  std::size_t At = 0;
  while (At + 1 < Jpeg.size()) {
    if (Jpeg[At] != 0xFF) throw std::runtime_error("no marker at byte " + std::to_string(At));
    const std::uint8_t Marker = Jpeg[At + 1];
    std::size_t End = At + 2;
    if (Marker != 0xD8 && Marker != 0xD9) End = At + 2 + SegmentLength(Jpeg, At);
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
  for (const TJpegSegment& Segment : JpegSegments(Jpeg))
    if (Segment.Marker >= 0xC0 && Segment.Marker <= 0xCF && Segment.Marker != 0xC4 && Segment.Marker != 0xC8 &&
        Segment.Marker != 0xCC) {
      // marker, length, precision, then height and width
      Jpeg[Segment.Begin + 5] = static_cast<std::uint8_t>(Height >> 8);
      Jpeg[Segment.Begin + 6] = static_cast<std::uint8_t>(Height);
      Jpeg[Segment.Begin + 7] = static_cast<std::uint8_t>(Width >> 8);
      Jpeg[Segment.Begin + 8] = static_cast<std::uint8_t>(Width);
      return Jpeg;
    }
  throw std::runtime_error("the JPEG has no frame header");
}

TBytes WithoutEndMarker(TBytes Jpeg) {
  if (Jpeg.size() < 2 || Jpeg[Jpeg.size() - 2] != 0xFF || Jpeg.back() != 0xD9)
    throw std::runtime_error("the JPEG does not end with an end-of-image marker");
  Jpeg.resize(Jpeg.size() - 2);
  return Jpeg;
}

TBytes CutByEndMarker(const TBytes& Jpeg, double Share) {
  TBytes Bytes(Jpeg.begin(), Jpeg.begin() + static_cast<std::ptrdiff_t>(Jpeg.size() * Share));
  Bytes.insert(Bytes.end(), {0xFF, 0xD9});
  return Bytes;
}

TBytes CutBeforeScan(const TBytes& Jpeg, int Scan) {
  const auto Segments = JpegSegments(Jpeg);
  const std::size_t End = TablesBefore(Segments, NthScan(Segments, Scan));
  return TBytes(Jpeg.begin(), Jpeg.begin() + static_cast<std::ptrdiff_t>(End));
}

TBytes WithScanRepeated(const TBytes& Jpeg, int Scan, int Times) {
  const auto Segments = JpegSegments(Jpeg);
  const TJpegSegment& Repeated = NthScan(Segments, Scan);
  const auto Begin = Jpeg.begin() + static_cast<std::ptrdiff_t>(TablesBefore(Segments, Repeated));
  const auto End = Jpeg.begin() + static_cast<std::ptrdiff_t>(Repeated.End);
  TBytes Bytes(Jpeg.begin(), End);
  for (int I = 0; I < Times; ++I) Bytes.insert(Bytes.end(), Begin, End);
  Bytes.insert(Bytes.end(), End, Jpeg.end());
  return Bytes;
}

std::vector<std::uint8_t> FlatGrayPixels(int Width, int Height) {
  return std::vector<std::uint8_t>(static_cast<std::size_t>(Width) * Height * 3, 128);
}

TBytes LyingBaselineJpeg() {
  std::vector<std::uint8_t> Pixels(64 * 64 * 3);
  for (std::size_t I = 0; I < Pixels.size(); ++I) Pixels[I] = static_cast<std::uint8_t>(I * 7 % 251);
  return WithFrameSize(EncodeJpeg(64, 64, 3, Pixels.data(), 90), 16384, 16384);
}

TBytes LyingBitmap() {
  const std::uint8_t Pixels[2 * 2 * 3] = {};
  TBytes Bmp = EncodeBmp24(2, 2, Pixels);  // 54 bytes of headers and 16 of pixels
  for (int I = 0; I < 4; ++I) {
    Bmp[18 + I] = static_cast<std::uint8_t>(16384 >> (8 * I));
    Bmp[22 + I] = static_cast<std::uint8_t>(16384 >> (8 * I));
  }
  Bmp[28] = 32;  // bits per pixel
  return Bmp;
}

TBytes ScanFlood(int Side, int Repeats) {
  return WithScanRepeated(EncodeJpeg(Side, Side, 3, FlatGrayPixels(Side, Side).data(), 75, true), 2, Repeats);
}

void MakeFifo(const std::string& Path) {
  if (mkfifo(Path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + Path + ": " + std::strerror(errno));
}

void MakeSocket(const std::string& Path) {
  sockaddr_un Address{};
  Address.sun_family = AF_UNIX;
  if (Path.size() >= sizeof Address.sun_path) throw std::runtime_error("socket path too long: " + Path);
  std::memcpy(Address.sun_path, Path.c_str(), Path.size() + 1);
  const int Socket = socket(AF_UNIX, SOCK_STREAM, 0);
  const bool Bound = Socket >= 0 && bind(Socket, reinterpret_cast<const sockaddr*>(&Address), sizeof Address) == 0;
  const int Error = errno;
  if (Socket >= 0) close(Socket);
  if (!Bound) throw std::runtime_error("socket " + Path + ": " + std::strerror(Error));
}

void MakeSymlink(const std::string& Target, const std::string& Path) {
  if (symlink(Target.c_str(), Path.c_str()) != 0)
    throw std::runtime_error("symlink " + Path + ": " + std::strerror(errno));
}
