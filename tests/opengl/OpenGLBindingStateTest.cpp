// The binding's states through the real dlopen, with stand-in libraries built
// beside the test: a GL one lacking glFlush, a GLU one, a text file named like
// a library, and names that are not there.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>

#include "opengl/OpenGL.h"
#include "tests/opengl/OpenGLBindingEntries.h"
#include "tests/support/TempFolder.h"

// Counted by the stand-ins' constructors and destructors, found with dlsym.
extern "C" {
__attribute__((visibility("default"))) int OpenGLBindingGLLoads = 0;
__attribute__((visibility("default"))) int OpenGLBindingGLUnloads = 0;
__attribute__((visibility("default"))) int OpenGLBindingGLULoads = 0;
__attribute__((visibility("default"))) int OpenGLBindingGLUUnloads = 0;
}

namespace {

const std::string StandInGL = STAND_IN_GL_PATH;
const std::string StandInGLU = STAND_IN_GLU_PATH;
const std::string Missing = "/nonexistent/libTarvexMissing.so.1";

// A text file named like a library, in a folder of this process's own: CTest
// runs every case as a process of its own, in parallel, and a shared file
// would be truncated under another case's dlopen ("file too short").
class TextFileNamedLikeALibrary {
 public:
  TextFileNamedLikeALibrary() : FPath(FFolder.Path() + "/gl_binding_not_a_library.so") {
    // Longer than an ELF header, so the loader reads it and rejects it.
    std::ofstream(FPath) << "This is a text file named like a shared library; the loader must refuse it.\n";
  }
  const std::string& Path() const { return FPath; }

 private:
  TTempFolder FFolder;
  std::string FPath;
};

const std::string& NotALibrary() {
  static const TextFileNamedLikeALibrary File;
  return File.Path();
}

bool IsLoaded(const std::string& Path) {
  void* Handle = dlopen(Path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (Handle != nullptr) dlclose(Handle);
  return Handle != nullptr;
}

void ExpectUnbound() {
  EXPECT_EQ(GLLibraryHandle, nullptr);
  EXPECT_EQ(GLULibraryHandle, nullptr);
  for (const BoundEntry& Entry : BoundEntries()) EXPECT_EQ(Entry.Address(), nullptr) << Entry.Name << " is set";
  EXPECT_FALSE(IsLoaded(StandInGL));
  EXPECT_FALSE(IsLoaded(StandInGLU));
}

void PokeEveryEntry() {
  for (const BoundEntry& Entry : BoundEntries()) Entry.Poke();
}

class OpenGLBindingState : public ::testing::Test {
 protected:
  void SetUp() override {
    CloseGLBinding();
    OpenGLBindingGLLoads = OpenGLBindingGLUnloads = OpenGLBindingGLULoads = OpenGLBindingGLUUnloads = 0;
  }
  void TearDown() override { CloseGLBinding(); }
};

TEST_F(OpenGLBindingState, BindsStandInsLeavingOnlyTheLackingNameUnset) {
  ASSERT_TRUE(LoadGLBinding(StandInGL.c_str(), StandInGLU.c_str())) << GLBindingError();
  EXPECT_EQ(GLBindingError(), "");
  ASSERT_NE(GLLibraryHandle, nullptr);
  ASSERT_NE(GLULibraryHandle, nullptr);
  for (const BoundEntry& Entry : BoundEntries()) {
    if (Entry.Name == "glFlush") {
      EXPECT_EQ(Entry.Address(), nullptr);
    } else {
      EXPECT_NE(Entry.Address(), nullptr) << Entry.Name;
      EXPECT_EQ(Entry.Address(), ExportedAddress(Entry)) << Entry.Name;
    }
  }
  EXPECT_EQ(OpenGLBindingGLLoads, 1);
  EXPECT_EQ(OpenGLBindingGLULoads, 1);
}

struct FailedLoad {
  const char* Case;
  std::string GLName, GLUName;
  int GLLoads, GLULoads;  // each load attempted, whether or not the other failed
  std::string Error;      // a part of the reported reason
};

void PrintTo(const FailedLoad& Load, std::ostream* Out) { *Out << Load.Case; }

class OpenGLBindingFailure : public OpenGLBindingState, public ::testing::WithParamInterface<FailedLoad> {};

TEST_P(OpenGLBindingFailure, ReleasesWhatLoadedAndLeavesAllUnset) {
  const FailedLoad& Load = GetParam();
  // A bound module first, so the failure must also undo an earlier binding.
  ASSERT_TRUE(LoadGLBinding(StandInGL.c_str(), StandInGLU.c_str())) << GLBindingError();
  OpenGLBindingGLLoads = OpenGLBindingGLULoads = 0;

  EXPECT_FALSE(LoadGLBinding(Load.GLName.c_str(), Load.GLUName.c_str()));
  ExpectUnbound();
  EXPECT_EQ(OpenGLBindingGLLoads, Load.GLLoads);
  EXPECT_EQ(OpenGLBindingGLULoads, Load.GLULoads);
  EXPECT_NE(GLBindingError().find(Load.Error), std::string::npos) << GLBindingError();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenGLBindingFailure,
    ::testing::Values(
        FailedLoad{"GLUMissing", StandInGL, Missing, 1, 0,
                   "cannot load the GLU library /nonexistent/libTarvexMissing.so.1: "
                   "/nonexistent/libTarvexMissing.so.1: cannot open shared object file"},
        FailedLoad{"GLUNotALibrary", StandInGL, NotALibrary(), 1, 0,
                   "cannot load the GLU library " + NotALibrary() + ": " + NotALibrary() + ": invalid ELF header"},
        FailedLoad{"GLMissing", Missing, StandInGLU, 0, 1,
                   "cannot load the GL library /nonexistent/libTarvexMissing.so.1: "},
        FailedLoad{"GLNotALibrary", NotALibrary(), StandInGLU, 0, 1,
                   "cannot load the GL library " + NotALibrary() + ": "},
        FailedLoad{"BothMissing", Missing, Missing, 0, 0,
                   "libTarvexMissing.so.1: cannot open shared object file: No such file or directory; "
                   "cannot load the GLU library"},
        FailedLoad{"GLUNameEmpty", StandInGL, "", 1, 0, "no GLU library name given"}),
    [](const auto& Info) { return std::string(Info.param.Case); });

TEST_F(OpenGLBindingState, GLPresentGLUMissingReleasesTheRealGL) {
  EXPECT_FALSE(LoadGLBinding(DefaultGLName, Missing.c_str()));
  EXPECT_EQ(GLLibraryHandle, nullptr);
  EXPECT_EQ(GLULibraryHandle, nullptr);
  for (const BoundEntry& Entry : BoundEntries()) EXPECT_EQ(Entry.Address(), nullptr) << Entry.Name;
  EXPECT_NE(GLBindingError().find("cannot load the GLU library"), std::string::npos) << GLBindingError();
}

TEST_F(OpenGLBindingState, InitWhenBoundLoadsAndLooksUpNothing) {
  ASSERT_TRUE(LoadGLBinding(StandInGL.c_str(), StandInGLU.c_str())) << GLBindingError();
  void* GL = GLLibraryHandle;
  void* GLU = GLULibraryHandle;
  PokeEveryEntry();  // a lookup would overwrite these

  EXPECT_TRUE(InitGLBinding());
  EXPECT_EQ(GLLibraryHandle, GL);
  EXPECT_EQ(GLULibraryHandle, GLU);
  for (const BoundEntry& Entry : BoundEntries())
    EXPECT_EQ(Entry.Address(), reinterpret_cast<void*>(&PokedEntryPoint)) << Entry.Name;
  EXPECT_EQ(OpenGLBindingGLLoads, 1);
  EXPECT_EQ(OpenGLBindingGLULoads, 1);
  EXPECT_EQ(OpenGLBindingGLUnloads, 0);
  EXPECT_EQ(OpenGLBindingGLUUnloads, 0);
}

TEST_F(OpenGLBindingState, LoadOnABoundModuleReleasesThenLoadsAnew) {
  ASSERT_TRUE(LoadGLBinding(StandInGL.c_str(), StandInGLU.c_str())) << GLBindingError();
  PokeEveryEntry();

  ASSERT_TRUE(LoadGLBinding(StandInGL.c_str(), StandInGLU.c_str())) << GLBindingError();
  // Unloaded and loaded again, not merely opened a second time.
  EXPECT_EQ(OpenGLBindingGLUnloads, 1);
  EXPECT_EQ(OpenGLBindingGLUUnloads, 1);
  EXPECT_EQ(OpenGLBindingGLLoads, 2);
  EXPECT_EQ(OpenGLBindingGLULoads, 2);
  for (const BoundEntry& Entry : BoundEntries())
    EXPECT_EQ(Entry.Address(), ExportedAddress(Entry)) << Entry.Name;

  // And once more from the stand-ins to the real libraries.
  ASSERT_TRUE(LoadGLBinding(DefaultGLName, DefaultGLUName)) << GLBindingError();
  EXPECT_FALSE(IsLoaded(StandInGL));
  EXPECT_FALSE(IsLoaded(StandInGLU));
  EXPECT_NE(glFlush, nullptr);
}

TEST_F(OpenGLBindingState, CloseReleasesBothAndInitBindsAgain) {
  ASSERT_TRUE(LoadGLBinding(StandInGL.c_str(), StandInGLU.c_str())) << GLBindingError();
  ASSERT_TRUE(IsLoaded(StandInGL));
  ASSERT_TRUE(IsLoaded(StandInGLU));

  CloseGLBinding();
  ExpectUnbound();
  EXPECT_EQ(OpenGLBindingGLUnloads, 1);
  EXPECT_EQ(OpenGLBindingGLUUnloads, 1);

  ASSERT_TRUE(InitGLBinding()) << GLBindingError();
  EXPECT_NE(GLLibraryHandle, nullptr);
  EXPECT_NE(GLULibraryHandle, nullptr);
  EXPECT_EQ(reinterpret_cast<void*>(glClear), dlsym(GLLibraryHandle, "glClear"));
  EXPECT_EQ(reinterpret_cast<void*>(gluPerspective), dlsym(GLULibraryHandle, "gluPerspective"));

  CloseGLBinding();
  CloseGLBinding();  // twice is harmless
  ExpectUnbound();
}

}  // namespace
