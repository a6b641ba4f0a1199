// The error box as a user meets it: the missing-picture box of a copy of the program deep in
// folders with long names, on a screen 1024 pixels wide.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Drive.h"

using namespace Drive;

namespace {

std::size_t Occurrences(const std::string& Text, const std::string& Part) {
  std::size_t Count = 0;
  for (auto At = Text.find(Part); At != std::string::npos; At = Text.find(Part, At + Part.size())) ++Count;
  return Count;
}

class MissingGlassBox : public testing::Test {
 protected:
  void SetUp() override {
    std::string Folder = Dir_.Path();
    for (const char* Name : {"a_folder_with_a_rather_long_name_to_make_the_path_of_the_picture_long",
                             "another_folder_whose_name_is_just_as_long_as_the_one_before_it_is",
                             "and_a_third_one_so_that_no_screen_holds_the_path_on_one_line"})
      std::filesystem::create_directory(Folder += std::string("/") + Name);
    Binary_ = CopyOfTheProgram(Folder);
    Server_ = StartXvfb(1024, 768);
  }

  // The program started and its box up.
  TTreeWindow StartToTheBox(const TEnvironment& Extra = {}) {
    Program_ = StartTarvex(*Server_, Extra, Binary_);
    auto Box = WaitForTreeWindow(*Server_, "Error", 30, Program_.get());
    if (!Box) throw std::runtime_error("no box captioned \"Error\"; " + Why(*Program_));
    return *Box;
  }

  TTempDir Dir_;
  std::string Binary_;
  std::unique_ptr<TXServer> Server_;
  std::unique_ptr<TProcess> Program_;
};

TEST_F(MissingGlassBox, FitsOnTheScreenWithTheWholeMessageOnStderr) {
  const TTreeWindow Box = StartToTheBox();
  const TRect Screen = ScreenArea(*Server_);
  EXPECT_GE(Box.Area.X, 0) << "box " << Box.Area.Width << " px wide";
  EXPECT_GE(Box.Area.Y, 0);
  EXPECT_LE(Box.Area.X + Box.Area.Width, Screen.Width) << "box " << Box.Area.Width << " px wide at x " << Box.Area.X;
  EXPECT_LE(Box.Area.Y + Box.Area.Height, Screen.Height);
  DismissBox(*Server_, Box);
  EXPECT_EQ(Program_->WaitExit(20), 0) << Why(*Program_);
  // The breaks are the box's alone: stderr has the message on one line.
  EXPECT_EQ(Occurrences(Program_->Stderr(), "\n"), 1u) << Program_->Stderr();
  EXPECT_NE(Program_->Stderr().find("/AND_A_THIRD_ONE_SO_THAT_NO_SCREEN_HOLDS_THE_PATH_ON_ONE_LINE/GLASS.JPG not found !!!"),
            std::string::npos)
      << Program_->Stderr();
}

}  // namespace
