// The one voice on stderr of the program and of its guardian: each line is "NAME: text", NAME
// being the running program file's name. Standard library only, so the guardian links it
// without SDL.
#pragma once

#include <string_view>

// The running program file's name ("tarvex", "tarvex-guardian"); kept for the process's life,
// so that a line can still be said while static objects are being destroyed.
const char* ReportName();

// One line on stderr; a line break is added.
void ReportOnStderr(std::string_view Text);
