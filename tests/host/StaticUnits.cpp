// The units' load sequence runs before main and their unload sequence at
// exit: the program itself has nothing to do.
int main() { return 0; }
