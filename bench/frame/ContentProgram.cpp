// The content program: the least a program does to show what this one shows, as a program of
// its own, for the start-up and paced benchmarks to set the program beside. Plain SDL2: one
// centred window of the same client size and GL format, a compatibility context, glass.jpg
// decoded by libjpeg into one texture, the font matched by fontconfig, and the content's
// frames (ContentLimit.h) until Esc or the window is closed.
//
//   bench_content [WIDTH HEIGHT [FRAMES [moving]]]
//
// With FRAMES it draws that many frames after a warm-up, the cursor at rest on a wall or
// moving a pixel a frame, prints "frames_per_s=... cpu_ms_per_frame=..." and ends.
#include <SDL.h>
#include <SDL_ttf.h>
#include <jpeglib.h>

#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "bench/frame/ContentLimit.h"
#include "bench/frame/SecondConnection.h"
#include "opengl/OpenGL.h"
#include "scene/Scene.h"
#include "textures/TextureTable.h"

namespace {

// glass.jpg as R, G, B rows, top row first; false when it cannot be read.
bool DecodeGlass(const std::string& Path, std::vector<unsigned char>& Pixels, int& Width, int& Height) {
  std::FILE* File = std::fopen(Path.c_str(), "rb");
  if (!File) return false;
  jpeg_decompress_struct Info{};
  jpeg_error_mgr Errors{};
  Info.err = jpeg_std_error(&Errors);
  jpeg_create_decompress(&Info);
  jpeg_stdio_src(&Info, File);
  jpeg_read_header(&Info, TRUE);
  Info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&Info);
  Width = static_cast<int>(Info.output_width);
  Height = static_cast<int>(Info.output_height);
  Pixels.resize(static_cast<std::size_t>(Width) * Height * 3);
  while (Info.output_scanline < Info.output_height) {
    JSAMPROW Row = Pixels.data() + static_cast<std::size_t>(Info.output_scanline) * Width * 3;
    jpeg_read_scanlines(&Info, &Row, 1);
  }
  jpeg_finish_decompress(&Info);
  jpeg_destroy_decompress(&Info);
  std::fclose(File);
  return true;
}

void Project(int Width, int Height) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(Scene.FieldOfView, static_cast<double>(Width) / Height, Scene.ZNear, Scene.ZFar);
  glViewport(0, 0, Width, Height);
  glMatrixMode(GL_MODELVIEW);
}

// The GL state, glass.jpg's texture and the labels in the current context.
void SetUpContent(SDL_Window* Window, int& Width, int& Height) {
  glClearColor(0, 0, 0, 0);
  glEnable(GL_DEPTH_TEST);
  GLuint Texture = 0;
  glGenTextures(1, &Texture);
  TextureNames[1] = static_cast<std::uint16_t>(Texture);  // where the walls look for it
  glBindTexture(GL_TEXTURE_2D, Texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  std::vector<unsigned char> Pixels;
  int TexWidth = 0, TexHeight = 0;
  char* Base = SDL_GetBasePath();
  const std::string Folder = Base ? Base : "./";
  SDL_free(Base);
  if (DecodeGlass(Folder + "glass.jpg", Pixels, TexWidth, TexHeight)) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, TexWidth, TexHeight, 0, GL_RGB, GL_UNSIGNED_BYTE, Pixels.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  }
  Pixels = {};
  StartContentLimit();
  SDL_GL_GetDrawableSize(Window, &Width, &Height);
  Project(Width, Height);
}

}  // namespace

int main(int Argc, char** Argv) {
  int Width = Argc > 2 ? std::atoi(Argv[1]) : 466, Height = Argc > 2 ? std::atoi(Argv[2]) : 353;
  if (SDL_Init(SDL_INIT_VIDEO) != 0 || TTF_Init() != 0 || !InitGLBinding()) {
    std::fprintf(stderr, "bench_content: %s %s\n", SDL_GetError(), GLBindingError().c_str());
    return 1;
  }
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  SDL_Window* Window = nullptr;
  for (int Depth : {32, 24}) {  // the program's depth buffer where the visual has it
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, Depth);
    if (!Window)
      Window = SDL_CreateWindow("Tarvex content program", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, Width,
                                Height, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
  }
  SDL_GLContext Context = Window ? SDL_GL_CreateContext(Window) : nullptr;
  if (!Context) {
    std::fprintf(stderr, "bench_content: %s\n", SDL_GetError());
    return 1;
  }
  SDL_GL_SetSwapInterval(1);

  InitSceneState();
  SetUpContent(Window, Width, Height);
  // With SECOND_CONNECTION_THREADS the frames are drawn in a context of the process's own on a
  // second X connection started with that many rasteriser threads, set up anew like the first.
  const char* SecondThreads = std::getenv("SECOND_CONNECTION_THREADS");
  double SecondMs = 0;
  if (SecondThreads) {
    char* End = nullptr;
    const long Threads = std::strtol(SecondThreads, &End, 10);
    if (End == SecondThreads || *End != '\0' || Threads < 1 || Threads > 1024) {
      std::fprintf(stderr, "bench_content: SECOND_CONNECTION_THREADS is \"%s\", not a thread count from 1 to 1024\n",
                   SecondThreads);
      return 1;
    }
    const auto S0 = std::chrono::steady_clock::now();
    std::string Error;
    StopContentLimit();
    if (!OpenSecondConnection(Window, static_cast<int>(Threads), Error)) {
      std::fprintf(stderr, "bench_content: %s\n", Error.c_str());
      return 1;
    }
    SetUpContent(Window, Width, Height);
    ContentFrame(Width, Height);
    SwapSecondConnection();
    SecondMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - S0).count();
  }

  const int Timed = Argc > 3 ? std::atoi(Argv[3]) : 0, Warmup = 20;
  const bool Moving = Argc > 4 && std::string(Argv[4]) == "moving";
  timespec Cpu0{};
  auto T0 = std::chrono::steady_clock::now();
  for (int Frame = 0; Timed == 0 || Frame < Warmup + Timed; ++Frame) {
    if (Timed && Frame == Warmup) {
      clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &Cpu0);
      T0 = std::chrono::steady_clock::now();
    }
    if (Timed) {
      Scene.MouseX = Moving ? 250 + Frame % 100 : 300;
      Scene.MouseY = Moving ? 60 + Frame % 100 : 100;
    }
    SDL_Event Event;
    while (SDL_PollEvent(&Event)) {
      if (Event.type == SDL_QUIT || (Event.type == SDL_KEYDOWN && Event.key.keysym.sym == SDLK_ESCAPE)) Frame = -2;
      if (Event.type == SDL_MOUSEMOTION && !Timed) {
        Scene.MouseX = Event.motion.x;
        Scene.MouseY = Event.motion.y;
      }
      if (Event.type == SDL_WINDOWEVENT && Event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        SDL_GL_GetDrawableSize(Window, &Width, &Height);
        Project(Width, Height);
      }
    }
    if (Frame < 0) break;
    ContentFrame(Width, Height);
    if (SecondThreads)
      SwapSecondConnection();
    else
      SDL_GL_SwapWindow(Window);
  }
  if (Timed) {
    const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - T0).count();
    timespec Cpu1{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &Cpu1);
    const double Cpu = static_cast<double>(Cpu1.tv_sec - Cpu0.tv_sec) + static_cast<double>(Cpu1.tv_nsec - Cpu0.tv_nsec) * 1e-9;
    std::printf("client=%dx%d frames_per_s=%.1f cpu_ms_per_frame=%.3f llvmpipe_threads=%d", Width, Height,
                Timed / Seconds, Cpu / Timed * 1e3, LlvmpipeThreads());
    if (SecondThreads) std::printf(" second_connection_to_frame_ms=%.1f", SecondMs);
    std::printf("\n");
  }
  StopContentLimit();
  CloseSecondConnection();
  SDL_GL_DeleteContext(Context);
  SDL_DestroyWindow(Window);
  TTF_Quit();
  SDL_Quit();
  return 0;
}
