// Program entry: for now the runtime foundation's check run.
#include <cstdio>

#include "app/foundation_check.h"

int main() { return RunFoundationCheck(stdout); }
