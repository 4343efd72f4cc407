// Camerino, the dress-up game.
#include <string>
#include <vector>

#include "game/GameMain.h"

int main(int argc, char** argv) { return camerino::runGame(std::vector<std::string>(argv, argv + argc)); }
