// The program's entry: everything happens in the game's root module.

#include "engine_core/command_line/command_line.hpp"
#include "zarn/zarn.hpp"

int main(int argc, char** argv) {
    return zarn::main(engine_core::command_line::process_arguments(argc, argv));
}
