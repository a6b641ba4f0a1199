// Small platform services: the assertion report, the last platform error.
#include <SDL.h>

#include <string>

#include "platform/Assert.h"
#include "platform/GLSurface.h"

void AssertErrorHandler(const char* Message, const char* File, int Line) {
  throw EAssertionFailed(std::string(Message) + " (" + File + ", line " + std::to_string(Line) +
                         ")");
}

std::string LastPlatformError() {
  const char* Error = SDL_GetError();
  return (Error != nullptr && *Error != '\0') ? Error : "no reason given";
}

