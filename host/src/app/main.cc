// The shipped program reads no command line.
#include "app/start.h"

int main() { return vocanta::app::start({}); }
