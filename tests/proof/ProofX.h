// What the proof tests add to the end-to-end harness: the program started with the
// sanitizers' settings, and the reading of their reports. Servers, processes, windows and
// pictures are the harness's own.
#pragma once

#include <memory>
#include <string>

#include "tests/e2e/Drive.h"

namespace Proof {

// The settings the test command gives the sanitizers, so that a run by hand reports alike, and
// Mesa's driver kept mapped to the end so that the leak check can name what it holds.
Drive::TEnvironment SanitizerSettings();
// The lines of Stderr that are sanitizer reports; empty when there is none.
std::string SanitizerReports(const std::string& Stderr);

// The built program on Server with SanitizerSettings, then Extra.
std::unique_ptr<Drive::TProcess> StartProgram(const Drive::TXServer& Server, const Drive::TEnvironment& Extra = {});

}  // namespace Proof
