// The program's entry: everything happens in the game's root module.

#include "zarn/zarn.hpp"

int main() { return zarn::main(); }
