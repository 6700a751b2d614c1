// A child process for the process-layer tests: runs one command per argument, then one per line
// of standard input, until "exit" or the end of input.
//
//   echo TEXT         TEXT on standard output       err TEXT    TEXT on standard error
//   raw HEX           the bytes HEX on stdout       sleep MS    pause
//   exit CODE         exit with CODE                ignore SIG  ignore SIGTERM or SIGINT
//   pid               "pid PID PGID"                cwd         the working directory
//   env NAME          "NAME=VALUE" or "NAME unset"  touch PATH  create an empty file
//   threads N         start N idle threads, then "threads N"
//   hold              fork a process that keeps the pipes open, then "held PID"
//   escape            the same in a session of its own (out of reach of a group kill), then
//                     "escaped PID"
//   launch            start a copy of this program through ChildProcess that serves, then
//                     "launched PID"
//   ask TEXT          have the launched copy echo TEXT, then "answered TEXT" (what it echoed)
//   tell CMD          have the launched copy run CMD, then "told ANSWER" (its first line)
//   reap              kill the launched copy and wait for it, then "reaped"
//   burn MS           use MS of CPU in a thread of its own, then "burnt MS"
//   serve             run the commands of standard input, and at its end pause until a signal
//
// With "--print-args" as its first argument it prints every further argument as "arg:TEXT".
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "burn_cpu.hpp"
#include "platform/process.hpp"

namespace {

using vantorelle::platform::ChildProcess;
using vantorelle::platform::UniqueFd;

struct Launched {
  ChildProcess child;
  UniqueFd in;
  UniqueFd out;
};
std::vector<Launched> launched;

void out(const std::string& text, FILE* stream = stdout) {
  std::fputs(text.c_str(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

std::string decode_hex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

void launch() {
  vantorelle::platform::SpawnOptions options;
  options.program = "/proc/self/exe";
  options.args = {"serve"};
  auto child = ChildProcess::spawn(options);
  if (!child) {
    out("launch failed: " + child.error().display());
    return;
  }
  out("launched " + std::to_string(child->pid()));
  UniqueFd in = child->take_stdin();
  UniqueFd from = child->take_stdout();
  launched.push_back(Launched{std::move(*child), std::move(in), std::move(from)});
}

// Has the launched copy run `command` and writes `done` with the copy's first line of answer.
void relay(const std::string& command, const std::string& done, const std::string& failed) {
  if (launched.empty()) return out("nothing launched");
  const std::string line = command + "\n";
  const Launched& copy = launched.back();
  if (::write(copy.in.get(), line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    return out(failed);
  }
  std::string answer;
  for (char c; ::read(copy.out.get(), &c, 1) == 1 && c != '\n';) answer.push_back(c);
  out(done + " " + answer);
}

void reap() {
  if (launched.empty()) return out("nothing launched");
  (void)launched.back().child.kill_tree();
  launched.pop_back();
  out("reaped");
}

void burn(std::chrono::milliseconds amount) {
  std::thread([amount] { vantorelle::testing::burn_cpu(amount); }).join();
}

void hold(bool escape) {
  pid_t pid = ::fork();
  if (pid == 0) {
    if (escape) ::setsid();
    ::pause();
    ::_exit(0);
  }
  // Answer only once the escape is done, so that a kill right after it cannot catch it early.
  while (escape && ::getpgid(pid) == ::getpgrp()) ::usleep(1000);
  out((escape ? "escaped " : "held ") + std::to_string(pid));
}

void run(const std::string& line) {
  auto space = line.find(' ');
  std::string cmd = line.substr(0, space);
  std::string arg = space == std::string::npos ? "" : line.substr(space + 1);
  if (cmd == "echo") {
    out(arg);
  } else if (cmd == "err") {
    out(arg, stderr);
  } else if (cmd == "raw") {
    auto bytes = decode_hex(arg);
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
  } else if (cmd == "sleep") {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::stol(arg)));
  } else if (cmd == "exit") {
    std::exit(std::stoi(arg));
  } else if (cmd == "ignore") {
    std::signal(arg == "SIGINT" ? SIGINT : SIGTERM, SIG_IGN);
  } else if (cmd == "pid") {
    out("pid " + std::to_string(::getpid()) + " " + std::to_string(::getpgrp()));
  } else if (cmd == "cwd") {
    char buf[4096];
    out(::getcwd(buf, sizeof buf) ? buf : "?");
  } else if (cmd == "env") {
    const char* value = std::getenv(arg.c_str());
    out(value ? arg + "=" + value : arg + " unset");
  } else if (cmd == "touch") {
    ::close(::open(arg.c_str(), O_CREAT | O_WRONLY, 0644));
  } else if (cmd == "threads") {
    int n = std::stoi(arg);
    for (int i = 0; i < n; ++i) std::thread([] { ::pause(); }).detach();
    out("threads " + arg);
  } else if (cmd == "hold" || cmd == "escape") {
    hold(cmd == "escape");
  } else if (cmd == "launch") {
    launch();
  } else if (cmd == "ask") {
    // An answer shows that the copy ran after whatever was done to it before the question.
    relay("echo " + arg, "answered", "ask failed");
  } else if (cmd == "tell") {
    relay(arg, "told", "tell failed");
  } else if (cmd == "reap") {
    reap();
  } else if (cmd == "burn") {
    burn(std::chrono::milliseconds(std::stol(arg)));
    out("burnt " + arg);
  } else if (cmd == "serve") {
    for (std::string next; std::getline(std::cin, next);) run(next);
    ::pause();
  } else {
    out("unknown command: " + line, stderr);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--print-args") {
    for (int i = 2; i < argc; ++i) out(std::string("arg:") + argv[i]);
    return 0;
  }
  for (int i = 1; i < argc; ++i) run(argv[i]);
  std::string line;
  while (std::getline(std::cin, line)) run(line);
  return 0;
}
