// The table of bound names, and binding it against the system's real Mesa
// libGL.so.1 and libGLU.so.1.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <map>
#include <set>
#include <string>

#include "opengl/OpenGL.h"
#include "tests/opengl/OpenGLBindingEntries.h"

void PokedEntryPoint() {}

namespace {

TEST(OpenGLBindingTable, HoldsEachGroupWithItsCountOnce) {
  std::map<std::string_view, int> Counts;
  std::set<std::string_view> Names;
  for (const BoundEntry& Entry : BoundEntries()) {
    ++Counts[Entry.Group];
    EXPECT_TRUE(Names.insert(Entry.Name).second) << Entry.Name << " is listed twice";
    EXPECT_EQ(Entry.InGLU, Entry.Group == "Glu12") << Entry.Name;
    EXPECT_EQ(Entry.Name.substr(0, Entry.InGLU ? 3 : 2), Entry.InGLU ? "glu" : "gl") << Entry.Name;
  }
  // OpenGL 1.1 is the 306 commands of 1.0 and the 30 added by 1.1.
  const std::map<std::string_view, int> Expected = {
      {"Gl10", 306}, {"Gl11", 30}, {"Glx", 1}, {"Gl12", 35}, {"Glu12", 51}};
  EXPECT_EQ(Counts, Expected);
  EXPECT_EQ(Counts["Gl10"] + Counts["Gl11"], 336);
}

TEST(OpenGLBindingTable, LeavesOutWhatIsNotBound) {
  // The three other OpenGL 1.2 functions, another platform's lookup, and what Mesa's
  // GLU has beyond 1.2.
  const char* NotBound[] = {"glColorTable",          "glTexSubImage3D",        "glCopyTexSubImage3D",
                            "wglGetProcAddress",     "gluBuild1DMipmapLevels", "gluBuild2DMipmapLevels",
                            "gluBuild3DMipmapLevels", "gluBuild3DMipmaps",     "gluCheckExtension",
                            "gluNurbsCallbackData",  "gluNurbsCallbackDataEXT", "gluUnProject4"};
  for (const char* Name : NotBound) {
    EXPECT_TRUE(std::none_of(BoundEntries().begin(), BoundEntries().end(),
                             [&](const BoundEntry& Entry) { return Entry.Name == Name; }))
        << Name << " must not be bound";
  }
}

class OpenGLBindingMesa : public ::testing::Test {
 protected:
  void TearDown() override { CloseGLBinding(); }
};

TEST_F(OpenGLBindingMesa, BindsEveryNameFromItsOwnLibrary) {
  ASSERT_TRUE(InitGLBinding()) << GLBindingError();
  EXPECT_EQ(GLBindingError(), "");
  std::map<std::string_view, std::string> Missing;
  for (const BoundEntry& Entry : BoundEntries()) {
    EXPECT_EQ(Entry.Address(), ExportedAddress(Entry)) << Entry.Name << " holds another address than its library exports";
    if (Entry.Address() == nullptr) Missing[Entry.Group] += " " + std::string(Entry.Name);
  }
  for (const auto& [Group, Names] : Missing) std::cout << "Mesa lacks, of " << Group << ":" << Names << "\n";
  if (Missing.empty()) std::cout << "Mesa exports every bound name\n";
  EXPECT_TRUE(Missing.empty());
}

TEST_F(OpenGLBindingMesa, CallsGoThroughTheVariables) {
  ASSERT_TRUE(InitGLBinding()) << GLBindingError();
  // These three need no GL context.
  EXPECT_NE(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glClear")), nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(gluErrorString(GLU_INVALID_ENUM)), "invalid enumerant");
  EXPECT_NE(std::strstr(reinterpret_cast<const char*>(gluGetString(GLU_VERSION)), "1."), nullptr);
}

TEST_F(OpenGLBindingMesa, ExportsNoVariableUnderAGLName) {
  // The test program exports its symbols, so a variable without hidden
  // visibility would be found here, where libGLU's own calls would find it too.
  ASSERT_TRUE(InitGLBinding()) << GLBindingError();
  for (const BoundEntry& Entry : BoundEntries()) {
    EXPECT_EQ(dlsym(RTLD_DEFAULT, std::string(Entry.Name).c_str()), nullptr) << Entry.Name << " is exported";
  }
}

}  // namespace
