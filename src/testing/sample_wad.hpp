#pragma once
// The sample main data file: seven small levels, a large town, a city of the largest real levels'
// size and a base of a real first level's size, their textures and flats, the sky and the
// status-bar pictures, all made here.

#include <string>
#include <vector>

#include "testing/level_builder.hpp"
#include "testing/wad_writer.hpp"

namespace testing_support {

struct SampleLevel {
    std::string marker;  // "E1M1", ...
    LevelDescription description;
};

// E1M1, E1M2, E1M3, E1M4, E2M1, E3M1, E4M1, the large E1M5, the city E2M2 and the base E1M6 of
// real size, in this order.
std::vector<SampleLevel> sample_levels();

// Every lump of the sample file, in file order: the levels, then the textures and flats, then
// the status-bar pictures. Stops the program if a level description is broken. Built on the first
// call; later calls copy the same lumps.
std::vector<TestLump> sample_wad_lumps();

// The whole file, an IWAD.
Bytes sample_wad();

}  // namespace testing_support
