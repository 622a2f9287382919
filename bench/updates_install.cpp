// Checking and unpacking an update archive of a realistic program size.
#include <benchmark/benchmark.h>

#include <string>

#include "fakes/updates/minisign_signer.h"
#include "fakes/updates/tar_writer.h"
#include "updates/minisign_verify.h"
#include "updates/update_archive.h"

namespace {

// The second entry stays at 1 MiB whatever the argument, so 8 << 20 gives 9 MiB of file contents
// in the archive.
std::string archive_of(size_t program_bytes) {
  return qv::test::make_tar({{"quorvale-backup", std::string(program_bytes, 'p')}, {"qv-phone", std::string(1 << 20, 'h')}});
}

void BM_VerifyPrehashedSignature(benchmark::State& state) {
  const qv::test::MinisignSigner signer;
  const auto archive = archive_of(static_cast<size_t>(state.range(0)));
  const auto signature = signer.sign(archive);
  // Archive, signature and key are made ahead of the loop, so the timing covers the verification
  // alone.
  const auto key = signer.public_key_file();
  for (auto _ : state) benchmark::DoNotOptimize(qv::verify_minisign(archive, signature, key));
  // Counts the archive's full size rather than the argument, so the reported rate includes the
  // second entry and the tar framing.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * archive.size()));
}
BENCHMARK(BM_VerifyPrehashedSignature)->Arg(8 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond);

void BM_ReadArchive(benchmark::State& state) {
  const auto archive = archive_of(static_cast<size_t>(state.range(0)));
  // The result is otherwise unused; DoNotOptimize keeps the compiler from dropping the work.
  for (auto _ : state) benchmark::DoNotOptimize(qv::read_update_archive(archive));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * archive.size()));
}
BENCHMARK(BM_ReadArchive)->Arg(64 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
