// A fuzz target's entry run over files of inputs without libFuzzer: the test build replays every
// target over its checked-in seeds and kept corpus this way, so that an input that once found a fault
// is tried again on every change. Arguments are files or folders (each regular file in a folder,
// in name order); an absent folder is passed over. A fault ends the process as it would the fuzzer.

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> inputs(const fs::path& p) {
    std::error_code ec;
    if (fs::is_regular_file(p, ec)) return {p};
    std::vector<fs::path> out;
    if (!fs::is_directory(p, ec)) return out;
    for (const auto& e : fs::directory_iterator(p, ec))
        if (e.is_regular_file(ec)) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

// The targets that read stores from disk write them under "fuzz-<name>-<pid>" in /dev/shm or the
// temporary folder; the fuzzer leaves them for its own run, the replay removes its own.
void removeScratch() {
    const std::string suffix = "-" + std::to_string(::getpid());
    for (const fs::path base : {fs::path("/dev/shm"), fs::temp_directory_path()}) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(base, ec)) {
            const std::string name = e.path().filename().string();
            if (name.rfind("fuzz-", 0) == 0 && name.size() > suffix.size() &&
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                fs::remove_all(e.path(), ec);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    size_t count = 0;
    for (int i = 1; i < argc; ++i) {
        for (const auto& file : inputs(argv[i])) {
            std::ifstream in(file, std::ios::binary);
            const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
            ++count;
        }
    }
    removeScratch();
    std::printf("%zu inputs replayed\n", count);
    return 0;
}
