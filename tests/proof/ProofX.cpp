/*
 * Starts the program with the sanitizers configured and filters their findings out of its stderr.
 * The two halves meet only in the caller, which starts the process and later passes on the text it
 * collected.
 */
#include "tests/proof/ProofX.h"

#include <sstream>

namespace Proof {

Drive::TEnvironment SanitizerSettings() {
  return {"ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_odr_violation=0:intercept_tls_get_addr=0",
          "LSAN_OPTIONS=suppressions=" TARVEX_SOURCE_DIR "/tests/lsan.supp:print_suppressions=0",
          "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1", "LD_PRELOAD=" KEEP_MESA_DRIVER_MAPPED};
}

std::string SanitizerReports(const std::string& Stderr) {
  std::istringstream Lines(Stderr);
  std::string Reports;
  // Only the headline of a report is kept, not the stack trace below it; callers compare the
  // result with an empty string.
  for (std::string Line; std::getline(Lines, Line);)
    if (Line.find("ERROR: AddressSanitizer") != std::string::npos ||
        Line.find("ERROR: LeakSanitizer") != std::string::npos ||
        Line.find("runtime error:") != std::string::npos)
      Reports += Line + "\n";
  return Reports;
}

std::unique_ptr<Drive::TProcess> StartProgram(const Drive::TXServer& Server, const Drive::TEnvironment& Extra) {
  Drive::TEnvironment Env = SanitizerSettings();
  Env.insert(Env.end(), Extra.begin(), Extra.end());
  return Drive::StartTarvex(Server, Env);
}

}  // namespace Proof
