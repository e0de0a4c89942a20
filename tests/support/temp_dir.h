// A fresh directory for one test, removed with everything in it afterwards.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tazlon::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return m_path; }
  std::filesystem::path operator/(std::string_view name) const { return m_path / name; }

 private:
  std::filesystem::path m_path;
};

// Whole-file helpers for tests.
std::string ReadFileBytes(const std::filesystem::path& p);
void WriteFileBytes(const std::filesystem::path& p, std::string_view bytes);

// The folder of shared test data beside the project (qwk-samples, zip-vectors...).
std::filesystem::path SharedDataDir();

// Runs a shell command line built by the test itself; returns its exit status.
int RunCommand(const std::string& commandLine);

// True when `program` is on the PATH.
bool HaveProgram(const std::string& program);

}  // namespace tazlon::test
