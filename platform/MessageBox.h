// The program's message boxes on SDL: text that fits the screen, and a box that goes
// with the program. Private to platform/.
#pragma once

#include <SDL.h>

#include <functional>
#include <string>
#include <string_view>

// Text with line breaks added so that no line is wider than MaxWidth, where Advance gives
// each character's width (a code point; a byte that is no UTF-8 comes as U+FFFD). A line
// breaks after a space or a '/', or between characters where a word alone is too wide.
// Nothing but '\n' is added; a character is never split.
std::string WrapToWidth(std::string_view Text, int MaxWidth, const std::function<int(char32_t)>& Advance);

// A modal box with the error icon and one OK button, its text wrapped to the screen. The
// box's process ends with the program's, a display lost meanwhile ends the program with its
// one line, and SIGINT or SIGTERM end it as they do at other times (the screen's mode put
// back, exit code 0).
void ShowErrorBox(const std::string& Title, const std::string& Text, SDL_Window* Parent);
