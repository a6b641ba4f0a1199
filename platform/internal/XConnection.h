// The X connection's loss and broken pipes, for the message loop and the message box. Private
// to platform/.
#pragma once

// From now on a lost X connection ends the program with one line on stderr and exit code 1.
void EndWhenTheDisplayIsLost();
// That end, for a display lost where another process noticed it; said once, from any thread.
[[noreturn]] void EndOnLostDisplayNamed(const char* Name);
// From now on a write to a socket or pipe whose reader has gone fails with EPIPE instead of
// ending the process by SIGPIPE, in every thread.
void IgnoreBrokenPipes();
