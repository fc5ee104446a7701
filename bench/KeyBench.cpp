// Key localization costs, beside raw LibTomCrypt hashing of one megabyte.
// A password digest hashes the password repeated over one megabyte: on
// LibTomCrypt (the _software rows, and MD5) its time stays close to the
// hash's own throughput; SHA-1 and SHA-256 on the CPU's SHA extensions
// should take at most 0.4 of it. A lookup of keys already localized for an
// engine should cost microseconds.

#include <benchmark/benchmark.h>
#include <tomcrypt.h>

#include <cstdint>
#include <string>
#include <vector>

#include "security/AuthPrivSuite.h"
#include "security/HardwareSha.h"
#include "security/SecurityIds.h"
#include "security/USM.h"
#include "base/StatusCode.h"
#include "smi/OctetStr.h"

using namespace tovarin;

namespace {

constexpr size_t kMegabyte = 1048576;
const std::string kPassword = "maplesyrup";
const std::string kUser = "bench-user";
const std::string kEngine = "\x80\x00\x1f\x88\x80remote-engine";

UsmSpan spanOf(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

const ltc_hash_descriptor& hashFor(int32_t authProtocol) {
  switch (authProtocol) {
    case authMD5:
      return md5_desc;
    case authSHA256:
      return sha256_desc;
    default:
      return sha1_desc;
  }
}

// One megabyte hashed with one call, the library's best case.
void BM_LibTomCryptHashOneMegabyte(benchmark::State& state, int32_t authProtocol) {
  const ltc_hash_descriptor& hash = hashFor(authProtocol);
  const std::vector<uint8_t> data(kMegabyte, 0x5a);
  uint8_t digest[MAXBLOCKSIZE];
  for (auto _ : state) {
    hash_state hs;
    hash.init(&hs);
    hash.process(&hs, data.data(), static_cast<unsigned long>(data.size()));
    hash.done(&hs, digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMegabyte));
}

// The password digest (one megabyte of the repeated password); with
// software set, on LibTomCrypt even where the CPU has SHA extensions.
void BM_PasswordToKey(benchmark::State& state, int32_t authProtocol, bool software = false) {
  HardwareSha::forceFallback(software);
  int32_t status = 0;
  AuthPrivSuite suite(status);
  if (status != UsmSuccess || suite.registerDefaults() != 0) {
    state.SkipWithError("suite setup failed");
    return;
  }
  uint8_t digest[Auth::maxDigestLength];
  for (auto _ : state) {
    uint32_t length = sizeof digest;
    if (suite.passwordToKey(authProtocol, spanOf(kPassword).data(),
                            static_cast<uint32_t>(kPassword.size()), digest,
                            length) != UsmSuccess) {
      state.SkipWithError("passwordToKey failed");
      break;
    }
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMegabyte));
  HardwareSha::forceFallback(false);
}

// USM of a local engine with one SHA/AES user whose keys are already
// localized for kEngine.
class LocalizedUsm {
 public:
  LocalizedUsm() : usm_(0, OctetStr("bench-local"), nullptr, firstMessageId_, status_) {
    ok_ = status_ == UsmSuccess &&
          usm_.addUser(OctetStr(kUser.c_str()), authSHA, privAES128, OctetStr(kPassword.c_str()),
                       OctetStr("another-password")) == UsmSuccess &&
          usm_.findLocalizedUser(spanOf(kEngine), spanOf(kUser)) != nullptr;
  }
  bool ok() const { return ok_; }
  USM& usm() { return usm_; }

 private:
  int32_t firstMessageId_ = 0;
  int32_t status_ = 0;
  USM usm_;
  bool ok_ = false;
};

// Keys of a known user for a known engine: the path of every message after
// the first.
void BM_CachedKeyLookup(benchmark::State& state) {
  LocalizedUsm local;
  if (!local.ok()) {
    state.SkipWithError("user setup failed");
    return;
  }
  for (auto _ : state) {
    auto user = local.usm().findLocalizedUser(spanOf(kEngine), spanOf(kUser));
    benchmark::DoNotOptimize(user.get());
  }
}

// Both keys of a known user for an engine not seen before: two short
// localizations from the cached password digests.
void BM_LocalizeFromCachedDigests(benchmark::State& state) {
  LocalizedUsm local;
  if (!local.ok()) {
    state.SkipWithError("user setup failed");
    return;
  }
  UsmBytes authKey;
  UsmBytes privKey;
  for (auto _ : state) {
    if (local.usm().localizeUserKeys(spanOf(kEngine), authSHA, privAES128, spanOf(kPassword),
                                     spanOf("another-password"), authKey, privKey) != UsmSuccess) {
      state.SkipWithError("localizeUserKeys failed");
      break;
    }
    benchmark::DoNotOptimize(authKey.data());
  }
}

}  // namespace

BENCHMARK_CAPTURE(BM_LibTomCryptHashOneMegabyte, MD5, authMD5)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PasswordToKey, MD5, authMD5)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LibTomCryptHashOneMegabyte, SHA, authSHA)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PasswordToKey, SHA, authSHA)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PasswordToKey, SHA_software, authSHA, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LibTomCryptHashOneMegabyte, SHA256, authSHA256)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PasswordToKey, SHA256, authSHA256)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PasswordToKey, SHA256_software, authSHA256, true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CachedKeyLookup)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LocalizeFromCachedDigests)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
