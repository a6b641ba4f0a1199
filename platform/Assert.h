// The platform's assertion check: a failed check raises EAssertionFailed with the
// message "<text> (<file>, line <n>)".
#pragma once

#include <string>

#include "platform/Forms.h"

[[noreturn]] void AssertErrorHandler(const char* Message, const char* File, int Line);

#define Assert(Condition, Message) \
  ((Condition) ? void(0) : AssertErrorHandler((Message), __FILE_NAME__, __LINE__))

// The last error the platform reported (SDL_GetError), for messages.
std::string LastPlatformError();
