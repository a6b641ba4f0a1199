#include "textures/JpegEntropyCheck.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <cstdlib>
#include <tuple>
#include <utility>

namespace {

constexpr int EndOfFile = -1;
constexpr int Lookahead = 12;

std::string Hex(int Byte) {
  static const char Digits[] = "0123456789ABCDEF";
  return std::string("0x") + Digits[(Byte >> 4) & 15] + Digits[Byte & 15];
}

// Why a scan's data stops the check; turned into the message at the scan's level.
struct TStop {
  enum { Ended, BadCode, BadRefinement, Restart, Stray } Kind;
  int Detail = 0;
};

// A table as libjpeg derives it: the codes up to Lookahead bits by a lookup, longer ones
// by the largest code of each length.
struct TDecodeTable {
  std::array<std::uint16_t, 1 << Lookahead> Look{};  // length << 8 | symbol; 0: a longer code, or none
  // Codes are numbered in order of length, so those longer than Lookahead follow all shorter
  // ones: from its first 16 bits LongFrom on, a code is looked up in Long, the same way.
  std::vector<std::uint16_t> Long;
  std::uint32_t LongFrom = 1 << 16;
  std::array<std::int32_t, 17> MaxCode{};  // -1 for a length without codes
  std::array<std::int32_t, 17> Offset{};
  std::array<std::uint8_t, 256> Symbols{};

  // False for a table libjpeg refuses: more codes than their lengths hold, or a DC symbol
  // above 15.
  bool Make(const TJpegHuffmanTable& Table, bool Dc) {
    std::int32_t Code = 0;
    std::size_t At = 0;
    struct TLong {
      std::uint32_t First, Words;
      std::uint16_t Entry;
    };
    std::vector<TLong> Longer;
    for (int Length = 1; Length <= 16; ++Length) {
      const int Count = Table.Counts[Length];
      const bool Later = std::any_of(Table.Counts.begin() + Length + 1, Table.Counts.end(), [](int C) { return C > 0; });
      if (Count + Later > 0 && Code + Count >= (1 << Length)) return false;  // an all-ones code, or none left
      Offset[Length] = static_cast<std::int32_t>(At) - Code;
      if (Length <= Lookahead) LongFrom = static_cast<std::uint32_t>(Code + Count) << (16 - Length);
      for (int I = 0; I < Count; ++I) {
        const auto Entry = static_cast<std::uint16_t>(Length << 8 | Table.Symbols[At + I]);
        const std::uint32_t First = static_cast<std::uint32_t>(Code + I) << (16 - Length), Words = 1u << (16 - Length);
        if (Length <= Lookahead)
          std::fill_n(Look.begin() + (First >> (16 - Lookahead)), Words >> (16 - Lookahead), Entry);
        else
          Longer.push_back({First, Words, Entry});
      }
      Code += Count;
      At += Count;
      MaxCode[Length] = Count > 0 ? Code - 1 : -1;
      Code <<= 1;
    }
    Long.assign((1u << 16) - LongFrom, 0);
    for (const TLong& L : Longer) std::fill_n(Long.begin() + (L.First - LongFrom), L.Words, L.Entry);
    std::copy(Table.Symbols.begin(), Table.Symbols.end(), Symbols.begin());
    return !Dc || std::all_of(Table.Symbols.begin(), Table.Symbols.end(), [](int S) { return S <= 15; });
  }
};

// What one kind of scan does with each code of a table, by the code's first 16 bits: how
// many bits the code and the bits after it take, and what it means to the block, packed
// into an entry made by the scan's own Step. 0 leaves the code to the exact, slower way
// (a long code its Step declines, a code no table gives, data near its end).
struct TSteps {
  static constexpr std::uint32_t InLong = ~std::uint32_t(0);
  std::array<std::uint32_t, 1 << Lookahead> Short{};  // InLong: see Long
  std::vector<std::uint32_t> Long;
  std::uint32_t LongFrom = 1 << 16;

  template <typename TStep>
  TSteps(const TDecodeTable& Codes, TStep Step) : Long(Codes.Long.size()), LongFrom(Codes.LongFrom) {
    const auto Of = [&](std::uint16_t Code) { return Code == 0 ? std::uint32_t(0) : Step(Code >> 8, Code & 255); };
    std::transform(Codes.Look.begin(), Codes.Look.end(), Short.begin(),
                   [&](std::uint16_t Code) { return Code == 0 ? InLong : Of(Code); });
    std::transform(Codes.Long.begin(), Codes.Long.end(), Long.begin(), Of);
  }

  // For entries (of 12 bits) whose first code leaves room for a whole second one in the
  // bits looked up and, by Ends, does not end the block: the second one's entry in the
  // bits above. The caller takes it where the first one leaves the block going on.
  template <typename TEnds>
  void Pair(TEnds Ends) {
    const std::array<std::uint32_t, 1 << Lookahead> One = Short;
    for (std::uint32_t& Entry : Short) {
      if (Entry == InLong || Entry == 0 || Ends(Entry)) continue;
      const std::uint32_t Bits = Entry & 31, Index = static_cast<std::uint32_t>(&Entry - Short.data());
      if (Bits >= Lookahead) continue;
      const std::uint32_t Second = One[(Index << Bits) & ((1u << Lookahead) - 1)];
      if (Second != InLong && Second != 0 && (Second & 31) <= Lookahead - Bits) Entry |= Second << 12;
    }
  }

  std::uint32_t At(std::uint32_t Word) const {
    const std::uint32_t Entry = Short[Word >> (16 - Lookahead)];
    return Entry != InLong ? Entry : Long[Word - LongFrom];
  }
};

// libjpeg's bit reader: bytes into a 64-bit buffer, 0xFF 0x00 a data byte 0xFF, 0xFF fill
// bytes before a marker, and no data after a marker (or the data's end).
class TBits {
 public:
  TBits(const std::uint8_t* At, const std::uint8_t* End) : FAt(At), FEnd(End) {}

  int Count = 0;    // bits in the buffer
  int Marker = 0;   // the marker met, EndOfFile, 0 for none yet

  // Eight bytes at a time while none of them is an 0xFF, so up to 64 bits; the rest one byte
  // at a time, to more than 56 bits or a marker.
  void Fill() {
    if (Marker != 0 || Count > 56) return;
    if (FEnd - FAt >= 8) {
      std::uint64_t Word;
      std::memcpy(&Word, FAt, 8);
      if constexpr (std::endian::native == std::endian::little) Word = __builtin_bswap64(Word);
      if (((~Word - 0x0101010101010101u) & Word & 0x8080808080808080u) == 0) {
        const int Take = (64 - Count) >> 3;
        FBuffer = Take == 8 ? Word : FBuffer << (8 * Take) | Word >> (64 - 8 * Take);
        FAt += Take;
        Count += 8 * Take;
        return;
      }
    }
    FillBytes();
  }

  // The next data byte, or -1 once a marker or the data's end is met.
  int NextByte() {
    if (Marker != 0) return -1;
    int Byte = Take();
    if (Byte == 0xFF) {
      do Byte = Take();
      while (Byte == 0xFF);
      if (Byte == 0) return 0xFF;
      Marker = Byte < 0 ? EndOfFile : Byte;
      return -1;
    }
    if (Byte < 0) Marker = EndOfFile;
    return Byte;
  }

  std::uint32_t Peek(int Bits) const { return static_cast<std::uint32_t>(FBuffer >> (Count - Bits)) & ((1u << Bits) - 1); }

  void Need(int Bits) {
    if (Count < Bits) Fill();
    if (Count < Bits) throw TStop{TStop::Ended};
  }
  std::uint32_t Get(int Bits) {
    Need(Bits);
    Count -= Bits;
    return static_cast<std::uint32_t>(FBuffer >> Count) & ((1u << Bits) - 1);
  }
  void Skip(int Bits) {
    Need(Bits);
    Count -= Bits;
  }
  void SkipMany(int Bits) {
    if (Count >= Bits) {
      Count -= Bits;
      return;
    }
    for (; Bits > 32; Bits -= 32) Skip(32);
    Skip(Bits);
  }

  // The entry of Steps for the next code where Needed bits are at hand, enough for any code
  // and the bits after it that the entry counts; 0 where they are not.
  template <int Needed = 32>
  std::uint32_t Step(const TSteps& Steps) {
    if (Count < Needed) {
      Fill();
      if (Count < Needed) return 0;
    }
    return Steps.At(Peek(16));
  }

 private:
  [[gnu::noinline]] void FillBytes() {
    while (Count <= 56) {
      if (FAt < FEnd && *FAt != 0xFF) {
        FBuffer = FBuffer << 8 | *FAt++;
        Count += 8;
        continue;
      }
      const int Byte = NextByte();
      if (Byte < 0) return;
      FBuffer = FBuffer << 8 | static_cast<unsigned>(Byte);
      Count += 8;
    }
  }

  int Take() { return FAt == FEnd ? -1 : *FAt++; }

  const std::uint8_t* FAt;
  const std::uint8_t* FEnd;
  std::uint64_t FBuffer = 0;
};

// One symbol, the exact way. Where 16 bits are at hand by the lookup; near the data's end
// one bit at a time, as libjpeg needs them.
template <bool Sequential = false>
int Decode(TBits& Bits, const TDecodeTable& Table) {
  if (Bits.Count < 32) Bits.Fill();
  if (Bits.Count >= 16) {
    const std::uint32_t Word = Bits.Peek(16);
    if (const int Entry = Table.Look[Word >> (16 - Lookahead)]; Entry != 0) {
      Bits.Count -= Entry >> 8;
      return Entry & 255;
    }
    for (int Length = Lookahead + 1; Length <= 16; ++Length) {
      const auto Code = static_cast<std::int32_t>(Word >> (16 - Length));
      if (Code <= Table.MaxCode[Length]) {
        Bits.Count -= Length;
        return Table.Symbols[(Code + Table.Offset[Length]) & 255];
      }
    }
    if (Sequential && Bits.Count >= 17) {
      // libjpeg's fast path reads a code no table gives as a zero after 17 bits, unsaid.
      Bits.Count -= 17;
      return 0;
    }
    throw TStop{TStop::BadCode};
  }
  for (int Length = 1; Length <= 16; ++Length) {
    if (Bits.Count < Length) throw TStop{TStop::Ended};
    const auto Code = static_cast<std::int32_t>(Bits.Peek(Length));
    if (Code <= Table.MaxCode[Length]) {
      Bits.Count -= Length;
      return Table.Symbols[(Code + Table.Offset[Length]) & 255];
    }
  }
  throw TStop{TStop::BadCode};
}

// A code and the extra bits after it, the exact way; the symbol.
template <bool Dc, bool Sequential>
int SkipCoded(TBits& Bits, const TDecodeTable& Table) {
  const int Symbol = Decode<Sequential>(Bits, Table);
  Bits.Skip(Dc ? Symbol : Symbol & 15);
  return Symbol;
}

// The scans' entries (TSteps). Each has the bits its code and the bits after it take in
// its low five bits.
constexpr std::uint32_t Taken = 31;
// DC: the code and the difference's bits.
std::uint16_t DcStep(int Length, int Symbol) { return static_cast<std::uint16_t>(Length + Symbol); }
// A sequential scan's AC: also how far on in the block the next code is, 64 past its end.
std::uint16_t SequentialStep(int Length, int Symbol) {
  const int R = Symbol >> 4, S = Symbol & 15;
  return static_cast<std::uint16_t>((Length + S) | (S == 0 && R != 15 ? 64 : R + 1) << 5);
}
// A first AC scan: how far on the next code is, whether the coefficient is nonzero; or for
// an end-of-band run, its count of extra bits. A coefficient whose value may fall out of 16
// bits once shifted by Al is left to the exact way.
constexpr std::uint32_t SetsBit = 1 << 10, EndOfBand = 1 << 11;
std::uint16_t FirstStep(int Length, int Symbol, int Al) {
  const int R = Symbol >> 4, S = Symbol & 15;
  if (S == 0) return static_cast<std::uint16_t>(R == 15 ? Length | 16 << 5 : Length | R << 5 | EndOfBand);
  if (S > 16 - Al) return 0;
  return static_cast<std::uint16_t>((Length + S) | (R + 1) << 5 | SetsBit);
}
// A refinement scan: the zero coefficients to pass, whether a new one comes (its sign bit
// counted in); or for an end-of-band run, its count of extra bits. A size other than 0 or
// 1 is left to the exact way, which refuses it.
std::uint16_t RefineStep(int Length, int Symbol) {
  const int R = Symbol >> 4, S = Symbol & 15;
  if (S > 1) return 0;
  if (S == 0 && R != 15) return static_cast<std::uint16_t>(Length | R << 5 | EndOfBand);
  return static_cast<std::uint16_t>((Length + S) | R << 5 | (S != 0 ? SetsBit : 0));
}

std::uint64_t Ceil(std::uint64_t A, std::uint64_t B) { return (A + B - 1) / B; }
// Bits set, inline: without the popcnt instruction std::popcount is a library call.
int Ones(std::uint64_t X) {
#if defined(__POPCNT__)
  return std::popcount(X);
#else
  X -= X >> 1 & 0x5555555555555555u;
  X = (X & 0x3333333333333333u) + (X >> 2 & 0x3333333333333333u);
  X = (X + (X >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<int>((X * 0x0101010101010101u) >> 56);
#endif
}

// Coefficients From to To of a block's zig-zag order, as bits.
std::uint64_t Band(int From, int To) {
  return (To == 63 ? ~std::uint64_t(0) : (std::uint64_t(1) << (To + 1)) - 1) >> From << From;
}


// What a stop means: a sentence for the user, and where it is, for the brackets after it.
std::pair<std::string, std::string> Message(const TStop& Stop, const TJpegScanHeader& Scan, std::uint64_t Mcu,
                                            std::uint64_t Mcus, int NextRestart, int Marker) {
  const std::string Named = "scan " + std::to_string(Scan.Number), Of = std::to_string(Mcus);
  const std::string Where = Named + ", MCU " + std::to_string(Mcu + 1) + " of " + Of;
  switch (Stop.Kind) {
    case TStop::Ended:
      if (Marker == EndOfFile) return {"it is cut short: the file ends before the picture is whole", "in the data of " + Where};
      return {"it is damaged: its data stops before the picture is whole",
              Named + ": a marker " + Hex(Marker) + " ends it at MCU " + std::to_string(Mcu + 1) + " of " + Of};
    case TStop::BadCode:
      return {"it is damaged: its data holds a code its tables do not give", Where};
    case TStop::BadRefinement:
      return {"it is damaged: its data holds a code its tables do not give",
              Where + ": a refinement of " + std::to_string(Stop.Detail) + " bits"};
    case TStop::Restart:
      return {"it is damaged: a restart marker in its data is missing or out of order",
              Where + ": " + Hex(0xD0 + NextRestart) + " due, " +
                  (Stop.Detail == EndOfFile ? std::string("the file's end") : Hex(Stop.Detail)) + " found"};
    case TStop::Stray:
      break;
  }
  return {"it is damaged: its data holds bytes that belong to no block",
          Mcu == Mcus ? Named + ": " + std::to_string(Stop.Detail) + " or more after its last MCU"
                      : Where + ": " + std::to_string(Stop.Detail) + (Stop.Detail < 8 ? "" : " or more") +
                            " before its restart marker"};
}

}  // namespace

void TJpegEntropyCheck::Frame(int Width, int Height, bool Progressive, const std::vector<std::array<int, 2>>& Sampling) {
  FWidth = Width;
  FHeight = Height;
  FProgressive = Progressive;
  FHMax = FVMax = 1;
  for (const auto& [H, V] : Sampling) FHMax = std::max(FHMax, H), FVMax = std::max(FVMax, V);
  FComponents.clear();
  FComponents.resize(Sampling.size());
  for (std::size_t I = 0; I < Sampling.size(); ++I) {
    TComponent& C = FComponents[I];
    C.H = Sampling[I][0];
    C.V = Sampling[I][1];
    C.Columns = Ceil(std::uint64_t(Width) * C.H, 8u * FHMax);
    C.Rows = Ceil(std::uint64_t(Height) * C.V, 8u * FVMax);
  }
}

bool TJpegEntropyCheck::Tables(const std::vector<std::uint8_t>& Body) {
  std::array<TJpegHuffmanTable, 4> Dc = FDc, Ac = FAc;
  std::size_t At = 0;
  while (Body.size() - At > 16) {
    const int Index = Body[At];
    TJpegHuffmanTable Table;
    Table.Defined = true;
    std::size_t Count = 0;
    for (int L = 1; L <= 16; ++L) Count += Table.Counts[L] = Body[At + L];
    At += 17;
    if (Count > 256 || Count > Body.size() - At) return false;
    Table.Symbols.assign(Body.begin() + At, Body.begin() + At + Count);
    At += Count;
    const int Slot = Index & ~0x10;
    if (Slot > 3) return false;
    ((Index & 0x10) ? Ac : Dc)[Slot] = std::move(Table);
  }
  if (At != Body.size()) return false;
  FDc = std::move(Dc);
  FAc = std::move(Ac);
  return true;
}

bool TJpegEntropyCheck::CanCheck(const TJpegScanHeader& Scan) {
  const bool Dc = Scan.Ss == 0, NeedDc = !FProgressive || (Dc && Scan.Ah == 0), NeedAc = !FProgressive || !Dc;
  TDecodeTable Table;
  for (const TJpegScanComponent& C : Scan.Components) {
    if (C.Component < 0 || C.Component >= static_cast<int>(FComponents.size())) return false;
    if (NeedDc && (C.DcTable > 3 || !FDc[C.DcTable].Defined || !Table.Make(FDc[C.DcTable], true))) return false;
    if (NeedAc && (C.AcTable > 3 || !FAc[C.AcTable].Defined || !Table.Make(FAc[C.AcTable], false))) return false;
  }
  if (Scan.Components.empty()) return false;
  TComponent& First = FComponents[Scan.Components[0].Component];
  if (FProgressive && Scan.Ss > 0 && !First.Nonzero) {
    // Untouched pages cost nothing: the memory grows with the coefficients set.
    void* Memory = std::calloc(First.Columns * First.Rows, sizeof(std::uint64_t));
    if (Memory == nullptr) return false;
    First.Nonzero = {static_cast<std::uint64_t*>(Memory), std::free};
  }
  return true;
}

TJpegEntropyCheck::TResult TJpegEntropyCheck::Scan(const TJpegScanHeader& Scan, std::span<const std::uint8_t> Data) {
  const bool DcCoded = !FProgressive || (Scan.Ss == 0 && Scan.Ah == 0), AcCoded = !FProgressive || Scan.Ss > 0;
  const int Ss = Scan.Ss, Se = Scan.Se, Al = Scan.Al;
  // Per table slot, its codes and what this scan does with them.
  struct TMade {
    std::unique_ptr<TDecodeTable> Codes;
    std::unique_ptr<TSteps> Steps;
  };
  std::array<TMade, 4> DcMade, AcMade;
  const auto Make = [&](TMade& Made, const TJpegHuffmanTable& Table, bool Dc) {
    if (!Made.Codes) {
      Made.Codes = std::make_unique<TDecodeTable>();
      Made.Codes->Make(Table, Dc);
      if (Dc)
        Made.Steps = std::make_unique<TSteps>(*Made.Codes, DcStep);
      else if (!FProgressive) {
        Made.Steps = std::make_unique<TSteps>(*Made.Codes, SequentialStep);
        Made.Steps->Pair([](std::uint32_t Entry) { return (Entry >> 5) >= 64; });
      }
      else if (Scan.Ah == 0)
        Made.Steps = std::make_unique<TSteps>(*Made.Codes, [Al](int Length, int Symbol) { return FirstStep(Length, Symbol, Al); });
      else {
        Made.Steps = std::make_unique<TSteps>(*Made.Codes, RefineStep);
        Made.Steps->Pair([](std::uint32_t Entry) { return (Entry & EndOfBand) != 0; });
      }
    }
    return &Made;
  };
  // The blocks of one MCU, with their tables.
  struct TBlock {
    const TMade *Dc, *Ac;
  };
  std::vector<TBlock> Blocks;
  for (const TJpegScanComponent& C : Scan.Components) {
    const TComponent& Component = FComponents[C.Component];
    const int Count = Scan.Components.size() == 1 ? 1 : Component.H * Component.V;
    const TBlock Block{DcCoded ? Make(DcMade[C.DcTable], FDc[C.DcTable], true) : nullptr,
                       AcCoded ? Make(AcMade[C.AcTable], FAc[C.AcTable], false) : nullptr};
    Blocks.insert(Blocks.end(), Count, Block);
  }
  TComponent& First = FComponents[Scan.Components[0].Component];
  const std::uint64_t Mcus = Scan.Components.size() == 1 ? First.Columns * First.Rows
                                                         : Ceil(FWidth, 8u * FHMax) * Ceil(FHeight, 8u * FVMax);
  std::uint64_t* Nonzero = First.Nonzero.get();  // made by CanCheck for an AC scan
  // A progressive AC scan's band (checked to lie within a block's 64 coefficients); a
  // sequential scan's Ss and Se say nothing.
  const bool AcBand = FProgressive && Ss > 0;
  const std::uint64_t InBand = AcBand ? Band(Ss, Se) : 0, PastBand = std::uint64_t(1) << std::min(AcBand ? Se + 1 : 63, 63);

  TBits Bits(Data.data(), Data.data() + Data.size());
  std::uint64_t Mcu = 0;
  int NextRestart = 0, ToRestart = Scan.RestartInterval;  // MCUs to the next restart marker, 0 for none
  std::uint32_t EobRun = 0;
  TResult Result;
  try {
    for (; Mcu < Mcus; ++Mcu) {
      if (ToRestart > 0 && Mcu > 0 && --ToRestart == 0) {
        ToRestart = Scan.RestartInterval;
        // libjpeg counts every whole byte left before the marker as corrupt data, and says
        // so the next time it looks for a marker: right away when its bit buffer holds no
        // more than 7 bytes and so cannot have reached this one, else perhaps never.
        int Left = Bits.Count / 8;
        Bits.Count = 0;
        while (Left < 8 && Bits.NextByte() >= 0) ++Left;
        if (Left >= 8) throw TStop{TStop::Stray, Left};
        if (Bits.Marker == EndOfFile) throw TStop{TStop::Ended};
        if (Left > 0 && FStray.empty()) {
          std::tie(FStray, FStrayDetails) = Message(TStop{TStop::Stray, Left}, Scan, Mcu, Mcus, NextRestart, Bits.Marker);
        }
        if (Bits.Marker != 0xD0 + NextRestart) throw TStop{TStop::Restart, Bits.Marker};
        Bits.Marker = 0;
        NextRestart = (NextRestart + 1) & 7;
        EobRun = 0;
      }

      if (!FProgressive) {
        for (const TBlock& Block : Blocks) {
          const TSteps& AcSteps = *Block.Ac->Steps;
          if (const std::uint32_t Entry = Bits.Step(*Block.Dc->Steps); Entry != 0)
            Bits.Count -= Entry;
          else
            SkipCoded<true, true>(Bits, *Block.Dc->Codes);
          for (int K = 1; K < 64;) {
            if (const std::uint32_t Entry = Bits.Step(AcSteps); Entry != 0) {
              // A second code in the entry belongs to the block if the first left it going on.
              const int Next = K + static_cast<int>(Entry >> 5 & 127);
              const std::uint32_t Second = Next < 64 ? Entry >> 12 : 0;
              Bits.Count -= (Entry & Taken) + (Second & Taken);
              K = Next + static_cast<int>(Second >> 5);
              continue;
            }
            const int Symbol = SkipCoded<false, true>(Bits, *Block.Ac->Codes), R = Symbol >> 4;
            if (Symbol & 15)
              K += R + 1;
            else if (R == 15)
              K += 16;
            else
              break;
          }
        }
      } else if (Ss == 0) {
        if (Scan.Ah != 0) {
          Bits.SkipMany(static_cast<int>(Blocks.size()));
          continue;
        }
        for (const TBlock& Block : Blocks) {
          if (const std::uint32_t Entry = Bits.Step(*Block.Dc->Steps); Entry != 0)
            Bits.Count -= Entry;
          else
            SkipCoded<true, false>(Bits, *Block.Dc->Codes);
        }
      } else if (Scan.Ah == 0) {
        if (EobRun > 0) {
          --EobRun;
          continue;
        }
        std::uint64_t Set = Nonzero[Mcu];
        const TSteps& Steps = *Blocks[0].Ac->Steps;
        for (int K = Ss; K <= Se;) {
          if (const std::uint32_t Entry = Bits.Step(Steps); Entry != 0) {
            Bits.Count -= Entry & Taken;
            const int On = Entry >> 5 & 31;
            if (Entry & EndOfBand) {
              EobRun = (1u << On) - 1;
              if (On != 0) EobRun += Bits.Get(On);
              break;
            }
            K += On;
            Set |= std::uint64_t(Entry / SetsBit & 1) << std::min(K - 1, 63);
            continue;
          }
          const int Symbol = Decode(Bits, *Blocks[0].Ac->Codes), R = Symbol >> 4, S = Symbol & 15;
          if (S != 0) {
            K += R;
            const std::uint32_t Raw = Bits.Get(S);
            const std::int32_t Value = Raw < (1u << (S - 1)) ? static_cast<std::int32_t>(Raw) - (1 << S) + 1
                                                             : static_cast<std::int32_t>(Raw);
            // Stored shifted in 16 bits, as libjpeg does: a value can fall out of them.
            const std::uint64_t Bit = std::uint64_t(1) << std::min(K, 63);
            if (static_cast<std::uint16_t>(static_cast<std::uint32_t>(Value) << Al) != 0)
              Set |= Bit;
            else
              Set &= ~Bit;
            ++K;
          } else if (R == 15) {
            K += 16;
          } else {
            EobRun = (1u << R) - 1;
            if (R != 0) EobRun += Bits.Get(R);
            break;
          }
        }
        Nonzero[Mcu] = Set;
      } else {
        std::uint64_t Set = Nonzero[Mcu];
        std::uint64_t Ahead = InBand;  // the band's coefficients not passed yet
        const auto EndBand = [&](int R) {
          EobRun = 1u << R;
          if (R != 0) EobRun += Bits.Get(R);
        };
        if (EobRun == 0) {
          const TSteps& Steps = *Blocks[0].Ac->Steps;
          bool Ended = false;  // by an end-of-band run
          while (Ahead != 0 && !Ended) {
            std::uint32_t Code = Bits.Step<17>(Steps);  // a code and its sign bit at the most
            if (Code == 0) {
              const int Symbol = Decode(Bits, *Blocks[0].Ac->Codes), R = Symbol >> 4, S = Symbol & 15;
              if (S != 0) {
                if (S != 1) throw TStop{TStop::BadRefinement, S};
                Bits.Skip(1);
              } else if (R != 15) {
                EndBand(R);
                break;
              }
              Code = static_cast<std::uint32_t>(R << 5) | (S != 0 ? SetsBit : 0);  // its bits taken
            }
            // The entry's code, then its second one where that comes next: where the first
            // had no correction bits and left the block going on.
            do {
              Bits.Count -= Code & Taken;
              if (Code & EndOfBand) {
                EndBand(Code >> 5 & 15);
                Ended = true;
                break;
              }
              // Past coefficients already nonzero (a correction bit each) and R zero ones,
              // to the next zero one (Target) or past the band (none). Most runs are short:
              // their first three zeros without a branch.
              int R = Code >> 5 & 15;
              std::uint64_t Zeros = ~Set & Ahead;
              Zeros &= Zeros - (R > 0);
              Zeros &= Zeros - (R > 1);
              Zeros &= Zeros - (R > 2);
              for (R -= 3; R > 0 && Zeros != 0; --R) Zeros &= Zeros - 1;
              const std::uint64_t Target = Zeros & (0 - Zeros), Passed = Set & Ahead & (Target - 1);
              if (Passed != 0) Bits.SkipMany(Ones(Passed));
              // A new coefficient past the band lands where libjpeg puts it, on the one after.
              Set |= (Target != 0 ? Target : PastBand) & (0 - std::uint64_t(Code / SetsBit & 1));
              Ahead &= 0 - (Target << 1);
              Code = Passed != 0 || Ahead == 0 ? 0 : Code >> 12;
            } while (Code != 0);
          }
        }
        if (EobRun > 0) {
          if (const std::uint64_t Passed = Set & Ahead; Passed != 0) Bits.SkipMany(Ones(Passed));
          --EobRun;
        }
        Nonzero[Mcu] = Set;
      }
    }
    // libjpeg's bit buffer may have taken up to 7 bytes past the data it needed; more than
    // that, left before the next marker, it calls corrupt.
    int Left = Bits.Count / 8;
    while (Left < 8 && Bits.NextByte() >= 0) ++Left;
    if (Left >= 8) throw TStop{TStop::Stray, Left};
    Result.Marker = Bits.Marker == EndOfFile ? -1 : Bits.Marker;
    return Result;
  } catch (const TStop& Stop) {
    Result.FileEnded = Stop.Kind == TStop::Ended && Bits.Marker == EndOfFile;
    Result.Marker = Bits.Marker > 0 ? Bits.Marker : -1;
    std::tie(Result.Sentence, Result.Details) = Message(Stop, Scan, Mcu, Mcus, NextRestart, Bits.Marker);
    Result.Problem = Result.Sentence + " (" + Result.Details + ")";
    return Result;
  }
}
