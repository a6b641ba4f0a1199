// What the command line asks of the program: to start, or only to answer. No SDL, no GL: the
// answers need no display.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TCommandLineAnswer {
  int ExitCode = 0;
  std::string Out;  // for stdout
  std::string Err;  // a line for stderr, without the program's name in front
};

// Words are the arguments after the program's name. Nothing when the program is to start.
std::optional<TCommandLineAnswer> AnswerCommandLine(const std::vector<std::string_view>& Words);
