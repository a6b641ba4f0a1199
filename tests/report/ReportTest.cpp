// The one voice on stderr: the running program file's name, a colon, the text, one line.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "report/Report.h"

TEST(Report, NamesTheRunningProgramFile) {
  EXPECT_EQ(std::string(ReportName()), std::filesystem::read_symlink("/proc/self/exe").filename().string());
}

TEST(Report, SaysOneLineAfterTheName) {
  const std::string Name = ReportName();
  for (const std::string Text : {"cannot open the labels' font", "", "50% done: %s %d"}) {
    testing::internal::CaptureStderr();
    ReportOnStderr(Text);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), Name + ": " + Text + "\n");
  }
}
