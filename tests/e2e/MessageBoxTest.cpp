// The error box as a user meets it: the missing-picture box of a copy of the program deep in
// folders with long names, on a screen 1024 pixels wide. It fits the screen, goes when the
// program is killed, a display lost under it ends the program with the one line, and SIGTERM
// or SIGINT end the program under it as at any other time.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/Drive.h"

using namespace Drive;

namespace {

// A process gone, or a zombie that nobody reaps (init in a container may not).
bool Ended(pid_t Pid) {
  std::ifstream Stat("/proc/" + std::to_string(Pid) + "/stat");
  std::string Line;
  if (!std::getline(Stat, Line)) return true;
  const auto Close = Line.rfind(')');
  return Close != std::string::npos && Close + 2 < Line.size() && Line[Close + 2] == 'Z';
}

bool BoxShown(const TXServer& Server) {
  for (const TTreeWindow& Window : WindowTree(Server))
    if (Window.Name == "Error") return true;
  return false;
}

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

  // The program started and its box up; the box's own processes, if SDL forked for it.
  TTreeWindow StartToTheBox(const TEnvironment& Extra = {}, const std::string& Caption = "Error") {
    Program_ = StartTarvex(*Server_, Extra, Binary_);
    auto Box = WaitForTreeWindow(*Server_, Caption, 30, Program_.get());
    if (!Box) throw std::runtime_error("no box captioned \"" + Caption + "\"; " + Why(*Program_));
    BoxProcesses_ = ChildProcesses(Program_->Pid(), "tarvex");
    return *Box;
  }

  // Within the time, the box has left the screen and every process it had has ended.
  bool BoxGone(double Seconds) {
    for (double Waited = 0; Waited < Seconds; Waited += 0.05) {
      bool Gone = !BoxShown(*Server_);
      for (pid_t Pid : BoxProcesses_) Gone = Gone && Ended(Pid);
      if (Gone) return true;
      Pause(0.05);
    }
    return false;
  }

  TTempDir Dir_;
  std::string Binary_;
  std::unique_ptr<TXServer> Server_;
  std::unique_ptr<TProcess> Program_;
  std::vector<pid_t> BoxProcesses_;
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
  EXPECT_NE(Program_->Stderr().find("/and_a_third_one_so_that_no_screen_holds_the_path_on_one_line/glass.jpg not found !!!"),
            std::string::npos)
      << Program_->Stderr();
}

TEST_F(MissingGlassBox, GoesWithTheProgramKilled) {
  StartToTheBox();
  ASSERT_EQ(kill(Program_->Pid(), SIGKILL), 0);
  // Before the program is reaped: the harness then ends whatever is left in its group.
  EXPECT_TRUE(BoxGone(5)) << "the box outlived the program";
  EXPECT_EQ(Program_->WaitExit(10), std::nullopt) << Why(*Program_);
}

// SDL offers zenity where its own box fails: a stand-in tells whether it was asked.
TEST_F(MissingGlassBox, LostDisplayEndsTheProgramWithOneLineAndNoOtherBox) {
  TTempDir StandIns;
  const std::string Asked = StandIns.Path() + "/zenity-was-asked";
  {
    std::ofstream Zenity(StandIns.Path() + "/zenity");
    Zenity << "#!/bin/sh\ntouch '" << Asked << "'\necho 'zenity: cannot open display' >&2\nexit 1\n";
  }
  std::filesystem::permissions(StandIns.Path() + "/zenity", std::filesystem::perms::owner_all);
  const char* Path = std::getenv("PATH");
  StartToTheBox({"PATH=" + StandIns.Path() + ":" + (Path ? Path : "/usr/bin:/bin")});
  const std::string Display = Server_->Display();
  Server_->Kill();
  EXPECT_EQ(Program_->WaitExit(10), 1) << Why(*Program_);
  const std::string Lost = "tarvex: lost the connection to the X display " + Display + "\n";
  EXPECT_EQ(Occurrences(Program_->Stderr(), Lost), 1u) << Program_->Stderr();
  EXPECT_EQ(Program_->Stderr().find("zenity"), std::string::npos) << Program_->Stderr();
  EXPECT_FALSE(std::filesystem::exists(Asked)) << "zenity was started";
}

// SIGTERM (a logout, systemctl stop) and SIGINT (Ctrl-C) while a box waits for its answer end
// the program as they do at any other time: exit code 0 and nothing more said, the box gone
// with its process. The box of a missing picture, and that of an exception (a glass.jpg that
// is no picture), captioned with the program's name.
struct TSignalCase {
  const char* Name;
  int Signal;
  bool ExceptionBox;
};
void PrintTo(const TSignalCase& C, std::ostream* Out) { *Out << C.Name; }

class SignalUnderTheBox : public MissingGlassBox, public testing::WithParamInterface<TSignalCase> {};

TEST_P(SignalUnderTheBox, EndsTheProgramAsAtAnyOtherTime) {
  const TSignalCase& Case = GetParam();
  std::string Caption = "Error";
  if (Case.ExceptionBox) {
    std::ofstream(std::filesystem::path(Binary_).parent_path() / "glass.jpg") << "no picture at all\n";
    Caption = std::filesystem::path(Binary_).filename().string();
  }
  StartToTheBox({}, Caption);
  ASSERT_EQ(kill(Program_->Pid(), Case.Signal), 0);
  EXPECT_TRUE(BoxGone(10)) << "the box is still up; " << Why(*Program_);
  EXPECT_EQ(Program_->WaitExit(10), 0) << Why(*Program_);
  // The box's message alone: the end itself says nothing.
  EXPECT_EQ(Occurrences(Program_->Stderr(), "\n"), 1u) << Program_->Stderr();
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalUnderTheBox,
                         testing::Values(TSignalCase{"TermMissingPicture", SIGTERM, false},
                                         TSignalCase{"InterruptMissingPicture", SIGINT, false},
                                         TSignalCase{"TermException", SIGTERM, true},
                                         TSignalCase{"InterruptException", SIGINT, true}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
