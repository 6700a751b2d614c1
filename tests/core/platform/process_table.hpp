// Looking processes up in /proc, for tests that check no child is left behind.
#pragma once

#include <dirent.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace vantorelle::testing {

// The fields of /proc/PID/stat (or /proc/PID/task/TID/stat) after the command name, so that
// index 0 is the state, 1 the parent, 2 the process group and 16 the nice value.
inline std::optional<std::vector<std::string>> stat_fields(const std::string& stat_path) {
  std::ifstream in(stat_path);
  std::string text;
  if (!std::getline(in, text)) return std::nullopt;
  auto close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream rest(text.substr(close + 1));
  std::vector<std::string> fields;
  for (std::string field; rest >> field;) fields.push_back(field);
  return fields;
}

// Running or sleeping: neither gone nor a zombie waiting for someone else to reap it.
inline bool process_alive(pid_t pid) {
  auto fields = stat_fields("/proc/" + std::to_string(pid) + "/stat");
  return fields && !fields->empty() && (*fields)[0] != "Z" && (*fields)[0] != "X";
}

inline std::vector<std::string> list_dir(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(path.c_str())) {
    while (dirent* entry = ::readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
  }
  return names;
}

// The live processes whose process group is `pgid`.
inline std::vector<pid_t> live_group_members(pid_t pgid) {
  std::vector<pid_t> members;
  for (const auto& name : list_dir("/proc")) {
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    auto fields = stat_fields("/proc/" + name + "/stat");
    if (fields && fields->size() > 2 && (*fields)[2] == std::to_string(pgid) &&
        process_alive(std::stoi(name))) {
      members.push_back(std::stoi(name));
    }
  }
  return members;
}

// The processes, zombies included, whose parent is `pid`, in increasing order.
inline std::vector<pid_t> children_of(pid_t pid) {
  std::vector<pid_t> children;
  for (const auto& name : list_dir("/proc")) {
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    auto fields = stat_fields("/proc/" + name + "/stat");
    if (fields && fields->size() > 1 && (*fields)[1] == std::to_string(pid)) {
      children.push_back(std::stoi(name));
    }
  }
  std::sort(children.begin(), children.end());
  return children;
}

// Whether `condition` holds within `timeout`; the generous limit only catches a hang.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The value of `key` in /proc/PID/task/TID/status.
inline std::string task_status_value(pid_t pid, const std::string& tid, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + tid + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(key + ":")) {
      auto value = line.substr(key.size() + 1);
      return value.substr(value.find_first_not_of(" \t"));
    }
  }
  return {};
}

inline std::vector<std::string> task_ids(pid_t pid) {
  return list_dir("/proc/" + std::to_string(pid) + "/task");
}

// The nice value of every thread of process `pid`.
inline std::vector<std::string> task_nice_values(pid_t pid) {
  std::vector<std::string> values;
  for (const auto& tid : task_ids(pid)) {
    auto fields = stat_fields("/proc/" + std::to_string(pid) + "/task/" + tid + "/stat");
    values.push_back(fields ? (*fields)[16] : "?");
  }
  return values;
}

// The line of /proc/PID/autogroup, "/autogroup-ID nice N": the session's group and its nice value.
inline std::string autogroup_line(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/autogroup");
  std::string line;
  std::getline(in, line);
  return line;
}

}  // namespace vantorelle::testing
