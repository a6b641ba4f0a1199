// A fresh folder under the system's temporary folder, removed with all it holds. Tests
// run as processes of their own in parallel: each keeps its files in one of these.
#pragma once

#include <string>

class TTempFolder {
 public:
  TTempFolder();
  ~TTempFolder();
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;

  const std::string& Path() const { return FPath; }

 private:
  std::string FPath;
};
