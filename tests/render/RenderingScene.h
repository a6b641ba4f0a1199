// The program's own way to a rendered window, for the GL tests of rendering: a
// form as the main window, the scene's start-up values, SetupRenderingContext,
// three labels for the aim probe, and (once shown) the projection that the first
// resize sets. Built on the shared GL-window start-up of tests/support.
#pragma once

#include <array>
#include <memory>

#include "opengl/OpenGL.h"
#include "platform/Forms.h"
#include "platform/GLSurface.h"

// Paints and resizes as the program's main window does.
class TSceneForm : public TForm {
 public:
  TSceneForm(int ClientWidth, int ClientHeight);
  void FormPaint() override;
  void FormResize() override;
  bool ClearFace() override { return true; }
};

// Every scene variable back to its value at window creation.
void ResetSceneState();

class TSceneWindow {
 public:
  enum class TStage { ContextSetUp, Shown };
  // Throws std::runtime_error when there is no display.
  TSceneWindow(int ClientWidth, int ClientHeight, TStage UpTo = TStage::Shown);
  // With a form of the test's own, one that paints and resizes as TSceneForm does.
  explicit TSceneWindow(std::unique_ptr<TSceneForm> Form, TStage UpTo = TStage::Shown);
  ~TSceneWindow();
  TSceneWindow(const TSceneWindow&) = delete;
  TSceneWindow& operator=(const TSceneWindow&) = delete;

  TSceneForm& Form() { return *FForm; }
  TLabel& Label(int I) { return *FLabels[I]; }
  void Show();
  // GLContext current on the form, to read what the GL holds.
  void MakeCurrent();
  void Release();

 private:
  std::unique_ptr<TSceneForm> FForm;
  std::array<std::unique_ptr<TLabel>, 3> FLabels;
};

// The GL's own glReadPixels while a TFrameRecording stands in for it.
extern decltype(glReadPixels) RealReadPixels;

// Stands a recorder in for glReadPixels (it reads through RealReadPixels) and, if given,
// one for each label drawn, until it goes.
class TFrameRecording {
 public:
  explicit TFrameRecording(decltype(glReadPixels) Read, void (*Label)(const TLabel&) = nullptr);
  ~TFrameRecording();
  TFrameRecording(const TFrameRecording&) = delete;
  TFrameRecording& operator=(const TFrameRecording&) = delete;
};
