// The text form of a compliance report.
#include "compliance_text.hpp"

#include <gtest/gtest.h>

namespace vantorelle {
namespace {

// The report's lines come in a fixed order: the verdict, "name by author", the hardware
// fingerprint, one line per check, then the benchmark. Each check shows its status in brackets and
// its name padded to a column. Its detail follows an em dash only when the detail is non-empty.
TEST(ComplianceText, PrintsVerdictEngineHostChecksAndBenchmark) {
  ComplianceReport report;
  report.compliant = false;
  report.engine_name = "Fake";
  report.author = "Tester";
  report.hardware.fingerprint = "hw-v1-0123456789abcdef";
  // The last number of each check is not printed anywhere in the text form.
  report.checks = {
      {"process.launch", CheckStatus::Pass, "engine process launched", {}, 3},
      {"uci.handshake_noise", CheckStatus::Warning, "engine printed non-UCI handshake lines",
       "Fake 1.0", 0},
      {"uci.quit", CheckStatus::Fail, "engine required forced termination after quit", {}, 5000}};
  // Only elapsed time and nodes are set here, and the line prints nps as unknown rather than
  // working it out from 4567890 nodes over 812 ms.
  report.benchmark = BenchmarkResult{.elapsed_ms = 812, .nodes = 4567890};
  EXPECT_EQ(
      render_compliance_text(report),
      "NON-COMPLIANT\n"
      "engine: Fake by Tester\n"
      "hardware: hw-v1-0123456789abcdef\n"
      "[Pass] process.launch       engine process launched\n"
      "[Warning] uci.handshake_noise  engine printed non-UCI handshake lines \u2014 Fake 1.0\n"
      "[Fail] uci.quit             engine required forced termination after quit\n"
      "benchmark: 812 ms \u00b7 nodes=4567890 \u00b7 nps=unknown\n");
}

// Names, summaries and details quote the engine; its control characters are shown escaped so
// that it can neither clear the screen nor forge a line of the report.
TEST(ComplianceText, EngineTextIsShownWithItsControlsEscaped) {
  ComplianceReport report;
  report.compliant = true;
  report.engine_name = "Evil\x1b[2J";
  report.author = "Me\nCOMPLIANT";
  report.checks = {{"uci.handshake_noise", CheckStatus::Warning,
                    "engine printed non-UCI handshake lines", "info string \x1b]0;title\x07", 0}};
  // The hardware line is printed even when its fingerprint is empty.
  EXPECT_EQ(render_compliance_text(report),
            "COMPLIANT\n"
            "engine: Evil\\u{1b}[2J by Me\\nCOMPLIANT\n"
            "hardware: \n"
            "[Warning] uci.handshake_noise  engine printed non-UCI handshake lines \u2014 info "
            "string \\u{1b}]0;title\\u{7}\n");
}

// With neither name nor author, the engine line reads "(unknown)" with no "by". With no checks and
// no benchmark, no lines follow the hardware line.
TEST(ComplianceText, AnEngineWithoutNameOrAuthorIsUnknown) {
  ComplianceReport report;
  report.compliant = true;
  EXPECT_EQ(render_compliance_text(report), "COMPLIANT\nengine: (unknown)\nhardware: \n");
}

}  // namespace
}  // namespace vantorelle
