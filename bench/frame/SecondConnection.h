// A GL context of the process's own on a second X connection, current on an SDL window: llvmpipe
// reads LP_NUM_THREADS when a connection's driver starts, so this one draws with the count set
// just before it, while SDL's connection keeps its own. For the content program's measurement
// of a thread count changed after the start.
#pragma once

#include <string>

struct SDL_Window;

// Sets LP_NUM_THREADS to Threads, opens the connection and makes a context there current on
// Window's X window, with the window's visual. False with Error saying what failed.
bool OpenSecondConnection(SDL_Window* Window, int Threads, std::string& Error);
// Presents the frame drawn in the second connection's context.
void SwapSecondConnection();
// Releases and deletes the context and closes the connection.
void CloseSecondConnection();
// Threads of this process that llvmpipe named for its rasterisers ("llvmpipe-N").
int LlvmpipeThreads();
