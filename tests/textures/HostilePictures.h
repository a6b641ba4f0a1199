// Hostile picture files, made from the project's own pictures: headers that lie about the
// size, scans repeated by the thousand, data that ends early or lacks only its end marker,
// and the special files a user may leave where the picture should be.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using TBytes = std::vector<std::uint8_t>;

// One marker segment of a JPEG file; a scan's entropy-coded data belongs to its SOS.
struct TJpegSegment {
  std::uint8_t Marker;  // 0xD8 SOI, 0xC4 DHT, 0xDA SOS, 0xD9 EOI, ...
  std::size_t Begin, End;
};
std::vector<TJpegSegment> JpegSegments(const TBytes& Jpeg);

// The first frame header's size replaced.
TBytes WithFrameSize(TBytes Jpeg, int Width, int Height);
TBytes WithoutEndMarker(TBytes Jpeg);
// The file up to the end of the given share of its bytes, then an end-of-image marker.
TBytes CutByEndMarker(const TBytes& Jpeg, double Share);
// The file up to (not including) its Scan-th scan, 1 for the first, and the tables before it.
TBytes CutBeforeScan(const TBytes& Jpeg, int Scan);
// The Scan-th scan, with the tables just before it, Times times more right after it.
TBytes WithScanRepeated(const TBytes& Jpeg, int Scan, int Times);
// The file up to its first scan, then the given scans (counted from 1) with the tables just
// before each, in that order, then an end-of-image marker.
TBytes WithScans(const TBytes& Jpeg, const std::vector<int>& Scans);
// Every scan that codes AC coefficients with its data taken out: sound markers, no blocks.
TBytes WithEmptyAcScans(const TBytes& Jpeg);
// The first frame header's marker (0xC3 lossless, 0xC5 hierarchical, ...) or sample
// precision replaced.
TBytes WithFrameMarker(TBytes Jpeg, std::uint8_t Marker);
TBytes WithPrecision(TBytes Jpeg, int Bits);
// The first scan's first component named by an identifier the frame does not have.
TBytes WithUnknownScanComponent(TBytes Jpeg);
// The first Huffman table declaring more codes than a table can hold.
TBytes WithBogusHuffmanTable(TBytes Jpeg);
// A restart marker written over the middle of the first scan's data: garbled, the length kept.
TBytes WithGarbledData(TBytes Jpeg);
// The Scan-th scan's entropy-coded data, counted from 1, replaced by Data.
TBytes WithScanData(const TBytes& Jpeg, int Scan, const TBytes& Data);
// Count bytes of noise, the same for the same seed, with no 0xFF: entropy-coded data that
// holds no marker.
TBytes NoiseData(std::size_t Count, unsigned Seed);
// Count bytes inserted right before the Scan-th scan's tables.
TBytes WithBytesBeforeScan(const TBytes& Jpeg, int Scan, const TBytes& Inserted);
// Writes the file with Count zero bytes inserted at byte At, as a hole: a file of gigabytes
// that takes no room.
void WriteWithZeroRun(const std::string& Path, const TBytes& Jpeg, std::size_t At, std::uint64_t Count);

// Width x Height gray pixels: flat, so it compresses to almost nothing.
std::vector<std::uint8_t> FlatGrayPixels(int Width, int Height);
// A progressive picture of the given side, every sample 128.
TBytes FlatProgressive(int Side, int Components);
// A baseline JPEG of 1.8 KB whose header says 16384 x 16384.
TBytes LyingBaselineJpeg();
// A 70-byte 32-bit bitmap whose header says 16384 x 16384.
TBytes LyingBitmap();
// A progressive flat picture of the given side whose second scan (a few bytes of luma AC
// data that still make the decoder walk every block) comes Repeats times more.
TBytes ScanFlood(int Side, int Repeats);
// A well-formed progressive flat gray picture that codes each AC coefficient in a scan of
// its own: 64 scans, each going over every block.
TBytes DeepProgression(int Side);
// Well-formed flat colour pictures with scan scripts far from libjpeg's own: the DC scan, each
// luma AC coefficient in a scan of its own, then the two chroma AC scans (66 scans); DC and AC
// in successive approximation from bit Bits - 1 down to 0 (2 x Bits scans); every bit of every
// coefficient of every component in a scan of its own, from bit 10 (3 x 64 x 11 scans), the
// most work a well-formed script can ask of the decoder.
TBytes OneLumaCoefficientPerScan(int Side);
TBytes SuccessiveApproximation(int Side, int Bits);
TBytes EveryBitItsOwnScan(int Side);

// Special files in place of a picture. Each throws std::runtime_error when it cannot be made.
void MakeFifo(const std::string& Path);
void MakeSocket(const std::string& Path);  // a bound UNIX socket, left behind closed
void MakeSymlink(const std::string& Target, const std::string& Path);
