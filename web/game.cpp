// Camerino in a web page: the desktop game's program, with its art packed at /art.
#include "game/GameMain.h"

int main() { return camerino::runGame({"camerino", "--art", "/art"}); }
