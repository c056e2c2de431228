#pragma once
// In-memory configuration directory: files are a map of path to bytes, every call is recorded,
// and any operation can be made to fail with a chosen text.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ports/files.hpp"

namespace zb::fakes {

class FakeConfigFiles : public ConfigFiles {
 public:
  /// What config_dir answers; an Error makes the directory undeterminable.
  Result<std::string> dir = std::string("/home/u/.config/com.zibrel.toolbar");
  /// What data_dir answers.
  Result<std::string> data = std::string("/home/u/.local/share/com.zibrel.toolbar");
  std::map<std::string, std::string> files;
  std::set<std::string> dirs;
  /// Every operation in call order, e.g. "write /home/u/.config/com.zibrel.toolbar/bar_pos.txt".
  std::vector<std::string> calls;
  /// Operation name ("create_dirs", "read_file", "write_file_atomic") -> error text.
  std::map<std::string, std::string> fail;

  Result<std::string> config_dir() override {
    calls.push_back("config_dir");
    return dir;
  }
  Result<std::string> data_dir() override {
    calls.push_back("data_dir");
    return data;
  }
  Status create_dirs(const std::string& d) override {
    calls.push_back("create_dirs " + d);
    if (auto f = failure("create_dirs")) return Error{*f};
    dirs.insert(d);
    return {};
  }
  std::optional<std::string> read_file(const std::string& path, std::size_t max_bytes) override {
    calls.push_back("read_file " + path);
    if (failure("read_file")) return std::nullopt;
    const auto it = files.find(path);
    if (it == files.end() || it->second.size() > max_bytes) return std::nullopt;
    return it->second;
  }
  Status write_file_atomic(const std::string& path, const std::string& bytes) override {
    calls.push_back("write_file_atomic " + path);
    if (auto f = failure("write_file_atomic")) return Error{*f};
    files[path] = bytes;
    return {};
  }

 private:
  std::optional<std::string> failure(const std::string& op) const {
    const auto it = fail.find(op);
    if (it == fail.end()) return std::nullopt;
    return it->second;
  }
};

}  // namespace zb::fakes
