// Replays inputs through a fuzz target without libFuzzer: each file named,
// and each file of each folder named, in name order, is fed once to
// LLVMFuzzerTestOneInput, which aborts on a failed check, after saying what
// the input was, what was expected and what came (failure.hpp). So the native
// tests run the seed corpus with any compiler, and a change that breaks a
// target's checks fails there rather than only in the fuzz stage.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "failure.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::vector<std::filesystem::path> inputs(std::span<char*> arguments) {
    std::vector<std::filesystem::path> files;
    for (const char* argument : arguments) {
        const std::filesystem::path path(argument);
        if (!std::filesystem::is_directory(path)) {
            files.push_back(path);
            continue;
        }
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::directory_iterator(path)) {
            if (entry.is_regular_file()) found.push_back(entry.path());
        }
        std::sort(found.begin(), found.end());
        files.insert(files.end(), found.begin(), found.end());
    }
    return files;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::filesystem::path> files =
        inputs(std::span(argv, static_cast<std::size_t>(argc)).subspan(1));
    if (files.empty()) {
        std::fputs("usage: replay FILE_OR_FOLDER... (no input found)\n", stderr);
        return 2;
    }
    for (const std::filesystem::path& file : files) {
        std::ifstream stream(file, std::ios::binary);
        if (!stream) {
            std::fprintf(stderr, "cannot open %s\n", file.string().c_str());
            return 2;
        }
        const std::vector<char> bytes{std::istreambuf_iterator<char>(stream),
                                      std::istreambuf_iterator<char>()};
        // Named before it runs: a failed check aborts the process.
        std::printf("%s (%zu bytes)\n", file.string().c_str(), bytes.size());
        std::fflush(stdout);
        percentile::fuzz::name_input(file.string());
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
    std::printf("%zu inputs replayed\n", files.size());
    return 0;
}
