// The built program killed with SIGKILL: what its engines started dies with it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include "../core/platform/process_table.hpp"
#include "../core/platform/temp_dir.hpp"
#include "platform/process.hpp"

namespace vantorelle {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The children of `pid`.
std::vector<pid_t> children_of(pid_t pid) {
  std::vector<pid_t> children;
  for (const auto& name : testing::list_dir("/proc")) {
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    auto fields = testing::stat_fields("/proc/" + name + "/stat");
    if (fields && fields->size() > 1 && (*fields)[1] == std::to_string(pid)) {
      children.push_back(std::stoi(name));
    }
  }
  return children;
}

TEST(ChildGuard, WhatAnEngineStartedDiesWithAKilledManager) {
  testing::TempDir dir;
  // A wrapper script, as engines written in Java or Python are often started: its own child
  // is the process the kernel's death signal does not reach.
  auto pid_file = dir.path() / "grandchild.pid";
  auto wrapper = dir.path() / "engine.sh";
  {
    std::ofstream out(wrapper);
    out << "#!/bin/sh\nsleep 600 &\necho $! > '" << pid_file.string() << "'\nexec '"
        << VANTORELLE_TOOL_FAKE_ENGINE << "' --no-uciok\n";
  }
  fs::permissions(wrapper, fs::perms::owner_all);

  platform::SpawnOptions options;
  options.program = VANTORELLE_BINARY;
  options.args = {"probe", "--proto", "uci", wrapper.string()};
  options.stdin_mode = options.stdout_mode = options.stderr_mode = platform::Stdio::Null;
  auto manager = platform::ChildProcess::spawn(options);
  ASSERT_TRUE(manager) << manager.error().display();

  pid_t grandchild = 0;
  ASSERT_TRUE(testing::eventually(
      [&] {
        std::ifstream in(pid_file);
        return static_cast<bool>(in >> grandchild) && grandchild > 0;
      },
      30s));
  ASSERT_TRUE(testing::process_alive(grandchild));
  auto manager_children = children_of(manager->pid());
  ASSERT_FALSE(manager_children.empty());

  ::kill(manager->pid(), SIGKILL);
  EXPECT_TRUE(testing::eventually([&] { return !testing::process_alive(grandchild); }, 30s));
  // The guard itself ends once it has done its work.
  EXPECT_TRUE(testing::eventually(
      [&] {
        return std::none_of(manager_children.begin(), manager_children.end(),
                            [](pid_t pid) { return testing::process_alive(pid); });
      },
      30s));
  if (testing::process_alive(grandchild)) ::kill(grandchild, SIGKILL);
}

}  // namespace
}  // namespace vantorelle
