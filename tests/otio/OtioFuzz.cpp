// Any bytes as a timeline file: the reader answers with a plan or an error, never a crash
// or a hang, and asks for no media beyond what the text names.
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include "OtioReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("otio_fuzz_" + std::to_string(::getpid()) + ".otio")).string();
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    moxhost::OtioOptions options;
    options.probe = [](const std::string&, moxhost::OtioMediaFacts* facts, std::string*) {
        facts->hasVideo = facts->hasAudio = true;
        facts->rate = {25, 1};
        facts->frames = 50;
        facts->width = 64;
        facts->height = 36;
        return true;
    };
    moxhost::EditPlan plan;
    std::string error;
    moxhost::ReadOtio(path, options, &plan, &error);
    return 0;
}
