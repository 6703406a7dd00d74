// The shipped program reads no command line.
#include "start.h"

int main() { return vocanta::app::start({}); }
