// A decode of a scan's Huffman-coded data that keeps no coefficients: it finds data that
// ends early, codes no table has and restart markers out of order before the decoder has
// taken memory for the picture. It follows libjpeg's decoder bit for bit, so a file libjpeg
// accepts with its strict checks is never refused. Pure: bytes in, a finding out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

// A table as a DHT segment gives it: how many codes of each length 1 to 16, then the symbols.
struct TJpegHuffmanTable {
  bool Defined = false;
  std::array<std::uint8_t, 17> Counts{};  // Counts[0] unused
  std::vector<std::uint8_t> Symbols;
};

struct TJpegScanComponent {
  int Component = 0;  // index into the frame's components
  int DcTable = 0, AcTable = 0;
};

struct TJpegScanHeader {
  int Number = 0;  // from 1, for messages
  std::vector<TJpegScanComponent> Components;
  int Ss = 0, Se = 63, Ah = 0, Al = 0;
  int RestartInterval = 0;  // MCUs between restart markers, 0 for none
};

class TJpegEntropyCheck {
 public:
  // The frame's size and, per component, its sampling factors (1 to 4).
  void Frame(int Width, int Height, bool Progressive, const std::vector<std::array<int, 2>>& Sampling);

  // DHT segment bodies as they come, in the file's order. False (and nothing changed) for a
  // body the decoder itself refuses; the check then leaves the scans to it.
  bool Tables(const std::vector<std::uint8_t>& Body);

  // Whether the check can follow this scan with the tables it has (libjpeg's own defaults for
  // a missing table and its refusal of a bad one are left to libjpeg), and the memory it needs.
  bool CanCheck(const TJpegScanHeader& Scan);

  struct TResult {
    int Marker = -1;  // the marker that ends the scan's data (its second byte), -1 at the file's end
    // What is wrong, for the user ("it is damaged: ..."), and where, for the brackets after
    // it; empty when the data is sound. Problem is the two together.
    std::string Sentence, Details, Problem;
    bool FileEnded = false;  // the problem is the file's end
  };
  // Reads the scan's data, restart markers included, and the marker after it, if any.
  TResult Scan(const TJpegScanHeader& Scan, std::span<const std::uint8_t> Data);

  // Stray bytes before a restart marker, which libjpeg reports the next time it looks for a
  // marker: at the latest after the next segment that is not a scan's or the end's. Empty for none.
  const std::string& StrayBeforeRestart() const { return FStray; }
  const std::string& StrayDetails() const { return FStrayDetails; }

 private:
  struct TComponent {
    int H = 1, V = 1;
    std::uint64_t Columns = 0, Rows = 0;  // blocks as a scan of it alone covers them
    // Per block, which coefficients (bit k of zig-zag index k) are nonzero; made when its
    // first AC scan comes, its pages touched only where a coefficient is.
    std::unique_ptr<std::uint64_t[], void (*)(void*)> Nonzero{nullptr, nullptr};
  };

  std::array<TJpegHuffmanTable, 4> FDc, FAc;
  std::vector<TComponent> FComponents;
  int FWidth = 0, FHeight = 0, FHMax = 1, FVMax = 1;
  bool FProgressive = false;
  std::string FStray, FStrayDetails;
};
