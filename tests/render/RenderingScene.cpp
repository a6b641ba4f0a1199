/*
 * Gives the GL tests a window that renders through the program's own code and globals. The
 * constructor fills Application->MainForm, AimLabels and GLContext, the form's paint and resize
 * handlers draw frames with them, and the destructor takes them down again. As these are globals,
 * only one scene window may live at a time. A recording separately swaps the glReadPixels pointer
 * and the label hook while it lives.
 */
#include "tests/render/RenderingScene.h"

#include <stdexcept>
#include <string>

#include "render/AimProbe.h"
#include "render/FrameRendering.h"
#include "render/RenderingContext.h"
#include "scene/Scene.h"
#include "tests/support/GLWindow.h"

TSceneForm::TSceneForm(int ClientWidth, int ClientHeight)
    : TForm("Tarvex rendering test", ClientWidth, ClientHeight) {}

void TSceneForm::FormPaint() { RenderFrame(); }

void TSceneForm::FormResize() {
  // Before set-up has made the context there is nothing to project or draw with.
  if (GLContext == nullptr) return;
  MakeGLContextCurrent(this, GLContext);
  SetProjection();
  RenderFrame();
  MakeGLContextCurrent(nullptr, nullptr);
}

void ResetSceneState() {
  InitSceneState();
  Scene.RotX = Scene.RotY = Scene.RotZ = 0.0f;
  Scene.Shift.X = Scene.Shift.Y = 0.0f;
  Scene.MouseX = Scene.MouseY = 0;
  Scene.AimPoint = TCoord3{0.0f, 0.0f, 0.0f};
  Scene.UpHeld = Scene.DownHeld = Scene.RightHeld = Scene.LeftHeld = false;
  Scene.HomeHeld = Scene.EndHeld = Scene.PageUpHeld = Scene.PageDownHeld = false;
}

TSceneWindow::TSceneWindow(int ClientWidth, int ClientHeight, TStage UpTo)
    : TSceneWindow(std::make_unique<TSceneForm>(ClientWidth, ClientHeight), UpTo) {}

TSceneWindow::TSceneWindow(std::unique_ptr<TSceneForm> Form, TStage UpTo) {
  if (!StartGLTesting()) throw std::runtime_error("no display for the scene window");
  ResetSceneState();
  FForm = std::move(Form);
  Application->MainForm = FForm.get();
  // Where the program's main window has its labels.
  for (int I = 0; I < 3; ++I) {
    FLabels[I] = std::make_unique<TLabel>(*FForm, 9, 6 + 16 * I, "Label" + std::to_string(I + 1));
    AimLabels[I] = FLabels[I].get();
  }
  SetupRenderingContext();
  if (UpTo == TStage::Shown) Show();
}

TSceneWindow::~TSceneWindow() {
  // The context is released before it is deleted, and deleted while the form it was used on still
  // exists.
  MakeGLContextCurrent(nullptr, nullptr);
  for (auto& Label : FLabels) Label.reset();
  for (TLabel*& Label : AimLabels) Label = nullptr;
  if (GLContext != nullptr) DeleteGLContext(GLContext);
  GLContext = nullptr;
  FForm.reset();  // no longer the main form
  Application->ProcessMessages();
}

void TSceneWindow::Show() {
  FForm->Show();  // the resize handler sets the projection
  Application->ProcessMessages();
}

void TSceneWindow::MakeCurrent() { MakeGLContextCurrent(FForm.get(), GLContext); }

void TSceneWindow::Release() { MakeGLContextCurrent(nullptr, nullptr); }

decltype(glReadPixels) RealReadPixels = nullptr;

TFrameRecording::TFrameRecording(decltype(glReadPixels) Read, void (*Label)(const TLabel&)) {
  // Saved before the swap, since the recorder reads through it. Recordings must not nest: the
  // inner one would save the outer recorder here, which would then call itself.
  RealReadPixels = glReadPixels;
  glReadPixels = Read;
  LabelDrawnHook = Label;
}

TFrameRecording::~TFrameRecording() {
  LabelDrawnHook = nullptr;
  glReadPixels = RealReadPixels;
}
