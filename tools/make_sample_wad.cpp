// Writes the sample main data file: make_sample_wad <path of the file to write>.

#include <cstdio>

#include "testing/sample_wad.hpp"
#include "testing/wad_writer.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output file>\n", argc > 0 ? argv[0] : "make_sample_wad");
        return 2;
    }
    const testing_support::Bytes wad = testing_support::sample_wad();
    testing_support::write_file(argv[1], wad);
    std::printf("wrote %s (%zu bytes)\n", argv[1], wad.size());
    return 0;
}
