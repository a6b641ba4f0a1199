/*
 * Makes a uniquely named folder on construction and deletes its tree on destruction.
 */
#include "tests/support/TempFolder.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

TTempFolder::TTempFolder() {
  std::string Template = (std::filesystem::temp_directory_path() / "tarvex-test-XXXXXX").string();
  if (mkdtemp(Template.data()) == nullptr) throw std::runtime_error("cannot make " + Template);
  FPath = Template;
}

TTempFolder::~TTempFolder() {
  // Taking the error code keeps a failed removal from throwing.
  std::error_code Ignored;
  std::filesystem::remove_all(FPath, Ignored);
}
