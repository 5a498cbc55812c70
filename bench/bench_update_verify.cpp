// Verifying a downloaded update of 500 MiB as staging does: the archive mapped, its Ed25519
// signature and SHA-256 over the mapped bytes, and the signed manifest of an unpacked install folder
// of the same size (every file hashed again). The files live in a temporary folder made once.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "Ludrel/Update/Digest.h"
#include "Ludrel/Update/Ed25519.h"
#include "Ludrel/Update/Manifest.h"
#include "Ludrel/Util/MappedFile.h"
#include "BenchSmoke.h"

using namespace ludrel;

namespace {

// Whole chunks of 1 MiB: 500 of them, or one in a smoke run.
const int64_t kSize = bench::smokeRun() ? int64_t(1) << 20 : int64_t(500) << 20;

struct Fixture {
    std::string root;
    std::string archive;
    std::string folder;
    Ed25519::KeyPair key = *Ed25519::generate();
    std::string signature;

    Fixture() {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/bench-update-XXXXXX";
        root = ::mkdtemp(pattern.data());
        archive = root + "/update.zip";
        folder = root + "/tovarin";
        std::mt19937_64 random(7);
        std::string chunk(1 << 20, '\0');
        auto fill = [&] {
            for (size_t i = 0; i < chunk.size(); i += 8) {
                const uint64_t v = random();
                std::memcpy(chunk.data() + i, &v, 8);
            }
        };
        {
            std::ofstream out(archive, std::ios::binary);
            for (int64_t done = 0; done < kSize; done += int64_t(chunk.size())) {
                fill();
                out.write(chunk.data(), std::streamsize(chunk.size()));
            }
        }
        // The install folder: the same bytes in 100 files of 5 MiB under bin/, lib/ and share/ (three
        // files of 1 MiB in a smoke run).
        const int files = bench::smokeRun() ? 3 : 100, chunks = bench::smokeRun() ? 1 : 5;
        for (int i = 0; i < files; ++i) {
            const std::string dir = folder + (i % 3 == 0 ? "/bin" : i % 3 == 1 ? "/lib" : "/share/tovarin");
            std::filesystem::create_directories(dir);
            std::ofstream out(dir + "/part" + std::to_string(i), std::ios::binary);
            for (int m = 0; m < chunks; ++m) {
                fill();
                out.write(chunk.data(), std::streamsize(chunk.size()));
            }
        }
        Manifest::sign(folder, "com.quenmoor.Tovarin", key.privateKey);
        auto map = MappedFile::open(archive, kSize);
        signature = *Ed25519::sign(key.privateKey, map->bytes());
    }
    ~Fixture() { std::filesystem::remove_all(root); }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_ArchiveSignatureAndDigest(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        auto map = MappedFile::open(f.archive, kSize);
        if (!map || !Ed25519::verify(f.key.publicKey, f.signature, map->bytes())) {
            state.SkipWithError("no verify");
            break;
        }
        benchmark::DoNotOptimize(sha256Hex(map->bytes()));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}
BENCHMARK(BM_ArchiveSignatureAndDigest)->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(3));

void BM_InstallFolderManifest(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state)
        if (!Manifest::verify(f.folder, f.key.publicKey)) state.SkipWithError("manifest does not verify");
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}
BENCHMARK(BM_InstallFolderManifest)->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(3));

}  // namespace

BENCHMARK_MAIN();
