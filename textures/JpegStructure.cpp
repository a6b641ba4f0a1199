#include "textures/JpegStructure.h"

#include "textures/JpegEntropyCheck.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr int Soi = 0xD8, Eoi = 0xD9, Sos = 0xDA, Dht = 0xC4, Dri = 0xDD, Tem = 0x01;
constexpr int EndOfFile = -1, TooFar = -2;

bool IsRestart(int Marker) { return Marker >= 0xD0 && Marker <= 0xD7; }

// Walks the bytes, reading on when it reaches their end; the entropy-coded data is searched
// for its next 0xFF with memchr, not byte by byte.
class TReader {
 public:
  explicit TReader(TJpegBytes& Bytes) : FBytes(Bytes) {}

  std::size_t Offset() const { return FAt; }

  int Next() {
    if (FAt == FBytes.Bytes().size() && !FBytes.ReadMore()) return EndOfFile;
    return FBytes.Bytes()[FAt++];
  }

  // Bytes, or false when the file ends first.
  bool Take(std::size_t Count, std::vector<std::uint8_t>* Into) {
    if (Into) Into->clear();
    while (FBytes.Bytes().size() - FAt < Count)
      if (!FBytes.ReadMore()) return false;
    const std::span<const std::uint8_t> Taken = FBytes.Bytes().subspan(FAt, Count);
    if (Into) Into->assign(Taken.begin(), Taken.end());
    FAt += Count;
    return true;
  }

  // The next marker after a segment; every byte on the way that is not its 0xFF counts as
  // junk, and the search gives up once there is more junk than the bound.
  int NextMarker() {
    std::size_t Junk = 0;
    for (;;) {
      int Byte = Next();
      if (Byte == EndOfFile) return EndOfFile;
      if (Byte == 0xFF) {
        while ((Byte = Next()) == 0xFF) ++Junk;  // fill bytes
        if (Byte == EndOfFile) return EndOfFile;
        if (Byte != 0x00) return Byte;
        ++Junk;
      }
      if (++Junk > MaxJpegJunk) return TooFar;
    }
  }

  std::span<const std::uint8_t> Span(std::size_t Begin, std::size_t End) const {
    return FBytes.Bytes().subspan(Begin, End - Begin);
  }

  // Past the entropy-coded data of a scan, restart markers included: the marker that ends
  // it, EndOfFile, or TooFar once it runs longer than Limit. DataEnd is where the data
  // ends, at the 0xFF of that marker or the file's end.
  int SkipEntropyData(std::uint64_t Limit, std::size_t& DataEnd) {
    std::uint64_t Bytes = 0;
    for (;;) {
      DataEnd = FAt;
      if (FAt == FBytes.Bytes().size() && !FBytes.ReadMore()) return EndOfFile;
      const std::span<const std::uint8_t> Rest = FBytes.Bytes().subspan(FAt);
      const auto* Found = static_cast<const std::uint8_t*>(std::memchr(Rest.data(), 0xFF, Rest.size()));
      const std::size_t Plain = Found ? static_cast<std::size_t>(Found - Rest.data()) : Rest.size();
      FAt += Plain;
      Bytes += Plain;
      if (Bytes > Limit) return TooFar;
      if (!Found) continue;
      DataEnd = FAt++;
      int Byte;
      while ((Byte = Next()) == 0xFF) ++Bytes;
      if (Byte == EndOfFile) return EndOfFile;
      if (Byte != 0x00 && !IsRestart(Byte)) return Byte;
      Bytes += 2;
    }
  }

 private:
  TJpegBytes& FBytes;
  std::size_t FAt = 0;
};

struct TComponent {
  int Id = 0, H = 1, V = 1;
  std::uint64_t Blocks = 0;  // as the picture has them
  std::array<int, 64> Bit{};  // per coefficient: the lowest bit coded so far, -1 for none yet
};

std::uint64_t Ceil(std::uint64_t A, std::uint64_t B) { return (A + B - 1) / B; }

std::string Number(std::uint64_t N) { return std::to_string(N); }

const std::string Damaged = "it is damaged: ";
const std::string CutShort = "it is cut short: the file ends before the picture is whole";

class TPass {
 public:
  explicit TPass(TJpegBytes& Bytes) : FIn(Bytes) {}

  TJpegStructure Run() {
    if (FIn.Next() != 0xFF || FIn.Next() != Soi) return FOut;
    int Marker = FIn.NextMarker();
    for (;;) {
      if (Marker == TooFar)
        return Refuse(Damaged + "it holds a long run of bytes that belong to no part of a picture",
                      "more than " + Number(MaxJpegJunk >> 20) + " MB of stray bytes between two markers");
      if (Marker == EndOfFile || Marker == Eoi) break;
      if (Marker == Sos) {
        if (!Scan(Marker)) return FOut;
        continue;
      }
      if (!FCheck.StrayBeforeRestart().empty()) return Refuse(FCheck.StrayBeforeRestart(), FCheck.StrayDetails());
      if (Marker >= 0xC0 && Marker <= 0xCF && Marker != 0xC4 && Marker != 0xC8 && Marker != 0xCC) {
        if (!Frame(Marker)) return FOut;
      } else if (Marker == Soi || Marker == 0xC8 || (Marker < 0xC0 && Marker != Tem) ||
                 (Marker >= 0xDE && Marker <= 0xDF) || (Marker >= 0xF0 && Marker <= 0xFD)) {
        return FOut;  // the decoder refuses these markers by itself
      } else if (Marker == Dht || Marker == Dri) {
        std::vector<std::uint8_t> Body;
        if (!Segment(&Body)) return FOut;
        if (Marker == Dht) FCheck.Tables(Body);
        if (Marker == Dri && Body.size() == 2) FRestartInterval = Body[0] << 8 | Body[1];
      } else if (!IsRestart(Marker) && Marker != Tem && !Segment(nullptr)) {
        return FOut;  // ends inside a segment: the decoder says so
      }
      Marker = FIn.NextMarker();
    }
    if (FOut.Scans > 0) CheckComplete(Marker == Eoi);
    return FOut;
  }

 private:
  // A sentence for the user, the details after it in brackets.
  TJpegStructure& Refuse(const std::string& Sentence, const std::string& Details) {
    (FOut.Scans > 0 ? FOut.ScanProblem : FOut.HeaderProblem) = Sentence + " (" + Details + ")";
    return FOut;
  }

  bool Segment(std::vector<std::uint8_t>* Body) {
    std::vector<std::uint8_t> Length;
    if (!FIn.Take(2, &Length)) return false;
    const std::size_t Size = static_cast<std::size_t>(Length[0] << 8 | Length[1]);
    return Size >= 2 && FIn.Take(Size - 2, Body);
  }

  // Baseline, extended and progressive frames, Huffman or arithmetic; the others the
  // decoder refuses once it reads their header.
  bool Frame(int Marker) {
    const bool Known = Marker == 0xC0 || Marker == 0xC1 || Marker == 0xC2 || Marker == 0xC9 || Marker == 0xCA;
    std::vector<std::uint8_t> Body;
    if (!Known || FOut.Frame || !Segment(&Body) || Body.size() < 6) return false;
    const int Count = Body[5];
    if (Body[0] != 8 || Count < 1 || Count > 4 || Body.size() != 6 + 3u * Count) return false;
    FOut.Height = Body[1] << 8 | Body[2];
    FOut.Width = Body[3] << 8 | Body[4];
    if (FOut.Width == 0 || FOut.Height == 0) return false;
    FOut.Components = Count;
    FOut.Progressive = Marker == 0xC2 || Marker == 0xCA;
    FOut.Arithmetic = Marker >= 0xC9;
    int HMax = 1, VMax = 1;
    for (int I = 0; I < Count; ++I) {
      TComponent& C = FComponents[I];
      C.Id = Body[6 + 3 * I];
      C.H = Body[7 + 3 * I] >> 4;
      C.V = Body[7 + 3 * I] & 15;
      if (C.H < 1 || C.H > 4 || C.V < 1 || C.V > 4) return false;
      C.Bit.fill(-1);
      HMax = std::max(HMax, C.H);
      VMax = std::max(VMax, C.V);
    }
    FMcuColumns = Ceil(FOut.Width, 8u * HMax);
    FMcuRows = Ceil(FOut.Height, 8u * VMax);
    for (int I = 0; I < Count; ++I) {
      TComponent& C = FComponents[I];
      C.Blocks = Ceil(Ceil(std::uint64_t(FOut.Width) * C.H, HMax), 8) * Ceil(Ceil(std::uint64_t(FOut.Height) * C.V, VMax), 8);
      FOut.Blocks += C.Blocks;
    }
    std::vector<std::array<int, 2>> Sampling;
    for (int I = 0; I < Count; ++I) Sampling.push_back({FComponents[I].H, FComponents[I].V});
    FCheck.Frame(FOut.Width, FOut.Height, FOut.Progressive, Sampling);
    FOut.Frame = true;
    return true;
  }

  // Reads a scan's header, checks it against the scans before, and skips its data. False
  // when the pass ends here: a problem found, or one the decoder finds by itself.
  bool Scan(int& Marker) {
    std::vector<std::uint8_t> Body;
    if (!FOut.Frame || !Segment(&Body) || Body.empty()) return false;
    const int Count = Body[0];
    if (Count < 1 || Count > 4 || Body.size() != 4 + 2u * Count) return false;
    std::vector<int> In;  // the components of the scan, as indexes into the frame's
    TJpegScanHeader Header;
    for (int I = 0; I < Count; ++I) {
      const int Id = Body[1 + 2 * I];
      int Found = 0;
      while (Found < FOut.Components && FComponents[Found].Id != Id) ++Found;
      if (Found == FOut.Components || std::find(In.begin(), In.end(), Found) != In.end()) return false;
      In.push_back(Found);
      Header.Components.push_back({Found, Body[2 + 2 * I] >> 4, Body[2 + 2 * I] & 15});
    }
    const int Ss = Body[1 + 2 * Count], Se = Body[2 + 2 * Count];
    const int Ah = Body[3 + 2 * Count] >> 4, Al = Body[3 + 2 * Count] & 15;
    const int Number = ++FOut.Scans;

    const TProblem Problem = FOut.Progressive ? ProgressiveProblem(In, Ss, Se, Ah, Al) : SequentialProblem(In);
    if (Problem.Sentence) return Refuse(Damaged + Problem.Sentence, "scan " + std::to_string(Number) + " " + Problem.Details), false;

    std::uint64_t Blocks = 0;
    if (Count == 1) {
      Blocks = FComponents[In[0]].Blocks;
    } else {
      for (const int C : In) Blocks += std::uint64_t(FComponents[C].H) * FComponents[C].V;
      Blocks *= FMcuColumns * FMcuRows;
    }
    // Huffman data gives each block at least a code of one bit where it codes DC, and a
    // second one (its end of block) in a sequential scan; arithmetic coding has no minimum.
    // No block's data, stuffed bytes and restarts included, is longer than this: a Huffman
    // code has at most 16 bits, an arithmetic decision at most 15, and a block has a few
    // thousand of those.
    const std::uint64_t MostBytesPerBlock = FOut.Arithmetic ? 16384 : 512;
    const std::uint64_t Limit = Blocks * MostBytesPerBlock + (1u << 16);
    const std::size_t DataBegin = FIn.Offset();
    std::size_t DataEnd = DataBegin;
    Marker = FIn.SkipEntropyData(Limit, DataEnd);
    if (Marker == TooFar)
      return Refuse(Damaged + "its data runs on far longer than a picture of its size can have",
                    "the data of scan " + std::to_string(Number) + " runs on past " + std::to_string(Limit) +
                        " bytes, more than its " + std::to_string(Blocks) + " blocks can take"),
             false;
    // The scan's entropy-coded data, restart markers included, as the decoder will get it.
    const std::span<const std::uint8_t> Data = FIn.Span(DataBegin, DataEnd);
    Header.Number = Number;
    Header.Ss = Ss, Header.Se = Se, Header.Ah = Ah, Header.Al = Al;
    Header.RestartInterval = FRestartInterval;
    if (!FOut.Arithmetic && FCheck.CanCheck(Header)) {
      // Decoded as libjpeg will, its ending marker with it.
      const TJpegEntropyCheck::TResult Result = FCheck.Scan(Header, FIn.Span(DataBegin, FIn.Offset()));
      if (!Result.Problem.empty()) return Refuse(Result.Sentence, Result.Details), false;
      return true;
    }
    const std::uint64_t Bytes = Data.size();
    const std::uint64_t BitsPerBlock = FOut.Progressive ? (Ss == 0 ? 1 : 0) : 2;
    const std::uint64_t Least = Blocks * BitsPerBlock / 8;
    if (!FOut.Arithmetic && Bytes < Least)
      return Refuse(Marker == EndOfFile ? CutShort : Damaged + "it has far too little data for its size",
                    "scan " + std::to_string(Number) + " has " + std::to_string(Bytes) + " bytes of data for " +
                        std::to_string(Blocks) + " blocks of " + std::to_string(FOut.Width) + " x " +
                        std::to_string(FOut.Height) + " pixels, which need at least " + std::to_string(Least)),
             false;
    return true;
  }

  // What is wrong with a scan: a sentence for the user (null for nothing), and details.
  struct TProblem {
    const char* Sentence = nullptr;
    std::string Details;
  };

  // Each band of coefficients of a component comes once per bit, its bits in order, its DC
  // before any of its AC.
  TProblem ProgressiveProblem(const std::vector<int>& In, int Ss, int Se, int Ah, int Al) {
    const bool Surface = Ss == 0;
    if (Se > 63 || Ss > Se || (Surface && Se != 0) || (!Surface && In.size() != 1) || Al > 13 || (Ah != 0 && Al != Ah - 1))
      return {"one of its scans asks for coefficients or bits that no picture has",
              "gives coefficients " + std::to_string(Ss) + " to " + std::to_string(Se) + ", bits " +
                  std::to_string(Ah) + " to " + std::to_string(Al)};
    constexpr const char* Twice = "its scans give a part of the picture twice";
    constexpr const char* Order = "its scans come in an order no picture has";
    for (const int C : In) {
      std::array<int, 64>& Bit = FComponents[C].Bit;
      const std::string Band = "coefficients " + std::to_string(Ss) + " to " + std::to_string(Se) +
                               " of colour component " + std::to_string(C + 1);
      if (!Surface && Bit[0] < 0) return {Order, "codes " + Band + " before the component's DC scan"};
      for (int K = Ss; K <= Se; ++K) {
        if (Ah == 0 && Bit[K] >= 0) return {Twice, "codes " + Band + " a second time"};
        if (Ah != 0 && Bit[K] < 0) return {Order, "refines " + Band + " before their first scan"};
        if (Ah != 0 && Bit[K] != Ah)
          return {Bit[K] < Ah ? Twice : Order,
                  "refines bit " + std::to_string(Al) + " of " + Band + ", which is not their next bit"};
      }
      std::fill(Bit.begin() + Ss, Bit.begin() + Se + 1, Al);
    }
    return {};
  }

  // Each component in one scan only.
  TProblem SequentialProblem(const std::vector<int>& In) {
    for (const int C : In) {
      if (FComponents[C].Bit[0] >= 0)
        return {"its scans give a part of the picture twice", "codes colour component " + std::to_string(C + 1) + " a second time"};
      FComponents[C].Bit.fill(0);
    }
    return {};
  }

  void CheckComplete(bool Ended) {
    for (int C = 0; C < FOut.Components; ++C) {
      const std::array<int, 64>& Bit = FComponents[C].Bit;
      const auto Missing = std::find_if(Bit.begin(), Bit.end(), [](int B) { return B != 0; });
      if (Missing == Bit.end()) continue;
      const std::string What = "colour component " + std::to_string(C + 1) + ", from coefficient " +
                               std::to_string(Missing - Bit.begin()) + " on, never gets all its data";
      Refuse(Ended ? Damaged + "its scans end before the picture is whole" : CutShort, What);
      return;
    }
  }

  TReader FIn;
  TJpegEntropyCheck FCheck;
  int FRestartInterval = 0;
  TJpegStructure FOut;
  std::array<TComponent, 4> FComponents{};
  std::uint64_t FMcuColumns = 0, FMcuRows = 0;
};

}  // namespace

TJpegBytes::TJpegBytes(TJpegRead Read, std::uint64_t SizeHint) : FRead(std::move(Read)) {
  // A hint only: a sparse file of gigabytes reserves no more than a real picture may need.
  FOwned.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(SizeHint, std::uint64_t(256) << 20)));
}

bool TJpegBytes::ReadMore() {
  if (!FRead) return false;
  constexpr std::size_t Piece = 1 << 16;
  const std::size_t Had = FOwned.size();
  FOwned.resize(Had + Piece);
  std::size_t Got = 0;
  try {
    Got = FRead(FOwned.data() + Had, Piece);
  } catch (...) {
    FOwned.resize(Had);
    FView = FOwned;
    throw;
  }
  FOwned.resize(Had + Got);
  FView = FOwned;
  return Got > 0;
}

void TJpegBytes::ReadAhead(std::size_t Count) {
  const std::size_t Goal = FView.size() + Count;
  while (FView.size() < Goal && ReadMore()) {
  }
}

TJpegStructure ReadJpegStructure(TJpegBytes& Bytes) {
  return TPass(Bytes).Run();
}

