// The error box's line breaks: where they fall, and that nothing but them is added.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "platform/MessageBox.h"

namespace {

int OneEach(char32_t) { return 1; }

// Every line of Wrapped no wider than Width at one per character, and the text itself unchanged.
void ExpectWrappedWithin(const std::string& Text, const std::string& Wrapped, int Width) {
  std::string Unwrapped;
  for (std::size_t I = 0, J = 0; I < Wrapped.size(); ++I) {
    if (J < Text.size() && Wrapped[I] == Text[J]) {
      Unwrapped += Wrapped[I];
      ++J;
    } else {
      EXPECT_EQ(Wrapped[I], '\n') << "more than a line break added at " << I << " of\n" << Wrapped;
    }
  }
  EXPECT_EQ(Unwrapped, Text) << Wrapped;
  std::istringstream Lines(Wrapped);
  for (std::string Line; std::getline(Lines, Line);) {
    // Characters, not bytes: a continuation byte starts none.
    const auto Characters = std::count_if(Line.begin(), Line.end(), [](char C) { return (C & 0xC0) != 0x80; });
    EXPECT_LE(Characters, Width) << "line \"" << Line << "\" of\n" << Wrapped;
  }
}

TEST(WrapToWidth, BreaksAfterSpacesAndSlashesAndInsideOnlyWhatNoLineHolds) {
  struct TCase {
    const char* Text;
    int Width;
    const char* Expected;
  };
  const TCase Cases[] = {
      {"fits as it is", 20, "fits as it is"},
      {"", 5, ""},
      {"one two three", 8, "one two \nthree"},
      {"Picture /TMP/A/GLASS.JPG not found !!!", 16, "Picture /TMP/A/\nGLASS.JPG not \nfound !!!"},
      // A name longer than a line is cut between characters, and what follows goes on.
      {"/ABCDEFGHIJ/K", 4, "/\nABCD\nEFGH\nIJ/K"},
      {"x ABCDEFGHIJ", 4, "x \nABCD\nEFGH\nIJ"},
      // The message's own breaks stay and start a new line's measure.
      {"first line\nsecond", 10, "first line\nsecond"},
      {"aa bb\ncc dd", 3, "aa \nbb\ncc \ndd"},
      // A character of several bytes is never split.
      {"čeština žluť", 4, "češt\nina \nžluť"},
      {"ab\xff\xfe cd", 3, "ab\xff\n\xfe \ncd"},  // bytes that are no UTF-8 count one each
  };
  for (const TCase& C : Cases) {
    const std::string Wrapped = WrapToWidth(C.Text, C.Width, OneEach);
    EXPECT_EQ(Wrapped, C.Expected) << C.Text;
    ExpectWrappedWithin(C.Text, Wrapped, C.Width);
  }
}

TEST(WrapToWidth, MeasuresWithTheAdvanceItIsGiven) {
  // Capitals twice as wide: the same text breaks sooner.
  auto Capitals = [](char32_t C) { return C >= U'A' && C <= U'Z' ? 2 : 1; };
  EXPECT_EQ(WrapToWidth("ab cd ef", 6, Capitals), "ab cd \nef");
  EXPECT_EQ(WrapToWidth("AB CD EF", 6, Capitals), "AB \nCD \nEF");
}

}  // namespace
