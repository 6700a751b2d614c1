// What the dispatch tests share: a scratch directory with a match and worker specs, running
// `dispatch --json`, and the part of its report that must not depend on the transport.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "program.hpp"
#include "util/json_reader.hpp"
#include "util/json_writer.hpp"

namespace vantorelle::e2e {

class DispatchDir : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("vantorelle-dispatch-e2e-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name) << text;
  }

  // A worker spec that runs `args` (the program first) with no retries.
  std::string worker_spec(const std::string& file, const std::string& name,
                          const std::vector<std::string>& command, int retries = 0) {
    std::string args;
    for (size_t i = 1; i < command.size(); ++i) {
      args += (i > 1 ? ", " : "") + json_string(command[i]);
    }
    write(file, "name = " + json_string(name) + "\ncmd = " + json_string(command[0]) +
                    "\nargs = [" + args + "]\nretries = " + std::to_string(retries) + "\n");
    return file;
  }

  // `vantorelle worker --root ROOT` as a worker command.
  std::vector<std::string> local_worker(const std::string& root) const {
    return {VANTORELLE_BINARY, "worker", "--root", (dir_ / root).string()};
  }

  Outcome dispatch(std::vector<std::string> args,
                   std::chrono::seconds limit = std::chrono::seconds(180)) {
    args.insert(args.begin(), "dispatch");
    return run_program(std::move(args), dir_, limit);
  }

  static std::string json_string(const std::string& text) {
    std::string out;
    json::Writer(out).string(text);
    return out;
  }

  std::filesystem::path dir_;
};

// The report without what names the transport (worker names, run directories): the job, the
// seeds and games of every shard, each response's games, stop cause and standings, and the
// aggregate.
inline std::string transport_free(const json::Value& report) {
  std::string out;
  json::Writer w(out);
  w.begin_object().key("job").value(*report.find("job")).key("base_seed");
  w.value(*report.find("base_seed")).key("shards").begin_array();
  for (const json::Value& shard : *report.find("shards")->as_array()) {
    w.begin_object();
    for (const char* key : {"job_id", "games_requested", "seed", "attempts"}) {
      w.key(key).value(*shard.find(key));
    }
    const json::Value& response = *shard.find("response");
    for (const char* key : {"success", "games", "stop_cause", "standings", "error"}) {
      w.key(key).value(*response.find(key));
    }
    w.end_object();
  }
  w.end_array().key("aggregate").value(*report.find("aggregate")).end_object();
  return out;
}

}  // namespace vantorelle::e2e
