/*
 * Checks the hashing helpers and make_hardware_profile. The fingerprint is built from OS,
 * architecture, CPU count, memory and CPU model, and the model text is normalised first. Capturing
 * this host twice gives the same profile.
 */
#include "host/hardware_probe.hpp"

#include <gtest/gtest.h>

#include "util/fnv.hpp"

namespace vantorelle {
namespace {

TEST(Fnv, PublishedValues) {
  EXPECT_EQ(fnv1a_64(""), 0xcbf29ce484222325ull);
  EXPECT_EQ(fnv1a_64("a"), 0xaf63dc4c8601ec8cull);
  // fnv_fingerprint puts the prefix before the 16 lowercase hex digits of the hash of its second
  // argument.
  EXPECT_EQ(fnv_fingerprint("x-", "a"), "x-af63dc4c8601ec8c");
}

TEST(HardwareProbe, FingerprintHashesTheFiveFields) {
  HardwareProfile p = make_hardware_profile("windows", "x86_64", 8, 16384, std::nullopt);
  EXPECT_EQ(p.fingerprint, "hw-v1-9445756ad510b632");
  EXPECT_EQ(p.cpu_model, std::nullopt);
  // A model that reads "unknown" cannot be told from a missing one by the fingerprint.
  EXPECT_EQ(make_hardware_profile("windows", "x86_64", 8, 16384, "unknown").fingerprint,
            p.fingerprint);
  // Unknown memory changes the fingerprint, so missing memory is not folded into a value.
  EXPECT_NE(make_hardware_profile("windows", "x86_64", 8, std::nullopt, std::nullopt).fingerprint,
            p.fingerprint);
  // Zero logical CPUs is raised to one.
  EXPECT_EQ(make_hardware_profile("linux", "x86_64", 0, 1, std::nullopt).logical_cpus, 1u);
}

TEST(HardwareProbe, CpuModelWhiteSpaceIsNormalised) {
  EXPECT_EQ(make_hardware_profile("linux", "x86_64", 1, 1, "  Intel(R)  Xeon(R)\tCPU\t").cpu_model,
            "Intel(R) Xeon(R) CPU");
  EXPECT_EQ(make_hardware_profile("linux", "x86_64", 1, 1, " \t ").cpu_model, std::nullopt);
  // Runs of white space collapse to single spaces and are trimmed. A blank model, or one holding a
  // byte that is not valid UTF-8, becomes nullopt.
  EXPECT_EQ(make_hardware_profile("linux", "x86_64", 1, 1, "bad\xff").cpu_model, std::nullopt);
}

TEST(HardwareProbe, CapturesThisHost) {
  HardwareProfile host = capture_hardware_profile();
  EXPECT_EQ(host.os, "linux");
  EXPECT_FALSE(host.arch.empty());
  EXPECT_GE(host.logical_cpus, 1u);
  ASSERT_TRUE(host.physical_memory_mb.has_value());
  EXPECT_GT(*host.physical_memory_mb, 0u);
  // Rebuilding from the captured fields gives an equal profile, so capture goes through the same
  // normalisation and fingerprint.
  EXPECT_EQ(host, make_hardware_profile(host.os, host.arch, host.logical_cpus,
                                        host.physical_memory_mb, host.cpu_model));
  EXPECT_EQ(capture_hardware_profile().fingerprint, host.fingerprint);
}

}  // namespace
}  // namespace vantorelle
